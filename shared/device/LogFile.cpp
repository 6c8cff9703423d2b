/*
 * Writes the process-wide text log. Each Trace, Info, Error and Debug call adds a level tag, and
 * the overloads with values append a rendering of them. All of them end in Write, which under the
 * one mutex adds the time and thread header, opens the file on first need, appends the line and
 * rotates the files once the size limit is passed. The setters take the same mutex, and a change
 * of the enabled state or the file name closes the handle, so the next line reopens with the new
 * settings. Logger() builds the single instance and configures it from the environment.
 */
#include "LogFile.h"

#include "Exceptions.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Limits are kept in MB and multiplied by this for the byte comparison; a limit of 10 rotates once
// the file passes 10485760 bytes.
const qint64 MegaByte = 1048576;

// Defaults when the log is enabled through the environment.
const int EnvMaxFileSize = 10;
const int EnvMaxFileCount = 3;

// The program's own exceptions give their message; any other std::exception falls back to what(),
// decoded in the local encoding.
QString exceptionText(const std::exception &e)
{
    if (const auto *own = dynamic_cast<const Exception *>(&e))
        return own->message();
    return QString::fromLocal8Bit(e.what());
}

// A write may store fewer bytes than asked or be cut short by a signal. The loop retries on EINTR
// and stops at any other error, which can leave part of a line in the file.
bool writeAll(int fd, const QByteArray &bytes)
{
    const char *p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

} // namespace

// Does nothing when MORVANTEL_LOG is unset or empty, so the log stays off. A size or count that is
// missing or not a number falls back to 10 and 3, while an explicit 0 turns the limit off. The
// name is made absolute now, so a later change of the current folder does not move the log.
void ConfigureLogFromEnvironment(TLogFile &log)
{
    const QString fileName = QString::fromLocal8Bit(qgetenv("MORVANTEL_LOG"));
    if (fileName.isEmpty())
        return;
    bool ok = false;
    int size = qEnvironmentVariableIntValue("MORVANTEL_LOG_MAXSIZE", &ok);
    log.setMaxFileSize(ok ? size : EnvMaxFileSize);
    int count = qEnvironmentVariableIntValue("MORVANTEL_LOG_MAXCOUNT", &ok);
    log.setMaxFileCount(ok ? count : EnvMaxFileCount);
    log.setFileName(QFileInfo(fileName).absoluteFilePath());
    log.setEnabled(true);
}

TLogFile::TLogFile() = default;

TLogFile::~TLogFile()
{
    CloseFile();
}

bool TLogFile::Enabled() const
{
    QMutexLocker lock(&m_lock);
    return m_enabled;
}

// Closing on every change means a newly enabled log starts without a handle, and disabling
// releases the file at once.
void TLogFile::setEnabled(bool value)
{
    QMutexLocker lock(&m_lock);
    if (value != m_enabled) {
        m_enabled = value;
        CloseFile();
    }
}

QString TLogFile::FileName() const
{
    QMutexLocker lock(&m_lock);
    return m_fileName;
}

void TLogFile::setFileName(const QString &value)
{
    QMutexLocker lock(&m_lock);
    if (value != m_fileName) {
        CloseFile();
        m_fileName = value;
    }
}

int TLogFile::MaxFileSize() const
{
    QMutexLocker lock(&m_lock);
    return m_maxFileSize;
}

void TLogFile::setMaxFileSize(int value)
{
    QMutexLocker lock(&m_lock);
    m_maxFileSize = value;
}

int TLogFile::MaxFileCount() const
{
    QMutexLocker lock(&m_lock);
    return m_maxFileCount;
}

void TLogFile::setMaxFileCount(int value)
{
    QMutexLocker lock(&m_lock);
    m_maxFileCount = value;
}

void TLogFile::Close()
{
    QMutexLocker lock(&m_lock);
    CloseFile();
}

// Fields are zero-padded: day 5 gives "05", and 42 milliseconds give "042".
QString TLogFile::GetTimeStamp()
{
    const QDateTime now = QDateTime::currentDateTime();
    const QDate d = now.date();
    const QTime t = now.time();
    return QString::asprintf("%.2d.%.2d.%.4d %.2d:%.2d:%.2d.%.3d", d.day(), d.month(), d.year(),
                             t.hour(), t.minute(), t.second(), t.msec());
}

QString TLogFile::GetLineHeader()
{
    // The kernel id of the calling thread, padded to at least eight digits.
    const long tid = ::syscall(SYS_gettid);
    return QString::asprintf("[%s] [%.8ld] ", qPrintable(GetTimeStamp()), tid);
}

void TLogFile::Trace(const QString &data) { Write(QStringLiteral("[TRACE] ") + data); }
void TLogFile::Info(const QString &data) { Write(QStringLiteral("[ INFO] ") + data); }
void TLogFile::Error(const QString &data) { Write(QStringLiteral("[ERROR] ") + data); }
void TLogFile::Debug(const QString &data) { Write(QStringLiteral("[DEBUG] ") + data); }

void TLogFile::Error(const QString &data, const std::exception &e)
{
    Error(data + QLatin1Char(' ') + exceptionText(e));
}

void TLogFile::Trace(const QString &data, const QVariantList &params) { Trace(data + ParamsToStr(params)); }
void TLogFile::Info(const QString &data, const QVariantList &params) { Info(data + ParamsToStr(params)); }
void TLogFile::Error(const QString &data, const QVariantList &params) { Error(data + ParamsToStr(params)); }
void TLogFile::Debug(const QString &data, const QVariantList &params) { Debug(data + ParamsToStr(params)); }

void TLogFile::Debug(const QString &data, const QVariantList &params, const QVariant &result)
{
    Debug(data + ParamsToStr(params) + QLatin1Char('=') + VariantToStr(result));
}

void TLogFile::Debug(const QString &data, const QVariant &result)
{
    Debug(data + QLatin1Char('=') + VariantToStr(result));
}

// The list [1, "a", true] becomes "(1, 'a', True)", and an empty list becomes "()".
QString TLogFile::ParamsToStr(const QVariantList &params)
{
    QStringList items;
    items.reserve(params.size());
    for (const QVariant &value : params)
        items << VariantToStr(value);
    return QLatin1Char('(') + items.join(QStringLiteral(", ")) + QLatin1Char(')');
}

// Byte arrays and single characters are quoted like text; every other type uses QVariant's own
// conversion.
QString TLogFile::VariantToStr(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return QStringLiteral("NULL");
    switch (value.typeId()) {
    case QMetaType::QString:
    case QMetaType::QByteArray:
    case QMetaType::QChar:
        return QuoteText(value.toString());
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    default:
        return value.toString();
    }
}

// Tab then x gives #$09'x'. Every character from 32 up, non-ASCII included, stays inside the
// quotes.
QString TLogFile::QuoteText(const QString &text)
{
    if (text.isEmpty())
        return QStringLiteral("''");
    QString result;
    bool quoted = false;
    for (const QChar ch : text) {
        if (ch.unicode() >= 32) {
            if (!quoted) {
                result += QLatin1Char('\'');
                quoted = true;
            }
            result += ch;
        } else {
            if (quoted) {
                result += QLatin1Char('\'');
                quoted = false;
            }
            result += QString::asprintf("#$%.2X", unsigned(ch.unicode()));
        }
    }
    if (quoted)
        result += QLatin1Char('\'');
    return result;
}

void TLogFile::Write(const QString &line)
{
    QMutexLocker lock(&m_lock);
    // Checked before anything is formatted: a disabled log must cost next to nothing.
    if (!m_enabled)
        return;
    // Written in the system's code page, which is UTF-8 here.
    const QByteArray bytes = (GetLineHeader() + line + QStringLiteral("\r\n")).toUtf8();
    if (m_handle < 0)
        OpenFile();
    if (m_handle < 0)
        return; // swallowed; the next line tries again
    writeAll(m_handle, bytes);
    // The size is checked after writing, so the line that crosses the limit stays in the old file
    // and the next line goes to the new one.
    if (m_maxFileSize > 0) {
        struct stat st;
        if (::fstat(m_handle, &st) == 0 && st.st_size > qint64(m_maxFileSize) * MegaByte)
            Rotate();
    }
}

// Only the last level of the folder is made, with mkdir rather than mkpath. The file is never
// truncated: seeking to the end appends to what it already holds.
void TLogFile::OpenFile()
{
    if (m_fileName.isEmpty())
        return;
    const QString folder = QFileInfo(m_fileName).absolutePath();
    if (!QFileInfo::exists(folder))
        QDir().mkdir(folder);
    const QByteArray name = QFile::encodeName(m_fileName);
    m_handle = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (m_handle >= 0)
        ::lseek(m_handle, 0, SEEK_END);
}

// Does nothing when no file is open; -1 tells Write to reopen.
void TLogFile::CloseFile()
{
    if (m_handle >= 0) {
        ::close(m_handle);
        m_handle = -1;
    }
}

// Runs with the mutex held, from Write. With count 3 and log.txt, it deletes log.txt.3 and
// log.txt.3.log. It then moves .2.log to .3.log and .1.log to .2.log. Last, it renames log.txt to
// log.txt.1.log and opens a new log.txt. A count of 0 or less lets the file grow past the limit.
void TLogFile::Rotate()
{
    const int n = m_maxFileCount;
    if (n <= 0)
        return;
    const auto rotated = [this](int i) { return m_fileName + QLatin1Char('.') + QString::number(i) + QStringLiteral(".log"); };
    QFile::remove(m_fileName + QLatin1Char('.') + QString::number(n));
    QFile::remove(rotated(n));
    for (int i = n - 1; i >= 1; --i) {
        if (QFileInfo::exists(rotated(i)))
            QFile::rename(rotated(i), rotated(i + 1));
    }
    // Without closing first, writes would keep going to the renamed file through the old
    // descriptor.
    CloseFile();
    QFile::rename(m_fileName, rotated(1));
    OpenFile();
}

TLogFile &Logger()
{
    // Never destroyed: threads that end after main() may still write.
    static TLogFile *const log = [] {
        // The environment is read only here, once; C++ makes this static initialisation
        // thread-safe.
        auto *created = new TLogFile;
        ConfigureLogFromEnvironment(*created);
        return created;
    }();
    return *log;
}

// Only the file is closed; the object remains, and a later line reopens the file if the log is
// still enabled.
void FreeLogFile()
{
    Logger().Close();
}

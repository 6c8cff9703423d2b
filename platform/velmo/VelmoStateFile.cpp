/*
 * Keeps the emulated devices' state in one file shared by processes, with a lock descriptor on the
 * ".lock" file beside it whose first eight bytes hold a big-endian generation. open prepares the
 * folder and the lock descriptor, and lock and unlock bracket each operation. read and write
 * record the generation and the file's stamp through remember, so changed can cheaply tell whether
 * another process wrote since. write fills a per-process temporary, renames it over the file, then
 * stores the next generation.
 */
#include "VelmoStateFile.h"

#include "DriverError.h"
#include "MoCatalog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

QString tr_(const char *text)
{
    return MoCatalog::tr_(text);
}

QString systemError(int error = errno)
{
    return SystemErrorText(error);
}

QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

// Writes all of the bytes; false with errno set when it could not.
bool writeAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    // Loops past short writes; EINTR is retried, and a write of zero bytes or an error ends with
    // false.
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

const QString LeftoverMark = QStringLiteral(".new-");

} // namespace

VelmoStateFile::VelmoStateFile(const QString &path) : m_path(path), m_lockPath(path + QStringLiteral(".lock")) {}

VelmoStateFile::~VelmoStateFile()
{
    if (m_lock >= 0)
        ::close(m_lock);
}

QString VelmoStateFile::folder() const
{
    return QFileInfo(m_path).absolutePath();
}

QString VelmoStateFile::openLock()
{
    if (m_lock >= 0)
        ::close(m_lock);
    // Closing the previous descriptor first also releases any flock held through it.
    m_lock = ::open(native(m_lockPath).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    return m_lock < 0 ? systemError() : QString();
}

QString VelmoStateFile::open()
{
    const QString dir = folder();
    if (!QDir().mkpath(dir))
        return QFileInfo(dir).exists() ? tr_("это не папка") : tr_("папку не удалось создать");
    if (::access(native(dir).constData(), W_OK | X_OK) != 0)
        return systemError();
    return openLock();
}

void VelmoStateFile::lock()
{
    // The lock file must be the one at its name: one deleted by hand is made again, or two
    // processes would each lock a file of their own.
    for (int attempt = 0; attempt < 10 && m_lock >= 0; ++attempt) {
        // Only EINTR is retried; any other flock error falls through to the identity check below.
        while (::flock(m_lock, LOCK_EX) != 0 && errno == EINTR) {
        }
        const FileStamp held = FileStamp::of(m_lock);
        const FileStamp named = FileStamp::of(m_lockPath);
        // When the descriptor and the path agree on device and inode, the lock guards the file
        // other processes see. When the lock file was deleted or replaced, it is reopened and
        // locked again, for at most 10 attempts. If reopening fails, it returns without a lock.
        if (named.exists && held.dev == named.dev && held.ino == named.ino)
            return;
        QDir().mkpath(folder());
        if (!openLock().isEmpty())
            return;
    }
}

void VelmoStateFile::unlock()
{
    if (m_lock >= 0)
        ::flock(m_lock, LOCK_UN);
}

void VelmoStateFile::removeLeftovers()
{
    const QFileInfo file(m_path);
    // Matches "<name>.new-*", the temporaries write names; Hidden is needed for names starting
    // with a dot.
    const QString pattern = file.fileName() + LeftoverMark + QLatin1Char('*');
    const QDir dir = file.absoluteDir();
    for (const QString &name : dir.entryList({pattern}, QDir::Files | QDir::Hidden))
        QFile::remove(dir.filePath(name));
}

quint64 VelmoStateFile::storedGeneration() const
{
    char bytes[8] = {};
    // A new or short lock file reads as generation 0, so the first write stores 1.
    if (m_lock < 0 || ::pread(m_lock, bytes, sizeof bytes, 0) != ssize_t(sizeof bytes))
        return 0;
    return qFromBigEndian<quint64>(bytes);
}

void VelmoStateFile::remember(quint64 generation)
{
    m_generation = generation;
    m_known = FileStamp::of(m_path);
}

bool VelmoStateFile::changed() const
{
    // Either a different generation or a different stamp of the file counts as a change.
    return storedGeneration() != m_generation || !(FileStamp::of(m_path) == m_known);
}

VelmoStateFile::Result VelmoStateFile::read()
{
    Result result;
    QFile file(m_path);
    if (!file.exists()) {
        // Missing file: the result stays Missing, and the current generation is remembered so
        // changed stays false until a write.
        remember(storedGeneration());
        return result;
    }
    // Set before the steps below so that every early return reports Failed.
    result.read = Read::Failed;
    if (!file.open(QIODevice::ReadOnly)) {
        result.reason = file.errorString();
        return result;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        result.reason = file.errorString();
        return result;
    }
    std::optional<VelmoState::File> decoded = VelmoState::decode(bytes, &result.reason);
    if (!decoded)
        return result;
    result.read = Read::Loaded;
    result.devices = std::move(decoded->devices);
    remember(storedGeneration());
    return result;
}

QString VelmoStateFile::write(const std::vector<EmulatedDevice> &devices)
{
    // For example, stored 5: the file is encoded with 6, then 6 goes into the lock file.
    const quint64 generation = storedGeneration() + 1;
    const QByteArray bytes = m_encoder.encode(devices, generation);
    // The pid keeps concurrent writers' temporaries apart.
    const QString temporary = m_path + LeftoverMark + QString::number(::getpid());
    const QByteArray temporaryName = native(temporary);
    const int fd = ::open(temporaryName.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return systemError();
    const bool written = writeAll(fd, bytes);
    // Saved because close may overwrite errno.
    const int writeError = errno;
    if (::close(fd) != 0 || !written) {
        const QString reason = systemError(written ? errno : writeError);
        ::unlink(temporaryName.constData());
        return reason;
    }
    // The rename replaces the file in one step, so readers see the old or the new whole file.
    if (::rename(temporaryName.constData(), native(m_path).constData()) != 0) {
        const QString reason = systemError();
        ::unlink(temporaryName.constData());
        return reason;
    }
    char stored[8];
    qToBigEndian<quint64>(generation, stored);
    if (m_lock >= 0 && ::pwrite(m_lock, stored, sizeof stored, 0) != ssize_t(sizeof stored))
        return systemError();
    remember(generation);
    return {};
}

QString VelmoStateFile::setAside(QString *reason)
{
    const QString kept = setFileAside(m_path, reason);
    // A non-empty name means the file moved away; the state is remembered as now.
    if (!kept.isEmpty())
        remember(storedGeneration());
    return kept;
}

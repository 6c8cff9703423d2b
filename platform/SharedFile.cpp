#include "SharedFile.h"

#include "MoCatalog.h"
#include "SystemError.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <limits>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

FileStamp stampOf(const struct stat &st)
{
    return {true,
            st.st_dev,
            st.st_ino,
            st.st_size,
            qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
            qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec};
}

// Writes all of the bytes; 0 or the errno that stopped it.
int writeAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            return EIO;
        done += n;
    }
    return 0;
}

} // namespace

FileStamp FileStamp::of(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? stampOf(st) : FileStamp();
}

FileStamp FileStamp::of(int fd)
{
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? stampOf(st) : FileStamp();
}

QString setFileAside(const QString &path, QString *error)
{
    const QString base = path + QStringLiteral(".damaged-")
                         + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = base;
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = base + QLatin1Char('-') + QString::number(n);
    if (::rename(QFile::encodeName(path).constData(), QFile::encodeName(target).constData()) != 0) {
        if (error)
            *error = SystemErrorText(errno);
        return {};
    }
    return target;
}

int readWholeFile(const QString &path, QByteArray *data, bool *opened)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (opened)
        *opened = fd >= 0;
    if (fd < 0)
        return errno;
    struct stat st {};
    QByteArray bytes;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
        bytes.reserve(qsizetype(st.st_size));
    int err = 0;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            err = errno;
        if (n <= 0)
            break;
        bytes.append(buffer, n);
    }
    ::close(fd);
    if (!err && data)
        *data = std::move(bytes);
    return err;
}

namespace {

constexpr char TemporaryMark[] = ".new-";

// The name of a file being written beside `native`: its name, the mark and a random number.
QByteArray temporaryName(const QByteArray &native)
{
    return native + TemporaryMark + QByteArray::number(QRandomGenerator::global()->generate(), 36);
}

// Whether `suffix` is one of temporaryName's random numbers, exactly as it writes them.
bool isTemporarySuffix(const QByteArray &suffix)
{
    bool ok = false;
    const qulonglong number = suffix.toULongLong(&ok, 36);
    return ok && number <= std::numeric_limits<quint32>::max() && QByteArray::number(number, 36) == suffix;
}

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Removes what replacements of the file cut short (the program killed, the computer switched
// off) left beside it: the temporary files of its own pattern, this user's, that no writer holds
// locked any longer. Nothing else, not even a link or a folder of that name.
void removeCutShortReplacements(const QByteArray &native)
{
    const qsizetype slash = native.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : native.left(slash);
    const QByteArray prefix = native.mid(slash + 1) + TemporaryMark;
    DIR *dir = ::opendir(folder.constData());
    if (!dir)
        return;
    const int dirFd = ::dirfd(dir);
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (!name.startsWith(prefix) || !isTemporarySuffix(name.mid(prefix.size())))
            continue;
        // Not a link, and no waiting on a pipe or a device of that name.
        const int fd = ::openat(dirFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat opened {}, named {};
        if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_uid == ::geteuid()
            && ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstatat(dirFd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0
            && sameFile(opened, named))
            ::unlinkat(dirFd, entry->d_name, 0);
        ::close(fd);
    }
    ::closedir(dir);
}

// Makes the temporary file beside `native`, held locked while it is written, so that another
// writer's removal of cut-short ones passes it by: its descriptor, or -1 with the errno in err.
int makeTemporary(const QByteArray &native, QByteArray *temporary, int *err)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        *temporary = temporaryName(native);
        const int fd = ::open(temporary->constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0) {
            *err = errno;
            return -1;
        }
        // Between its making and its lock another writer took it for a cut-short one: a new
        // name. A file system without locks has nobody removing them either.
        const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        struct stat made {}, named {};
        if ((locked || errno != EWOULDBLOCK) && ::fstat(fd, &made) == 0
            && ::lstat(temporary->constData(), &named) == 0 && sameFile(made, named))
            return fd;
        ::close(fd);
    }
    *err = EEXIST;
    return -1;
}

} // namespace

int replaceFile(const QString &path, const QByteArray &data, bool *made)
{
    if (made)
        *made = false;
    const QFileInfo info(path);
    QString target = info.canonicalFilePath();
    if (target.isEmpty())
        target = info.isSymLink() ? info.symLinkTarget() : path; // a link to a file yet to be made
    const QByteArray native = QFile::encodeName(target);
    removeCutShortReplacements(native);
    QByteArray temporary;
    int err = 0;
    const int fd = makeTemporary(native, &temporary, &err);
    if (fd < 0)
        return err;
    if (made)
        *made = true;
    struct stat old {};
    if (::stat(native.constData(), &old) == 0 && ::fchmod(fd, old.st_mode & 07777) != 0)
        err = errno;
    if (!err)
        err = writeAll(fd, data);
    // The data on the disk before the name leads to it; a file system that cannot sync says so.
    if (!err && ::fsync(fd) != 0 && errno != EINVAL && errno != ENOTSUP)
        err = errno;
    // The lock goes with the last descriptor of the file: it is held until the file has its name.
    const int lock = ::dup(fd);
    if (::close(fd) != 0 && !err && errno != EINTR)
        err = errno;
    if (!err && ::rename(temporary.constData(), native.constData()) != 0)
        err = errno;
    if (err)
        ::unlink(temporary.constData());
    if (lock >= 0)
        ::close(lock);
    return err;
}

pid_t fileLockHolder(const QString &path, const QByteArray &kind, qint64 first, qint64 last, bool readers)
{
    const QList<pid_t> holders = fileLockHolders(path, kind, first, last, readers);
    return holders.isEmpty() ? 0 : holders.constFirst();
}

QList<pid_t> fileLockHolders(const QString &path, const QByteArray &kind, qint64 first, qint64 last, bool readers)
{
    QList<pid_t> holders;
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return holders;
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly))
        return holders;
    char file[64];
    std::snprintf(file, sizeof file, "%02x:%02x:%llu", major(st.st_dev), minor(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino));
    // "1: POSIX  ADVISORY  WRITE 1234 fe:00:10953404 120 120"; a waiter's line has "->" after
    // the number.
    for (const QByteArray &line : locks.readAll().split('\n')) {
        QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() > 1 && fields[1] == "->")
            fields.removeAt(1);
        if (fields.size() < 8 || fields[1] != kind || (fields[3] != "WRITE" && (!readers || fields[3] != "READ"))
            || fields[5] != file)
            continue;
        const pid_t pid = pid_t(fields[4].toInt());
        const qint64 start = fields[6].toLongLong();
        const qint64 end = fields[7] == "EOF" ? std::numeric_limits<qint64>::max() : fields[7].toLongLong();
        if (pid > 0 && pid != ::getpid() && start <= last && end >= first && !holders.contains(pid))
            holders.append(pid);
    }
    return holders;
}

int processHasOpen(pid_t pid, dev_t dev, ino_t ino, struct stat *found)
{
    const QString folder = pid > 0 ? QStringLiteral("/proc/%1/fd").arg(pid) : QStringLiteral("/proc/self/fd");
    const QDir fds(folder);
    if (!fds.isReadable())
        return -1;
    // stat() of a descriptor's entry leads to the file it has open, without opening it.
    for (const QString &name : fds.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
        struct stat st;
        if (::stat(QFile::encodeName(fds.filePath(name)).constData(), &st) == 0 && st.st_dev == dev && st.st_ino == ino) {
            if (found)
                *found = st;
            return 1;
        }
    }
    return 0;
}

QString processNamed(pid_t pid)
{
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    return ProcessText(pid, comm.open(QIODevice::ReadOnly) ? comm.readAll().trimmed() : QByteArray());
}

void WaitedTime::restart(qint64 boundMs)
{
    m_forever = boundMs < 0;
    m_leftUs = m_forever ? 0 : boundMs * 1000;
}

void WaitedTime::pause(qint64 us)
{
    // Longer than asked by no more than a busy machine keeps a sleeping process from running.
    constexpr qint64 SlackUs = 20000;
    if (!m_forever)
        us = std::clamp<qint64>(us, 0, m_leftUs);
    timespec before{}, after{};
    ::clock_gettime(CLOCK_MONOTONIC, &before);
    ::usleep(useconds_t(us));
    ::clock_gettime(CLOCK_MONOTONIC, &after);
    const qint64 took = (qint64(after.tv_sec) - before.tv_sec) * 1000000 + (after.tv_nsec - before.tv_nsec) / 1000;
    if (!m_forever)
        m_leftUs -= std::clamp<qint64>(took, 0, us + SlackUs);
}

int lockWithin(int fd, QDeadlineTimer deadline, const std::function<void()> &waiting)
{
    WaitedTime wait(deadline.isForever() ? -1 : deadline.remainingTime());
    return lockWithin(fd, wait, waiting);
}

int lockWithin(int fd, WaitedTime &wait, const std::function<void()> &waiting)
{
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return 0;
        const int err = errno;
        if (err == EINTR)
            continue;
        if (err != EWOULDBLOCK || wait.spent())
            return err;
        if (waiting)
            waiting();
        wait.pause(10000);
    }
}

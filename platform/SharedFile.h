#pragma once

#include <QDeadlineTimer>
#include <QList>
#include <QString>

#include <algorithm>
#include <functional>

#include <sys/stat.h>
#include <sys/types.h>

// Files that several processes share and replace whole (written beside, renamed over): what
// identifies one written state of such a file, and a damaged one set aside for the user.

// Changes with every file renamed over the name and with every write to the file.
struct FileStamp
{
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    qint64 mtime = 0; // nanoseconds
    qint64 ctime = 0;

    static FileStamp of(const QString &path); // not existing when it cannot be found
    static FileStamp of(int fd);
    bool operator==(const FileStamp &) const = default;
};

// Renames the file beside itself, to "<file>.damaged-<yyyyMMdd-HHmmss>" (with "-2", "-3", ...
// after a name in use), so that its bytes stay for the user; the new name, or empty with the
// system's reason in error.
QString setFileAside(const QString &path, QString *error);

// The whole file in data: 0, or the errno that stopped it (opened, when given, says whether it
// was opened at all). A folder is an error (EISDIR), not an empty file.
int readWholeFile(const QString &path, QByteArray *data, bool *opened = nullptr);

// Replaces the file with data at once: written beside it, flushed to the disk and renamed over it,
// so that a failed write, whatever step it fails at, leaves the old file as it was and no
// partial file under its name. A link is followed to the file it leads to; the new file gets
// the old one's permissions (a new one 0666 less the umask). The file beside it is held locked
// until it has the name; those that earlier writes cut short (the program killed meanwhile) are
// removed first. 0, or the errno that stopped it (made, when given, says whether the file beside
// it could be made).
int replaceFile(const QString &path, const QByteArray &data, bool *made = nullptr);

// The process, other than this one, that holds a lock of the kind ("POSIX", "FLOCK") for writing
// (or, `readers`, for reading too) on the file over a byte of [first, last], as the system lists
// the locks; 0 when none. The file is not opened for it: closing a file this process has open
// would let go of its own locks.
pid_t fileLockHolder(const QString &path, const QByteArray &kind, qint64 first, qint64 last, bool readers = false);
// Every such process.
QList<pid_t> fileLockHolders(const QString &path, const QByteArray &kind, qint64 first, qint64 last, bool readers = false);

// Whether the process (this one for 0) has the file `dev`/`ino` open by any of its descriptors: 1,
// else 0, or -1 where its descriptors cannot be looked at (another user's process, one gone). No
// descriptor is opened or closed for it (closing one would let go of the process's locks on the
// file); `found` gets the file's state as the descriptor sees it.
int processHasOpen(pid_t pid, dev_t dev, ino_t ino, struct stat *found = nullptr);

// A process as the user is told of it: "процесс 1234, velmotst", its name as the system names it
// with its control characters replaced.
QString processNamed(pid_t pid);

// The time a program spent waiting for another, as opposed to the time that passed: each pause
// counts as long as it took, but no longer than a pause can take, so that a program stopped in the
// middle of its wait (a debugger, Ctrl+Z) does not find its bound spent when it goes on, and does
// not blame another program that held what it waited for a moment.
class WaitedTime
{
public:
    // Nothing waited yet, `boundMs` allowed (negative: without end).
    explicit WaitedTime(qint64 boundMs = 0) { restart(boundMs); }
    void restart(qint64 boundMs);
    bool spent() const { return !m_forever && m_leftUs <= 0; }
    qint64 leftMs() const { return m_forever ? -1 : std::max<qint64>(0, m_leftUs / 1000); }
    // Sleeps for `us` microseconds at most (no longer than what is left) and counts it.
    void pause(qint64 us);

private:
    qint64 m_leftUs = 0;
    bool m_forever = false;
};

// An exclusive flock on fd, another program that holds it waited for until the deadline (not at
// all once it has expired): 0, else the errno that stopped it, EWOULDBLOCK for one still held
// then. A program stopped while it holds a lock (a debugger, Ctrl+Z) holds it for good, so no
// lock is waited for without a bound. waiting, when given, runs before every pause. The deadline
// counts the time waited (WaitedTime), from now.
int lockWithin(int fd, QDeadlineTimer deadline, const std::function<void()> &waiting = {});
int lockWithin(int fd, WaitedTime &wait, const std::function<void()> &waiting = {});

#include "VelmoStoreHolders.h"

#include "VelmoStoreCompanions.h"
#include "VelmoStoreTestFs.h"

#include <atomic>
#include <limits>
#include <mutex>
#include <sys/stat.h>

using namespace VelmoStore;

namespace {

std::atomic<int> waitBound{0};

std::mutex waitHookMutex;
std::function<void()> waitHook;

} // namespace

namespace VelmoStore {

int waitMs()
{
    const int ms = waitBound.load();
    return ms > 0 ? ms : VelmoStateStore::WaitMs;
}

void waited()
{
    std::function<void()> hook;
    {
        const std::lock_guard<std::mutex> lock(waitHookMutex);
        hook = waitHook;
    }
    if (hook)
        hook();
}

qint64 pauseUs(int count)
{
    return count < 20 ? 50 : count < 200 ? 500 : 5000;
}

} // namespace VelmoStore

void VelmoStateStore::waitAtMost(int ms)
{
    waitBound = ms;
}

void VelmoStateStore::onWait(std::function<void()> hook)
{
    const std::lock_guard<std::mutex> lock(waitHookMutex);
    waitHook = std::move(hook);
}

void VelmoStateStore::startWaiting(int ms)
{
    m_deadline.restart(ms);
}

// Another program's operation holds the database: wait for it to end, as a program waits for
// another at a shared device, but not for good: a program stopped in the middle of one (in a
// debugger, by Ctrl+Z) would hold every other program of the user.
int VelmoStateStore::waitForTheOther(void *store, int count)
{
    if (count == 0)
        waited();
    WaitedTime &wait = static_cast<VelmoStateStore *>(store)->m_deadline;
    if (wait.spent())
        return 0;
    wait.pause(pauseUs(count));
    return 1;
}

QString VelmoStateStore::holder() const
{
    // The log's writer, checkpointer and recovery locks and the readers' marks taken for
    // writing; a lock on the database itself (a program that does not use its log); the folder.
    pid_t pid = fileLockHolder(m_path + QLatin1String(Companions[1]), "POSIX", 120, 128);
    if (pid == 0)
        pid = fileLockHolder(m_path, "POSIX", DatabaseLockFirst, DatabaseLockLast);
    if (pid == 0)
        pid = fileLockHolder(folder(), "FLOCK", 0, std::numeric_limits<qint64>::max());
    return pid > 0 ? processNamed(pid) : QString();
}

QList<pid_t> VelmoStateStore::logHolders() const
{
    // The log's writer, checkpointer and recovery locks, and the readers' marks that a read
    // holds, as SQLite places them in the index: 1..4 a read of the log, 0 a read of the database
    // alone begun before the log held anything, whose pages a checkpoint must not change under it.
    QList<pid_t> holders = fileLockHolders(m_path + QLatin1String(Companions[1]), "POSIX", 120, 122);
    for (const pid_t pid : fileLockHolders(m_path + QLatin1String(Companions[1]), "POSIX", 123, 127, true))
        if (!holders.contains(pid))
            holders.append(pid);
    return holders;
}

QList<pid_t> VelmoStateStore::databaseHolders() const
{
    return fileLockHolders(m_path, "POSIX", DatabaseLockFirst, DatabaseLockLast, true);
}

QList<pid_t> VelmoStateStore::throughOtherFiles() const
{
    // Only a file at the name is another program's to have open: what a program on a database
    // deleted left beside it is no other's to keep, and anything else there is no database.
    struct stat st;
    if (::lstat(native(m_path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return {};
    const QList<pid_t> open = databaseHolders();
    const QList<pid_t> onIndex =
        fileLockHolders(m_path + QLatin1String(Companions[1]), "POSIX", IndexInUseByte, IndexInUseByte, true);
    const FileId log = FileId::at(m_logName.constData());
    QList<pid_t> found;
    // Having the database open through another index, or through the index beside it and another
    // log (every connection has its log open; one whose files cannot be looked at is taken to have
    // this one).
    for (const pid_t pid : open)
        if (!onIndex.contains(pid) || !log.known() || processHasOpen(pid, log.dev, log.ino) == 0)
            found.append(pid);
    // The index beside it used with another database file (the one this file took the place of).
    for (const pid_t pid : onIndex)
        if (!open.contains(pid))
            found.append(pid);
    return found;
}

QList<pid_t> VelmoStateStore::seenThroughout(const std::function<QList<pid_t>()> &look)
{
    // A program that opens or closes the database holds its lock on the file a moment before it
    // has the index, and after: such a moment is not what is looked for.
    WaitedTime wait(CheckpointWaitMs);
    QList<pid_t> seen = look();
    for (int count = 0; !seen.isEmpty() && !wait.spent(); ++count) {
        wait.pause(pauseUs(count));
        const QList<pid_t> now = look();
        seen.removeIf([&now](pid_t pid) { return !now.contains(pid); });
    }
    return seen;
}

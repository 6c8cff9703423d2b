#include "VelmoStoreHolders.h"

#include "VelmoStoreCompanions.h"

#include <atomic>
#include <limits>
#include <mutex>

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
        pid = fileLockHolder(m_path, "POSIX", 0x40000000, 0x40000000 + 511);
    if (pid == 0)
        pid = fileLockHolder(folder(), "FLOCK", 0, std::numeric_limits<qint64>::max());
    return pid > 0 ? processNamed(pid) : QString();
}

QList<pid_t> VelmoStateStore::logHolders() const
{
    // The log's writer, checkpointer and recovery locks, and the readers' marks 1..4 that a
    // read of the log holds (0 reads the database alone), as SQLite places them in the index.
    QList<pid_t> holders = fileLockHolders(m_path + QLatin1String(Companions[1]), "POSIX", 120, 123);
    for (const pid_t pid : fileLockHolders(m_path + QLatin1String(Companions[1]), "POSIX", 124, 127, true))
        if (!holders.contains(pid))
            holders.append(pid);
    return holders;
}

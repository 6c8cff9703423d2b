// The store's log kept bounded (checkpointed and started over after commits) and within the room
// left on the disk.
#include "VelmoStateStore.h"

#include "VelmoStoreCompanions.h"
#include "VelmoStoreHolders.h"
#include "VelmoStoreSql.h"

#include <algorithm>
#include <limits>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

using namespace VelmoStore;

namespace VelmoStore {

bool isFull(int code)
{
    return (code & 0xFF) == SQLITE_FULL;
}

} // namespace VelmoStore

// After every commit, in place of SQLite's own checkpoint (which never gets to start the log over
// while two programs write in turn, so that it grows without end): checkpointed once it passes
// SQLite's size, and past its bound started over, waiting for the other programs' operations to
// end. SQLite checkpoints at every commit past its size, which a program alone does once (the
// next operation starts the log over); two writing in turn would have every commit wait for the
// disk until the log starts over, and take half as long again a receipt. On a disk short of room
// the log is started over, and its file cut, once it takes a quarter of the room left: a
// checkpoint needs room in the database for what the log holds.
int VelmoStateStore::logCommitted(void *store, sqlite3 *db, const char *name, int pages)
{
    auto *self = static_cast<VelmoStateStore *>(store);
    // A log smaller than at the last commit was started over since, by this program or another.
    if (pages < self->m_lastLogPages) {
        self->m_nextCheckpoint = LogCheckpointPages;
        self->m_restartHeldAt = 0;
    }
    self->m_lastLogPages = pages;
    const qint64 room = self->roomLeft();
    self->m_roomy = room < 0 || room >= self->pagesBytes(LogRestartPages);
    const int step = room < 0 || room >= ShortRoom ? LogRestartPages
                                   : int(std::clamp<qint64>(room / 4 / (24 + self->m_pageSize), 16, LogRestartPages));
    if (pages < self->m_restartHeldAt + step) {
        if (pages >= self->m_nextCheckpoint) {
            sqlite3_wal_checkpoint_v2(db, name, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
            self->m_nextCheckpoint = pages + LogCheckpointPages;
        }
        return SQLITE_OK;
    }
    // Held by a program that reads and does not end: tried again once the log has grown as much
    // again, not after every commit.
    self->m_restartHeldAt = self->restartLog(step < LogRestartPages, CheckpointWaitMs) == SQLITE_OK ? 0 : pages;
    return SQLITE_OK;
}

int VelmoStateStore::restartLog(bool cut, int ms)
{
    WaitedTime outer = std::exchange(m_deadline, WaitedTime(ms));
    int code = SQLITE_OK;
    for (int count = 0;; ++count) {
        int log = 0;
        code = sqlite3_wal_checkpoint_v2(m_db, "main", cut ? SQLITE_CHECKPOINT_TRUNCATE : SQLITE_CHECKPOINT_RESTART, &log,
                                         nullptr);
        // Another program's checkpoint holds the log (SQLite does not wait for that one): once it
        // is done, this one goes on. Else done, or given up waiting for another's operation.
        if (code != SQLITE_BUSY || log >= 0 || m_deadline.spent())
            break;
        m_deadline.pause(pauseUs(count));
    }
    m_deadline = outer;
    return code;
}

qint64 VelmoStateStore::logBytes() const
{
    struct stat st;
    return ::stat((native(m_path) + Companions[0]).constData(), &st) == 0 ? qint64(st.st_size) : 0;
}

qint64 VelmoStateStore::roomLeft() const
{
    struct statvfs fs;
    qint64 room = ::statvfs(native(folder()).constData(), &fs) == 0 ? qint64(fs.f_bavail) * qint64(fs.f_frsize) : -1;
    // The database grows no further than the size the system allows the program's files
    // (ulimit -f), whatever room the disk has.
    struct rlimit limit;
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        struct stat st;
        const qint64 file = ::stat(native(m_path).constData(), &st) == 0 ? qint64(st.st_size) : 0;
        const qint64 under = std::max<qint64>(0, qint64(std::min<rlim_t>(limit.rlim_cur, std::numeric_limits<qint64>::max())) - file);
        room = room < 0 ? under : std::min(room, under);
    }
    return room;
}

std::optional<QString> VelmoStateStore::roomInLog()
{
    // Past its bound, or larger than the room left (the checkpoint that gives the room back might
    // not find room in the database for what it holds): started over before anything more is
    // written, waiting for a program that holds it as for one that holds the database.
    auto due = [this] {
        const qint64 log = logBytes();
        if (log > pagesBytes(LogLimitPages))
            return true;
        const qint64 room = log > 0 ? roomLeft() : -1;
        return room >= 0 && log > room;
    };
    if (!due())
        return std::nullopt;
    QList<pid_t> holding;
    for (int count = 0;; ++count) {
        // Anything but another program holding it (no room for the checkpoint, say): the write
        // meets what it meets.
        if (restartLog(true, 0) != SQLITE_BUSY || !due())
            return std::nullopt;
        // Named only when it held the log at every look over the whole wait: a program that
        // runs holds it for a moment now and then.
        const QList<pid_t> now = logHolders();
        if (count == 0) {
            holding = now;
            waited();
        } else {
            holding.removeIf([&now](pid_t pid) { return !now.contains(pid); });
        }
        if (m_deadline.spent())
            break;
        m_deadline.pause(pauseUs(count));
    }
    return holding.isEmpty() ? QString() : processNamed(holding.constFirst());
}

bool VelmoStateStore::beginAgainWithRoom()
{
    startWaiting(waitMs());
    if (restartLog(true, CheckpointWaitMs) != SQLITE_OK)
        return false;
    try {
        Query(*this, "BEGIN IMMEDIATE").run();
        m_inTransaction = true;
        if (info("generation") == m_generation && info("layout") == m_layout)
            return true;
    } catch (const SqlFailure &) {
    } catch (const Damage &) {
    }
    abandon();
    return false;
}

void VelmoStateStore::boundLog()
{
    sqlite3_wal_hook(m_db, logCommitted, this);
    m_restartHeldAt = 0;
    m_nextCheckpoint = LogCheckpointPages;
    m_lastLogPages = 0;
    // Its file cut back to that bound when it starts over: a frame is a page and its header, after
    // the log's header.
    Query pageSize(*this, "PRAGMA page_size");
    pageSize.next();
    m_pageSize = pageSize.integer(0);
    const QByteArray limit = "PRAGMA journal_size_limit=" + QByteArray::number(pagesBytes(LogRestartPages));
    if (const int code = sqlite3_exec(m_db, limit.constData(), nullptr, nullptr, nullptr); code != SQLITE_OK)
        throw SqlFailure{code};
}

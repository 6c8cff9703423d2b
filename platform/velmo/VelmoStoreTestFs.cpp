#include "VelmoStoreTestFs.h"

#include "VelmoStateStore.h"

#include <sqlite3.h>

#include <QByteArray>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <unistd.h>

using namespace VelmoStore;

namespace {

// The file system a test can make fail: SQLite's own, with every write failing while a test asks,
// or the program ending at a given write.
std::atomic<int> writeFailure{0};
thread_local int noRoomReason = ENOSPC;
std::atomic<int> writesToLive{0};
std::atomic<qint64> logRoom{-1};

struct FaultyFile
{
    sqlite3_file base;
    sqlite3_file *real;
    bool log; // the -wal file
    const char *name; // valid while the file is open
    // The log as opened; the database's log index as first mapped, and its first region.
    FileId id;
    FileId index;
    const volatile unsigned char *indexHeader;
};

sqlite3_file *realOf(sqlite3_file *f)
{
    return reinterpret_cast<FaultyFile *>(f)->real;
}

int faultyClose(sqlite3_file *f)
{
    return realOf(f)->pMethods->xClose(realOf(f));
}
int faultyRead(sqlite3_file *f, void *buffer, int amount, sqlite3_int64 offset)
{
    return realOf(f)->pMethods->xRead(realOf(f), buffer, amount, offset);
}
int noRoom(int reason)
{
    noRoomReason = reason;
    return SQLITE_FULL;
}
// A write the system refused for want of room is a full disk to SQLite, whatever the reason: the
// disk full (which alone SQLite answers so), a file past the size the system allows the program
// (ulimit -f), the user's quota. Each is met alike: the log cut, the write tried again.
int roomOr(int code)
{
    const int error = errno;
    if ((code & 0xFF) == SQLITE_FULL)
        return noRoom(ENOSPC);
    if ((code & 0xFF) == SQLITE_IOERR && (error == ENOSPC || error == EFBIG || error == EDQUOT))
        return noRoom(error);
    return code;
}
// The failure a test asked for, as it asked.
int failure()
{
    const int code = writeFailure.load(std::memory_order_relaxed);
    return code == SQLITE_FULL ? noRoom(ENOSPC) : code;
}

int faultyWrite(sqlite3_file *f, const void *buffer, int amount, sqlite3_int64 offset)
{
    if (const int code = failure())
        return code;
    if (writesToLive.load(std::memory_order_relaxed) > 0 && --writesToLive == 0)
        ::_exit(9);
    if (const qint64 room = logRoom.load(std::memory_order_relaxed);
        room >= 0 && reinterpret_cast<FaultyFile *>(f)->log && offset + amount > room)
        return noRoom(ENOSPC);
    return roomOr(realOf(f)->pMethods->xWrite(realOf(f), buffer, amount, offset));
}
int faultyTruncate(sqlite3_file *f, sqlite3_int64 size)
{
    if (const int code = failure())
        return code;
    return roomOr(realOf(f)->pMethods->xTruncate(realOf(f), size));
}
int faultySync(sqlite3_file *f, int flags)
{
    return realOf(f)->pMethods->xSync(realOf(f), flags);
}
int faultyFileSize(sqlite3_file *f, sqlite3_int64 *size)
{
    return realOf(f)->pMethods->xFileSize(realOf(f), size);
}
int faultyLock(sqlite3_file *f, int level)
{
    return realOf(f)->pMethods->xLock(realOf(f), level);
}
int faultyUnlock(sqlite3_file *f, int level)
{
    return realOf(f)->pMethods->xUnlock(realOf(f), level);
}
int faultyCheckReservedLock(sqlite3_file *f, int *out)
{
    return realOf(f)->pMethods->xCheckReservedLock(realOf(f), out);
}
int faultyFileControl(sqlite3_file *f, int op, void *arg)
{
    return realOf(f)->pMethods->xFileControl(realOf(f), op, arg);
}
int faultySectorSize(sqlite3_file *f)
{
    return realOf(f)->pMethods->xSectorSize(realOf(f));
}
int faultyDeviceCharacteristics(sqlite3_file *f)
{
    return realOf(f)->pMethods->xDeviceCharacteristics(realOf(f));
}
int faultyShmMap(sqlite3_file *f, int region, int size, int extend, void volatile **out)
{
    const int code = roomOr(realOf(f)->pMethods->xShmMap(realOf(f), region, size, extend, out));
    auto *file = reinterpret_cast<FaultyFile *>(f);
    if (code == SQLITE_OK && region == 0 && *out && !file->indexHeader) {
        file->indexHeader = static_cast<const volatile unsigned char *>(*out);
        file->index = FileId::at((QByteArray(file->name) + "-shm").constData());
    }
    return code;
}
int faultyShmLock(sqlite3_file *f, int offset, int n, int flags)
{
    return realOf(f)->pMethods->xShmLock(realOf(f), offset, n, flags);
}
void faultyShmBarrier(sqlite3_file *f)
{
    realOf(f)->pMethods->xShmBarrier(realOf(f));
}
int faultyShmUnmap(sqlite3_file *f, int deleteFlag)
{
    auto *file = reinterpret_cast<FaultyFile *>(f);
    file->indexHeader = nullptr;
    file->index = {};
    return realOf(f)->pMethods->xShmUnmap(realOf(f), deleteFlag);
}
int faultyFetch(sqlite3_file *f, sqlite3_int64 offset, int amount, void **out)
{
    return realOf(f)->pMethods->xFetch(realOf(f), offset, amount, out);
}
int faultyUnfetch(sqlite3_file *f, sqlite3_int64 offset, void *page)
{
    return realOf(f)->pMethods->xUnfetch(realOf(f), offset, page);
}

const sqlite3_io_methods FaultyMethods = {
    3,
    faultyClose,
    faultyRead,
    faultyWrite,
    faultyTruncate,
    faultySync,
    faultyFileSize,
    faultyLock,
    faultyUnlock,
    faultyCheckReservedLock,
    faultyFileControl,
    faultySectorSize,
    faultyDeviceCharacteristics,
    faultyShmMap,
    faultyShmLock,
    faultyShmBarrier,
    faultyShmUnmap,
    faultyFetch,
    faultyUnfetch,
};

int faultyOpen(sqlite3_vfs *vfs, sqlite3_filename name, sqlite3_file *file, int flags, int *outFlags)
{
    auto *real = static_cast<sqlite3_vfs *>(vfs->pAppData);
    auto *f = reinterpret_cast<FaultyFile *>(file);
    f->real = reinterpret_cast<sqlite3_file *>(f + 1);
    f->log = (flags & SQLITE_OPEN_WAL) != 0;
    f->name = name;
    f->index = {};
    f->indexHeader = nullptr;
    const int code = real->xOpen(real, name, f->real, flags, outFlags);
    f->id = code == SQLITE_OK && name ? FileId::at(name) : FileId();
    // SQLite closes a file whose methods are set, whether the opening failed or not.
    f->base.pMethods = f->real->pMethods ? &FaultyMethods : nullptr;
    return code;
}

} // namespace

namespace VelmoStore {

int noRoomError()
{
    return noRoomReason;
}

FileId FileId::at(const char *path)
{
    struct stat st;
    return ::lstat(path, &st) == 0 ? FileId{st.st_dev, st.st_ino} : FileId();
}

OpenCompanions openCompanions(sqlite3 *db)
{
    OpenCompanions open;
    sqlite3_file *main = nullptr, *log = nullptr;
    // Only files this file system opened carry the notes.
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &main) == SQLITE_OK && main
        && main->pMethods == &FaultyMethods) {
        const auto *file = reinterpret_cast<const FaultyFile *>(main);
        open.index = file->index;
        open.indexHeader = file->indexHeader;
    }
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_JOURNAL_POINTER, &log) == SQLITE_OK && log
        && log->pMethods == &FaultyMethods && reinterpret_cast<const FaultyFile *>(log)->log) {
        open.log = reinterpret_cast<const FaultyFile *>(log)->id;
        open.logFile = log;
    }
    return open;
}

const char *faultyVfs()
{
    static const char *const name = [] {
        static sqlite3_vfs vfs;
        sqlite3_vfs *real = sqlite3_vfs_find(nullptr);
        vfs = *real;
        vfs.zName = "velmo";
        vfs.szOsFile = int(sizeof(FaultyFile)) + real->szOsFile;
        vfs.pAppData = real;
        vfs.xOpen = faultyOpen;
        // The default one's methods whose files have the methods above.
        vfs.iVersion = std::min(real->iVersion, 3);
        sqlite3_vfs_register(&vfs, 0);
        return vfs.zName;
    }();
    return name;
}

} // namespace VelmoStore

void VelmoStateStore::failWrites(int sqliteCode)
{
    writeFailure = sqliteCode;
}

void VelmoStateStore::dieAtWrite(int n)
{
    writesToLive = n;
}

void VelmoStateStore::roomForLog(qint64 bytes)
{
    logRoom = bytes;
}

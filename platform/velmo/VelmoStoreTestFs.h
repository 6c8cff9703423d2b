#pragma once

#include <sys/stat.h>
#include <sys/types.h>

struct sqlite3;
struct sqlite3_file;

// The file system every connection of the store opens through: SQLite's own, which a test can make
// fail (VelmoStateStore::failWrites, dieAtWrite, roomForLog), whose writes refused for want of room
// answer SQLITE_FULL, whatever the system's reason, and which notes which log and log index a
// connection opened, so that the store can tell them from the files at their names now.
namespace VelmoStore {

const char *faultyVfs();
// The system's reason for the last write of this thread that found no room: ENOSPC, EFBIG (past
// the size the system allows the program) or EDQUOT.
int noRoomError();

// A file as the system knows it; none (ino 0) where there was none.
struct FileId
{
    dev_t dev = 0;
    ino_t ino = 0;

    // The file at the name itself (a link, not what it leads to).
    static FileId at(const char *path);
    bool known() const { return ino != 0; }
    bool operator==(const FileId &) const = default;
};

// What a connection's database has open beside it: its log (and the file SQLite reads it through)
// and the log's index (and its first bytes, the index's header, as mapped): each as it was when
// the connection opened it; none before it has them.
struct OpenCompanions
{
    FileId log;
    FileId index;
    sqlite3_file *logFile = nullptr;
    const volatile unsigned char *indexHeader = nullptr;
};
OpenCompanions openCompanions(sqlite3 *db);

} // namespace VelmoStore

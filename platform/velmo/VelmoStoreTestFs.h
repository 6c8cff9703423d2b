#pragma once

// The file system every connection of the store opens through: SQLite's own, which a test can make
// fail (VelmoStateStore::failWrites, dieAtWrite, roomForLog), and whose writes refused for want of
// room answer SQLITE_FULL, whatever the system's reason.
namespace VelmoStore {

const char *faultyVfs();
// The system's reason for the last write of this thread that found no room: ENOSPC, EFBIG (past
// the size the system allows the program) or EDQUOT.
int noRoomError();

} // namespace VelmoStore

#pragma once

// The file system every connection of the store opens through: SQLite's own, which a test can make
// fail (VelmoStateStore::failWrites, dieAtWrite, roomForLog).
namespace VelmoStore {

const char *faultyVfs();

} // namespace VelmoStore

#pragma once

#include <QString>

#include <sys/stat.h>
#include <sys/types.h>

// The files beside the database, and what this program takes for its own there.
namespace VelmoStore {

// The files SQLite keeps beside a database, by the name's end: its log, the log's index, and the
// rollback journal, which this program (in WAL mode) never leaves but SQLite would read.
const char *const Companions[] = {"-wal", "-shm", "-journal"};
// The byte of the log's index every connection holds a lock on while it has the database open.
constexpr qint64 IndexInUseByte = 128;

// A file where the database may keep its state: only a regular file of a sane size is read, never
// one a link leads to (another program's database, say); its log and index of any size. What is
// wrong with it, for the user; empty when it is fine or missing.
QString unfit(const QString &path, qint64 maxSize, bool *exists = nullptr, struct stat *found = nullptr);

// A file SQLite opens beside the database: only a regular file of the database's owner with no
// other name, as this program leaves it; what is wrong with it, for the user (naming it), or empty.
QString unfitCompanion(const QString &path, uid_t owner);

} // namespace VelmoStore

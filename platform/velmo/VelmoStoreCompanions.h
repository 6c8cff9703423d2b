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
// The bytes of the database file itself that SQLite locks: a connection holds some of them from
// its first read of the database until it closes.
constexpr qint64 DatabaseLockFirst = 0x40000000;
constexpr qint64 DatabaseLockLast = DatabaseLockFirst + 511;

// A file where the database may keep its state: only a regular file of a sane size is read, never
// one a link leads to (another program's database, say); its log and index of any size. What is
// wrong with it, for the user; empty when it is fine or missing.
QString unfit(const QString &path, qint64 maxSize, bool *exists = nullptr, struct stat *found = nullptr);

// A file SQLite opens beside the database: only a regular file of the database's owner with no
// other name, as this program leaves it; what is wrong with it, for the user (naming it), or empty.
QString unfitCompanion(const QString &path, uid_t owner);

struct OpenCompanions;
// Why a connection's log index and its log do not agree, looked at while it holds the log's write
// lock (no other program changes either meanwhile): the index counts frames the log does not hold
// (the log emptied or cut short under it), or belongs to another log (either overwritten in place
// by another database's); for the user, naming the files; empty when they agree.
QString disagreement(const OpenCompanions &open, const QString &database);

} // namespace VelmoStore

#pragma once

#include "VelmoStateStore.h"

#include <sqlite3.h>

// What the store's files share: the texts, the failures that end its work at a public entry, what
// SQLite's answers mean, and one use of a prepared statement.
namespace VelmoStore {

QString tr_(const char *text);
QByteArray native(const QString &path);

// An SQLite call that failed, and a state that cannot be used: both end the store's work at its
// public entry.
struct SqlFailure
{
    int code;
};
struct Damage
{
    QString reason;
};

QString damagedFile();
bool isDamage(int code);
bool isBusy(int code);
// What SQLite answers for a write that found no room: a full disk, or a file past the size the
// system allows the program (ulimit -f), which is the same to the user (the store's file system
// answers both alike).
bool isFull(int code);

// SQLite's defences for a file one did not write, on a connection: nothing of its schema runs (a
// view, a trigger, a function it names), it cannot be made to rewrite its own schema, no other
// database is attached, no value longer than the device keeps is read or written, and each page's
// cells are checked as it is read, at a small cost.
void defendConnection(sqlite3 *db, int maxValue);

} // namespace VelmoStore

// One use of a prepared statement: bound, stepped, and reset when done.
class VelmoStateStore::Query
{
public:
    Query(VelmoStateStore &store, const char *sql) : m_st(store.prepared(sql)) {}
    ~Query()
    {
        sqlite3_reset(m_st);
        sqlite3_clear_bindings(m_st);
    }
    Query(const Query &) = delete;
    Query &operator=(const Query &) = delete;

    Query &bind(int n, qint64 value)
    {
        ok(sqlite3_bind_int64(m_st, n, value));
        return *this;
    }
    Query &bind(int n, const char *text)
    {
        ok(sqlite3_bind_text(m_st, n, text, -1, SQLITE_STATIC));
        return *this;
    }
    Query &bind(int n, const QByteArray &blob)
    {
        ok(sqlite3_bind_blob(m_st, n, blob.constData(), int(blob.size()), SQLITE_TRANSIENT));
        return *this;
    }
    // The next row: false after the last.
    bool next()
    {
        const int code = sqlite3_step(m_st);
        if (code == SQLITE_ROW)
            return true;
        if (code == SQLITE_DONE)
            return false;
        throw VelmoStore::SqlFailure{code};
    }
    void run()
    {
        while (next()) {
        }
    }
    sqlite3_stmt *statement() const { return m_st; }
    qint64 integer(int column) const
    {
        if (sqlite3_column_type(m_st, column) != SQLITE_INTEGER)
            throw VelmoStore::Damage{VelmoStore::damagedFile()};
        return sqlite3_column_int64(m_st, column);
    }
    QByteArray text(int column) const
    {
        return QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(m_st, column)), sqlite3_column_bytes(m_st, column));
    }
    QByteArray blob(int column) const
    {
        if (sqlite3_column_type(m_st, column) != SQLITE_BLOB)
            throw VelmoStore::Damage{VelmoStore::damagedFile()};
        return QByteArray(static_cast<const char *>(sqlite3_column_blob(m_st, column)), sqlite3_column_bytes(m_st, column));
    }

private:
    static void ok(int code)
    {
        if (code != SQLITE_OK)
            throw VelmoStore::SqlFailure{code};
    }
    sqlite3_stmt *m_st;
};

// The store's tables as this program makes and checks them, and its info rows.
#include "VelmoStateStore.h"

#include "VelmoStoreSql.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cctype>

using namespace VelmoStore;

namespace {

constexpr qint64 FormatVersion = 1;

// What this program makes in a database, as SQLite keeps it; anything else in one is not ours.
struct SchemaObject
{
    const char *type;
    const char *name;
    const char *table;
    const char *sql; // null: the documents' table, whose columns grow (documentsTable)
};
constexpr SchemaObject Schema[] = {
    {"table", "info", "info", "CREATE TABLE info(key TEXT PRIMARY KEY, value INTEGER NOT NULL) WITHOUT ROWID"},
    {"table", "devices", "devices", "CREATE TABLE devices(slot INTEGER PRIMARY KEY, name TEXT NOT NULL, archive INTEGER NOT NULL)"},
    {"table", "fields", "fields",
     "CREATE TABLE fields(slot INTEGER NOT NULL, name TEXT NOT NULL, version INTEGER NOT NULL, data BLOB NOT NULL, "
     "PRIMARY KEY(slot, name)) WITHOUT ROWID"},
    {"index", "fields_by_version", "fields", "CREATE INDEX fields_by_version ON fields(version)"},
    {"table", "maps", "maps",
     "CREATE TABLE maps(slot INTEGER NOT NULL, name TEXT NOT NULL, reset INTEGER NOT NULL, PRIMARY KEY(slot, name)) "
     "WITHOUT ROWID"},
    {"table", "entries", "entries",
     "CREATE TABLE entries(slot INTEGER NOT NULL, name TEXT NOT NULL, key BLOB NOT NULL, version INTEGER NOT NULL, "
     "data BLOB NOT NULL, PRIMARY KEY(slot, name, key)) WITHOUT ROWID"},
    {"index", "entries_by_version", "entries", "CREATE INDEX entries_by_version ON entries(version)"},
    {"table", "documents", "documents", nullptr},
    {"index", "documents_by_version", "documents", "CREATE INDEX documents_by_version ON documents(version)"},
    {"table", "log_heads", "log_heads",
     "CREATE TABLE log_heads(slot INTEGER NOT NULL, name TEXT NOT NULL, version INTEGER NOT NULL, resets INTEGER NOT "
     "NULL, last INTEGER NOT NULL, PRIMARY KEY(slot, name)) WITHOUT ROWID"},
    {"table", "logs", "logs",
     "CREATE TABLE logs(slot INTEGER NOT NULL, name TEXT NOT NULL, seq INTEGER NOT NULL, count INTEGER NOT NULL, "
     "data BLOB NOT NULL, PRIMARY KEY(slot, name, seq)) WITHOUT ROWID"},
};
constexpr char DocumentsHead[] = "CREATE TABLE documents(slot INTEGER NOT NULL, number INTEGER NOT NULL, version INTEGER NOT NULL";
constexpr char DocumentsTail[] = ", PRIMARY KEY(slot, number)) WITHOUT ROWID";

// The documents' table as this program makes it, with the columns added since, as this program and
// a later one add them: by name alone, without a kind or a constraint that a write could fail on.
bool documentsTable(const QByteArray &sql)
{
    if (!sql.startsWith(DocumentsHead) || !sql.endsWith(DocumentsTail))
        return false;
    QByteArrayView rest(sql.constData() + std::size(DocumentsHead) - 1,
                        sql.size() - qsizetype(std::size(DocumentsHead) + std::size(DocumentsTail) - 2));
    while (!rest.isEmpty()) {
        if (!rest.startsWith(", ") || rest.size() < 3)
            return false;
        rest = rest.sliced(2);
        qsizetype end = 0;
        if (rest.front() == '"') {
            // A quoted name, its quotes doubled inside.
            for (end = 1; end < rest.size(); ++end) {
                if (rest[end] == '"') {
                    if (end + 1 < rest.size() && rest[end + 1] == '"')
                        ++end;
                    else
                        break;
                }
            }
            if (end == rest.size() || end == 1)
                return false;
            ++end;
        } else {
            auto word = [](char c) { return std::isalnum(quint8(c)) || c == '_' || quint8(c) >= 0x80; };
            while (end < rest.size() && word(rest[end]))
                ++end;
            if (end == 0 || std::isdigit(quint8(rest.front())))
                return false;
        }
        rest = rest.sliced(end);
    }
    return true;
}

} // namespace

qint64 VelmoStateStore::infoOr(const char *key, qint64 fallback)
{
    Query q(*this, "SELECT value FROM info WHERE key = ?1");
    q.bind(1, key);
    return q.next() ? q.integer(0) : fallback;
}

void VelmoStateStore::readLineage(Opened &opened)
{
    m_id = quint64(infoOr("id", 0));
    if (m_id == 0 && !sqlite3_db_readonly(m_db, "main")) {
        // Made before databases had one: given one now, in the operation begun.
        m_id = QRandomGenerator::system()->generate64() | 1;
        Query q(*this, "INSERT OR REPLACE INTO info(key, value) VALUES('id', ?1)");
        q.bind(1, qint64(m_id)).run();
    }
    opened.follows = quint64(infoOr("follows", 0));
    opened.followed = infoOr("followed", 0);
    // A generation, as the database's own: one that could not have been counted to is damage.
    if (opened.followed < 0 || opened.followed >= MaxCounter)
        throw Damage{damagedFile()};
}

sqlite3_stmt *VelmoStateStore::prepared(const char *sql)
{
    const auto it = m_statements.find(sql);
    if (it != m_statements.end())
        return it->second;
    sqlite3_stmt *st = nullptr;
    const int code = sqlite3_prepare_v3(m_db, sql, -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr);
    if (code != SQLITE_OK) {
        sqlite3_finalize(st);
        throw SqlFailure{code};
    }
    m_statements.emplace(sql, st);
    return st;
}

qint64 VelmoStateStore::info(const char *key)
{
    Query q(*this, "SELECT value FROM info WHERE key = ?1");
    q.bind(1, key);
    if (!q.next())
        throw Damage{damagedFile()};
    // Each counts up from 0 (the format is a small number): one that could not count on is damage.
    const qint64 value = q.integer(0);
    if (value < 0 || value >= MaxCounter)
        throw Damage{damagedFile()};
    return value;
}

bool VelmoStateStore::checkFormat()
{
    // Looked at before anything of the file is used: a file this program did not write is read
    // only as far as its schema, and anything in it this program does not make (a view, a trigger,
    // a table made otherwise, which a write could fail on for good) makes it damaged.
    std::vector<bool> found(std::size(Schema), false);
    {
        Query q(*this, "SELECT type, name, tbl_name, sql FROM sqlite_schema");
        while (q.next()) {
            const QByteArray type = q.text(0), name = q.text(1), table = q.text(2), sql = q.text(3);
            const auto it = std::find_if(std::cbegin(Schema), std::cend(Schema), [&](const SchemaObject &o) {
                return type == o.type && name == o.name && table == o.table && (o.sql ? sql == o.sql : documentsTable(sql));
            });
            if (it == std::cend(Schema) || found[std::size_t(it - std::cbegin(Schema))])
                throw Damage{damagedFile()};
            found[std::size_t(it - std::cbegin(Schema))] = true;
        }
    }
    const auto made = std::count(found.cbegin(), found.cend(), true);
    if (made == 0)
        return false;
    if (made != qsizetype(found.size()))
        throw Damage{damagedFile()};
    // A version number past any there will be is a damaged database, not a later format.
    if (const qint64 version = info("format"); version != FormatVersion)
        throw Damage{version > 0 && version <= 0xFFFF
                         ? tr_("файл другой версии (%1, эта программа читает версию %2)").arg(version).arg(FormatVersion)
                         : damagedFile()};
    return true;
}

void VelmoStateStore::prepareSchema(bool fresh)
{
    const QByteArrayList fields = VelmoState::Db::documentColumns();
    if (fresh) {
        QByteArray schema;
        for (const SchemaObject &o : Schema) {
            if (o.sql) {
                schema += o.sql;
            } else {
                schema += DocumentsHead;
                for (const QByteArray &field : fields)
                    schema += ", \"" + field + '"';
                schema += DocumentsTail;
            }
            schema += ';';
        }
        schema += "INSERT INTO info(key, value) VALUES('format', " + QByteArray::number(FormatVersion)
                  + "), ('generation', 0), ('layout', 0);";
        if (const int code = sqlite3_exec(m_db, schema.constData(), nullptr, nullptr, nullptr); code != SQLITE_OK)
            throw SqlFailure{code};
    }
    // The columns this program knows; one written by a later program, it leaves alone, and one
    // added since the database was made is NULL in rows written before.
    QByteArrayList present;
    {
        Query columns(*this, "SELECT name FROM pragma_table_info('documents')");
        while (columns.next())
            present.append(columns.text(0));
    }
    if (!present.contains("slot") || !present.contains("number") || !present.contains("version"))
        throw Damage{damagedFile()};
    const bool writable = !sqlite3_db_readonly(m_db, "main");
    // Statements of the texts made here are kept by their texts' addresses: those go.
    for (const QByteArray *sql : {&m_insertDocument, &m_selectAll, &m_selectSlot, &m_selectChanged}) {
        const auto it = m_statements.find(sql->constData());
        if (it != m_statements.end()) {
            sqlite3_finalize(it->second);
            m_statements.erase(it);
        }
    }
    QByteArray select = "SELECT slot, number, version";
    m_insertDocument = "INSERT OR REPLACE INTO documents(slot, number, version";
    QByteArray values = "?1, ?2, ?3";
    int n = 4;
    for (const QByteArray &field : fields) {
        const QByteArray quoted = '"' + field + '"';
        if (!present.contains(field) && writable) {
            const QByteArray add = "ALTER TABLE documents ADD COLUMN " + quoted;
            if (const int code = sqlite3_exec(m_db, add.constData(), nullptr, nullptr, nullptr); code != SQLITE_OK)
                throw SqlFailure{code};
            present.append(field);
        }
        select += present.contains(field) ? ", " + quoted : QByteArray(", NULL");
        m_insertDocument += ", " + quoted;
        values += ", ?" + QByteArray::number(n++);
    }
    m_insertDocument += ") VALUES(" + values + ')';
    select += " FROM documents";
    m_selectAll = select + " ORDER BY slot, number";
    m_selectSlot = select + " WHERE slot = ?1 ORDER BY number";
    m_selectChanged = select + " WHERE version > ?1";
}

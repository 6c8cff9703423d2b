#include "VelmoStoreCompanions.h"

#include "SharedFile.h"
#include "VelmoStoreSql.h"
#include "VelmoStoreTestFs.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <cstring>
#include <limits>

using namespace VelmoStore;

namespace {

QString notOfThisDatabase(const QString &companion)
{
    return tr_("файл \"%1\" рядом с ним не от этой базы данных").arg(QFileInfo(companion).fileName());
}

// A field of the log index's header, in the machine's order.
template <class T> T indexField(const volatile unsigned char *header, int offset)
{
    unsigned char bytes[sizeof(T)];
    for (std::size_t i = 0; i < sizeof(T); ++i)
        bytes[i] = header[offset + int(i)];
    T value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

// What a database's info rows say of it (its id, 0 for one made before ids, and its generation),
// read through a connection of its own (read only, SQLite's defences on, no checkpoint as it
// closes); nullopt when it holds none (not a database of this program's) or cannot be read, `busy`
// set where another connection kept it from being read.
std::optional<std::pair<qint64, qint64>> lineageAt(const QString &path, const char *how, int maxValue, const char *vfs,
                                                   bool &busy)
{
    const QByteArray uri = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toEncoded() + how;
    sqlite3 *db = nullptr;
    std::optional<std::pair<qint64, qint64>> found;
    const int flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW;
    if (sqlite3_open_v2(uri.constData(), &db, flags, vfs) == SQLITE_OK) {
        sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        defendConnection(db, maxValue);
        sqlite3_exec(db, "PRAGMA cell_size_check=ON", nullptr, nullptr, nullptr);
        sqlite3_stmt *st = nullptr;
        const int prepared =
            sqlite3_prepare_v2(db, "SELECT key, value FROM info WHERE key IN ('id', 'generation')", -1, &st, nullptr);
        busy = busy || (prepared & 0xFF) == SQLITE_BUSY;
        if (prepared == SQLITE_OK) {
            qint64 id = 0, generation = -1;
            int code;
            while ((code = sqlite3_step(st)) == SQLITE_ROW) {
                const bool isId = qstrcmp(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)), "id") == 0;
                (isId ? id : generation) = sqlite3_column_int64(st, 1);
            }
            if (code == SQLITE_DONE && generation >= 0)
                found = {id, generation};
            busy = busy || (code & 0xFF) == SQLITE_BUSY;
        }
        sqlite3_finalize(st);
    }
    sqlite3_close_v2(db);
    return found;
}

// What a file holds, when it holds no table: 0 for an empty file, 1 for an SQLite database of one
// page and no table (a new database switched to its log); -1 for anything else.
int tablelessPages(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    if (file.size() == 0)
        return 0;
    const QByteArray head = file.read(108);
    if (head.size() < 108 || !head.startsWith(QByteArrayView("SQLite format 3\0", 16)))
        return -1;
    auto word = [&head](int at) { return int(quint8(head[at])) << 8 | quint8(head[at + 1]); };
    const int pageSize = word(16) == 1 ? 65536 : word(16);
    // The first page's tree: a leaf of no cell.
    return file.size() == pageSize && quint8(head[100]) == 0x0D && word(103) == 0 ? 1 : -1;
}

// Whether a rollback journal gives no page back: none, empty, or one of a database that had no
// page before its change (played back, it would only cut the file to nothing), whether its
// header was marked whole (SQLite's magic) or not yet (zeros).
bool restoresNothing(const QString &path)
{
    QFile file(path);
    if (!file.exists() || file.size() == 0)
        return true;
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(20);
    const QByteArray marked("\xd9\xd5\x05\xf9\x20\xa1\x63\xd7", 8);
    return head.size() == 20 && (head.startsWith(marked) || head.startsWith(QByteArray(8, '\0')))
           && head.mid(16, 4) == QByteArray(4, '\0');
}

// How many tables SQLite finds in the database read with its log (read only, SQLite's defences on,
// no checkpoint as it closes); -1 when it cannot be read.
qint64 tablesWithLog(const QString &path, int maxValue, const char *vfs)
{
    const QByteArray uri = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toEncoded() + "?mode=ro";
    sqlite3 *db = nullptr;
    qint64 tables = -1;
    const int flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW;
    if (sqlite3_open_v2(uri.constData(), &db, flags, vfs) == SQLITE_OK) {
        sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        defendConnection(db, maxValue);
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_schema", -1, &st, nullptr) == SQLITE_OK
            && sqlite3_step(st) == SQLITE_ROW)
            tables = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
    }
    sqlite3_close_v2(db);
    return tables;
}

} // namespace

namespace VelmoStore {

QString unfit(const QString &path, qint64 maxSize, bool *exists, struct stat *found)
{
    struct stat st;
    const bool there = ::lstat(native(path).constData(), &st) == 0;
    if (exists)
        *exists = there;
    if (!there)
        return {};
    if (found)
        *found = st;
    if (!S_ISREG(st.st_mode))
        return tr_("это не файл");
    // Another name of the same file (a hard link) would have another file changed with it.
    if (st.st_nlink != 1)
        return tr_("у файла есть другие имена");
    return st.st_size > maxSize ? damagedFile() : QString();
}

QString unfitCompanion(const QString &path, uid_t owner)
{
    bool there = false;
    struct stat st = {};
    QString problem = unfit(path, std::numeric_limits<qint64>::max(), &there, &st);
    if (problem.isEmpty() && there && st.st_uid != owner)
        problem = tr_("файл другого пользователя");
    return problem.isEmpty() ? problem : tr_("файл \"%1\" рядом с ним: %2").arg(QFileInfo(path).fileName(), problem);
}

QString disagreement(const OpenCompanions &open, const QString &database)
{
    if (!open.indexHeader || !open.logFile)
        return {};
    auto name = [&database](int companion) { return QFileInfo(database).fileName() + QLatin1String(Companions[companion]); };
    // The index's header: the last frame of the log it counts, the page size (its bits as SQLite
    // keeps them), and the salts that the log's header and every frame of it carry.
    const quint32 frames = indexField<quint32>(open.indexHeader, 16);
    if (frames == 0)
        return {};
    const quint16 size = indexField<quint16>(open.indexHeader, 14);
    const qint64 pageSize = (size & 0xfe00) + (qint64(size & 1) << 16);
    sqlite3_int64 bytes = 0;
    if (open.logFile->pMethods->xFileSize(open.logFile, &bytes) != SQLITE_OK)
        return {};
    unsigned char header[32];
    if (bytes >= qint64(sizeof header) && open.logFile->pMethods->xRead(open.logFile, header, sizeof header, 0) == SQLITE_OK)
        for (int i = 0; i < 8; ++i)
            if (header[16 + i] != open.indexHeader[32 + i])
                return tr_("файл \"%1\" рядом с ним не от файла \"%2\"").arg(name(1), name(0));
    if (bytes < 32 + qint64(frames) * (24 + pageSize))
        return tr_("файл \"%1\" рядом с ним короче, чем в него записано").arg(name(0));
    return {};
}

} // namespace VelmoStore

QString VelmoStateStore::damageMet() const
{
    const QString found = m_db ? disagreement(openCompanions(m_db), m_path) : QString();
    return found.isEmpty() ? damagedFile() : found;
}

QString VelmoStateStore::elsewhereReason(pid_t pid, bool self) const
{
    const QString base = QFileInfo(m_path).fileName();
    const QString who = processNamed(pid);
    auto name = [&base](int companion) { return base + QLatin1String(Companions[companion]); };
    auto there = [this](int companion) { return FileId::at((companion == 0 ? m_logName : m_indexName).constData()).known(); };
    int companion = 1;
    if (self) {
        if (openCompanions(m_db).index == FileId::at(m_indexName.constData()))
            companion = 0;
        return there(companion) ? tr_("эта программа работает с ним через прежний файл \"%1\", а рядом с ним теперь другой; "
                                      "его открыла и другая программа (%2)")
                                      .arg(name(companion), who)
                                : tr_("эта программа работает с ним через файл \"%1\", которого рядом с ним больше нет, а "
                                      "его открыла и другая программа (%2)")
                                      .arg(name(companion), who);
    }
    const bool onIndex = fileLockHolders(m_path + QLatin1String(Companions[1]), "POSIX", IndexInUseByte, IndexInUseByte, true)
                             .contains(pid);
    if (onIndex && !databaseHolders().contains(pid))
        return tr_("другая программа (%1) работает через файл \"%2\" рядом с ним с другой базой данных").arg(who, name(1));
    if (onIndex)
        companion = 0;
    return there(companion) ? tr_("другая программа (%1) работает с ним через прежний файл \"%2\", а рядом с ним теперь другой")
                                  .arg(who, name(companion))
                            : tr_("другая программа (%1) работает с ним через файл \"%2\", которого рядом с ним больше нет")
                                  .arg(who, name(companion));
}

QString VelmoStateStore::strangeCompanion()
{
    // This program keeps its database in WAL mode and never leaves a rollback journal: one that
    // holds anything is another program's (or the journal of a database copied back in its place),
    // which SQLite would play into the file as it opened it.
    const QString journal = m_path + QLatin1String(Companions[2]);
    struct stat st;
    if (::lstat(native(journal).constData(), &st) == 0 && st.st_size > 0)
        return notOfThisDatabase(journal);
    // A log that no program has open (a running program's is its own): left by a program killed,
    // or by another database before this file was copied to the name. SQLite would read it as this
    // one's, and write it into the file at the first checkpoint: it is this database's only when
    // it continues what the file holds, of the same id and at least the file's generation.
    const QString log = m_path + QLatin1String(Companions[0]);
    if (::lstat(native(log).constData(), &st) != 0 || st.st_size <= 32
        || fileLockHolder(m_path + QLatin1String(Companions[1]), "POSIX", IndexInUseByte, IndexInUseByte, true) != 0)
        return {};
    // The file alone, as if there were no log, and the file with its log: through the index as it
    // is, left as it was found (SQLite would rebuild it), or through one made for the look alone.
    bool busy = false;
    const QByteArray index = native(m_path + QLatin1String(Companions[1]));
    const bool indexFound = ::lstat(index.constData(), &st) == 0;
    const auto file = lineageAt(m_path, "?immutable=1", MaxValueSize, faultyVfs(), busy);
    const auto withLog = lineageAt(m_path, indexFound ? "?mode=ro&readonly_shm=1" : "?mode=ro", MaxValueSize, faultyVfs(), busy);
    if (!indexFound)
        ::unlink(index.constData());
    // Another tool in the middle of it: as with a program running, the log is that one's.
    if (busy)
        return {};
    if (!withLog)
        return file ? notOfThisDatabase(log) : damagedFile();
    if (file && ((file->first != 0 && file->first != withLog->first) || file->second > withLog->second))
        return notOfThisDatabase(log);
    return {};
}

bool VelmoStateStore::madeNothingYet() const
{
    // Another program has it open (a connection to its log, or a lock of the file itself, as while
    // it switches a new database to its log): its making goes on.
    const QString log = m_path + QLatin1String(Companions[0]);
    const QString journal = m_path + QLatin1String(Companions[2]);
    if (fileLockHolder(m_path + QLatin1String(Companions[1]), "POSIX", IndexInUseByte, IndexInUseByte, true) != 0
        || fileLockHolder(m_path, "POSIX", 0x40000000, 0x40000000 + 511, true) != 0)
        return false;
    const int pages = tablelessPages(m_path);
    if (pages < 0 || !restoresNothing(journal))
        return false;
    // A log of no frame; else one whose commits (if any) made no table. A making switches the file
    // to its log (and leaves its journal) before it writes one.
    if (QFileInfo(log).size() <= 32)
        return true;
    return pages == 1 && !QFileInfo::exists(journal) && tablesWithLog(m_path, MaxValueSize, faultyVfs()) == 0;
}

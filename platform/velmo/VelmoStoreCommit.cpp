#include "VelmoStateStore.h"

#include "DriverError.h"
#include "MoCatalog.h"
#include "SharedFile.h"
#include "VelmoState.h"
#include "VelmoStateCheck.h"
#include "VelmoStateFields.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QUrl>

#include <sqlite3.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

QString tr_(const char *text)
{
    return MoCatalog::tr_(text);
}

QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

constexpr qint64 FormatVersion = 1;
using Change = VelmoState::Db::Change;
constexpr int MaxDevices = 64;
// The files SQLite keeps beside a database, by the name's end: its log, the log's index, and the
// rollback journal, which this program (in WAL mode) never leaves but SQLite would read.
const char *const Companions[] = {"-wal", "-shm", "-journal"};
// The byte of the log's index every connection holds a lock on while it has the database open.
constexpr qint64 IndexInUseByte = 128;
// The counters of the database stay below this, far from where counting on would overflow; a
// counter past it is damage, and no write takes one there.
constexpr qint64 MaxCounter = VelmoStateStore::MaxCounter;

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
// A write that would leave what a start refuses: a counter past its bound, a state that breaks the
// device's rules.
struct Unwritable
{
    VelmoStateStore::Unkept why;
    QString reason;
};

Unwritable exhausted()
{
    return {VelmoStateStore::Unkept::Exhausted, tr_("счетчик изменений файла исчерпан")};
}

QString damagedFile()
{
    return tr_("файл поврежден");
}

// The device a row names by its slot, among `count`; a slot past them is a damaged database.
std::size_t slotAmong(qint64 slot, std::size_t count)
{
    if (slot < 0 || slot >= qint64(count))
        throw Damage{damagedFile()};
    return std::size_t(slot);
}

// Of a row of log entries beginning at `seq`, how many are past what the log keeps, its last
// being `last`.
qsizetype keptFrom(qint64 last, qint64 seq)
{
    return qsizetype(std::clamp<qint64>(last - VelmoState::LogLimit + 1 - seq, 0, std::numeric_limits<int>::max()));
}

bool isDamage(int code)
{
    const int primary = code & 0xFF;
    // SQLITE_ERROR: a database, but not one of ours (its tables are not there); SQLITE_TOOBIG: a
    // value longer than any this program writes.
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB || primary == SQLITE_ERROR || primary == SQLITE_FORMAT
           || primary == SQLITE_TOOBIG;
}

bool isBusy(int code)
{
    return (code & 0xFF) == SQLITE_BUSY;
}

// A file where the database may keep its state: only a regular file of a sane size is read, never
// one a link leads to (another program's database, say); its log and index of any size. What is
// wrong with it, for the user; empty when it is fine or missing.
QString unfit(const QString &path, qint64 maxSize, bool *exists = nullptr, struct stat *found = nullptr)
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

// A file SQLite opens beside the database: only a regular file of the database's owner with no
// other name, as this program leaves it; what is wrong with it, for the user (naming it), or empty.
QString unfitCompanion(const QString &path, uid_t owner)
{
    bool there = false;
    struct stat st = {};
    QString problem = unfit(path, std::numeric_limits<qint64>::max(), &there, &st);
    if (problem.isEmpty() && there && st.st_uid != owner)
        problem = tr_("файл другого пользователя");
    return problem.isEmpty() ? problem : tr_("файл \"%1\" рядом с ним: %2").arg(QFileInfo(path).fileName(), problem);
}

QString notOfThisDatabase(const QString &companion)
{
    return tr_("файл \"%1\" рядом с ним не от этой базы данных").arg(QFileInfo(companion).fileName());
}

// SQLite's defences for a file one did not write, on a connection: nothing of its schema runs (a
// view, a trigger, a function it names), it cannot be made to rewrite its own schema, no other
// database is attached, no value longer than the device keeps is read or written, and each page's
// cells are checked as it is read, at a small cost.
void defendConnection(sqlite3 *db, int maxValue)
{
    for (const int option : {SQLITE_DBCONFIG_ENABLE_TRIGGER, SQLITE_DBCONFIG_ENABLE_VIEW, SQLITE_DBCONFIG_TRUSTED_SCHEMA})
        sqlite3_db_config(db, option, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_limit(db, SQLITE_LIMIT_LENGTH, maxValue);
    sqlite3_limit(db, SQLITE_LIMIT_ATTACHED, 0);
}

std::atomic<int> waitBound{0};

int waitMs()
{
    const int ms = waitBound.load();
    return ms > 0 ? ms : VelmoStateStore::WaitMs;
}

std::mutex waitHookMutex;
std::function<void()> waitHook;

void waited()
{
    std::function<void()> hook;
    {
        const std::lock_guard<std::mutex> lock(waitHookMutex);
        hook = waitHook;
    }
    if (hook)
        hook();
}

// A pause of a wait for another program, in microseconds, short at first: its operation takes a
// fraction of a millisecond.
qint64 pauseUs(int count)
{
    return count < 20 ? 50 : count < 200 ? 500 : 5000;
}

// The folder held for a program that makes, takes over or sets aside a database, so that no other
// opens it half made; waited for until the deadline at most (a program stopped while it held it
// holds it for good).
class FolderLock
{
public:
    FolderLock(const QString &folder, WaitedTime &wait)
        : m_fd(::open(native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        if (m_fd < 0)
            return;
        bool told = false;
        // Another error: no lock to be had here; as before, the folder is used without.
        m_held = lockWithin(m_fd, wait, [&told] {
                     if (!std::exchange(told, true))
                         waited();
                 }) != EWOULDBLOCK;
    }
    ~FolderLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;

    // False when another program held it past the deadline.
    bool held() const { return m_held; }

private:
    int m_fd;
    bool m_held = true;
};

// How many names the file this process has open (by any descriptor) has now: 0 once deleted; -1
// when none of its descriptors is that file. Looked at through the descriptors, none opened or
// closed (that would let go of the process's locks on the file).
int linksOfOpenFile(dev_t dev, ino_t ino)
{
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString &name : fds.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
        struct stat st;
        if (::fstat(name.toInt(), &st) == 0 && st.st_dev == dev && st.st_ino == ino)
            return int(st.st_nlink);
    }
    return -1;
}

// What SQLite answers for a write that found no room: a full disk, or a file past the size the
// system allows the program (ulimit -f), which is the same to the user.
bool isFull(int code, int systemError)
{
    return (code & 0xFF) == SQLITE_FULL
           || ((code & 0xFF) == SQLITE_IOERR && (systemError == ENOSPC || systemError == EFBIG || systemError == EDQUOT));
}

// A name beside the file: "<file><mark><yyyyMMdd-HHmmss>", with "-2", "-3"... after a name in use
// (by the file or one of its companions).
QString besideName(const QString &path, const QString &mark)
{
    const QString base = path + mark + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    auto used = [](const QString &name) {
        if (QFileInfo::exists(name))
            return true;
        for (const char *companion : Companions)
            if (QFileInfo::exists(name + QLatin1String(companion)))
                return true;
        return false;
    };
    QString target = base;
    for (int n = 2; used(target); ++n)
        target = base + QLatin1Char('-') + QString::number(n);
    return target;
}

// The file system a test can make fail: SQLite's own, with every write failing while a test asks,
// or the program ending at a given write.
std::atomic<int> writeFailure{0};
std::atomic<int> writesToLive{0};
std::atomic<qint64> logRoom{-1};

struct FaultyFile
{
    sqlite3_file base;
    sqlite3_file *real;
    bool log; // the -wal file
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
int faultyWrite(sqlite3_file *f, const void *buffer, int amount, sqlite3_int64 offset)
{
    if (const int code = writeFailure.load(std::memory_order_relaxed))
        return code;
    if (writesToLive.load(std::memory_order_relaxed) > 0 && --writesToLive == 0)
        ::_exit(9);
    if (const qint64 room = logRoom.load(std::memory_order_relaxed);
        room >= 0 && reinterpret_cast<FaultyFile *>(f)->log && offset + amount > room)
        return SQLITE_FULL;
    return realOf(f)->pMethods->xWrite(realOf(f), buffer, amount, offset);
}
int faultyTruncate(sqlite3_file *f, sqlite3_int64 size)
{
    if (const int code = writeFailure.load(std::memory_order_relaxed))
        return code;
    return realOf(f)->pMethods->xTruncate(realOf(f), size);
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
    return realOf(f)->pMethods->xShmMap(realOf(f), region, size, extend, out);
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
    const int code = real->xOpen(real, name, f->real, flags, outFlags);
    // SQLite closes a file whose methods are set, whether the opening failed or not.
    f->base.pMethods = f->real->pMethods ? &FaultyMethods : nullptr;
    return code;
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

} // namespace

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
        throw SqlFailure{code};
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
            throw Damage{damagedFile()};
        return sqlite3_column_int64(m_st, column);
    }
    QByteArray text(int column) const
    {
        return QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(m_st, column)), sqlite3_column_bytes(m_st, column));
    }
    QByteArray blob(int column) const
    {
        if (sqlite3_column_type(m_st, column) != SQLITE_BLOB)
            throw Damage{damagedFile()};
        return QByteArray(static_cast<const char *>(sqlite3_column_blob(m_st, column)), sqlite3_column_bytes(m_st, column));
    }

private:
    static void ok(int code)
    {
        if (code != SQLITE_OK)
            throw SqlFailure{code};
    }
    sqlite3_stmt *m_st;
};

VelmoStateStore::VelmoStateStore(const QString &path) : m_path(path)
{
    // A file past the size the system allows (ulimit -f) is a write that fails, answered as a full
    // disk, not the end of the program: the signal's default ends it.
    struct sigaction now = {};
    if (::sigaction(SIGXFSZ, nullptr, &now) == 0 && now.sa_handler == SIG_DFL)
        std::signal(SIGXFSZ, SIG_IGN);
}

VelmoStateStore::~VelmoStateStore()
{
    abandon();
    close(!sameFile());
}

QString VelmoStateStore::folder() const
{
    return QFileInfo(m_path).absolutePath();
}

QString VelmoStateStore::oldFile() const
{
    const QFileInfo file(m_path);
    return file.absoluteDir().filePath(file.completeBaseName() + QStringLiteral(".dat"));
}

QString VelmoStateStore::makeFolder(bool *lasting)
{
    const QString dir = folder();
    if (lasting)
        *lasting = true;
    if (QFileInfo(dir).isDir())
        return {};
    // Each missing folder on the way, so that the system's reason is known.
    QStringList missing;
    QFileInfo at(dir);
    while (!at.exists() && !at.isRoot() && !at.absoluteFilePath().isEmpty()) {
        missing.prepend(at.absoluteFilePath());
        at = QFileInfo(at.absolutePath());
    }
    for (const QString &path : missing) {
        if (::mkdir(native(path).constData(), 0777) == 0 || errno == EEXIST)
            continue;
        const int error = errno;
        if (lasting)
            *lasting = error == EACCES || error == EPERM || error == EROFS || error == ENOTDIR;
        return error == ENOTDIR ? tr_("это не папка") : SystemErrorText(error);
    }
    if (!QFileInfo(dir).isDir())
        return QFileInfo(dir).exists() ? tr_("это не папка") : tr_("папку не удалось создать");
    return {};
}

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

void VelmoStateStore::waitAtMost(int ms)
{
    waitBound = ms;
}

void VelmoStateStore::onWait(std::function<void()> hook)
{
    const std::lock_guard<std::mutex> lock(waitHookMutex);
    waitHook = std::move(hook);
}

void VelmoStateStore::startWaiting(int ms)
{
    m_deadline.restart(ms);
}

// Another program's operation holds the database: wait for it to end, as a program waits for
// another at a shared device, but not for good: a program stopped in the middle of one (in a
// debugger, by Ctrl+Z) would hold every other program of the user.
int VelmoStateStore::waitForTheOther(void *store, int count)
{
    if (count == 0)
        waited();
    WaitedTime &wait = static_cast<VelmoStateStore *>(store)->m_deadline;
    if (wait.spent())
        return 0;
    wait.pause(pauseUs(count));
    return 1;
}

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
    if (::statvfs(native(folder()).constData(), &fs) != 0)
        return -1;
    return qint64(fs.f_bavail) * qint64(fs.f_frsize);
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

QString VelmoStateStore::holder() const
{
    // The log's writer, checkpointer and recovery locks and the readers' marks taken for
    // writing; a lock on the database itself (a program that does not use its log); the folder.
    pid_t pid = fileLockHolder(m_path + QLatin1String(Companions[1]), "POSIX", 120, 128);
    if (pid == 0)
        pid = fileLockHolder(m_path, "POSIX", 0x40000000, 0x40000000 + 511);
    if (pid == 0)
        pid = fileLockHolder(folder(), "FLOCK", 0, std::numeric_limits<qint64>::max());
    return pid > 0 ? processNamed(pid) : QString();
}

QList<pid_t> VelmoStateStore::logHolders() const
{
    // The log's writer, checkpointer and recovery locks, and the readers' marks 1..4 that a
    // read of the log holds (0 reads the database alone), as SQLite places them in the index.
    QList<pid_t> holders = fileLockHolders(m_path + QLatin1String(Companions[1]), "POSIX", 120, 123);
    for (const pid_t pid : fileLockHolders(m_path + QLatin1String(Companions[1]), "POSIX", 124, 127, true))
        if (!holders.contains(pid))
            holders.append(pid);
    return holders;
}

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

bool VelmoStateStore::sameFile() const
{
    struct stat st;
    return m_db && ::lstat(native(m_path).constData(), &st) == 0 && st.st_dev == m_dev && st.st_ino == m_ino;
}

QString VelmoStateStore::sqlReason(int code) const
{
    const int error = m_db ? sqlite3_system_errno(m_db) : 0;
    if (isFull(code, error))
        return SystemErrorText(error == EDQUOT ? EDQUOT : ENOSPC);
    switch (code & 0xFF) {
    case SQLITE_FULL: return SystemErrorText(ENOSPC);
    case SQLITE_READONLY: return SystemErrorText(EACCES);
    case SQLITE_TOOBIG: return tr_("значение больше %1 МБ").arg(MaxValueSize >> 20);
    default: break;
    }
    if (error)
        return SystemErrorText(error);
    // In the program's language: an input/output error the system did not name.
    if ((code & 0xFF) == SQLITE_IOERR)
        return SystemErrorText(EIO);
    return QString::fromUtf8(sqlite3_errstr(code));
}

void VelmoStateStore::close(bool keepFiles)
{
    for (const auto &[sql, st] : m_statements)
        sqlite3_finalize(st);
    m_statements.clear();
    if (!m_db)
        return;
    if (keepFiles) {
        // The files at our names may be another database's now: nothing is removed by name.
        int keep = 1;
        sqlite3_file_control(m_db, "main", SQLITE_FCNTL_PERSIST_WAL, &keep);
        // Nor is the log written into the file: one to be set aside is kept as it was found.
        sqlite3_db_config(m_db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    }
    sqlite3_close_v2(m_db);
    m_db = nullptr;
    m_inTransaction = false;
}

void VelmoStateStore::abandon()
{
    if (m_db && m_inTransaction && !sqlite3_get_autocommit(m_db))
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    m_inTransaction = false;
}

VelmoStateStore::Opened VelmoStateStore::open()
{
    startWaiting(waitMs());
    return openHere();
}

VelmoStateStore::Opened VelmoStateStore::openHere()
{
    Opened opened;
    const FolderLock lock(folder(), m_deadline);
    if (!lock.held()) {
        opened.found = Found::Busy;
        opened.reason = holder();
        return opened;
    }
    bool exists = false;
    struct stat found = {};
    QString problem = unfit(m_path, MaxDatabaseSize, &exists, &found);
    for (const char *companion : Companions)
        if (problem.isEmpty())
            problem = unfitCompanion(m_path + QLatin1String(companion), exists ? found.st_uid : ::geteuid());
    m_dev = found.st_dev;
    m_ino = found.st_ino;
    const QByteArray dir = native(folder());
    const QByteArray name = native(m_path);
    const bool folderWritable = ::access(dir.constData(), W_OK | X_OK) == 0;
    const bool writable = folderWritable && (!exists || ::access(name.constData(), W_OK) == 0);
    const int cannotWrite = errno;
    if (!problem.isEmpty()) {
        opened.found = Found::Damaged;
        opened.reason = problem;
        return opened;
    }
    if (!writable) {
        // Read what it holds, and keep nothing: SQLite reads a WAL database it cannot write through
        // the index the last writer left; without one (closed cleanly) there is nothing beside it.
        opened.found = Found::ReadOnly;
        opened.reason = SystemErrorText(cannotWrite);
        opened.fileReadOnly = folderWritable;
        if (!exists)
            return opened;
        const bool wal = QFileInfo::exists(m_path + QLatin1String(Companions[0]));
        const QByteArray uri = QUrl::fromLocalFile(QFileInfo(m_path).absoluteFilePath()).toEncoded()
                               + (wal ? "?mode=ro" : "?mode=ro&immutable=1");
        const int flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW;
        int code = sqlite3_open_v2(uri.constData(), &m_db, flags, faultyVfs());
        try {
            if (code != SQLITE_OK)
                throw SqlFailure{code};
            sqlite3_extended_result_codes(m_db, 1);
            sqlite3_busy_handler(m_db, waitForTheOther, this);
            defend();
            Query(*this, "BEGIN").run();
            m_inTransaction = true;
            if (!checkFormat())
                throw Damage{damagedFile()};
            prepareSchema(false);
            std::vector<Slot> bookkeeping;
            opened.devices = loadAll(bookkeeping);
            for (const EmulatedDevice &d : opened.devices)
                if (const QString reason = check(d); !reason.isEmpty())
                    throw Damage{reason};
        } catch (const SqlFailure &f) {
            failed(opened, f.code);
        } catch (const Damage &d) {
            opened.found = Found::Damaged;
            opened.reason = d.reason;
            opened.devices.clear();
        }
        abandon();
        close(true);
        return opened;
    }
    if (!exists) {
        // What a database deleted by hand left beside it would be read as part of the new one.
        for (const char *companion : Companions)
            ::unlink((name + companion).constData());
    } else if (const QString strange = strangeCompanion(); !strange.isEmpty()) {
        // Set aside as it was found: SQLite would write the companion into it as it opened it.
        opened.found = Found::Damaged;
        opened.reason = strange;
        return opened;
    }
    return openConnection();
}

namespace {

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

} // namespace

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
    // The file alone, as if there were no log, and the file with its log.
    bool busy = false;
    const auto file = lineageAt(m_path, "?immutable=1", MaxValueSize, faultyVfs(), busy);
    const auto withLog = lineageAt(m_path, "?mode=ro", MaxValueSize, faultyVfs(), busy);
    // Another tool in the middle of it: as with a program running, the log is that one's.
    if (busy)
        return {};
    if (!withLog)
        return file ? notOfThisDatabase(log) : damagedFile();
    if (file && ((file->first != 0 && file->first != withLog->first) || file->second > withLog->second))
        return notOfThisDatabase(log);
    return {};
}

VelmoStateStore::Opened VelmoStateStore::openConnection()
{
    Opened opened;
    // Never through a link put at its name since it was looked at.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW;
    int code = sqlite3_open_v2(native(m_path).constData(), &m_db, flags, faultyVfs());
    try {
        if (code != SQLITE_OK)
            throw SqlFailure{code};
        sqlite3_extended_result_codes(m_db, 1);
        sqlite3_busy_handler(m_db, waitForTheOther, this);
        defend();
        // Its format is looked at before anything in it changes: a file this program did not
        // write is neither switched to WAL nor given companions.
        Query(*this, "BEGIN").run();
        m_inTransaction = true;
        checkFormat();
        Query(*this, "COMMIT").run();
        m_inTransaction = false;
        {
            Query mode(*this, "PRAGMA journal_mode=WAL");
            if (!mode.next() || mode.text(0) != "wal")
                throw SqlFailure{SQLITE_CANTOPEN};
        }
        Query(*this, "PRAGMA synchronous=NORMAL").run();
        boundLog();
        struct stat st;
        if (::lstat(native(m_path).constData(), &st) == 0) {
            m_dev = st.st_dev;
            m_ino = st.st_ino;
        }
        Query(*this, "BEGIN IMMEDIATE").run();
        m_inTransaction = true;
        if (!checkFormat()) {
            prepareSchema(true);
            m_generation = m_layout = 0;
            m_slots.clear();
            m_archivesPending = false;
            opened.found = Found::New;
        } else {
            prepareSchema(false);
            m_generation = info("generation");
            m_layout = info("layout");
            // The archives are read at the first operation: a program starts as soon on a storage
            // of thousands of documents as on a new one.
            std::vector<Slot> bookkeeping;
            opened.devices = loadAll(bookkeeping, false);
            for (const EmulatedDevice &d : opened.devices)
                if (const QString reason = check(d, false); !reason.isEmpty())
                    throw Damage{reason};
            m_slots = std::move(bookkeeping);
            m_archivesPending = true;
            opened.found = Found::Kept;
        }
        m_fresh = opened.found == Found::New;
        readLineage(opened);
        Query version(*this, "PRAGMA data_version");
        version.next();
        m_dataVersion = version.integer(0);
    } catch (const SqlFailure &f) {
        failed(opened, f.code);
        abandon();
        close(true);
    } catch (const Damage &d) {
        opened.found = Found::Damaged;
        opened.reason = d.reason;
        opened.devices.clear();
        abandon();
        close(true);
    }
    return opened;
}

void VelmoStateStore::defend()
{
    defendConnection(m_db, MaxValueSize);
    // Each page's cells checked as it is read, at a small cost.
    Query(*this, "PRAGMA cell_size_check=ON").run();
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

void VelmoStateStore::failed(Opened &opened, int code) const
{
    opened.found = isDamage(code) ? Found::Damaged : isBusy(code) ? Found::Busy : Found::Failed;
    opened.reason = isDamage(code) ? damagedFile() : isBusy(code) ? holder() : sqlReason(code);
    opened.devices.clear();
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

std::vector<EmulatedDevice> VelmoStateStore::loadAll(std::vector<Slot> &bookkeeping, bool archives)
{
    using namespace VelmoState::Db;
    std::vector<EmulatedDevice> devices;
    const EmulatedDevice standard = EmulatedDevice::standard({}, {});
    startReading();
    if (info("layout") > m_readGeneration)
        throw Damage{damagedFile()};
    {
        Query q(*this, "SELECT slot, archive FROM devices ORDER BY slot");
        while (q.next()) {
            // A world has a few devices; thousands are a damaged state, not one to build them for.
            if (q.integer(0) != qint64(devices.size()) || devices.size() >= MaxDevices)
                throw Damage{damagedFile()};
            versionOf(q, 1);
            devices.push_back(standard);
            EmulatedDevice &d = devices.back();
            d.fn.documents.clear();
            for (int log = 0; log < logCount(); ++log)
                clearLog(d, log);
        }
    }
    // Info rows and no device: no program would find one in it, and every call would answer that
    // there is no device, for good.
    if (devices.empty())
        throw Damage{damagedFile()};
    bookkeeping.assign(devices.size(), Slot{std::vector<LogHead>(std::size_t(logCount()))});
    std::vector<std::pair<std::size_t, int>> areas;
    readParts(devices, bookkeeping, -1, areas);
    for (EmulatedDevice &d : devices)
        boundLogs(d);
    if (archives) {
        Query q(*this, m_selectAll.constData());
        while (q.next())
            readDocumentRow(q, devices);
    }
    return devices;
}

VelmoStateStore::Begun VelmoStateStore::loadArchives(std::vector<EmulatedDevice> &devices)
{
    Begun begun;
    try {
        startReading();
        std::vector<EmulatedDevice> next = devices;
        for (EmulatedDevice &d : next)
            d.fn.documents.clear();
        {
            Query q(*this, m_selectAll.constData());
            while (q.next())
                readDocumentRow(q, next);
        }
        for (const EmulatedDevice &d : next)
            if (const QString reason = check(d); !reason.isEmpty())
                throw Damage{reason};
        devices = std::move(next);
        m_archivesPending = false;
        return begun;
    } catch (const SqlFailure &f) {
        begun = {isDamage(f.code) ? Began::Damaged : Began::Failed, isDamage(f.code) ? damagedFile() : sqlReason(f.code), {}};
    } catch (const Damage &d) {
        begun = {Began::Damaged, d.reason, {}};
    }
    abandon();
    return begun;
}

void VelmoStateStore::readDocumentRow(Query &q, std::vector<EmulatedDevice> &devices, std::vector<std::pair<std::size_t, quint32>> *read)
{
    const std::size_t slot = slotAmong(q.integer(0), devices.size());
    const qint64 number = q.integer(1);
    if (number < 0 || number > 0xFFFFFFFFll)
        throw Damage{damagedFile()};
    versionOf(q, 2);
    EmuDocument doc;
    if (!VelmoState::Db::readDocument(q.statement(), 3, doc))
        throw Damage{damagedFile()};
    chargeDocument(slot, quint32(number), doc);
    devices[slot].fn.documents.insert(quint32(number), std::move(doc));
    if (read)
        read->emplace_back(slot, quint32(number));
}

void VelmoStateStore::startReading()
{
    m_readGeneration = info("generation");
    qint64 bytes = 0;
    struct stat st;
    for (const QString &file : {m_path, m_path + QLatin1String(Companions[0])})
        if (::stat(native(file).constData(), &st) == 0)
            bytes += st.st_size;
    m_archiveLeft = ArchivePerByte * bytes + ArchiveBesides;
    m_lastChunk = {~std::size_t(0), 0};
}

qint64 VelmoStateStore::versionOf(const Query &q, int column) const
{
    // Every row was written by one of the generations so far.
    const qint64 version = q.integer(column);
    if (version < 0 || version > m_readGeneration)
        throw Damage{damagedFile()};
    return version;
}

void VelmoStateStore::chargeDocument(std::size_t slot, quint32 number, const EmuDocument &doc)
{
    // A document costs its texts, and the first of a chunk of the archive the room the chunk keeps
    // for all of its numbers: documents few to a chunk take far more than their rows, and are held
    // to the file's size.
    qint64 cost = 0;
    velmoStateFields(
        [&](const char *, const auto &field) {
            using T = std::decay_t<decltype(field)>;
            if constexpr (std::is_same_v<T, std::optional<QString>>) {
                if (field)
                    cost += 32 + 2 * qint64(field->size());
            }
        },
        doc);
    const std::pair<std::size_t, quint32> chunk{slot, number >> EmuArchive::ChunkBits};
    if (chunk != m_lastChunk) {
        cost += (qint64(sizeof(EmuDocument) + sizeof(quint64)) << EmuArchive::ChunkBits) + 256;
        m_lastChunk = chunk;
    }
    m_archiveLeft -= cost;
    if (m_archiveLeft < 0)
        throw Damage{damagedFile()};
}

QString VelmoStateStore::check(const EmulatedDevice &device, bool archive)
{
    for (int area = 0; area < VelmoState::Db::areaCount(); ++area)
        if (QString reason = VelmoState::checkArea(device, VelmoState::Db::areaName(area)); !reason.isEmpty())
            return reason;
    if (!archive)
        return {};
    for (auto it = device.fn.documents.cbegin(); it != device.fn.documents.cend(); ++it)
        if (QString reason = VelmoState::checkDocument(it.key(), *it); !reason.isEmpty())
            return reason;
    return {};
}

VelmoStateStore::Begun VelmoStateStore::begin(std::vector<EmulatedDevice> &devices)
{
    startWaiting(waitMs());
    if (!sameFile())
        return reopen(devices);
    Begun begun;
    if (std::optional<QString> held = roomInLog())
        return {Began::Busy, *held, {}};
    try {
        Query(*this, "BEGIN IMMEDIATE").run();
        m_inTransaction = true;
        return readChanges(devices);
    } catch (const SqlFailure &f) {
        begun = {isDamage(f.code) ? Began::Damaged : isBusy(f.code) ? Began::Busy : Began::Failed,
                 isDamage(f.code) ? damagedFile() : isBusy(f.code) ? holder() : sqlReason(f.code), {}};
    } catch (const Damage &d) {
        begun = {Began::Damaged, d.reason, {}};
    }
    // Damage stays damage at the next operation (the file is set aside only once no other
    // program has it open): what another program wrote is read again then, not taken as seen.
    if (begun.began == Began::Damaged)
        m_dataVersion = -1;
    abandon();
    return begun;
}

VelmoStateStore::Begun VelmoStateStore::readChanges(std::vector<EmulatedDevice> &devices)
{
    {
        Query version(*this, "PRAGMA data_version");
        version.next();
        const qint64 dataVersion = version.integer(0);
        if (dataVersion == m_dataVersion)
            return {};
        m_dataVersion = dataVersion;
    }
    const qint64 generation = info("generation");
    if (generation == m_generation)
        return {};
    if (info("layout") != m_layout) {
        std::vector<Slot> bookkeeping;
        std::vector<EmulatedDevice> loaded = loadAll(bookkeeping);
        for (const EmulatedDevice &d : loaded)
            if (const QString reason = check(d); !reason.isEmpty())
                throw Damage{reason};
        m_slots = std::move(bookkeeping);
        m_archivesPending = false;
        m_layout = info("layout");
        m_generation = generation;
        return {Began::Reloaded, {}, std::move(loaded)};
    }
    refresh(devices);
    m_generation = generation;
    return {Began::Changed, {}, {}};
}

void VelmoStateStore::catchUp(std::vector<EmulatedDevice> &devices)
{
    // Read only: the file may be set aside, and what it holds is no longer this program's to
    // change. A program holding it for writing does not keep it from being read.
    try {
        Query(*this, "BEGIN").run();
        m_inTransaction = true;
        std::vector<EmulatedDevice> next = devices;
        Begun read = readChanges(next);
        devices = read.began == Began::Reloaded ? std::move(read.devices) : std::move(next);
    } catch (const SqlFailure &) {
    } catch (const Damage &) {
    }
    abandon();
}

VelmoStateStore::Begun VelmoStateStore::reopen(std::vector<EmulatedDevice> &devices)
{
    // Deleted, replaced or set aside by hand or by another program: the one at the name now. A
    // program that read its devices from one set aside (or renamed) holds the last whole state it
    // knew: that one's last state where it can still be read, else its own; kept until a database
    // is open again. One deleted (or another file moved over it) was removed by the user: the
    // device starts anew, or is the one put in its place.
    if (m_db && !m_archivesPending && linksOfOpenFile(m_dev, m_ino) != 0) {
        std::vector<EmulatedDevice> known = devices;
        catchUp(known);
        m_known = Known{m_id, m_generation, std::move(known)};
    }
    abandon();
    close(true);
    if (const QString error = makeFolder(); !error.isEmpty())
        return {Began::Failed, error, {}};
    Opened opened = openHere();
    if (opened.found == Found::Busy)
        return {Began::Busy, opened.reason, {}};
    if (opened.found == Found::ReadOnly || opened.found == Found::Failed)
        return {Began::Failed, opened.reason, {}};
    std::optional<Known> known = std::exchange(m_known, std::nullopt);
    // A note of what the devices continue is written only with devices this program goes on with.
    m_follows.reset();
    switch (opened.found) {
    case Found::Kept:
        // Another program that held the same device went on with it here first (its last whole
        // state, or a later one), or deleted the database to start anew: this one follows it.
        if (!known || (opened.follows == known->id && opened.followed >= known->generation))
            return {Began::Reloaded, {}, std::move(opened.devices)};
        // Set aside and started from the standard device by a program that knew no state to go
        // on with, or a database from elsewhere: this program's device goes on in it, so that no
        // number it gave out is given out again.
        m_follows = {known->id, known->generation};
        m_archivesPending = false; // the devices are whole: nothing of this one is read
        return {Began::Replaced, {}, std::move(known->devices)};
    case Found::New:
        // None in its place: the device starts anew, unless this program holds one set aside.
        if (!known)
            return {Began::Missing, {}, {}};
        m_follows = {known->id, known->generation};
        return {Began::Replaced, {}, std::move(known->devices)};
    default:
        if (!known)
            return {Began::Damaged, opened.reason, {}};
        m_follows = {known->id, known->generation};
        return {Began::Damaged, opened.reason, std::move(known->devices)};
    }
}

void VelmoStateStore::refresh(std::vector<EmulatedDevice> &devices)
{
    using namespace VelmoState::Db;
    // Into a copy (it shares all but what changes), so that a state that breaks the rules leaves the
    // devices as they were.
    std::vector<EmulatedDevice> next = devices;
    std::vector<Slot> bookkeeping = m_slots;
    std::vector<std::pair<std::size_t, int>> areas; // read again, to be checked
    std::vector<std::pair<std::size_t, quint32>> documents;
    std::vector<bool> archiveRead(next.size(), false);
    readParts(next, bookkeeping, m_generation, areas);
    auto slotOf = [&](qint64 slot) { return slotAmong(slot, next.size()); };
    if (!m_archivesPending) {
        // Documents removed: the slot's archive read again whole.
        Query q(*this, "SELECT slot FROM devices WHERE archive > ?1");
        q.bind(1, m_generation);
        while (q.next())
            archiveRead[slotOf(q.integer(0))] = true;
    }
    for (std::size_t slot = 0; slot < next.size(); ++slot) {
        if (!archiveRead[slot])
            continue;
        next[slot].fn.documents.clear();
        Query q(*this, m_selectSlot.constData());
        q.bind(1, qint64(slot));
        while (q.next())
            readDocumentRow(q, next, &documents);
    }
    if (!m_archivesPending) {
        Query q(*this, m_selectChanged.constData());
        q.bind(1, m_generation);
        while (q.next()) {
            if (!archiveRead[slotOf(q.integer(0))])
                readDocumentRow(q, next, &documents);
        }
    }
    std::sort(areas.begin(), areas.end());
    areas.erase(std::unique(areas.begin(), areas.end()), areas.end());
    for (const auto &[slot, area] : areas)
        if (QString reason = VelmoState::checkArea(next[slot], areaName(area)); !reason.isEmpty())
            throw Damage{reason};
    for (const auto &[slot, number] : documents)
        if (QString reason = VelmoState::checkDocument(number, *next[slot].fn.documents.constFind(number)); !reason.isEmpty())
            throw Damage{reason};
    devices = std::move(next);
    m_slots = std::move(bookkeeping);
}

void VelmoStateStore::readParts(std::vector<EmulatedDevice> &devices, std::vector<Slot> &bookkeeping, qint64 since,
                                std::vector<std::pair<std::size_t, int>> &areas)
{
    using namespace VelmoState::Db;
    // Read whole (since -1): every row, whatever version it names, each checked.
    const bool whole = since < 0;
    startReading();
    std::vector<std::pair<std::size_t, int>> mapsRead;
    auto slotOf = [&](qint64 slot) { return slotAmong(slot, devices.size()); };
    // Without these no program finds the device: it would answer no one for good.
    const int required[] = {partIndex("name"), partIndex("endpoints")};
    std::vector<int> requiredRead(devices.size(), 0);
    {
        Query q(*this, whole ? "SELECT slot, name, version, data FROM fields"
                             : "SELECT slot, name, version, data FROM fields WHERE version > ?1");
        if (!whole)
            q.bind(1, since);
        while (q.next()) {
            const std::size_t slot = slotOf(q.integer(0));
            versionOf(q, 2);
            const int part = partIndex(q.text(1));
            if (part < 0)
                continue;
            if (isMap(part) || !readValue(devices[slot], part, q.blob(3)))
                throw Damage{damagedFile()};
            requiredRead[slot] += int(std::count(std::cbegin(required), std::cend(required), part));
            areas.emplace_back(slot, partArea(part));
        }
    }
    if (whole && std::any_of(requiredRead.cbegin(), requiredRead.cend(), [&](int n) { return n != int(std::size(required)); }))
        throw Damage{damagedFile()};
    {
        // Maps written anew: read whole.
        Query q(*this, whole ? "SELECT slot, name, reset FROM maps" : "SELECT slot, name, reset FROM maps WHERE reset > ?1");
        if (!whole)
            q.bind(1, since);
        while (q.next()) {
            const std::size_t slot = slotOf(q.integer(0));
            versionOf(q, 2);
            const int part = partIndex(q.text(1));
            if (part < 0 || !isMap(part))
                continue;
            clearMap(devices[slot], part);
            Query entries(*this, "SELECT key, version, data FROM entries WHERE slot = ?1 AND name = ?2");
            entries.bind(1, qint64(slot)).bind(2, partName(part));
            while (entries.next()) {
                versionOf(entries, 1);
                if (!readEntry(devices[slot], part, entries.blob(0), entries.blob(2)))
                    throw Damage{damagedFile()};
            }
            mapsRead.emplace_back(slot, part);
            areas.emplace_back(slot, partArea(part));
        }
    }
    // Every map is written anew once before any entry of it alone: read whole above at the start.
    if (!whole) {
        Query q(*this, "SELECT slot, name, key, version, data FROM entries WHERE version > ?1");
        q.bind(1, since);
        while (q.next()) {
            const std::size_t slot = slotOf(q.integer(0));
            versionOf(q, 3);
            const int part = partIndex(q.text(1));
            if (part < 0 || std::find(mapsRead.cbegin(), mapsRead.cend(), std::make_pair(slot, part)) != mapsRead.cend())
                continue;
            if (!isMap(part) || !readEntry(devices[slot], part, q.blob(2), q.blob(4)))
                throw Damage{damagedFile()};
            areas.emplace_back(slot, partArea(part));
        }
    } else {
        // Every entry belongs to a map written anew once (its row in maps): a program beside this
        // one reads an entry written since whatever its map, and one starting would read the map as
        // the standard device has it, never the entries written after.
        {
            Query q(*this, "SELECT count(*) FROM (SELECT DISTINCT slot, name FROM entries) e WHERE NOT EXISTS "
                           "(SELECT 1 FROM maps m WHERE m.slot = e.slot AND m.name = e.name)");
            if (!q.next() || q.integer(0) != 0)
                throw Damage{damagedFile()};
        }
        // Every row of a log lies within its head: the next write to a log places its row after the
        // head's last entry, and one there already would fail every write.
        Query q(*this, "SELECT count(*) FROM logs WHERE count NOT BETWEEN 1 AND ?1 OR NOT EXISTS (SELECT 1 FROM "
                       "log_heads h WHERE h.slot = logs.slot AND h.name = logs.name AND logs.seq BETWEEN 1 AND "
                       "h.last - logs.count + 1)");
        q.bind(1, qint64(VelmoState::LogLimit));
        if (!q.next() || q.integer(0) != 0)
            throw Damage{damagedFile()};
    }
    {
        Query q(*this, whole ? "SELECT slot, name, version, resets, last FROM log_heads"
                             : "SELECT slot, name, version, resets, last FROM log_heads WHERE version > ?1");
        if (!whole)
            q.bind(1, since);
        while (q.next()) {
            const std::size_t slot = slotOf(q.integer(0));
            versionOf(q, 2);
            const LogHead theirs{q.integer(3), q.integer(4)};
            if (theirs.resets < 0 || theirs.resets >= MaxCounter || theirs.last < 0 || theirs.last >= MaxCounter)
                throw Damage{damagedFile()};
            const int log = logIndex(q.text(1));
            if (log < 0)
                continue;
            LogHead &mine = bookkeeping[slot].logs[std::size_t(log)];
            // Entries added since: only those are read; a log written anew, all of it.
            const bool grew = theirs.resets == mine.resets && theirs.last >= mine.last;
            if (!grew)
                clearLog(devices[slot], log);
            readLog(devices[slot], int(slot), log, grew ? mine.last : std::numeric_limits<qint64>::min(), theirs.last);
            mine = theirs;
            areas.emplace_back(slot, logArea(log));
        }
    }
}

void VelmoStateStore::readLog(EmulatedDevice &device, int slot, int log, qint64 after, qint64 last)
{
    using namespace VelmoState::Db;
    Query q(*this, "SELECT seq, count, data FROM logs WHERE slot = ?1 AND name = ?2 AND seq > ?3 ORDER BY seq");
    q.bind(1, slot).bind(2, logName(log)).bind(3, after);
    // Rows one after another, up to the head; of them only what the log keeps is read, and the log
    // is held to it row by row.
    qint64 next = std::max<qint64>(after, 0) + 1;
    while (q.next()) {
        const qint64 seq = q.integer(0);
        const qint64 count = q.integer(1);
        if (count < 1 || count > VelmoState::LogLimit || seq < next || seq > last - count + 1)
            throw Damage{damagedFile()};
        next = seq + count;
        const qsizetype skip = keptFrom(last, seq);
        if (skip >= count)
            continue;
        const qsizetype before = logSize(device, log);
        if (!appendLogEntries(device, log, q.blob(2), skip) || logSize(device, log) - before != count - skip)
            throw Damage{damagedFile()};
        boundLogs(device);
    }
}

QString VelmoStateStore::commit(std::vector<EmulatedDevice> &devices, const std::vector<EmulatedDevice> &before, bool whole,
                                bool *written, Unkept *unkept)
{
    QString reason;
    bool full = false;
    Unkept why = Unkept::Failed;
    try {
        bool layoutChanged = devices.size() != before.size();
        for (std::size_t i = 0; !layoutChanged && i < devices.size(); ++i)
            layoutChanged = devices[i].name != before[i].name;
        // A database of no device is damaged: no program would find one in it.
        if (devices.empty())
            throw Unwritable{Unkept::Refused, tr_("в нем не осталось бы ни одной ККТ")};
        const qint64 version = m_generation + 1;
        std::vector<Slot> bookkeeping = m_slots;
        bool wrote = true;
        if (whole || layoutChanged)
            writeWhole(devices, version, bookkeeping);
        else
            wrote = writeChanges(devices, before, version, bookkeeping);
        if (wrote) {
            if (version >= MaxCounter)
                throw exhausted();
            Query q(*this, "UPDATE info SET value = ?1 WHERE key = 'generation'");
            q.bind(1, version).run();
        }
        if (m_follows) {
            // What another program that held the same devices finds here in place of its database.
            Query q(*this, "INSERT OR REPLACE INTO info(key, value) VALUES('follows', ?1), ('followed', ?2)");
            q.bind(1, qint64(m_follows->first)).bind(2, m_follows->second).run();
        }
        Query(*this, "COMMIT").run();
        m_inTransaction = false;
        m_follows.reset();
        m_fresh = false;
        if (wrote) {
            m_generation = version;
            m_slots = std::move(bookkeeping);
            if (whole || layoutChanged)
                m_layout = version;
        }
        for (EmulatedDevice &d : devices)
            VelmoState::Db::boundLogs(d);
        if (written)
            *written = wrote;
        return {};
    } catch (const SqlFailure &f) {
        full = isFull(f.code, sqlite3_system_errno(m_db));
        // A damaged page that only a write reaches (an index, the free list) is damage all the
        // same, not a write that may go through next time.
        why = isDamage(f.code) && (f.code & 0xFF) != SQLITE_TOOBIG ? Unkept::Damaged : Unkept::Failed;
        reason = why == Unkept::Damaged ? damagedFile() : sqlReason(f.code);
    } catch (const Damage &d) {
        why = Unkept::Damaged;
        reason = d.reason;
    } catch (const Unwritable &u) {
        why = u.why;
        reason = u.reason;
    }
    abandon();
    // No room: the log started over gives the room it took back, and the operation is written
    // again, unless another program wrote meanwhile.
    if (full && !m_fresh && !m_retrying && beginAgainWithRoom()) {
        m_retrying = true;
        reason = commit(devices, before, whole, written, unkept);
        m_retrying = false;
        return reason;
    }
    if (unkept)
        *unkept = why;
    // A database made in this operation holds nothing yet, not even its tables: made again by the
    // next one.
    if (m_fresh)
        close(true);
    return reason;
}

void VelmoStateStore::checkWritten(const EmulatedDevice &device, const std::vector<Change> &parts)
{
    // What a start reads, checked as it reads it: a device that breaks a rule is never written.
    std::vector<int> areas;
    for (const Change &c : parts)
        areas.push_back(VelmoState::Db::partArea(c.part));
    std::sort(areas.begin(), areas.end());
    areas.erase(std::unique(areas.begin(), areas.end()), areas.end());
    for (const int area : areas)
        if (QString reason = VelmoState::checkArea(device, VelmoState::Db::areaName(area)); !reason.isEmpty())
            throw Unwritable{Unkept::Refused, reason};
}

void VelmoStateStore::writeWhole(const std::vector<EmulatedDevice> &devices, qint64 version, std::vector<Slot> &bookkeeping)
{
    using namespace VelmoState::Db;
    for (const char *table : {"DELETE FROM devices", "DELETE FROM fields", "DELETE FROM maps", "DELETE FROM entries",
                              "DELETE FROM documents", "DELETE FROM log_heads", "DELETE FROM logs"})
        Query(*this, table).run();
    bookkeeping.assign(devices.size(), Slot{std::vector<LogHead>(std::size_t(logCount()))});
    for (const EmulatedDevice &d : devices)
        if (QString reason = check(d); !reason.isEmpty())
            throw Unwritable{Unkept::Refused, reason};
    for (std::size_t slot = 0; slot < devices.size(); ++slot) {
        const EmulatedDevice &d = devices[slot];
        Query device(*this, "INSERT INTO devices(slot, name, archive) VALUES(?1, ?2, ?3)");
        const QByteArray name = d.name.toUtf8();
        device.bind(1, qint64(slot)).bind(2, name.constData()).bind(3, version).run();
        std::vector<Change> parts;
        VelmoState::Db::changes(d, nullptr, parts);
        writeParts(int(slot), parts, version);
        for (auto it = d.fn.documents.cbegin(); it != d.fn.documents.cend(); ++it)
            writeDocument(int(slot), it.key(), *it, version);
        for (int log = 0; log < logCount(); ++log)
            writeLogEntries(int(slot), d, log, 0, bookkeeping[slot].logs[std::size_t(log)], version);
    }
    Query q(*this, "UPDATE info SET value = ?1 WHERE key = 'layout'");
    q.bind(1, version).run();
}

bool VelmoStateStore::writeChanges(const std::vector<EmulatedDevice> &devices, const std::vector<EmulatedDevice> &before,
                                   qint64 version, std::vector<Slot> &bookkeeping)
{
    using namespace VelmoState::Db;
    bool wrote = false;
    for (std::size_t slot = 0; slot < devices.size(); ++slot) {
        const EmulatedDevice &now = devices[slot];
        const EmulatedDevice &old = before[slot];
        std::vector<Change> parts;
        VelmoState::Db::changes(now, &old, parts);
        if (!parts.empty()) {
            checkWritten(now, parts);
            writeParts(int(slot), parts, version);
            wrote = true;
        }
        bool removed = false;
        now.fn.documents.diff(
            old.fn.documents, sameDocument,
            [&](quint32 number, const EmuDocument &doc) {
                if (QString reason = VelmoState::checkDocument(number, doc); !reason.isEmpty())
                    throw Unwritable{Unkept::Refused, reason};
                writeDocument(int(slot), number, doc, version);
                wrote = true;
            },
            [&](quint32 number) {
                Query q(*this, "DELETE FROM documents WHERE slot = ?1 AND number = ?2");
                q.bind(1, qint64(slot)).bind(2, qint64(number)).run();
                removed = true;
            });
        if (removed) {
            // Another program reads the archive again whole: a row gone leaves no version behind.
            Query q(*this, "UPDATE devices SET archive = ?1 WHERE slot = ?2");
            q.bind(1, version).bind(2, qint64(slot)).run();
            wrote = true;
        }
        for (int log = 0; log < logCount(); ++log) {
            qsizetype from = logGrewFrom(now, old, log);
            if (from == logSize(now, log))
                continue;
            LogHead &head = bookkeeping[slot].logs[std::size_t(log)];
            if (from < 0) {
                if (head.resets + 1 >= MaxCounter)
                    throw exhausted();
                Query q(*this, "DELETE FROM logs WHERE slot = ?1 AND name = ?2");
                q.bind(1, qint64(slot)).bind(2, logName(log)).run();
                ++head.resets;
                from = 0;
            }
            writeLogEntries(int(slot), now, log, from, head, version);
            wrote = true;
        }
    }
    return wrote;
}

void VelmoStateStore::writeParts(int slot, const std::vector<Change> &parts, qint64 version)
{
    for (const Change &c : parts) {
        const char *name = VelmoState::Db::partName(c.part);
        switch (c.kind) {
        case Change::Value: {
            Query q(*this, "INSERT OR REPLACE INTO fields(slot, name, version, data) VALUES(?1, ?2, ?3, ?4)");
            q.bind(1, slot).bind(2, name).bind(3, version).bind(4, c.data).run();
            break;
        }
        case Change::MapAnew: {
            Query gone(*this, "DELETE FROM entries WHERE slot = ?1 AND name = ?2");
            gone.bind(1, slot).bind(2, name).run();
            Query q(*this, "INSERT OR REPLACE INTO maps(slot, name, reset) VALUES(?1, ?2, ?3)");
            q.bind(1, slot).bind(2, name).bind(3, version).run();
            break;
        }
        case Change::Entry: {
            Query q(*this, "INSERT OR REPLACE INTO entries(slot, name, key, version, data) VALUES(?1, ?2, ?3, ?4, ?5)");
            q.bind(1, slot).bind(2, name).bind(3, c.key).bind(4, version).bind(5, c.data).run();
            break;
        }
        }
    }
}

void VelmoStateStore::writeDocument(int slot, quint32 number, const EmuDocument &doc, qint64 version)
{
    Query q(*this, m_insertDocument.constData());
    q.bind(1, slot).bind(2, qint64(number)).bind(3, version);
    VelmoState::Db::bindDocument(q.statement(), 4, doc);
    q.run();
}

void VelmoStateStore::writeLogEntries(int slot, const EmulatedDevice &device, int log, qsizetype from, LogHead &head, qint64 version)
{
    using namespace VelmoState::Db;
    const qsizetype size = logSize(device, log);
    // Of what was added, only what the log keeps, in one row.
    const qsizetype first = std::max(from, size - VelmoState::LogLimit);
    // Its head as a start reads it: the last entry's number below the counters' bound.
    if (head.last + (size - from) >= MaxCounter)
        throw exhausted();
    head.last += first - from;
    if (first < size) {
        Query q(*this, "INSERT INTO logs(slot, name, seq, count, data) VALUES(?1, ?2, ?3, ?4, ?5)");
        q.bind(1, slot).bind(2, logName(log)).bind(3, head.last + 1).bind(4, size - first).bind(5, encodeLogEntries(device, log, first));
        q.run();
        head.last += size - first;
    }
    // The rows whose entries are all past the last kept.
    Query trim(*this, "DELETE FROM logs WHERE slot = ?1 AND name = ?2 AND seq + count <= ?3");
    trim.bind(1, slot).bind(2, logName(log)).bind(3, head.last - VelmoState::LogLimit + 1).run();
    Query q(*this, "INSERT OR REPLACE INTO log_heads(slot, name, version, resets, last) VALUES(?1, ?2, ?3, ?4, ?5)");
    q.bind(1, slot).bind(2, logName(log)).bind(3, version).bind(4, head.resets).bind(5, head.last).run();
}

VelmoStateStore::SetAside VelmoStateStore::setAside()
{
    SetAside aside;
    // Another program has it open: it may well read what this one cannot (a build of another
    // format, a row only a start's whole check reads), and set aside under it, its next operation
    // would write its device over the new one, the documents this program gave out lost and their
    // numbers given out again. It stays while that program runs.
    {
        struct stat st;
        if (::lstat(native(m_path).constData(), &st) == 0 && st.st_dev == m_dev && st.st_ino == m_ino) {
            const pid_t pid = fileLockHolder(m_path + QLatin1String(Companions[1]), "POSIX", IndexInUseByte,
                                             IndexInUseByte, true);
            if (pid > 0) {
                abandon();
                aside.heldBy = processNamed(pid);
                return aside;
            }
        }
    }
    // The devices this program read from it go on in the new one (the world writes them there):
    // another program that held them too finds them there.
    if (m_db && !m_archivesPending && !m_follows)
        m_follows = {m_id, m_generation};
    abandon();
    close(true);
    startWaiting(waitMs());
    const FolderLock lock(folder(), m_deadline);
    if (!lock.held()) {
        aside.busy = true;
        aside.error = holder();
        return aside;
    }
    struct stat st;
    const QByteArray name = native(m_path);
    // Set aside by another program already, when the name holds another file now or none.
    if (::lstat(name.constData(), &st) == 0 && st.st_dev == m_dev && st.st_ino == m_ino) {
        aside.kept = besideName(m_path, QStringLiteral(".damaged-"));
        if (::rename(name.constData(), native(aside.kept).constData()) != 0) {
            aside.error = SystemErrorText(errno);
            aside.kept.clear();
            return aside;
        }
        for (const char *companion : Companions)
            ::rename((name + companion).constData(), (native(aside.kept) + companion).constData());
    }
    aside.opened = openConnection();
    if (aside.opened.found != Found::New && aside.opened.found != Found::Kept) {
        aside.busy = aside.opened.found == Found::Busy;
        aside.error = aside.busy || !aside.opened.reason.isEmpty() ? aside.opened.reason : damagedFile();
        aside.kept.clear();
    } else if (aside.kept.isEmpty() && aside.opened.found == Found::Kept) {
        // Made by the program that set it aside first: its devices are to be gone on with when
        // this program knew none, or when they continue this program's.
        aside.follow = !m_follows
                       || (aside.opened.follows == m_follows->first && aside.opened.followed >= m_follows->second);
        if (aside.follow)
            m_follows.reset();
        else
            m_archivesPending = false; // the devices are whole: nothing of this one is read
    }
    return aside;
}

std::optional<std::vector<EmulatedDevice>> VelmoStateStore::readOldFile(const QString &path, QString *reason, bool *missing)
{
    *missing = false;
    // Opened without waiting (a FIFO would wait for a writer), then looked at: only a regular file
    // of a sane size is read.
    const int fd = ::open(native(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        *missing = errno == ENOENT;
        *reason = SystemErrorText(errno);
        return std::nullopt;
    }
    struct stat st;
    QByteArray bytes;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        *reason = tr_("это не файл");
    } else if (st.st_size > MaxOldFileSize) {
        *reason = damagedFile();
    } else {
        bytes.resize(qsizetype(st.st_size));
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + done, size_t(bytes.size() - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += n;
        }
        if (done != bytes.size())
            *reason = damagedFile();
    }
    ::close(fd);
    if (!reason->isEmpty())
        return std::nullopt;
    std::optional<VelmoState::File> file = VelmoState::decode(bytes, reason);
    if (!file)
        return std::nullopt;
    for (const EmulatedDevice &d : file->devices) {
        if (QString why = VelmoState::checkDevice(d); !why.isEmpty()) {
            *reason = why;
            return std::nullopt;
        }
    }
    return std::move(file->devices);
}

QString VelmoStateStore::retireOldFile()
{
    const QString old = oldFile();
    const QString retired = besideName(old, QStringLiteral(".imported-"));
    if (::rename(native(old).constData(), native(retired).constData()) != 0)
        return {};
    // What the programs of before kept beside it.
    const QFileInfo file(old);
    QFile::remove(old + QStringLiteral(".lock"));
    const QDir dir = file.absoluteDir();
    for (const QString &name : dir.entryList({file.fileName() + QStringLiteral(".new-*")}, QDir::Files | QDir::Hidden))
        QFile::remove(dir.filePath(name));
    return retired;
}

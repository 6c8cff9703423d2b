#include "VelmoStateStore.h"

#include "DriverError.h"
#include "MoCatalog.h"
#include "SharedFile.h"
#include "VelmoState.h"
#include "VelmoStateCheck.h"
#include "VelmoStoreCompanions.h"
#include "VelmoStoreHolders.h"
#include "VelmoStoreSql.h"
#include "VelmoStoreTestFs.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace VelmoStore;

namespace {

// How many names the file this process has open (by any descriptor) has now: 0 once deleted; -1
// when none of its descriptors is that file. Looked at through the descriptors, none opened or
// closed (that would let go of the process's locks on the file).
int linksOfOpenFile(dev_t dev, ino_t ino)
{
    struct stat st;
    return processHasOpen(0, dev, ino, &st) == 1 ? int(st.st_nlink) : -1;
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

} // namespace

namespace VelmoStore {

QString tr_(const char *text)
{
    return MoCatalog::tr_(text);
}

QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

QString damagedFile()
{
    return tr_("файл поврежден");
}

bool isDamage(int code)
{
    const int primary = code & 0xFF;
    // SQLITE_ERROR: a database, but not one of ours (its tables are not there); SQLITE_TOOBIG: a
    // value longer than any this program writes; a short read: a log shorter than its index says.
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB || primary == SQLITE_ERROR || primary == SQLITE_FORMAT
           || primary == SQLITE_TOOBIG || code == SQLITE_IOERR_SHORT_READ;
}

bool isBusy(int code)
{
    return (code & 0xFF) == SQLITE_BUSY;
}

void defendConnection(sqlite3 *db, int maxValue)
{
    for (const int option : {SQLITE_DBCONFIG_ENABLE_TRIGGER, SQLITE_DBCONFIG_ENABLE_VIEW, SQLITE_DBCONFIG_TRUSTED_SCHEMA})
        sqlite3_db_config(db, option, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_limit(db, SQLITE_LIMIT_LENGTH, maxValue);
    sqlite3_limit(db, SQLITE_LIMIT_ATTACHED, 0);
}

} // namespace VelmoStore

VelmoStateStore::VelmoStateStore(const QString &path)
    : m_path(path), m_logName(native(path + QLatin1String(Companions[0]))), m_indexName(native(path + QLatin1String(Companions[1])))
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
    // Through a log or index no longer beside the file: what was written through them is put into
    // the file where no other program has it open, and nothing at their names is touched.
    const bool moved = companionsMoved();
    if (moved && sameFile() && databaseHolders().isEmpty())
        restartLog(true, CheckpointWaitMs);
    close(!sameFile() || moved);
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

bool VelmoStateStore::sameFile() const
{
    struct stat st;
    return m_db && ::lstat(native(m_path).constData(), &st) == 0 && st.st_dev == m_dev && st.st_ino == m_ino;
}

QString VelmoStateStore::sqlReason(int code) const
{
    const int error = m_db ? sqlite3_system_errno(m_db) : 0;
    if (isFull(code))
        return SystemErrorText(noRoomError() == EDQUOT ? EDQUOT : ENOSPC);
    switch (code & 0xFF) {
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
    // Opened through the files beside it, it would read what that program did not write there and
    // write where that program does not read; set aside, that program would go on in a file no
    // other program sees.
    if (const QList<pid_t> others = seenThroughout([this] { return throughOtherFiles(); }); !others.isEmpty()) {
        opened.found = Found::Elsewhere;
        opened.reason = elsewhereReason(others.constFirst(), false);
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
    if (!exists || madeNothingYet()) {
        // What a database deleted by hand left beside it would be read as part of the new one;
        // what a making cut short left beside one holds nothing of it.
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

void VelmoStateStore::failed(Opened &opened, int code) const
{
    opened.found = isDamage(code) ? Found::Damaged : isBusy(code) ? Found::Busy : Found::Failed;
    opened.reason = isDamage(code) ? damageMet() : isBusy(code) ? holder() : sqlReason(code);
    opened.devices.clear();
}

VelmoStateStore::Begun VelmoStateStore::begin(std::vector<EmulatedDevice> &devices)
{
    startWaiting(waitMs());
    if (!sameFile())
        return reopen(devices);
    if (companionsMoved())
        return moveOver(devices);
    Begun begun;
    if (std::optional<QString> held = roomInLog())
        return {Began::Busy, *held, {}};
    try {
        Query(*this, "BEGIN IMMEDIATE").run();
        m_inTransaction = true;
        // Changed in place under the programs (the log emptied, the index overwritten): nothing is
        // read through them, nor written.
        if (const QString found = disagreement(openCompanions(m_db), m_path); !found.isEmpty())
            throw Damage{found};
        return readChanges(devices);
    } catch (const SqlFailure &f) {
        begun = {isDamage(f.code) ? Began::Damaged : isBusy(f.code) ? Began::Busy : Began::Failed,
                 isDamage(f.code) ? damageMet() : isBusy(f.code) ? holder() : sqlReason(f.code), {}};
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
    if (opened.found == Found::Busy || opened.found == Found::Elsewhere)
        return {opened.found == Found::Busy ? Began::Busy : Began::Elsewhere, opened.reason, {}};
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

bool VelmoStateStore::companionsMoved() const
{
    if (!m_db)
        return false;
    const OpenCompanions open = openCompanions(m_db);
    auto moved = [](const FileId &opened, const QByteArray &name) { return opened.known() && opened != FileId::at(name.constData()); };
    return moved(open.log, m_logName) || moved(open.index, m_indexName);
}

VelmoStateStore::Begun VelmoStateStore::moveOver(std::vector<EmulatedDevice> &devices)
{
    // Another program on the database, through these files or the ones beside it now: it would not
    // see what this one wrote through the others, or lose what it wrote through these.
    if (const QList<pid_t> others = seenThroughout([this] { return databaseHolders(); }); !others.isEmpty()) {
        return {Began::Elsewhere, elsewhereReason(others.constFirst(), true), {}};
    }
    // Alone: all it wrote through them goes into the file first (a connection opened now reads the
    // log beside it, not this one), and nothing at their names is touched as it closes.
    if (restartLog(true, CheckpointWaitMs) != SQLITE_OK)
        return {Began::Busy, holder(), {}};
    close(true);
    return reopen(devices);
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
            pid_t pid = fileLockHolder(m_path + QLatin1String(Companions[1]), "POSIX", IndexInUseByte, IndexInUseByte, true);
            if (const QList<pid_t> open = databaseHolders(); pid == 0 && !open.isEmpty())
                pid = open.constFirst(); // through another index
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

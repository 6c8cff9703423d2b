#pragma once

#include "SharedFile.h"
#include "VelmoEmulator.h"
#include "VelmoState.h"

#include <QString>

#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// The emulated devices kept in an SQLite database that every program of the user shares (WAL, so
// that a program killed at any moment leaves the last whole operation; synchronous NORMAL, so that
// an operation is not waited for on the disk: a power failure may lose the last ones).
//
// One operation of the world is one transaction: begin() takes the database's write lock, waiting
// for another program's operation to end, and brings the devices up to what other programs wrote
// since (SQLite's data version tells that cheaply, and a version on every row what to read again);
// commit() writes what the operation changed and lets go. A program waits for another program's
// operation at most WaitMs (of its own waiting: WaitedTime), then gives up naming the process that
// holds the database (Busy). After a commit, a log grown past LogRestartPages is checkpointed and
// started over once the other programs' operations are done (WAL restart), so that two programs
// writing at once cannot make it grow without end; its file is cut back to that size. A log that
// another program keeps from starting over grows to LogLimitPages at most, and never past the room
// left on the disk: an operation then waits for that program as for one that holds the database. A device is kept in parts
// (VelmoState::Db): a field of an area is written only when it changed, a map entry by entry, a new
// document is a row added, the lines an operation printed a row. The folder itself is locked
// (flock) only while a database is made, taken over or set aside, so that no program opens one
// half made.
class VelmoStateStore
{
public:
    explicit VelmoStateStore(const QString &path);
    ~VelmoStateStore();
    VelmoStateStore(const VelmoStateStore &) = delete;
    VelmoStateStore &operator=(const VelmoStateStore &) = delete;

    QString path() const { return m_path; }
    QString folder() const;
    // The state file of the format before the database, beside it: "device.dat" for "device.db".
    QString oldFile() const;

    // Makes the folder; the reason when it cannot be. `lasting`: the reason is not one that goes
    // away (no rights, a file in its place), unlike a full disk.
    QString makeFolder(bool *lasting = nullptr);

    enum class Found {
        Kept,     // the devices the database holds
        New,      // a database just made, holding nothing yet
        Damaged,  // one that cannot be read or breaks the device's rules; to be set aside
        ReadOnly, // the folder or the database cannot be written: the devices it holds if any, and
                  // the store is done with
        Failed,   // one that cannot be used (the reason); the store is done with
        Busy,     // another program holds it longer than a program waits (the reason names it)
        Elsewhere, // another program has it open through a log or index other than the ones beside
                   // it now (the reason names the file and the program): it is neither opened nor
                   // set aside while that program has it
    };
    struct Opened
    {
        Found found = Found::New;
        std::vector<EmulatedDevice> devices;
        QString reason; // for the user
        // ReadOnly: the database itself, in a folder that can be written, is what cannot be.
        bool fileReadOnly = false;
        // Kept: the database whose devices these continue, and its generation they continue
        // (written where a program went on with its devices in place of a database set aside,
        // replaced or deleted), 0 when none.
        quint64 follows = 0;
        qint64 followed = 0;
    };
    // At attachment: opens the database, or makes it, and begins the first operation in it.
    Opened open();

    enum class Began {
        Same,     // nothing written since by another program
        Changed,  // the devices brought up to another program's changes
        Reloaded, // the devices read anew: the database was replaced, or its devices added or removed
        Missing,  // the database was deleted: a new one is made and begun, holding nothing yet
        Replaced, // another database in place of the one these devices were read from, holding
                  // none that continue them: the devices are brought up to the last whole state
                  // of the one they were read from where it can still be read, and are to be
                  // written whole into the new one
        Damaged,  // what another program wrote cannot be read or breaks the rules; to be set aside
                  // (devices: where another database was found in place of the one these devices
                  // were read from, these as last seen in that one, to go on with)
        Failed,   // the operation cannot be kept (the reason)
        Busy,     // another program holds the database longer than a program waits (the reason
                  // names it)
        Elsewhere, // this program or another works with it through a log or index no longer beside it,
                   // and another has it open too (the reason names the file and the program):
                   // nothing is written until that program ends
    };
    struct Begun
    {
        Began began = Began::Same;
        QString reason;
        std::vector<EmulatedDevice> devices; // Reloaded, Replaced (and Damaged, above)
    };
    // Begins an operation and brings `devices` up to date; they are left alone unless Changed
    // (Reloaded and Replaced give the devices to go on with). Without a database (one that could not be made or was held), it is
    // opened or made first, as at attachment (Kept as Reloaded, New as Missing).
    Begun begin(std::vector<EmulatedDevice> &devices);
    // Why a commit kept nothing.
    enum class Unkept {
        Failed,    // the write failed (a full disk, an I/O error): the next one may go through
        Damaged,   // the write met a damaged file (a page only a write reaches): to be set aside
        Exhausted, // a counter of the database would pass what a start reads (MaxCounter)
        Refused,   // the devices break a rule a start reads them by (VelmoStateCheck.h), or none is left
    };
    // Writes what changed since `before` (the whole devices when `whole` or when devices were added
    // or removed) and ends the operation: empty, or the reason when nothing of it could be kept
    // (the database then holds what it held before; `unkept` says why). Nothing is written that a
    // start would refuse. The logs of `devices` are bounded to what is kept. `wrote`: whether
    // there was anything to write.
    QString commit(std::vector<EmulatedDevice> &devices, const std::vector<EmulatedDevice> &before, bool whole,
                   bool *wrote = nullptr, Unkept *unkept = nullptr);
    // The counters of the database (its generation, the versions of its rows, a log's entries)
    // stay below this, read and written; 2^62 operations are never made.
    static constexpr qint64 MaxCounter = qint64(1) << 62;
    // False once a database made in the last operation could not be written: it is to be opened
    // (made) again, as at attachment.
    bool isOpen() const { return m_db != nullptr; }
    // Ends an operation without keeping anything.
    void abandon();

    // The devices open() gives hold no documents yet: the first operation reads them, in its
    // transaction (Same, or Damaged, Failed with the reason).
    bool archivesPending() const { return m_archivesPending; }
    Begun loadArchives(std::vector<EmulatedDevice> &devices);

    // Renames a damaged database beside itself, with its -wal and -shm, to
    // "<file>.damaged-<yyyyMMdd-HHmmss>" (and "...-wal", "...-shm"), then makes a new one and begins
    // an operation in it.
    struct SetAside
    {
        QString kept;  // the new name; empty when another program set it aside first, or on error
        QString error; // why it could not be set aside or the new one made
        bool busy = false; // error: another program holds the folder or the new database
        Opened opened; // the new one (Kept when another program made it first)
        // Kept, made by another program: its devices are the ones to go on with (this program
        // knew none, or they continue its own); else this program's devices go on in it.
        bool follow = false;
        // Another program has the file open ("процесс 1234, velmotst"): it is left as it is, and
        // the connection to it too.
        QString heldBy;
    };
    SetAside setAside();

    // The devices of a state file of the format before the database, checked; nullopt with the
    // reason when there is none to read (`missing` set) or it cannot be read.
    static std::optional<std::vector<EmulatedDevice>> readOldFile(const QString &path, QString *reason, bool *missing);
    // Renames the old state file whose devices were taken over to "<file>.imported-<yyyyMMdd-HHmmss>"
    // and removes what it left beside it; the new name, or empty.
    QString retireOldFile();

    // The largest database, and state file of the format before, read: anything larger is damaged.
    static constexpr qint64 MaxDatabaseSize = qint64(512) << 20;
    static constexpr qint64 MaxOldFileSize = qint64(64) << 20;
    // The longest value a row holds, read or written: the largest the device keeps (a memory area
    // of 16 MB) and room besides. A longer one is a damaged database, and a write of one fails.
    static constexpr int MaxValueSize = EmuFirmware::MaxMemorySize + (1 << 20);
    // Reading documents builds at most this much memory per byte of the database (and its log)
    // and besides: a written archive takes some 5 times its rows.
    static constexpr qint64 ArchivePerByte = 16;
    static constexpr qint64 ArchiveBesides = qint64(16) << 20;
    // How long a program waits for another program's operation on the database (or on its folder)
    // before the operation gives up.
    static constexpr int WaitMs = 5000;
    // How long a checkpoint that starts the log over waits for the other programs' operations; it
    // holds theirs meanwhile, so it gives up long before they would, and long after an operation
    // of a program that runs has ended.
    static constexpr int CheckpointWaitMs = 100;
    // The log (the -wal file) is checkpointed at LogCheckpointPages pages (SQLite's own size for
    // it), once each time it grows by as much, and started over past LogRestartPages; its file
    // is cut back to LogRestartPages pages when it starts over after a larger commit. A log that
    // another program keeps from starting over (stopped while it reads or checkpoints) is tried
    // again each time it has grown by LogRestartPages, and grows no further than LogLimitPages
    // nor than the room left on the disk: past that, an operation waits for the program that
    // holds it as for one that holds the database, WaitMs at most, the log tried meanwhile.
    static constexpr int LogCheckpointPages = 1000;
    static constexpr int LogRestartPages = 2 * LogCheckpointPages;
    static constexpr int LogLimitPages = 3 * LogRestartPages;
    // With less room than this on the disk, the log is started over and its file cut to nothing
    // once it takes a quarter of the room left, so that a checkpoint always has room for what it
    // writes into the database.
    static constexpr qint64 ShortRoom = qint64(64) << 20;

    // False after a commit that found less room on the disk than the log takes at its
    // LogRestartPages: a full disk is told again only once there is that much room again.
    bool roomy() const { return m_roomy; }

    // Tests: every write to the disk fails with this SQLite result code (SQLITE_FULL,
    // SQLITE_IOERR_WRITE) from now on; 0, none does.
    static void failWrites(int sqliteCode);
    // Tests: the program ends (as if killed) at its n-th write to the disk from now on.
    static void dieAtWrite(int n);
    // Tests: a write to the log's file past this many bytes finds the disk full (-1: none does).
    static void roomForLog(qint64 bytes);
    // Tests: a program waits at most this long for another (WaitMs when 0 or less).
    static void waitAtMost(int ms);
    // Tests: runs on the waiting thread whenever a program begins to wait for another's operation.
    static void onWait(std::function<void()> hook);

private:
    struct LogHead
    {
        qint64 resets = 0;
        qint64 last = 0; // the sequence number of the last entry
    };
    struct Slot
    {
        std::vector<LogHead> logs;
    };
    class Query;

    // The store (VelmoStateStore.cpp): the database opened, an operation begun, a file replaced or set aside.
    Opened openHere();
    Opened openConnection();
    void defend();
    void failed(Opened &opened, int code) const;
    void close(bool keepFiles);
    bool sameFile() const;
    QString sqlReason(int code) const;
    // The devices brought up to the last whole state of the database this connection holds,
    // whatever name it has now; left as they are where it cannot be read.
    void catchUp(std::vector<EmulatedDevice> &devices);
    Begun reopen(std::vector<EmulatedDevice> &devices);
    // Whether the log or the log's index this connection has open is no longer the file at its
    // name (deleted, replaced).
    bool companionsMoved() const;
    // After they moved: alone on the database, what this connection wrote through them put into it
    // and the database opened again through the files beside it now; else Elsewhere.
    Begun moveOver(std::vector<EmulatedDevice> &devices);

    // The files beside it (VelmoStoreCompanions.cpp).
    // Why a companion of the database (a rollback journal, a log no program has open) is not what
    // this program leaves beside it, or empty: a journal that holds anything, a log of another
    // database or of another state of this one.
    QString strangeCompanion();
    // Whether the database holds nothing yet, nor would with what lies beside it, and no program
    // has it open: what a program cut short while it made it left (killed, the power lost,
    // before its first operation was written), all of which is made again.
    bool madeNothingYet() const;
    // Why another program (`pid`) keeps this one from the database: it works with it through a log
    // or index no longer beside it, or through the index beside it with another database; `self`:
    // this program works through one no longer beside it, and `pid` has the database open too.
    QString elsewhereReason(pid_t pid, bool self) const;
    // Damage a read through this connection met: the files beside it that do not agree (its first
    // read goes through them), named, or else the file damaged.
    QString damageMet() const;

    // Waiting for another program, and naming it (VelmoStoreHolders.cpp).
    // Every wait of the operation beginning now ends by the deadline.
    void startWaiting(int ms);
    static int waitForTheOther(void *store, int count);
    // Who holds the database (or its folder): "процесс <pid>, <command>", or empty.
    QString holder() const;
    // The processes that hold the log from being started over: its checkpoint, or a read of it.
    QList<pid_t> logHolders() const;
    // The other processes that have the database file at the name open (SQLite's lock on the file
    // itself), and those of them that have it open through a log or index other than the ones
    // beside it now, or use the index beside it with another database file.
    QList<pid_t> databaseHolders() const;
    QList<pid_t> throughOtherFiles() const;
    // Those `look` finds at every look, looked for again until none is found (CheckpointWaitMs of
    // waiting at most).
    static QList<pid_t> seenThroughout(const std::function<QList<pid_t>()> &look);

    // The log's bound and the room on the disk (VelmoStoreRoom.cpp).
    static int logCommitted(void *store, sqlite3 *db, const char *name, int pages);
    // The log bounded (checkpointed and started over after commits, its file cut back).
    void boundLog();
    // Before an operation writes: the log started over where it is past its bound, or past the
    // room the disk has left; waits (the operation's wait) for a program that holds it. Empty, or
    // who holds it (Busy) when it stayed held.
    std::optional<QString> roomInLog();
    // Tries to start the log over (cut to nothing when `cut`), waiting `ms` at most for the other
    // programs' operations: SQLITE_OK when it was, SQLITE_BUSY when another program held it.
    int restartLog(bool cut, int ms);
    // The bytes the log's file takes, and the room left on the disk of the database (-1 unknown).
    qint64 logBytes() const;
    qint64 roomLeft() const;
    qint64 pagesBytes(qint64 pages) const { return 32 + pages * (24 + m_pageSize); }
    // After a commit that failed for want of room: the log started over and the operation begun
    // again, where no other program wrote meanwhile (the caller writes it again).
    bool beginAgainWithRoom();

    // The tables and the info rows (VelmoStoreSchema.cpp).
    void prepareSchema(bool fresh);
    sqlite3_stmt *prepared(const char *sql);
    qint64 info(const char *key);
    qint64 infoOr(const char *key, qint64 fallback);
    bool checkFormat();
    // This database's own id (made for one that has none yet), and the one it continues.
    void readLineage(Opened &opened);

    // The devices read (VelmoStoreRead.cpp).
    // Brings the devices up to what the database holds, in a transaction begun.
    Begun readChanges(std::vector<EmulatedDevice> &devices);
    void startReading();
    qint64 versionOf(const Query &q, int column) const;
    void chargeDocument(std::size_t slot, quint32 number, const EmuDocument &doc);
    std::vector<EmulatedDevice> loadAll(std::vector<Slot> &bookkeeping, bool archives = true);
    void readDocumentRow(Query &q, std::vector<EmulatedDevice> &devices,
                         std::vector<std::pair<std::size_t, quint32>> *read = nullptr);
    void refresh(std::vector<EmulatedDevice> &devices);
    // What was written after `since` (all of it for -1): the fields, the maps and the logs read into
    // the devices; the areas they belong to in `areas`.
    void readParts(std::vector<EmulatedDevice> &devices, std::vector<Slot> &bookkeeping, qint64 since,
                   std::vector<std::pair<std::size_t, int>> &areas);
    void readLog(EmulatedDevice &device, int slot, int log, qint64 after, qint64 last);
    QString check(const EmulatedDevice &device, bool archive = true);

    // What a commit writes (VelmoStoreCommit.cpp): the codec's plan, written.
    QString write(const VelmoState::Db::Plan &plan, bool *written, Unkept *unkept);
    void writeDevice(int slot, const VelmoState::Db::Plan::Device &device, bool whole, qint64 version, Slot &bookkeeping);
    void writeParts(int slot, const std::vector<VelmoState::Db::Change> &parts, qint64 version);
    void writeLog(int slot, const VelmoState::Db::Plan::LogRow &row, LogHead &head, qint64 version);

    QString m_path;
    QByteArray m_logName, m_indexName; // the log's and the log index's, as the system takes them
    sqlite3 *m_db = nullptr;
    std::unordered_map<const char *, sqlite3_stmt *> m_statements;
    QByteArray m_insertDocument, m_selectAll, m_selectSlot, m_selectChanged;
    dev_t m_dev = 0;
    ino_t m_ino = 0;
    bool m_inTransaction = false;
    bool m_archivesPending = false;
    bool m_fresh = false; // made in the operation begun, nothing of it written yet
    qint64 m_generation = 0; // of the database as last read or written here
    qint64 m_layout = 0;     // when its devices were last added, removed or written whole
    qint64 m_dataVersion = -1;
    std::vector<Slot> m_slots;
    // While reading: the database's generation (no row is of a later one), what the documents
    // read may still take in memory, and the chunk of the archive the last one went into.
    qint64 m_readGeneration = 0;
    qint64 m_archiveLeft = 0;
    std::pair<std::size_t, quint32> m_lastChunk{~std::size_t(0), 0};
    quint64 m_id = 0; // of the database open
    // Written with the next commit: the database (and its generation) whose devices the one open
    // now continues.
    std::optional<std::pair<quint64, qint64>> m_follows;
    // While another database is looked for in place of the one the devices were read from: that
    // one, its generation, and its devices as they were last seen in it.
    struct Known
    {
        quint64 id = 0;
        qint64 generation = 0;
        std::vector<EmulatedDevice> devices;
    };
    std::optional<Known> m_known;
    WaitedTime m_deadline; // of the operation's waits: what it may still wait
    int m_restartHeldAt = 0; // the log's pages when another program held it from starting over
    int m_nextCheckpoint = LogCheckpointPages;
    int m_lastLogPages = 0; // after this program's last commit
    qint64 m_pageSize = 4096;
    bool m_roomy = true;
    bool m_retrying = false; // writing an operation again after room was made
};

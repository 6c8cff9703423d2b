#pragma once

#include "VelmoEmulator.h"
#include "VelmoState.h"

#include <QString>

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
// commit() writes what the operation changed and lets go. A device is kept in parts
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

    // Makes the folder; the reason when it cannot be.
    QString makeFolder();

    enum class Found {
        Kept,     // the devices the database holds
        New,      // a database just made, holding nothing yet
        Damaged,  // one that cannot be read or breaks the device's rules; to be set aside
        ReadOnly, // the folder or the database cannot be written: the devices it holds if any, and
                  // the store is done with
        Failed,   // one that cannot be used (the reason); the store is done with
    };
    struct Opened
    {
        Found found = Found::New;
        std::vector<EmulatedDevice> devices;
        QString reason; // for the user
    };
    // At attachment: opens the database, or makes it, and begins the first operation in it.
    Opened open();

    enum class Began {
        Same,     // nothing written since by another program
        Changed,  // the devices brought up to another program's changes
        Reloaded, // the devices read anew: the database was replaced, or its devices added or removed
        Missing,  // the database was deleted: a new one is made and begun, holding nothing yet
        Damaged,  // what another program wrote cannot be read or breaks the rules; to be set aside
        Failed,   // the operation cannot be kept (the reason)
    };
    struct Begun
    {
        Began began = Began::Same;
        QString reason;
        std::vector<EmulatedDevice> devices; // Reloaded
    };
    // Begins an operation and brings `devices` up to date; they are left alone unless Changed or
    // Reloaded.
    Begun begin(std::vector<EmulatedDevice> &devices);
    // Writes what changed since `before` (the whole devices when `whole` or when devices were added
    // or removed) and ends the operation: empty, or the reason when nothing of it could be kept
    // (the database then holds what it held before). The logs of `devices` are bounded to what is
    // kept. `wrote`: whether there was anything to write.
    QString commit(std::vector<EmulatedDevice> &devices, const std::vector<EmulatedDevice> &before, bool whole,
                   bool *wrote = nullptr);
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
        Opened opened; // the new one (Kept when another program made it first)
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

    // Tests: every write to the disk fails with this SQLite result code (SQLITE_FULL,
    // SQLITE_IOERR_WRITE) from now on; 0, none does.
    static void failWrites(int sqliteCode);
    // Tests: the program ends (as if killed) at its n-th write to the disk from now on.
    static void dieAtWrite(int n);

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

    Opened openConnection();
    void defend();
    void close(bool keepFiles);
    void prepareSchema(bool fresh);
    sqlite3_stmt *prepared(const char *sql);
    qint64 info(const char *key);
    bool checkFormat();
    void startReading();
    qint64 versionOf(const Query &q, int column) const;
    void chargeDocument(std::size_t slot, quint32 number, const EmuDocument &doc);
    bool sameFile() const;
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
    void writeWhole(const std::vector<EmulatedDevice> &devices, qint64 version, std::vector<Slot> &bookkeeping);
    bool writeChanges(const std::vector<EmulatedDevice> &devices, const std::vector<EmulatedDevice> &before,
                      qint64 version, std::vector<Slot> &bookkeeping);
    void writeParts(int slot, const std::vector<VelmoState::Db::Change> &parts, qint64 version);
    void writeDocument(int slot, quint32 number, const EmuDocument &doc, qint64 version);
    void writeLogEntries(int slot, const EmulatedDevice &device, int log, qsizetype from, LogHead &head, qint64 version);
    void writeLogHead(int slot, int log, const LogHead &head, qint64 version);
    QString sqlReason(int code) const;

    QString m_path;
    sqlite3 *m_db = nullptr;
    std::unordered_map<const char *, sqlite3_stmt *> m_statements;
    QByteArray m_insertDocument, m_selectAll, m_selectSlot, m_selectChanged;
    dev_t m_dev = 0;
    ino_t m_ino = 0;
    bool m_inTransaction = false;
    bool m_archivesPending = false;
    qint64 m_generation = 0; // of the database as last read or written here
    qint64 m_layout = 0;     // when its devices were last added, removed or written whole
    qint64 m_dataVersion = -1;
    std::vector<Slot> m_slots;
    // While reading: the database's generation (no row is of a later one), what the documents
    // read may still take in memory, and the chunk of the archive the last one went into.
    qint64 m_readGeneration = 0;
    qint64 m_archiveLeft = 0;
    std::pair<std::size_t, quint32> m_lastChunk{~std::size_t(0), 0};
};

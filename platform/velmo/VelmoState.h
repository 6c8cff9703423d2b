#pragma once

#include "VelmoEmulator.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

struct sqlite3_stmt;

// The emulated devices' whole typed state as the bytes of a state file, and back: the format the
// programs kept the devices in before the database, read once to take such a file over, and the
// encoding of each value the database keeps (Db below). The file: the magic "MVEMUDEV", the format
// version, a CRC-32 of the body, the generation (how many times the file was written) and the
// body's size, big-endian, then the body: CBOR, every struct a map of its fields by name
// (VelmoStateFields.h). A field the file lacks keeps the standard device's value, so that a file
// written before a field was added still loads; a field the program does not know is passed over.
namespace VelmoState {

constexpr quint32 FormatVersion = 1;
// The output-only logs (what was printed, cut, opened, handed out) keep this many entries.
constexpr int LogLimit = 256;

struct File
{
    std::vector<EmulatedDevice> devices;
    quint64 generation = 0;
};

QByteArray encode(const std::vector<EmulatedDevice> &devices, quint64 generation);

// The same, keeping what it wrote of each area of each device (the fiscal storage, the tables,
// what was printed...): the next write encodes again only the areas that changed since.
class Encoder
{
public:
    QByteArray encode(const std::vector<EmulatedDevice> &devices, quint64 generation);

private:
    struct Written
    {
        EmulatedDevice device;
        std::vector<QByteArray> areas;
    };
    std::vector<Written> m_written;
    qsizetype m_size = 0;
};
// The file's devices; nullopt with the reason (a text for the user) when they cannot be read.
std::optional<File> decode(const QByteArray &bytes, QString *reason);

// The file of that body: the header before it.
QByteArray withHeader(const QByteArray &body, quint64 generation, quint32 version = FormatVersion);

// Whether two devices (or worlds) hold the same state; what tests keep in them does not count.
bool sameState(const EmulatedDevice &a, const EmulatedDevice &b);
bool sameState(const std::vector<EmulatedDevice> &a, const std::vector<EmulatedDevice> &b);

// The fiscal sign of the document a storage archives under a number: a permutation of 32 bits,
// keyed by the storage's serial number, of the number (22 bits) and 10 bits of a digest of the
// document's content (its type, date and time, sums and every other field). Within one storage
// two numbers below 2^22 never share a sign; the same number with other content differs but in
// one case of 1024, a document of another storage in one of 2^32. Never 0.
quint32 fiscalSign(const QString &storageSerial, quint32 number, const EmuDocument &doc);

// The devices as the database keeps them (VelmoStateStore), in parts, so that an operation
// writes (and another program reads) what it changed and little more. An area is a field of
// EmulatedDevice ("fn", "tables", "printing"...); a part is a field of an area ("fn.sessionNumber"),
// or an area that is no struct ("tables"), its bytes the CBOR of the value as above; a part that
// is a map (QMap, QHash) is kept entry by entry. The archive's documents are rows of their own (a
// column a field of EmuDocument), and so are the entries of the output-only logs.
namespace Db {

int areaCount();
const char *areaName(int area);
int partCount();
const char *partName(int part);
int partIndex(const QByteArray &name); // -1 for a name this program does not know
int partArea(int part);
bool isMap(int part);

// One part to write: a value, an entry of a map (the key's and the value's bytes), or a map
// written anew (its old entries gone; all its entries follow).
struct Change
{
    enum Kind { Value, Entry, MapAnew };
    Kind kind = Value;
    int part = 0;
    QByteArray key;
    QByteArray data;
    const char *name = nullptr; // the part's
};
// What differs in `now` from `before` (all of it without `before`), the archive and the logs left out.
void changes(const EmulatedDevice &now, const EmulatedDevice *before, std::vector<Change> &out);
// Reads a part's value into the device: what its bytes lack is the standard device's. False when
// the bytes cannot be read.
bool readValue(EmulatedDevice &d, int part, const QByteArray &data);
bool readEntry(EmulatedDevice &d, int part, const QByteArray &key, const QByteArray &data);
void clearMap(EmulatedDevice &d, int part);

// The output-only logs, each keeping its last LogLimit entries.
int logCount();
const char *logName(int log); // "printing.log"
int logIndex(const QByteArray &name);
int logArea(int log); // the area the log belongs to
qsizetype logSize(const EmulatedDevice &d, int log);
// How the log grew since `before`: the number of entries of `before` that `now` begins with when
// it only had entries added (its size when unchanged), -1 when it changed otherwise.
qsizetype logGrewFrom(const EmulatedDevice &now, const EmulatedDevice &before, int log);
// The entries from `from` on, as one row's bytes.
QByteArray encodeLogEntries(const EmulatedDevice &d, int log, qsizetype from);
// Appends a row's entries to the log, but its first `skip`; false when the bytes cannot be read.
bool appendLogEntries(EmulatedDevice &d, int log, const QByteArray &bytes, qsizetype skip = 0);
void clearLog(EmulatedDevice &d, int log);
// Every log down to its last LogLimit entries, as kept.
void boundLogs(EmulatedDevice &d);

// What a commit writes of the devices after an operation over them before it: made out once,
// checked once against the rules a start reads them by (nothing of a plan refused is written), and
// bounded to what the logs keep; the store writes it as it is.
struct Plan
{
    // The entries a log had added, of which one row holds the last ones it keeps.
    struct LogRow
    {
        int log = 0;
        const char *name = nullptr;
        bool anew = false;   // the entries it held before are gone: it begins again
        qsizetype added = 0; // entries added since (all it holds, anew)
        qsizetype kept = 0;  // of those, the last ones it keeps, in the row
        QByteArray entries;  // their bytes
    };
    struct Device
    {
        QByteArray name; // whole
        std::vector<Change> parts;
        // The documents written (new or changed), in the devices planned from, and those gone.
        std::vector<std::pair<quint32, const EmuDocument *>> documents;
        std::vector<quint32> removed;
        std::vector<LogRow> logs;
    };
    // Every row written anew: asked for, or devices added, removed or renamed.
    bool whole = false;
    std::vector<Device> devices;
    // The rule the devices break, for the user: nothing is to be written.
    QString refused;

    // Nothing to write.
    bool empty() const;
};
// The plan of writing `now` (which outlives it) over `before`.
Plan plan(const std::vector<EmulatedDevice> &now, const std::vector<EmulatedDevice> &before, bool whole);

bool sameDocument(const EmuDocument &a, const EmuDocument &b);
// The columns of a document: one per field of EmuDocument, by its name.
QByteArrayList documentColumns();
// Binds a document's fields to the statement's parameters from `first` on, in column order.
void bindDocument(sqlite3_stmt *statement, int first, const EmuDocument &doc);
// Reads a document from the statement's columns from `first` on; false when a value is not one
// of its field (of another kind, or out of its range). A column that is NULL leaves a field that
// is not optional as it is.
bool readDocument(sqlite3_stmt *statement, int first, EmuDocument &doc);

} // namespace Db

} // namespace VelmoState

#include "KeptDevices.h"
#include "Velmo.h"
#include "VelmoState.h"
#include "VelmoStateCheck.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstdint>

namespace {

// The emulator at work on a device the reader took: whatever the checks let through, no call
// reads outside a list, overflows, recurses without end or allocates without bound, and what the
// calls leave is a state the reader takes again.
void callOn(EmulatedDevice device)
{
    static const QTemporaryDir folder;
    VelmoWorld &world = VelmoWorld::instance();
    // Where a driver object finds it as made.
    device.name = QStringLiteral("default");
    device.endpoints = {VelmoEndpoint::serial(1, 6)};
    const EmuReceipt &r = device.receipt;
    const int root = r.structures.isEmpty() ? 0 : r.structures.firstKey();
    const int deepest = r.structures.isEmpty() ? 0 : r.structures.lastKey();
    const int lastDocument = device.fn.lastDocument();
    const QDate toConfirm = device.service.dateToConfirm.value_or(QDate());
    world.clear();
    world.addDevice(device);

    TVelmo v;
    v.GetECRStatus();
    v.GetShortECRStatus();
    v.FNGetStatus();
    v.FNGetInfoExchangeStatus();
    v.FNGetNonClearableSumm();
    v.UpdateFirmwareStatus();
    for (int i = 0; i < 3; ++i) {
        v.DBGetNextDocument();
        v.GetData();
        v.FNReadNotificationBlock();
    }
    v.setDocumentNumber(lastDocument);
    v.FNFindDocument();
    v.FNGetDocumentAsString();
    v.FNRequestFiscalDocumentTLV();
    v.FNReadFiscalDocumentTLV();
    v.RepeatDocument();
    v.setSessionNumber(device.fn.sessionNumber);
    v.DBQueryDocumentsInSession();
    v.DBGetNextDocument();

    v.setTableNumber(1);
    v.setRowNumber(1);
    v.setFieldNumber(1);
    v.GetTableStruct();
    v.ReadTable();
    v.setFileName(folder.filePath(QStringLiteral("tables.csv")));
    v.ExportTables();
    v.setRegisterNumber(EmuRegisters::CashInDrawer);
    v.GetCashReg();
    v.GetOperationReg();

    v.setTagID(deepest);
    v.setTagNumber(1224);
    v.FNBeginSTLVTag();
    v.setTagID(deepest);
    v.setTagNumber(1075);
    v.setTagType(7);
    v.setTagValueStr(QStringLiteral("+79001112233"));
    v.FNAddTag();
    v.setTagID(root);
    v.FNSendSTLVTag();
    v.setTagID(deepest);
    v.setTagType(8);
    v.GetTagAsTLV();

    v.setMCScannerKeyHex(QStringLiteral("00112233445566778899AABBCCDDEEFF"));
    v.MCScannerKeyAgreement();
    v.setBarcodeType(3);
    v.setBarcodeStartBlockNumber(0);
    v.Print2DBarcode();
    v.setLineNumber(1);
    v.setLineData(QByteArray(120, '\x0f'));
    v.LoadLineDataEx();
    v.setFirstLineNumber(1);
    v.setLastLineNumber(3);
    v.Draw();

    v.setCheckType(1);
    v.setPrice(Currency::fromUnits(10));
    v.setQuantity(1);
    v.setTax1(1);
    v.FNOperation();
    v.CheckSubTotal();
    v.setSumm1(Currency::fromUnits(10));
    v.setTaxType(1);
    v.FNCloseCheckEx();
    v.setSumm1(Currency::fromUnits(5));
    v.CashIncome();
    v.FNBuildCorrectionReceipt();
    v.PrintReportWithoutCleaning();
    v.PrintReportWithCleaning();
    v.PrintZReportFromBuffer();
    v.OpenSession();

    v.setDate(QDateTime(toConfirm, QTime(0, 0)));
    v.ConfirmDate();
    v.SetTime();
    v.Beep();
    v.setStringQuantity(255);
    v.FeedDocument();
    v.PrintDocumentTitle();
    v.AddLD();
    v.setLDIndex(0);
    v.EnumLD();
    v.setLineNumber(0);
    v.ReadPrintBufferLine();

    const EmulatedDevice after = world.withDevice({}, [](EmulatedDevice *d) { return *d; });
    if (!VelmoState::checkDevice(after).isEmpty() || !VelmoState::decode(VelmoState::encode({after}, 1), nullptr))
        __builtin_trap();
}

// The reader either refuses the file with a reason (the world then sets it aside) or reads
// devices from it, which written again read back as the same devices.
void read(const QByteArray &bytes)
{
    QString reason;
    const std::optional<VelmoState::File> file = VelmoState::decode(bytes, &reason);
    if (!file) {
        if (reason.isEmpty())
            __builtin_trap();
        return;
    }
    // Written once, the output logs are bounded; from then on a write reads back as it was.
    const std::optional<VelmoState::File> once = VelmoState::decode(VelmoState::encode(file->devices, 1), nullptr);
    if (!once)
        __builtin_trap();
    const std::optional<VelmoState::File> twice = VelmoState::decode(VelmoState::encode(once->devices, 2), nullptr);
    if (!twice || !VelmoState::sameState(twice->devices, once->devices))
        __builtin_trap();
    if (!file->devices.empty())
        callOn(file->devices.front());
}

// The bytes as a row of the database, as a program reads one that another wrote: the part's name
// as the row names it, a NUL, and the row's data; a map's entry has its key before the data, its
// length in one byte. A row that reads into the standard device and leaves it keeping the rules is
// worked on as a kept device is.
void readRow(const QByteArray &bytes)
{
    namespace Db = VelmoState::Db;
    const qsizetype nul = bytes.indexOf('\0');
    if (nul < 0)
        return;
    const QByteArray name = bytes.left(nul);
    QByteArray data = bytes.mid(nul + 1);
    EmulatedDevice d = EmulatedDevice::standard(QStringLiteral("default"), {VelmoEndpoint::serial(1, 6)});
    bool read = false;
    if (const int part = Db::partIndex(name); part >= 0) {
        if (Db::isMap(part)) {
            if (data.isEmpty())
                return;
            const qsizetype keySize = quint8(data.front());
            const QByteArray key = data.mid(1, keySize);
            data = data.mid(1 + keySize);
            read = Db::readEntry(d, part, key, data);
        } else {
            read = Db::readValue(d, part, data);
        }
    } else if (const int log = Db::logIndex(name); log >= 0) {
        read = Db::appendLogEntries(d, log, data);
    }
    if (read && VelmoState::checkDevice(d).isEmpty())
        callOn(std::move(d));
}

// The bytes taken one value after another; zeros past their end.
class Input
{
public:
    explicit Input(const QByteArray &bytes) : m_bytes(bytes) {}
    bool atEnd() const { return m_at >= m_bytes.size(); }
    quint8 byte() { return atEnd() ? 0 : quint8(m_bytes[m_at++]); }
    qint64 integer()
    {
        quint64 v = 0;
        for (int i = 0; i < 8; ++i)
            v = (v << 8) | byte();
        return qint64(v);
    }
    QByteArray bytes()
    {
        const qsizetype n = byte();
        const QByteArray taken = m_bytes.mid(m_at, n);
        m_at += n;
        return taken;
    }

private:
    QByteArray m_bytes;
    qsizetype m_at = 0;
};

// The tables of the device's database with the columns that name a row.
struct Table
{
    const char *name;
    const char *keys;
};
constexpr Table Tables[] = {{"info", "key"},          {"devices", "slot"},
                            {"fields", "slot, name"}, {"maps", "slot, name"},
                            {"entries", "slot, name, key"}, {"documents", "slot, number"},
                            {"log_heads", "slot, name"}, {"logs", "slot, name, seq"}};

// What another program or a tool may have done to the schema.
constexpr const char *SchemaChanges[] = {
    "CREATE VIEW seen AS SELECT 1",
    "CREATE TRIGGER wipe AFTER INSERT ON logs BEGIN DELETE FROM documents; END",
    "ALTER TABLE fields ADD COLUMN note",
    "ALTER TABLE documents ADD COLUMN later",
    "ALTER TABLE documents ADD COLUMN \"a \"\"quoted\"\" one\"",
    "ALTER TABLE documents ADD COLUMN typed INTEGER NOT NULL DEFAULT 0",
    "ALTER TABLE documents DROP COLUMN receiptNumber",
    "CREATE INDEX by_count ON logs(count)",
    "DROP INDEX documents_by_version",
    "PRAGMA journal_mode=DELETE",
};

void bindValue(sqlite3_stmt *st, int n, Input &in)
{
    switch (in.byte() % 5) {
    case 0: sqlite3_bind_int64(st, n, in.integer()); break;
    case 1: sqlite3_bind_int64(st, n, qint8(in.byte())); break;
    case 2: {
        const QByteArray text = in.bytes();
        sqlite3_bind_text(st, n, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        break;
    }
    case 3: {
        const QByteArray blob = in.bytes();
        sqlite3_bind_blob(st, n, blob.constData(), int(blob.size()), SQLITE_TRANSIENT);
        break;
    }
    default: sqlite3_bind_null(st, n);
    }
}

// Runs one statement, its parameters from ?2 on taken from the input, ?1 the row's offset.
void change(sqlite3 *db, const QByteArray &sql, Input &in, int values)
{
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr) == SQLITE_OK && st) {
        sqlite3_bind_int64(st, 1, in.byte());
        for (int n = 0; n < values; ++n)
            bindValue(st, n + 2, in);
        while (sqlite3_step(st) == SQLITE_ROW) {
        }
    }
    sqlite3_finalize(st);
}

// A database as a program of the device writes it, with a shift, a receipt and printed lines.
const QByteArray &writtenDatabase(const QString &folder)
{
    static const QByteArray bytes = [&] {
        VelmoWorld &world = VelmoWorld::instance();
        const QString path = folder + QStringLiteral("/written.db");
        world.reset();
        world.attachStateFile(path);
        TVelmo v;
        v.OpenSession();
        v.setCheckType(1);
        v.setPrice(Currency::fromUnits(10));
        v.setQuantity(1);
        v.setTax1(1);
        v.FNOperation();
        v.setSumm1(Currency::fromUnits(10));
        v.setTaxType(1);
        v.FNCloseCheckEx();
        v.PrintReportWithoutCleaning();
        world.detachStateFile();
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    return bytes;
}

// The bytes as changes to a database the device wrote, as a tool or a program of another
// version makes them: a value of any kind in any column of any row, a row gone, a document or a
// log's row added, the schema changed. A program starting on it either takes it or names it and
// sets it aside; either way the device it goes on with keeps the rules and takes every write,
// and what it wrote is what a program starting next reads.
void readDatabase(const QByteArray &bytes)
{
    static const QTemporaryDir folder;
    VelmoWorld &world = VelmoWorld::instance();
    world.setProblemHandler([](const QString &) {});
    const QByteArray &written = writtenDatabase(folder.path());
    const QString path = folder.filePath(QStringLiteral("device.db"));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(written) != written.size())
            return;
    }
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        Input in(bytes);
        for (int edits = 0; edits < 32 && !in.atEnd(); ++edits) {
            const quint8 what = in.byte();
            const Table &t = Tables[what % std::size(Tables)];
            const QByteArray keys(t.keys);
            const QByteArray row = "(" + keys + ") IN (SELECT " + keys + " FROM " + t.name + " ORDER BY " + keys
                                   + " LIMIT 1 OFFSET ?1)";
            switch (what / std::size(Tables) % 6) {
            case 0: { // a value in a column of a row
                QList<QByteArray> columns;
                sqlite3_stmt *st = nullptr;
                sqlite3_prepare_v2(db, "SELECT name FROM pragma_table_info(?1)", -1, &st, nullptr);
                sqlite3_bind_text(st, 1, t.name, -1, SQLITE_STATIC);
                while (st && sqlite3_step(st) == SQLITE_ROW)
                    columns << QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
                sqlite3_finalize(st);
                if (columns.isEmpty())
                    break;
                const QByteArray column = columns.at(in.byte() % columns.size());
                change(db, "UPDATE " + QByteArray(t.name) + " SET \"" + column + "\" = ?2 WHERE " + row, in, 1);
                break;
            }
            case 1: change(db, "DELETE FROM " + QByteArray(t.name) + " WHERE " + row, in, 0); break;
            case 2:
                change(db, "INSERT OR REPLACE INTO documents(slot, number, version, type, date, time, summ1) "
                           "VALUES(?1 % 2, ?2, ?3, ?4, ?5, ?6, ?7)",
                       in, 6);
                break;
            case 3:
                change(db, "INSERT OR REPLACE INTO logs(slot, name, seq, count, data) VALUES(?1 % 2, 'printing.log', ?2, ?3, ?4)",
                       in, 3);
                break;
            case 4:
                change(db, "INSERT OR REPLACE INTO fields(slot, name, version, data) SELECT ?1 % 2, name, ?2, ?3 FROM "
                           "fields ORDER BY name LIMIT 1 OFFSET ?4 % 200",
                       in, 3);
                break;
            default: sqlite3_exec(db, SchemaChanges[in.byte() % std::size(SchemaChanges)], nullptr, nullptr, nullptr);
            }
        }
    }
    sqlite3_close_v2(db);

    world.reset();
    world.attachStateFile(path);
    const bool kept = !world.stateFile().isEmpty();
    TVelmo v;
    v.GetECRStatus();
    v.FNGetStatus();
    v.setDocumentNumber(v.DocumentNumber());
    v.FNFindDocument();
    v.setStringForPrinting(QStringLiteral("строка"));
    const int printed = v.PrintString();
    v.OpenSession();
    v.setCheckType(1);
    v.setPrice(Currency::fromUnits(10));
    v.setQuantity(1);
    v.setTax1(1);
    const int item = v.FNOperation();
    v.setSumm1(Currency::fromUnits(10));
    v.setTaxType(1);
    const int receipt = v.FNCloseCheckEx();
    const int report = v.PrintReportWithCleaning();
    // A state the world went on with is one every write is kept in.
    for (const int code : {printed, item, receipt, report})
        if (kept && code == EmulatedDevice::StorageFault)
            __builtin_trap();
    const std::optional<EmulatedDevice> now =
        world.withDevice({}, [](EmulatedDevice *d) { return d ? std::optional<EmulatedDevice>(*d) : std::nullopt; });
    if (now && !VelmoState::checkDevice(*now).isEmpty())
        __builtin_trap();
    world.detachStateFile();
    if (kept && now) {
        const std::optional<std::vector<EmulatedDevice>> read = keptDevices(path);
        if (!read || std::none_of(read->cbegin(), read->cend(), [&](const EmulatedDevice &d) { return VelmoState::sameState(d, *now); }))
            __builtin_trap();
    }
    world.setProblemHandler({});
    QDir dir(folder.path());
    for (const QString &name : dir.entryList({QStringLiteral("device.*")}, QDir::Files | QDir::System | QDir::Hidden))
        dir.remove(name);
}

} // namespace

// A damaged or hostile state of the emulated cash register: the bytes as a state file, as the
// body of a file whose header fits them, so that what lies behind the check sum is reached too,
// and as a row of its database; bytes that begin "database" and a NUL change a database the
// device wrote, which a program then starts on.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    static const QByteArray DatabaseMark("database", 9);
    if (bytes.startsWith(DatabaseMark)) {
        readDatabase(bytes.mid(DatabaseMark.size()));
        return 0;
    }
    read(bytes);
    read(VelmoState::withHeader(bytes, 1));
    readRow(bytes);
    return 0;
}

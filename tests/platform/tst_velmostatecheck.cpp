/*
 * Tests that device states which break the device's rules are refused with a reason naming the
 * field, and that well-formed states are accepted. Each row changes the standard device, then
 * checks that checkDevice and a decode of its encoded bytes both give the same refusal. Hand-built
 * CBOR bodies and rows test the reader's size bounds and which CBOR forms it accepts. Other tests
 * write a state file and attach it to the world's database with keep(), drive a TVelmo call, then
 * use keptReadsBack() to check that what was kept still keeps the rules.
 */
#include "KeptDevices.h"
#include "TempHome.h"
#include "Velmo.h"
#include "VelmoEmulator.h"
#include "VelmoState.h"
#include "VelmoStateCheck.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTest>
#include <QTimeZone>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <limits>
#include <sys/stat.h>

// A kept state is read only when it keeps the device's rules, and what the device does with one
// that does keeps them: a state the reader takes cannot make an emulation read out of its lists,
// overflow, recurse without end or allocate without bound, and the device refuses, with its own
// error, what would make a state it could not read back.

using Change = std::function<void(EmulatedDevice &)>;
using Call = std::function<int(TVelmo &)>;
using Count = std::function<int(const EmulatedDevice &)>;
// QTest data columns can hold only registered metatypes, so the three std::function aliases are
// declared here for the rows that carry changes, calls and counts.
Q_DECLARE_METATYPE(Change)
Q_DECLARE_METATYPE(Call)
Q_DECLARE_METATYPE(Count)

namespace {

// Used to push counters, offsets and lengths to the top of their type, where a further step would
// overflow.
constexpr int IntMax = std::numeric_limits<int>::max();
constexpr qint64 Int64Max = std::numeric_limits<qint64>::max();

// The same device that keep() builds, so rows checked alone and rows kept in a file start from one
// state.
EmulatedDevice standardDevice()
{
    return EmulatedDevice::standard(QStringLiteral("default"), {VelmoEndpoint::serial(1, 6)});
}

// The reason text that checkDevice and decode return, with the dotted field path put in place of
// %1.
QString broken(const QString &value)
{
    return QStringLiteral("значение %1 нарушает правила ККТ").arg(value);
}

// Structures begun one inside another, as FNBeginSTLVTag begins them: ids 1..count, the last
// holding one value.
void nestStructures(EmuReceipt &r, int count)
{
    // Id k gets parent k-1, so id 1 has parent 0 (the top level) and id k sits at depth k. Each
    // entry but the last lists the next id as its only child, at place 0. With count 2: 1{parent
    // 0, children {2}}, 2{parent 1, one tag}.
    for (int id = 1; id <= count; ++id) {
        EmuStructure s;
        s.number = 1223;
        s.parent = id - 1;
        if (id < count) {
            s.children = {id + 1};
            s.childAt = {0};
        } else {
            s.tags = {{1075, 7, QStringLiteral("+79001112233"), {}}};
        }
        r.structures.insert(id, s);
    }
    // One past the largest id, so every id in use counts as given out. The row "structure of an id
    // not given out" breaks this by setting it back to 1.
    r.nextStructure = count + 1;
}

// A tag with that many structures nested in it.
EmuTag nestedTag(int nesting)
{
    // nestedTag(0) is this plain tag. Each loop pass wraps the current tag as the only child of a
    // tag 1223 of type 8, so nestedTag(2) has two structure levels above the value.
    EmuTag tag{1075, 7, QStringLiteral("+79001112233"), {}};
    for (int n = 0; n < nesting; ++n)
        tag = EmuTag{1223, 8, {}, {tag}};
    return tag;
}

// The archive's last document copied to a number.
void lastDocumentAt(EmulatedDevice &d, int number)
{
    // Adds the last document again under the key number. A row can then move it further with
    // take(), or use it to fill the archive up to a chosen number.
    d.fn.documents.insert(quint32(number), d.fn.documents.last());
}

// The body of a file of one device whose area holds a field of these CBOR bytes.
QByteArray deviceBody(const char *area, const char *field, const QByteArray &value)
{
    // Encodes a Latin-1 name as a CBOR text string.
    auto text = [](const char *s) { return QCborValue(QString::fromLatin1(s)).toCbor(); };
    // CBOR 0xa1 is a map of one pair and 0x81 an array of one item. The result is {"devices":
    // [{area: {field: value}}]}, with value's bytes put in unchecked so that its shape is whatever
    // the row builds.
    return QByteArray::fromHex("a1") + text("devices") + QByteArray::fromHex("81a1") + text(area)
           + QByteArray::fromHex("a1") + text(field) + value;
}

// A CBOR array header of n elements.
QByteArray arrayOf(qint64 n)
{
    // 0x9a is a CBOR array header whose length follows in four bytes. The loop writes them high
    // byte first, so n = 1<<20 gives 9a 00 10 00 00. Only the low 32 bits of n are written.
    QByteArray head(1, char(0x9a));
    for (int shift = 24; shift >= 0; shift -= 8)
        head.append(char((n >> shift) & 0xFF));
    return head;
}

} // namespace

// Each slot starts from init(), which detaches any state file, resets the world and deletes the
// device.* files left by the slot before.
class tst_VelmoStateCheck : public QObject
{
    Q_OBJECT

    TempHome m_home;
    // The database path that keep() attaches to the world and that keptReadsBack() reads.
    QString m_file; // the database
    QString m_old;  // the state file of before, which the database takes over

    // The one world shared by every TVelmo made in these tests, so a call through a TVelmo changes
    // the device that device() reads.
    VelmoWorld &world() { return VelmoWorld::instance(); }

    // Runs f on the world's device inside withDevice and returns f's result. Lambdas that return d
    // return a copy, taken as it stood before or after a call.
    template <class F> auto device(F &&f)
    {
        return world().withDevice({}, [&](EmulatedDevice *d) { return f(*d); });
    }

    // The standard device with a change, kept in a state file of before that the world then takes
    // over into its database.
    void keep(const Change &change)
    {
        // The old state file must be written in full before attachStateFile, because attaching is
        // where the world takes it over.
        EmulatedDevice d = EmulatedDevice::standard(QStringLiteral("default"), {VelmoEndpoint::serial(1, 6)});
        change(d);
        QFile f(m_old);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(VelmoState::encode({d}, 1));
        f.close();
        // The comparison proves the world now writes to the database, so later calls change what
        // keptReadsBack() reads.
        world().attachStateFile(m_file);
        QCOMPARE(world().stateFile(), m_file);
    }

    // What the world keeps reads back, keeping the rules.
    void keptReadsBack()
    {
        // Reads the kept device back from the database file itself, not from the world's memory,
        // so refused or held-down calls are checked as they were stored.
        const std::optional<EmulatedDevice> kept = keptDevice(m_file);
        QVERIFY(kept);
        QCOMPARE(VelmoState::checkDevice(*kept), QString());
    }

    // Registers one item of 10 units and closes the receipt. It returns the first non-zero code,
    // so a refused item never reaches FNCloseCheckEx. Rows compare that code with the device error
    // they expect.
    static int sellOne(TVelmo &v)
    {
        v.setCheckType(1);
        v.setPrice(Currency::fromUnits(10));
        v.setQuantity(1);
        v.setTax1(1);
        v.setSumm1Enabled(false);
        if (const int code = v.FNOperation())
            return code;
        v.setSumm1(Currency::fromUnits(10));
        v.setRoundingSumm(0);
        v.setTaxType(1);
        return v.FNCloseCheckEx();
    }

private Q_SLOTS:
    // Both files sit in the temporary home, so init() can find and remove them by the device.*
    // pattern.
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        m_file = m_home.filePath(QStringLiteral("device.db"));
        m_old = m_home.filePath(QStringLiteral("device.dat"));
    }

    // Detaching comes first so that reset() and deleting the files cannot write to, or lose, a
    // database still in use. The empty problem handler keeps the problems that refused states
    // raise from reaching the default handler.
    void init()
    {
        world().detachStateFile();
        world().setProblemHandler([](const QString &) {});
        VelmoClassRegistry::restoreDefaults();
        world().reset();
        QDir home(m_home.path());
        // QDir::Hidden is included so no file matching device.* is left behind for the next slot.
        for (const QString &name : home.entryList({QStringLiteral("device.*")}, QDir::Files | QDir::Hidden))
            QFile::remove(home.filePath(name));
    }

    // An empty handler drops the silencing set in init().
    void cleanup()
    {
        world().detachStateFile();
        world().setProblemHandler({});
    }

    // The baseline for every refusal row: each row's reason must come from its own change, not
    // from the standard device.
    void standardDeviceKeepsTheRules()
    {
        QCOMPARE(VelmoState::checkDevice(standardDevice()), QString());
    }

    void stateBreakingARuleIsRefused_data()
    {
        QTest::addColumn<Change>("change");
        QTest::addColumn<QString>("reason");
        auto row = [](const char *name, Change change, const QString &value) {
            QTest::newRow(name) << change << broken(value);
        };
        // The walk has three entries. A cursor of -8 points before it.
        row("receipt database cursor before its walk", [](EmulatedDevice &d) {
            d.receiptDB.query = {1, 2, 3};
            d.receiptDB.cursor = -8;
        }, QStringLiteral("receiptDB.cursor"));
        // The walk has one entry and the cursor is 2.
        row("receipt database cursor past its walk", [](EmulatedDevice &d) {
            d.receiptDB.query = {1};
            d.receiptDB.cursor = 2;
        }, QStringLiteral("receiptDB.cursor"));
        // Structure 1 lists children {2, 3} but childAt still has one place, so the reason names
        // childAt.
        row("structure with more children than places", [](EmulatedDevice &d) {
            nestStructures(d.receipt, 2);
            d.receipt.structures[1].children.append(3);
            d.receipt.structures.insert(3, EmuStructure{1224, 1, {}, {}, {}});
            d.receipt.nextStructure = 4;
        }, QStringLiteral("receipt.structures[1].childAt"));
        // With ids at depth id, structure MaxNesting + 1 is the first one too deep. Checking stops
        // there, so the chain of 100,000 is never walked to its end.
        row("100,000 chained structures", [](EmulatedDevice &d) { nestStructures(d.receipt, 100000); },
            QStringLiteral("receipt.structures[%1].parent").arg(EmuReceipt::MaxNesting + 1));
        row("structure begun in itself", [](EmulatedDevice &d) {
            nestStructures(d.receipt, 1);
            d.receipt.structures[1].parent = 1;
        }, QStringLiteral("receipt.structures[1].parent"));
        // Structure 2 now claims the top level while structure 1 still lists it as a child, and
        // the mismatch is reported on structure 1's children.
        row("structure holding another's child", [](EmulatedDevice &d) {
            nestStructures(d.receipt, 2);
            d.receipt.structures[2].parent = 0;
        }, QStringLiteral("receipt.structures[1].children"));
        // Id 1 is in use, but nextStructure says no id has been given out yet.
        row("structure of an id not given out", [](EmulatedDevice &d) {
            nestStructures(d.receipt, 1);
            d.receipt.nextStructure = 1;
        }, QStringLiteral("receipt.structures[1]"));
        // The single entry's tags are replaced by a tag that itself holds a structure, and the
        // reason names that entry's tags.
        row("structure entry holding tags", [](EmulatedDevice &d) {
            nestStructures(d.receipt, 1);
            d.receipt.structures[1].tags = {nestedTag(1)};
        }, QStringLiteral("receipt.structures[1].tags"));
        // A finished tag with one level more than structures can be begun to.
        row("tags nested deeper than structures are begun", [](EmulatedDevice &d) {
            d.receipt.tags = {nestedTag(EmuReceipt::MaxNesting + 1)};
        }, QStringLiteral("receipt.tags"));
        row("receipt of no kind", [](EmulatedDevice &d) { d.receipt.type = 4; }, QStringLiteral("receipt.type"));
        // The receipt is opened so the total counts, and it is set to the largest raw value.
        row("receipt total at the integer limit", [](EmulatedDevice &d) {
            d.receipt.open = true;
            d.receipt.total = Currency::fromRaw(Int64Max);
        }, QStringLiteral("receipt.total"));
        // Each item is at the register capacity and the total is their exact sum, so the total
        // matches the items. The reason names the items' sums, which together go past the
        // capacity.
        row("items beyond what a receipt holds", [](EmulatedDevice &d) {
            d.receipt.open = true;
            d.receipt.items = {EmuReceiptItem(), EmuReceiptItem()};
            d.receipt.items[0].summ = d.receipt.items[1].summ = EmuRegisters::Capacity;
            d.receipt.total = Currency::fromRaw(2 * EmuRegisters::Capacity.raw());
        }, QStringLiteral("receipt.items.summ"));
        row("cash register at the integer limit", [](EmulatedDevice &d) {
            d.registers.cash[EmuRegisters::CashInDrawer] = Currency::fromRaw(Int64Max);
        }, QStringLiteral("registers.cash"));
        // One raw unit past the capacity, at index 4096.
        row("extended register past its capacity", [](EmulatedDevice &d) {
            d.registers.cashEx[4096] = EmuRegisters::Capacity + Currency::fromRaw(1);
        }, QStringLiteral("registers.cashEx"));
        row("operation register below zero", [](EmulatedDevice &d) { d.registers.operation[64] = -1; },
            QStringLiteral("registers.operation"));
        // A register at index 256 is refused even though its value is zero.
        row("register the device does not have", [](EmulatedDevice &d) { d.registers.cash[256] = Currency(); },
            QStringLiteral("registers.cash"));
        // Two sums, each at the capacity, are together past it.
        row("non-clearable sums past their capacity in all", [](EmulatedDevice &d) {
            d.params.nonClearableEx[1][0] = d.params.nonClearableEx[1][1] = EmuRegisters::NonClearableCapacity;
        }, QStringLiteral("params.nonClearableEx[1]"));
        // A dump at the largest read position, where advancing would overflow.
        row("dump read at the integer limit", [](EmulatedDevice &d) {
            d.firmware.dumpDevice = 3;
            d.firmware.dumpNext = IntMax;
        }, QStringLiteral("firmware.dumpNext"));
        row("dump of an area not there", [](EmulatedDevice &d) { d.firmware.dumpDevice = 99; },
            QStringLiteral("firmware.dumpDevice"));
        row("firmware update before its first step", [](EmulatedDevice &d) { d.firmware.nextStep = -1; },
            QStringLiteral("firmware.nextStep"));
        // An offset at INT_MAX into the first notification.
        row("notification read offset at the integer limit", [](EmulatedDevice &d) {
            d.fnExchange.readIndex = 0;
            d.fnExchange.readOffset = IntMax;
        }, QStringLiteral("fnExchange.readOffset"));
        row("notification read past the list", [](EmulatedDevice &d) { d.fnExchange.readIndex = 4; },
            QStringLiteral("fnExchange.readIndex"));
        row("notification blocks of no bytes", [](EmulatedDevice &d) { d.fnExchange.notificationBlockSize = 0; },
            QStringLiteral("fnExchange.notificationBlockSize"));
        row("scanner agreement of INT_MAX bytes", [](EmulatedDevice &d) { d.scanner.agreementDataLength = IntMax; },
            QStringLiteral("scanner.agreementDataLength"));
        // Table 1 alone with INT_MAX rows.
        row("table of INT_MAX rows", [](EmulatedDevice &d) { d.tables[1].rowCount = IntMax; },
            QStringLiteral("tables[1].rowCount"));
        // 40,000 rows in table 2 takes the field count of all tables past its bound, though no
        // single count is at a type's limit.
        row("tables of more fields in all than shown", [](EmulatedDevice &d) { d.tables[2].rowCount = 40000; },
            QStringLiteral("tables[2].rowCount"));
        // A value keyed with 99 in the upper 32 bits of the key, a row table 1 does not have.
        row("table value outside its rows", [](EmulatedDevice &d) {
            d.tables[1].values.insert((quint64(99) << 32) | 1, 1u);
        }, QStringLiteral("tables[1].values"));
        // Table 1 copied to number 256, one past what a byte holds.
        row("table number past a byte", [](EmulatedDevice &d) { d.tables.insert(256, d.tables[1]); },
            QStringLiteral("tables[256]"));
        // The parameter is set to INT_MIN, and the reason names it by its index.
        row("command length at the integer limit", [](EmulatedDevice &d) {
            d.setModelParam(ModelParam::MaxCmdLength, std::numeric_limits<int>::min());
        }, QStringLiteral("modelParams[%1]").arg(ModelParam::MaxCmdLength));
        // The last document is put at key 0, then moved by take() to 2,147,483,648, one past
        // INT_MAX. Only that key is left.
        row("document number past the driver's integers", [](EmulatedDevice &d) {
            lastDocumentAt(d, 0);
            d.fn.documents.insert(quint32(IntMax) + 1, d.fn.documents.take(0));
        }, QStringLiteral("fn.documents[%1]").arg(quint32(IntMax) + 1));
        row("shift number below zero", [](EmulatedDevice &d) { d.fn.sessionNumber = -1; },
            QStringLiteral("fn.sessionNumber"));
        row("receipt number below zero", [](EmulatedDevice &d) { d.fn.receiptNumber = -1; },
            QStringLiteral("fn.receiptNumber"));
        // Two dates just past and just before the device's years, on documents 4 and 2 of the
        // standard archive.
        row("document dated past the device's years", [](EmulatedDevice &d) {
            d.fn.documents[4].date = QDateTime(QDate(2100, 1, 1), QTime(0, 0));
        }, QStringLiteral("fn.documents[4].date"));
        row("document dated before them", [](EmulatedDevice &d) {
            d.fn.documents[2].date = QDateTime(QDate(1999, 12, 31), QTime(0, 0));
        }, QStringLiteral("fn.documents[2].date"));
        row("registration report of no kind begun", [](EmulatedDevice &d) { d.fn.reportBegun = 5; },
            QStringLiteral("fn.reportBegun"));
        row("clock moved past any date", [](EmulatedDevice &d) { d.service.clockOffsetSecs = Int64Max; },
            QStringLiteral("service.clockOffsetSecs"));
        // The reason names only the service block, not the counter.
        row("counter below zero", [](EmulatedDevice &d) { d.service.beeps = -1; }, QStringLiteral("service"));
        // Block 256 is one past the last.
        row("barcode block past the last", [](EmulatedDevice &d) { d.graphics.blocks.insert(256, "x"); },
            QStringLiteral("graphics.blocks[256]"));
        row("graphics of no lines", [](EmulatedDevice &d) { d.graphics.lineCount = std::numeric_limits<int>::min(); },
            QStringLiteral("graphics.lineCount"));
        // Even one printed line is refused on the standard device's buffer.
        row("printed lines past the buffer", [](EmulatedDevice &d) { d.printing.printedLines = 1; },
            QStringLiteral("printing.printedLines"));
        // Number 5 is used though the device has not given it out.
        row("logical device of a number not given out", [](EmulatedDevice &d) {
            d.connection.logicalDevices = {EmuLogicalDevice{5, QStringLiteral("LD"), 1, 6, {}, 100}};
        }, QStringLiteral("connection.logicalDevices"));
    }

    // Read from the file's bytes, named; checked alone, the same reason.
    void stateBreakingARuleIsRefused()
    {
        // The encoder must write the broken state, so that the reader is what refuses it. Both
        // paths must give the same reason.
        QFETCH(Change, change);
        QFETCH(QString, reason);
        EmulatedDevice d = standardDevice();
        change(d);
        QCOMPARE(VelmoState::checkDevice(d), reason);
        QString why;
        QVERIFY(!VelmoState::decode(VelmoState::encode({d}, 1), &why));
        QCOMPARE(why, reason);
    }

    // A state is taken only from a reader that does not have to build gigabytes for it, nor a
    // zone from any file but the system's zones.
    void bodyReadWithinBounds_data()
    {
        // Each body below is well-formed CBOR of a plain shape, so only the reader's bounds can
        // refuse it.
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("reason");
        const QString damaged = QStringLiteral("файл поврежден");
        // 1,048,576 elements.
        const int n = 1 << 20;
        // Each 0xa0 is an empty map, one byte each, so a body of about 1 MiB declares a million
        // maps.
        QTest::newRow("a map every byte") << deviceBody("receipt", "tags", arrayOf(n) + QByteArray(n, char(0xa0)))
                                          << damaged;
        QByteArray lists;
        // 0x81 0x60 is a list holding one empty text: two bytes per list.
        for (int i = 0; i < n / 2; ++i)
            lists += QByteArray::fromHex("8160");
        QTest::newRow("a list every two bytes") << deviceBody("reports", "buffered", arrayOf(n / 2) + lists) << damaged;
        // Each 4 bytes become a map's node: more than the reader builds for so few bytes.
        QByteArray registers;
        // 0x19 is a CBOR integer in two following bytes. Each key is followed by the value 0, so
        // the array holds 131,072 items as 65,536 key/value pairs of four bytes each.
        for (int key = 0; key < 0x10000; ++key)
            registers += QByteArray::fromHex("19") + char(key >> 8) + char(key & 0xFF) + char(0);
        QTest::newRow("a map's entry every four bytes")
            << deviceBody("registers", "operation", arrayOf(2 * 0x10000) + registers) << damaged;
        // Of a plain shape, but each byte a text: more than the reader builds for so few bytes.
        QTest::newRow("a text every byte") << deviceBody("printing", "cliche", arrayOf(n) + QByteArray(n, char(0x60)))
                                           << damaged;
        // The body is a byte past 64 MiB. The size reason comes back rather than the damaged-file
        // one, so size alone refuses it.
        QTest::newRow("larger than read") << QByteArray((64 << 20) + 1, char(0xa0))
                                          << QStringLiteral("файл больше 64 МБ");
    }

    void bodyReadWithinBounds()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, reason);
        QString why;
        // withHeader adds the file header to the hand-built body, so decode reaches the body's
        // reader.
        QVERIFY(!VelmoState::decode(VelmoState::withHeader(body, 1), &why));
        QCOMPARE(why, reason);
    }

    // A row of the database is held to the bounds of a file's body: a field, a map's entry and a
    // log's lines of such shapes are refused, not built into gigabytes; the same rows as the device
    // writes them read.
    void rowReadWithinBounds()
    {
        namespace Db = VelmoState::Db;
        // The same shapes as the file bodies above, now given as one part's row.
        const int n = 1 << 20;
        const QByteArray maps = arrayOf(n) + QByteArray(n, char(0xa0));
        QByteArray lists;
        for (int i = 0; i < n / 2; ++i)
            lists += QByteArray::fromHex("8160");
        EmulatedDevice d = standardDevice();
        // Each call must fail, and none may build the structures declared.
        QVERIFY(!Db::readValue(d, Db::partIndex("receipt.tags"), maps));
        QVERIFY(!Db::readValue(d, Db::partIndex("reports.buffered"), arrayOf(n / 2) + lists));
        QVERIFY(!Db::readValue(d, Db::partIndex("printing.cliche"), arrayOf(n) + QByteArray(n, char(0x60))));
        QVERIFY(!Db::appendLogEntries(d, Db::logIndex("printing.log"), maps, 0));
        const QByteArray structure = QByteArray::fromHex("a1") + QCborValue(QStringLiteral("tags")).toCbor() + maps;
        // A structure entry whose map holds "tags" with a million empty maps.
        QVERIFY(!Db::readEntry(d, Db::partIndex("receipt.structures"), QCborValue(1).toCbor(), structure));
        // Few enough that what they build stays within the row's allowance (a tag each, some
        // 200 KB): only the count of containers a row of its size may hold refuses them.
        const int few = 2000;
        const QByteArray fewMaps = arrayOf(few) + QByteArray(few, char(0xa0));
        // Guards the premise: 2,000 tags take under 1 MiB, so a refusal comes from the container
        // count and not from memory.
        QVERIFY(qint64(few) * qint64(sizeof(EmuTag)) < (qint64(1) << 20));
        QVERIFY(!Db::readValue(d, Db::partIndex("receipt.tags"), fewMaps));
        // 0x80 is an empty list, one per log entry.
        QVERIFY(!Db::appendLogEntries(d, Db::logIndex("printing.log"), arrayOf(few) + QByteArray(few, char(0x80)), 0));
        QVERIFY(!Db::readEntry(d, Db::partIndex("receipt.structures"), QCborValue(1).toCbor(),
                               QByteArray::fromHex("a1") + QCborValue(QStringLiteral("tags")).toCbor() + fewMaps));
        // As many as a row of their size may hold are read.
        const int share = 64;
        // 64 maps are within the allowance for a row of that size, and reading them gives 64 tags.
        QVERIFY(Db::readValue(d, Db::partIndex("receipt.tags"), arrayOf(share) + QByteArray(share, char(0xa0))));
        QCOMPARE(d.receipt.tags.size(), share);

        // Three default tags and two log lines: rows as the device writes them, which the bounds
        // must accept.
        EmulatedDevice written = standardDevice();
        written.receipt.tags = QList<EmuTag>(3);
        for (const char *text : {"a", "b"}) {
            VelmoPrinted line;
            line.text = QString::fromLatin1(text);
            written.printing.log.append(line);
        }
        std::vector<Db::Change> changes;
        Db::changes(written, nullptr, changes);
        // Only Value rows are fed back. The log goes through appendLogEntries below.
        for (const Db::Change &c : changes) {
            if (c.kind == Db::Change::Value)
                QVERIFY2(Db::readValue(d, c.part, c.data), Db::partName(c.part));
        }
        QCOMPARE(d.receipt.tags.size(), 3);
        // The log lines are encoded from entry 0 and appended to d, whose log starts empty.
        QVERIFY(Db::appendLogEntries(d, Db::logIndex("printing.log"), Db::encodeLogEntries(written, Db::logIndex("printing.log"), 0), 0));
        QCOMPARE(d.printing.log.size(), 2);
        QCOMPARE(d.printing.log.last().text, QStringLiteral("b"));
    }

    void rowFormsReadOrRefused_data()
    {
        QTest::addColumn<QByteArray>("part");
        QTest::addColumn<QByteArray>("row");
        // An empty value means readValue must refuse the row.
        QTest::addColumn<QByteArray>("read"); // the part as the device writes what was read; empty: refused
        // A CBOR text header 0x60 + length, valid only for names under 24 bytes.
        auto name = [](const char *text) { return char(0x60 + std::strlen(text)) + QByteArray(text); };
        auto text = [](const QString &value) {
            const QByteArray utf8 = value.toUtf8();
            // 0x78 is a text whose length follows in one byte, which allows up to 255 bytes.
            return QByteArray::fromHex("78") + char(utf8.size()) + utf8;
        };
        auto status = [&](const QByteArray &code, const QByteArray &message) {
            // 0xbf opens a map of no given length and 0xff ends it. This is the form the expected
            // bytes use for a struct.
            return "\xbf" + name("code") + code + name("message") + message + "\xff";
        };
        const QByteArray standardMessage = text(standardDevice().firmware.status.message);
        // The standard status with code 0.
        const QByteArray standardStatus = status(QByteArray(1, '\0'), standardMessage);
        const QByteArray none;
        auto hex = [](const char *digits) { return QByteArray::fromHex(digits); };
        auto row = [](const char *what, const char *part, const QByteArray &bytes, const QByteArray &read) {
            QTest::newRow(what) << QByteArray(part) << bytes << read;
        };
        row("texts, their number given", "printing.cliche", hex("82 6161 6162"), hex("82 6161 6162"));
        // An open-length list is written back with its count, 82.
        row("texts, their number open", "printing.cliche", hex("9f 6161 6162 ff"), hex("82 6161 6162"));
        // The pieces "a" and "b" join to the one text "ab" (62 6162).
        row("a text in pieces", "printing.cliche", hex("81 7f 6161 6162 ff"), hex("81 626162"));
        // c3 opens a two-byte UTF-8 letter, but 28 cannot follow it.
        row("a text that is no UTF-8", "printing.cliche", hex("81 62c328"), none);
        // c0 af spells '/' in two bytes when one is enough.
        row("a letter in too many bytes", "printing.cliche", hex("81 62c0af"), none);
        // ed a0 80 encodes a UTF-16 surrogate, which UTF-8 forbids.
        row("a surrogate", "printing.cliche", hex("81 63eda080"), none);
        // A piece of bytes (0x41) inside a text made of pieces.
        row("a text in pieces of bytes", "printing.cliche", hex("81 7f 4161 ff"), none);
        row("a tag", "printing.cliche", hex("81 c0 6161"), none);
        // A trailing 00 after a complete list.
        row("bytes after the value", "printing.cliche", hex("81 6161 00"), none);
        // Declares two texts and gives one.
        row("cut short", "printing.cliche", hex("82 6161"), none);
        row("a list left open", "printing.cliche", hex("9f 6161"), none);
        row("an end alone", "printing.cliche", hex("ff"), none);
        // 5 in an eight-byte form is read, and written back in its shortest form, 05.
        row("a number in more bytes than it needs", "printing.documentNumber", hex("1b 0000000000000005"), hex("05"));
        // 2^31, one past what the field holds.
        row("a number past its field", "printing.documentNumber", hex("1a 80000000"), none);
        // 0x3b with all ones is -2^64, below any 64-bit integer.
        row("a number past 64 bits", "printing.documentNumber", hex("3b ffffffffffffffff"), none);
        // Additional information 28 is reserved in CBOR.
        row("a number of a size CBOR has not", "printing.documentNumber", hex("1c"), none);
        // Half and single precision 1.5 are both written back as a double 1.5.
        row("half precision", "status.batteryVoltage", hex("f9 3e00"), hex("fb 3ff8000000000000"));
        row("single precision", "status.batteryVoltage", hex("fa 3fc00000"), hex("fb 3ff8000000000000"));
        // An integer is not taken for a fraction field.
        row("a whole number for a fraction", "status.batteryVoltage", hex("01"), none);
        row("a struct's fields", "firmware.status", status("\x01", "\x61\x61"), status("\x01", "\x61\x61"));
        // Code is given 1 and then 2; it holds 1, and the message keeps the standard text.
        row("a field given twice holds its first", "firmware.status",
            "\xa2" + name("code") + "\x01" + name("code") + "\x02", status("\x01", standardMessage));
        // 0xf7 is undefined, so the message is left as it was.
        row("a field undefined keeps its value", "firmware.status", "\xa1" + name("message") + "\xf7", standardStatus);
        // The integer key 1 and its value 2 are skipped, and code is read as 3.
        row("a name that is no text is passed over", "firmware.status", "\xa2\x01\x02" + name("code") + "\x03",
            status("\x03", standardMessage));
        // An unknown field holding an open list of an open map, bytes, half-precision infinity and
        // null is skipped whole.
        row("a field of later passed over whatever it holds", "firmware.status",
            "\xa1" + name("later") + hex("9f bf6161 80 ff 4100 f97c00 f6 ff"), standardStatus);
        // f8 10 gives simple value 16 in the two-byte form, which CBOR allows only from 32.
        row("a simple value of two bytes below 32", "firmware.status", "\xa1" + name("later") + hex("f810"), none);
        // Four bytes a list, so that only their depth is past what is read.
        QByteArray deep;
        // 84 opens a list of four: three zeros, with the fourth item the next list. The 1,025
        // levels make each list four bytes, and the final 0x80 is the innermost item.
        for (int i = 0; i < 1025; ++i)
            deep += hex("84 000000");
        row("lists nested past any the device writes", "firmware.status", "\xa1" + name("later") + deep + "\x80", none);
    }

    // A row is read in whatever form CBOR gives its value (a length given or left open, a text in
    // pieces, a number in any size), and refused in the forms no writer makes: a tag, a text that
    // is no UTF-8, an end alone, bytes after the value. A field given twice holds its first value
    // as a lookup by name finds it, and one given as undefined keeps the value it has.
    void rowFormsReadOrRefused()
    {
        QFETCH(QByteArray, part);
        QFETCH(QByteArray, row);
        QFETCH(QByteArray, read);
        namespace Db = VelmoState::Db;
        // partIndex is negative for a name that has no part.
        const int index = Db::partIndex(part);
        QVERIFY(index >= 0);
        EmulatedDevice d = standardDevice();
        // The row must be read exactly when the row expects a written value.
        QCOMPARE(Db::readValue(d, index, row), !read.isEmpty());
        if (read.isEmpty())
            return;
        std::vector<Db::Change> parts;
        // The rows the device would write from d now. The one for this part must match the
        // expected bytes.
        Db::changes(d, nullptr, parts);
        const auto it = std::find_if(parts.cbegin(), parts.cend(), [&](const Db::Change &c) { return c.part == index; });
        QVERIFY(it != parts.cend());
        QCOMPARE(it->data.toHex(' '), read.toHex(' '));
    }

    // The bounds leave room for what the device writes: an archive of 20,000 receipts reads.
    void largeArchiveIsRead()
    {
        EmulatedDevice d = standardDevice();
        // A shift is opened before adding the receipts.
        d.openSession();
        for (int i = 0; i < 20000; ++i) {
            EmuDocument receipt;
            receipt.type = 3;
            receipt.operationType = 1;
            receipt.summ1 = Currency::fromUnits(i);
            receipt.receiptNumber = i + 1;
            d.addFiscalDocument(receipt);
        }
        QString reason;
        // Must decode with no reason given, and come back equal to d.
        const std::optional<VelmoState::File> file = VelmoState::decode(VelmoState::encode({d}, 1), &reason);
        QVERIFY2(file, qPrintable(reason));
        QVERIFY(VelmoState::sameState(file->devices.front(), d));
    }

    void zoneIdsOnlyTheSystemHas_data()
    {
        QTest::addColumn<QByteArray>("id");
        QTest::addColumn<bool>("read");
        QTest::newRow("a zone of the system") << QByteArrayLiteral("Europe/Moscow") << true;
        QTest::newRow("the system's own") << QTimeZone::systemTimeZoneId() << true;
        // The relative path climbs out of the zone folder to a file outside it.
        QTest::newRow("a path out of the zone folder") << QByteArrayLiteral("../../../../../../etc/localtime") << false;
        // A pipe opened as a zone's file waits for a writer for ever.
        const QString fifo = m_home.filePath(QStringLiteral("zone"));
        // EEXIST lets the data function run again when the pipe is already there.
        QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0 || errno == EEXIST);
        // Climbs to the root, then follows the pipe's own path.
        QTest::newRow("a path to a pipe") << "../../../../../../.." + QFile::encodeName(fifo) << false;
    }

    void zoneIdsOnlyTheSystemHas()
    {
        QFETCH(QByteArray, id);
        QFETCH(bool, read);
        EmulatedDevice d = standardDevice();
        // A clock in a named zone makes the encoded clock carry a zone id.
        d.status.clock = QDateTime(QDate(2026, 3, 1), QTime(10, 0), QTimeZone("Europe/Moscow"));
        // The zone's id as the file gives it, whatever it is.
        QCborMap root = QCborValue::fromCbor(VelmoState::encode({d}, 1).mid(28)).toMap();
        QCborArray devices = root[QStringLiteral("devices")].toArray();
        QCborMap device = devices[0].toMap();
        QCborMap status = device[QStringLiteral("status")].toMap();
        QCborArray clock = status[QStringLiteral("clock")].toArray();
        // Each container is a copy, so every level is written back up to root.
        clock[4] = id;
        status[QStringLiteral("clock")] = clock;
        device[QStringLiteral("status")] = status;
        devices[0] = device;
        root[QStringLiteral("devices")] = devices;
        QString reason;
        const QByteArray bytes = VelmoState::withHeader(QCborValue(root).toCbor(), 1);
        const std::optional<VelmoState::File> file = VelmoState::decode(bytes, &reason);
        // Only ids of zones the system has are read. The others give the damaged-file reason, and
        // the pipe is never opened to wait.
        QCOMPARE(bool(file), read);
        if (read)
            QCOMPARE(file->devices.front().status.clock.timeZone().id(), id);
        else
            QCOMPARE(reason, QStringLiteral("файл поврежден"));
    }

    void refusedWhereItCouldNotBeReadBack_data()
    {
        QTest::addColumn<Change>("change");
        QTest::addColumn<Call>("call");
        QTest::addColumn<int>("code");
        // For rows where the standard device needs no change.
        const Change none = [](EmulatedDevice &) {};
        // Structures 1..MaxNesting are already begun, and beginning one more inside the deepest is
        // refused.
        QTest::newRow("the 257th nested structure")
            << Change([](EmulatedDevice &d) { nestStructures(d.receipt, EmuReceipt::MaxNesting); })
            << Call([](TVelmo &v) {
                   v.setTagNumber(1224);
                   v.setTagID(EmuReceipt::MaxNesting);
                   return v.FNBeginSTLVTag();
               })
            << EmulatedDevice::TLVTooLarge;
        // No id is left to give a new structure.
        QTest::newRow("structure ids given out to the last")
            << Change([](EmulatedDevice &d) { d.receipt.nextStructure = IntMax; })
            << Call([](TVelmo &v) {
                   v.setTagNumber(1224);
                   v.setTagID(0);
                   return v.FNBeginSTLVTag();
               })
            << 94;
        // The archive already holds the last document number, so opening a shift has no number
        // left.
        QTest::newRow("a shift opened in a full archive")
            << Change([](EmulatedDevice &d) { lastDocumentAt(d, EmuFiscalStorage::LastDocumentNumber); })
            << Call([](TVelmo &v) { return v.OpenSession(); }) << EmulatedDevice::StorageExhausted;
        QTest::newRow("a receipt in a full archive") << Change([](EmulatedDevice &d) {
            lastDocumentAt(d, EmuFiscalStorage::LastDocumentNumber - 1);
            d.openSession();
        }) << Call(sellOne) << EmulatedDevice::StorageExhausted;
        // One number is left, and a correction needs one for itself and one for the shift it
        // opens.
        QTest::newRow("a correction and its shift in room for one")
            << Change([](EmulatedDevice &d) { lastDocumentAt(d, EmuFiscalStorage::LastDocumentNumber - 1); })
            << Call([](TVelmo &v) {
                   v.setCheckType(1);
                   v.setSumm1(Currency::fromUnits(5));
                   return v.FNBuildCorrectionReceipt();
               })
            << EmulatedDevice::StorageExhausted;
        QTest::newRow("a shift past the last number")
            << Change([](EmulatedDevice &d) { d.fn.sessionNumber = IntMax; })
            << Call([](TVelmo &v) { return v.OpenSession(); }) << EmulatedDevice::StorageExhausted;
        QTest::newRow("a receipt past the last number of its shift")
            << Change([](EmulatedDevice &d) {
                   d.openSession();
                   d.fn.receiptNumber = IntMax;
               })
            << Call(sellOne) << EmulatedDevice::StorageExhausted;
        QTest::newRow("a receipt's count past the register")
            << Change([](EmulatedDevice &d) {
                   d.openSession();
                   d.registers.operation[EmuRegisters::Receipts] = IntMax;
               })
            << Call(sellOne) << EmulatedDevice::RegisterOverflow;
        // The sums are cleared, then one is set 5 units below the capacity, so a 10-unit sale
        // would go past it.
        QTest::newRow("the sales' non-clearable sum past its capacity in all")
            << Change([](EmulatedDevice &d) {
                   d.openSession();
                   QList<Currency> &sums = d.params.nonClearableEx[1];
                   std::fill(sums.begin(), sums.end(), Currency());
                   sums[1] = EmuRegisters::NonClearableCapacity - Currency::fromUnits(5);
               })
            << Call(sellOne) << EmulatedDevice::RegisterOverflow;
        QTest::newRow("logical device numbers given out to the last")
            << Change([](EmulatedDevice &d) { d.connection.nextLDNumber = IntMax; })
            << Call([](TVelmo &v) { return v.AddLD(); }) << 51;
        // The clock is set in the change, so the refusal comes from opening the shift, not from
        // SetDate.
        QTest::newRow("a shift opened with the clock past the device's years")
            << Change([](EmulatedDevice &d) { d.status.clock = QDateTime(QDate(2100, 1, 1), QTime(9, 0)); })
            << Call([](TVelmo &v) { return v.OpenSession(); }) << EmulatedDevice::DateError;
        QTest::newRow("a date past the device's years") << none << Call([](TVelmo &v) {
            v.setDate(QDateTime(QDate(2100, 1, 1), QTime(0, 0)));
            return v.SetDate();
        }) << 51;
        QTest::newRow("a date before them") << none << Call([](TVelmo &v) {
            v.setDate(QDateTime(QDate(1999, 12, 31), QTime(0, 0)));
            return v.SetDate();
        }) << 51;
    }

    // The device's own error, nothing of the call kept, and the state read back.
    void refusedWhereItCouldNotBeReadBack()
    {
        QFETCH(Change, change);
        QFETCH(Call, call);
        QFETCH(int, code);
        keep(change);
        // Copied before the call, so the comparisons below catch any partial change.
        const EmulatedDevice before = device([](EmulatedDevice &d) { return d; });
        TVelmo v;
        QCOMPARE(call(v), code);
        // TVelmo must describe the code with the emulator's own text.
        QCOMPARE(v.ResultCodeDescription(), EmulatedDevice::errorDescription(code));
        const EmulatedDevice after = device([](EmulatedDevice &d) { return d; });
        QCOMPARE(after.fn.lastDocument(), before.fn.lastDocument());
        QCOMPARE(after.fn.sessionNumber, before.fn.sessionNumber);
        QCOMPARE(after.receipt.structures.size(), before.receipt.structures.size());
        QVERIFY(after.registers.cash == before.registers.cash);
        QVERIFY(after.registers.operation == before.registers.operation);
        QVERIFY(after.params.nonClearableEx == before.params.nonClearableEx);
        // The database must still hold a state that reads.
        keptReadsBack();
    }

    void countsOnAtItsLargest_data()
    {
        QTest::addColumn<Change>("change");
        QTest::addColumn<Call>("call");
        QTest::addColumn<Count>("count");
        QTest::addColumn<int>("expected");
        // One more beep would overflow, and the count must stay at INT_MAX.
        QTest::newRow("beeps") << Change([](EmulatedDevice &d) { d.service.beeps = IntMax; })
                               << Call([](TVelmo &v) { return v.Beep(); })
                               << Count([](const EmulatedDevice &d) { return d.service.beeps; }) << IntMax;
        // 255 lines from INT_MAX - 10 would overflow, and the count stops at INT_MAX.
        QTest::newRow("lines fed") << Change([](EmulatedDevice &d) { d.printing.fedLines = IntMax - 10; })
                                   << Call([](TVelmo &v) {
                                          v.setStringQuantity(255);
                                          return v.FeedDocument();
                                      })
                                   << Count([](const EmulatedDevice &d) { return d.printing.fedLines; }) << IntMax;
        // A through document number starts again, as a device's does.
        QTest::newRow("through document number")
            << Change([](EmulatedDevice &d) { d.printing.documentNumber = IntMax; })
            << Call([](TVelmo &v) {
                   v.setDocumentName(QStringLiteral("Документ"));
                   return v.PrintDocumentTitle();
               })
            << Count([](const EmulatedDevice &d) { return d.printing.documentNumber; }) << 1;
    }

    void countsOnAtItsLargest()
    {
        QFETCH(Change, change);
        QFETCH(Call, call);
        QFETCH(Count, count);
        QFETCH(int, expected);
        keep(change);
        TVelmo v;
        // The call must succeed: a count at its largest does not refuse the call.
        QCOMPARE(call(v), 0);
        QCOMPARE(device([&](const EmulatedDevice &d) { return count(d); }), expected);
        keptReadsBack();
    }

    // 256 structures nested by the caller, each within the one before, go to the document as one
    // tag, which the state file reads back; the 257th is refused.
    void nestedStructuresSentAndKept()
    {
        // No change: keep() is called only to attach the database, so keptReadsBack() can check
        // it.
        keep([](EmulatedDevice &) {});
        TVelmo v;
        int id = 0;
        // Each begin puts its new id in TagID, which becomes the parent of the next. The loop ends
        // with id holding the deepest structure.
        for (int n = 1; n <= EmuReceipt::MaxNesting; ++n) {
            v.setTagNumber(1223);
            v.setTagID(id);
            QCOMPARE(v.FNBeginSTLVTag(), 0);
            id = v.TagID();
        }
        v.setTagNumber(1075);
        v.setTagType(7);
        v.setTagValueStr(QStringLiteral("+79001112233"));
        // The value goes into the deepest structure, which has the id still set from the loop.
        QCOMPARE(v.FNAddTag(), 0);
        v.setTagNumber(1224);
        // The 257th begin is refused, which leaves TagID on the deepest structure.
        QCOMPARE(v.FNBeginSTLVTag(), EmulatedDevice::TLVTooLarge);
        // Id 1 is the outermost structure, so sending it sends the whole chain as one tag of
        // MaxNesting levels.
        v.setTagID(1);
        QCOMPARE(v.FNSendSTLVTag(), 0);
        QCOMPARE(device([](EmulatedDevice &d) { return d.receipt.tags.last().nesting(); }), EmuReceipt::MaxNesting);
        keptReadsBack();
    }

    // A structure taken out on its own (GetTagAsTLV) is no longer in the one it was begun in:
    // that one goes without it.
    void structureTakenOutLeavesItsParent()
    {
        // No keep(): this test checks the world's device in memory, not a file.
        TVelmo v;
        v.setTagNumber(1223);
        v.setTagID(0);
        QCOMPARE(v.FNBeginSTLVTag(), 0);
        const int root = v.TagID();
        v.setTagNumber(1224);
        // TagID still holds root after the first begin, so inner is begun inside root.
        QCOMPARE(v.FNBeginSTLVTag(), 0);
        const int inner = v.TagID();
        v.setTagID(root);
        v.setTagNumber(1075);
        v.setTagType(7);
        v.setTagValueStr(QStringLiteral("+79001112233"));
        QCOMPARE(v.FNAddTag(), 0);
        v.setTagID(inner);
        v.setTagNumber(1224);
        v.setTagType(8);
        // Takes inner out as TLV, which must leave root's children consistent, as the next check
        // shows.
        QCOMPARE(v.GetTagAsTLV(), 0);
        QCOMPARE(VelmoState::checkDevice(device([](EmulatedDevice &d) { return d; })), QString());
        v.setTagID(root);
        // Sending root gives only its phone tag, without inner.
        QCOMPARE(v.FNSendSTLVTag(), 0);
        QCOMPARE(device([](EmulatedDevice &d) { return d.receipt.tags.last().toString(); }),
                 QStringLiteral("1223{1075 +79001112233}"));
    }

    // Line numbers a caller gives are checked without overflow.
    void linesPastTheBuffer_data()
    {
        QTest::addColumn<Call>("call");
        QTest::newRow("two lines from the largest number") << Call([](TVelmo &v) {
            // Line INT_MAX plus the lines that 80 bytes fill must be checked without wrapping
            // round.
            v.setLineNumber(IntMax);
            v.setLineData(QByteArray(80, '\x55'));
            return v.WideLoadLineData();
        });
        QTest::newRow("a picture from line 0") << Call([](TVelmo &v) {
            v.setLineNumber(0);
            return v.LoadImage();
        });
    }

    void linesPastTheBuffer()
    {
        QFETCH(Call, call);
        // A 16 by 4 one-bit picture, saved as PNG for LoadImage to read through setFileName.
        QImage picture(16, 4, QImage::Format_Mono);
        picture.fill(0);
        const QString file = m_home.filePath(QStringLiteral("picture.png"));
        QVERIFY(picture.save(file));
        TVelmo v;
        v.setFileName(file);
        const auto lines = [&] { return device([](EmulatedDevice &d) { return d.graphics.lines; }); };
        const auto before = lines();
        // Both rows are refused with 51, and the graphics lines are left as they were.
        QCOMPARE(call(v), 51);
        QCOMPARE(lines(), before);
    }
};

// Runs the slots under a QCoreApplication, since no widgets are used.
QTEST_GUILESS_MAIN(tst_VelmoStateCheck)
#include "tst_velmostatecheck.moc"

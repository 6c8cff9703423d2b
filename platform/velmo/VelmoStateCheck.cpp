/*
 * Checks a device state read from disk against the device's own rules before any of it is used.
 * Each area with rules has a function that returns an empty string when its values hold, or the
 * user's reason from broken() naming the first offending field. The Checks table maps area names
 * to these functions, and checkArea looks a name up in it; an area with no entry always passes.
 * checkDevice walks the areas in the order VelmoStateFields.h lists them, then the archived
 * documents, and stops at the first reason found.
 */
#include "VelmoStateCheck.h"

#include "MoCatalog.h"
#include "VelmoStateFields.h"

#include <QSet>

#include <cstring>

namespace {

using Device = EmulatedDevice;

// The reason names the field by its path ("receipt.total", "tables[3].values"), so the user can
// find the broken value.
QString broken(const QString &what)
{
    return MoCatalog::tr_("значение %1 нарушает правила ККТ").arg(what);
}

// Both ends are inclusive: within(x, 1, 5) accepts 1 and 5. The bounds may be of other types than
// the value.
template <class T, class L, class H> bool within(T value, L low, H high)
{
    return value >= low && value <= high;
}

// Adds amounts of at most `capacity` each while their total stays within it; false past it.
bool addWithin(Currency &total, const Currency &summ, const Currency &capacity)
{
    // Compares against the room left rather than forming total + summ, so no sum above capacity is
    // ever made. With capacity 100 and total 70, 30 is taken (total 100) and 31 is refused. A
    // negative amount is refused too.
    if (summ < Currency() || summ > capacity - total)
        return false;
    total += summ;
    return true;
}

// Tags nested no deeper than a structure begun in the device can nest them.
bool tagsWithin(const QList<EmuTag> &tags)
{
    // An empty list passes.
    return std::all_of(tags.cbegin(), tags.cend(),
                       [](const EmuTag &t) { return t.nesting() <= EmuReceipt::MaxNesting; });
}

QString modelParams(const Device &d)
{
    // Commands are measured against it: an integer, a length a command can have.
    const QVariant cmd = d.modelParam(ModelParam::MaxCmdLength);
    // A missing parameter (an invalid QVariant) passes. A present one must be one of three integer
    // types and lie in 0..0xFFFF, so a string such as "100" is refused even though it converts.
    const QMetaType::Type type = QMetaType::Type(cmd.typeId());
    const bool integer = type == QMetaType::Int || type == QMetaType::UInt || type == QMetaType::LongLong;
    if (cmd.isValid() && !(integer && within(cmd.toLongLong(), 0, 0xFFFF)))
        return broken(QStringLiteral("modelParams[%1]").arg(ModelParam::MaxCmdLength));
    return {};
}

QString tables(const Device &d)
{
    // Counts cells over all tables, so the limit bounds their sum and not each table alone.
    qint64 cells = 0;
    for (auto t = d.tables.cbegin(); t != d.tables.cend(); ++t) {
        const QString at = QStringLiteral("tables[%1]").arg(t.key());
        if (!within(t.key(), 1, Device::MaxTable))
            return broken(at);
        if (!within(t->rowCount, 0, VelmoTable::MaxRows))
            return broken(at + QStringLiteral(".rowCount"));
        if (t->fields.size() > VelmoTable::MaxFields)
            return broken(at + QStringLiteral(".fields"));
        // The product is taken in 64 bits; the failure is reported at the table whose cells cross
        // the total.
        cells += qint64(t->rowCount) * t->fields.size();
        if (cells > Device::MaxTableCells)
            return broken(at + QStringLiteral(".rowCount"));
        // A value's key packs two ints, the high 32 bits first; both halves must name a cell the
        // table contains.
        for (auto v = t->values.cbegin(); v != t->values.cend(); ++v)
            if (!t->contains(int(v.key() >> 32), int(v.key() & 0xFFFFFFFF)))
                return broken(at + QStringLiteral(".values"));
    }
    return {};
}

QString fn(const Device &d)
{
    if (d.fn.sessionNumber < 0)
        return broken(QStringLiteral("fn.sessionNumber"));
    if (d.fn.receiptNumber < 0)
        return broken(QStringLiteral("fn.receiptNumber"));
    // The report types FNBeginRegistrationReport begins.
    if (d.fn.reportBegun && !within(*d.fn.reportBegun, 0, 2))
        return broken(QStringLiteral("fn.reportBegun"));
    return {};
}

// The structures begun and not yet sent make a forest: each child one of its own, begun in it
// once and placed among its entries, none deeper than the device begins them.
QString structures(const EmuReceipt &r)
{
    // Structure numbers must lie in 1..nextStructure-1, so nextStructure 1 allows no structure at
    // all.
    if (r.nextStructure < 1)
        return broken(QStringLiteral("receipt.nextStructure"));
    // Children already placed under some parent, so that a structure listed as a child twice is
    // refused.
    QSet<int> placed;
    for (auto s = r.structures.cbegin(); s != r.structures.cend(); ++s) {
        const QString at = QStringLiteral("receipt.structures[%1]").arg(s.key());
        if (!within(s.key(), 1, r.nextStructure - 1))
            return broken(at);
        if (r.nesting(s.key()) > EmuReceipt::MaxNesting)
            return broken(at + QStringLiteral(".parent"));
        // Its entries are values: a structure inside it is one of its children.
        if (!std::all_of(s->tags.cbegin(), s->tags.cend(), [](const EmuTag &t) { return t.children.isEmpty(); }))
            return broken(at + QStringLiteral(".tags"));
        // childAt runs in parallel with children: one tag position per child.
        if (s->childAt.size() != s->children.size())
            return broken(at + QStringLiteral(".childAt"));
        qsizetype before = 0;
        // Positions must not decrease and stay within 0..tags.size(). With three tags, {0, 2, 3}
        // passes, while {2, 1} fails at 1.
        for (qsizetype i = 0; i < s->children.size(); ++i) {
            if (!within(s->childAt[i], before, s->tags.size()))
                return broken(at + QStringLiteral(".childAt"));
            before = s->childAt[i];
            // A child taken out on its own is no longer there; one that is, is this one's.
            const int child = s->children[i];
            const auto c = r.structures.constFind(child);
            // A child absent from the map passes. A present one must name this structure as its
            // parent and must not have been placed before.
            if (c != r.structures.cend() && (c->parent != s.key() || placed.contains(child)))
                return broken(at + QStringLiteral(".children"));
            placed.insert(child);
        }
    }
    return {};
}

QString receipt(const Device &d)
{
    const EmuReceipt &r = d.receipt;
    // The kind of receipt indexes the registers and the non-clearable sums.
    if (!within(r.type, 0, 3))
        return broken(QStringLiteral("receipt.type"));
    // Item sums are added under the register capacity, and the receipt's total must then equal
    // their exact sum: items of 10 and 15 require a total of 25.
    Currency items;
    for (const EmuReceiptItem &item : r.items) {
        if (!addWithin(items, item.summ, EmuRegisters::Capacity))
            return broken(QStringLiteral("receipt.items.summ"));
        if (!tagsWithin(item.tags))
            return broken(QStringLiteral("receipt.items.tags"));
    }
    if (r.total != items)
        return broken(QStringLiteral("receipt.total"));
    if (!tagsWithin(r.tags))
        return broken(QStringLiteral("receipt.tags"));
    if (!tagsWithin(r.lastTags))
        return broken(QStringLiteral("receipt.lastTags"));
    // Structures are checked only after every other receipt rule has held.
    return structures(r);
}

QString registers(const Device &d)
{
    const EmuRegisters &r = d.registers;
    // Every key lies in its range, and every sum lies between zero and Capacity; an empty map
    // passes.
    auto sums = [](const QMap<int, Currency> &registers, int first, int last) {
        return std::all_of(registers.keyValueBegin(), registers.keyValueEnd(), [&](const auto &entry) {
            return within(entry.first, first, last) && within(entry.second, Currency(), EmuRegisters::Capacity);
        });
    };
    if (!sums(r.cash, 0, 255))
        return broken(QStringLiteral("registers.cash"));
    // Extended cash registers are numbered 4096..4522, not from zero.
    if (!sums(r.cashEx, 4096, 4522))
        return broken(QStringLiteral("registers.cashEx"));
    if (!std::all_of(r.operation.keyValueBegin(), r.operation.keyValueEnd(),
                     [](const auto &entry) { return within(entry.first, 0, 255) && entry.second >= 0; }))
        return broken(QStringLiteral("registers.operation"));
    return {};
}

QString printing(const Device &d)
{
    const EmuPrinting &p = d.printing;
    if (p.documentNumber < 0)
        return broken(QStringLiteral("printing.documentNumber"));
    // No more printed lines than the buffer holds.
    if (!within(p.printedLines, 0, p.buffer.size()))
        return broken(QStringLiteral("printing.printedLines"));
    if (p.fedLines < 0)
        return broken(QStringLiteral("printing.fedLines"));
    if (p.lastDocumentMark.number < 0)
        return broken(QStringLiteral("printing.lastDocumentMark"));
    return {};
}

QString graphics(const Device &d)
{
    const EmuGraphics &g = d.graphics;
    // A line number is a word.
    if (!within(g.lineCount, 1, 0xFFFF))
        return broken(QStringLiteral("graphics.lineCount"));
    // Block indices run 0..BlockCount-1, and each block holds at most BlockSize.
    for (auto b = g.blocks.cbegin(); b != g.blocks.cend(); ++b)
        if (!within(b.key(), 0, EmuGraphics::BlockCount - 1) || b->size() > EmuGraphics::BlockSize)
            return broken(QStringLiteral("graphics.blocks[%1]").arg(b.key()));
    return {};
}

QString fnExchange(const Device &d)
{
    const EmuFNExchange &x = d.fnExchange;
    constexpr int Max = EmuFNExchange::MaxNotificationSize;
    for (const EmuNotification &n : x.notifications)
        if (n.data.size() > Max)
            return broken(QStringLiteral("fnExchange.notifications[%1]").arg(n.number));
    if (!within(x.notificationBlockSize, 1, Max))
        return broken(QStringLiteral("fnExchange.notificationBlockSize"));
    // -1 is accepted, and so is an index equal to the number of notifications.
    if (!within(x.readIndex, -1, x.notifications.size()))
        return broken(QStringLiteral("fnExchange.readIndex"));
    if (!within(x.readOffset, 0, Max))
        return broken(QStringLiteral("fnExchange.readOffset"));
    return {};
}

QString service(const Device &d)
{
    const EmuService &s = d.service;
    if (!within(s.clockOffsetSecs, -EmuService::MaxClockOffsetSecs, EmuService::MaxClockOffsetSecs))
        return broken(QStringLiteral("service.clockOffsetSecs"));
    // All six counters share one reason, "service".
    for (const int count : {s.settingsResets, s.summaryResets, s.reboots, s.beeps, s.stateResets, s.eepromInits})
        if (count < 0)
            return broken(QStringLiteral("service"));
    return {};
}

QString scanner(const Device &d)
{
    // The agreement goes into the barcode blocks.
    if (!within(d.scanner.agreementDataLength, 0, EmuGraphics::BlockCount * EmuGraphics::BlockSize))
        return broken(QStringLiteral("scanner.agreementDataLength"));
    return {};
}

QString params(const Device &d)
{
    // Each key's sums are bounded on their own: their total must stay within NonClearableCapacity.
    for (auto it = d.params.nonClearableEx.cbegin(); it != d.params.nonClearableEx.cend(); ++it) {
        const QString at = QStringLiteral("params.nonClearableEx[%1]").arg(it.key());
        // Receipt types 1..4 by sixteen payment kinds, corrections (5) by four receipt types.
        if (!within(it.key(), 1, 5) || it->size() > (it.key() == 5 ? 4 : 16))
            return broken(at);
        Currency total;
        for (const Currency &summ : *it)
            if (!addWithin(total, summ, EmuRegisters::NonClearableCapacity))
                return broken(at);
    }
    return {};
}

QString connection(const Device &d)
{
    const EmuConnection &c = d.connection;
    if (c.adminUnlocks < 0)
        return broken(QStringLiteral("connection.adminUnlocks"));
    // Numbers are given out once, in turn.
    QSet<int> numbers;
    for (const EmuLogicalDevice &ld : c.logicalDevices) {
        // Numbers must lie below nextLDNumber and occur once each: with nextLDNumber 4, only 1, 2
        // and 3 are allowed, each at most once.
        if (!within(ld.number, 1, c.nextLDNumber - 1) || numbers.contains(ld.number))
            return broken(QStringLiteral("connection.logicalDevices"));
        numbers.insert(ld.number);
    }
    // When devices exist, a nextLDNumber below 1 already fails in the loop, so this reason shows
    // only with an empty list.
    if (c.nextLDNumber < 1)
        return broken(QStringLiteral("connection.nextLDNumber"));
    return {};
}

QString receiptDB(const Device &d)
{
    // The cursor may equal the query's size.
    if (!within(d.receiptDB.cursor, 0, d.receiptDB.query.size()))
        return broken(QStringLiteral("receiptDB.cursor"));
    return {};
}

QString firmware(const Device &d)
{
    const EmuFirmware &f = d.firmware;
    constexpr int Block = EmuFirmware::DumpBlockSize;
    if (f.nextStep < 0)
        return broken(QStringLiteral("firmware.nextStep"));
    for (auto m = f.memory.cbegin(); m != f.memory.cend(); ++m)
        if (m->size() > EmuFirmware::MaxMemorySize)
            return broken(QStringLiteral("firmware.memory[%1]").arg(m.key()));
    // The stream reads an area that is there, up to its end.
    const auto streamed = f.memory.constFind(f.dumpDevice);
    // -1 is accepted without a memory area; any other value must be a key of memory.
    if (f.dumpDevice != -1 && streamed == f.memory.cend())
        return broken(QStringLiteral("firmware.dumpDevice"));
    // The block count rounds up: an area of 1000 bytes in blocks of 256 makes 4, so dumpNext may
    // be 0..4. With -1, the bound comes from MaxMemorySize.
    const qsizetype blocks = ((f.dumpDevice == -1 ? EmuFirmware::MaxMemorySize : streamed->size()) + Block - 1) / Block;
    if (!within(f.dumpNext, 0, blocks))
        return broken(QStringLiteral("firmware.dumpNext"));
    return {};
}

using Check = QString (*)(const Device &);
struct AreaCheck
{
    const char *area;
    Check check;
};

// The areas with rules of their own; the others hold nothing an emulation counts on.
constexpr AreaCheck Checks[] = {
    {"modelParams", modelParams}, {"tables", tables},   {"fn", fn},
    {"receipt", receipt},         {"registers", registers}, {"printing", printing},
    {"graphics", graphics},       {"fnExchange", fnExchange}, {"service", service},
    {"scanner", scanner},         {"params", params},   {"connection", connection},
    {"receiptDB", receiptDB},     {"firmware", firmware},
};

} // namespace

namespace VelmoState {

// A linear search by name. A name that is absent from Checks yields an empty string, meaning no
// rule is broken.
QString checkArea(const EmulatedDevice &device, const char *area)
{
    for (const AreaCheck &c : Checks)
        if (std::strcmp(c.area, area) == 0)
            return c.check(device);
    return {};
}

// An invalid date skips the date check, so only the number is tested.
QString checkDocument(quint32 number, const EmuDocument &doc)
{
    // The driver gives document numbers as integers.
    if (!within(number, 1u, quint32(EmuFiscalStorage::LastDocumentNumber)))
        return broken(QStringLiteral("fn.documents[%1]").arg(number));
    // Dated by the device's clock, which shows its years only: a document dated past them would
    // stand every later one before its date for good.
    if (doc.date.isValid() && !within(doc.date.date(), EmuService::firstDate(), EmuService::lastDate()))
        return broken(QStringLiteral("fn.documents[%1].date").arg(number));
    return {};
}

QString checkDevice(const EmulatedDevice &device)
{
    QString reason;
    // The visitor takes the field's name and ignores its value. Once a reason is set, the
    // remaining areas are still visited but no longer checked, so the first area in list order
    // decides.
    velmoStateFields(
        [&](const char *area, const auto &) {
            if (reason.isEmpty())
                reason = checkArea(device, area);
        },
        device);
    // Documents are checked only after every area has passed, stopping at the first broken one.
    for (auto it = device.fn.documents.cbegin(); reason.isEmpty() && it != device.fn.documents.cend(); ++it)
        reason = checkDocument(it.key(), *it);
    return reason;
}

} // namespace VelmoState

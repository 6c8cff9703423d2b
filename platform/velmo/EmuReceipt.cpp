// Emulation of receipts: opening, items, subtotal, the extended closes with their payment sums,
// cash in and out, the administrative cancel, the non-clearable sums, correction receipts, and
// the tags of the fiscal data format (single tags, composite tags nested by TagID, their
// descriptions).
#include "VelmoEmulator.h"

#include <QDate>
#include <array>
#include <cmath>

namespace {

using Device = EmulatedDevice;
constexpr int BadParameters = Device::BadParameters;
constexpr int ReceiptOpen = Device::ReceiptOpen;
constexpr int WrongOperation = Device::WrongOperation;
constexpr int FNOtherState = Device::FNOtherState;
constexpr int FNNoData = 8;          // "Нет запрошенных данных"

// Fiscal storage document types of receipts.
constexpr int DocReceipt = 3;
constexpr int DocCorrection = 31;

// The longest item name the device takes (the item's name tag); the rest is cut off.
constexpr int MaxNameLength = 128;
// The largest quantity: 2^40 - 1 thousandths.
constexpr double MaxQuantity = 1099511627.775;
const Currency Capacity = EmuRegisters::Capacity;

// The receipt type as opening codes it, from an item's coding (1 sale .. 4 purchase return).
int openTypeOfItem(int checkType)
{
    static const int types[] = {0, 2, 1, 3};
    return types[checkType - 1];
}

// The non-clearable sum (1 sale, 2 sale return, 3 purchase, 4 purchase return) of a receipt type.
int nonClearableIndex(int openType)
{
    static const int index[] = {1, 3, 2, 4};
    return index[openType];
}

// Archives a receipt document, prints it (the body, what its close gives, between the head, the
// shift, receipt number and calculation sign, and the end, the storage and the document's number
// and fiscal sign) and sets the outputs every receipt close gives. The shift is open: the receipt
// opened it as it started.
void archiveReceipt(EmulatedDevice &device, VelmoProps &p, int docType, int operationType, const Currency &summ,
                    const QStringList &body)
{
    EmuFiscalStorage &fn = device.fn;
    EmuDocument doc;
    doc.type = docType;
    doc.operationType = operationType;
    doc.summ1 = summ;
    doc.receiptNumber = ++fn.receiptNumber;
    const EmuDocument &made = device.addFiscalDocument(doc);
    const EmuDocumentMark document{fn.lastDocument(), made.fiscalSign};
    QStringList paper = device.paperHead(Device::documentTitle(docType), fn.moment(quint32(document.number)));
    paper << Device::paperLine("СМЕНА", QString::number(fn.sessionNumber))
          << Device::paperLine("ЧЕК", QString::number(fn.receiptNumber))
          << Device::paperLine("ПРИЗНАК РАСЧЕТА", Device::operationName(operationType)) << body
          << Device::paperLine("ФН", fn.serial) << Device::paperEnd(document);
    device.keepForCopy(paper, document);
    device.printDocument(p.method(), paper, document);
    p.setDocumentNumber(fn.lastDocument());
    p.setFiscalSign(int(made.fiscalSign));
    p.setReceiptNumber(fn.receiptNumber);
    device.receipt.lastTags = device.receipt.tags;
    device.receipt.tags.clear();
}

// What refuses a receipt's document: what refuses any document (documentError), or the shift's
// receipt numbers run out.
int receiptError(const EmulatedDevice &device, int documents = 1)
{
    if (device.fn.sessionOpen && device.fn.receiptNumber == std::numeric_limits<int>::max())
        return Device::StorageExhausted;
    return device.documentError(documents);
}

// What an operation adds to the registers and the non-clearable sums, checked whole before any of
// it is applied: a refused operation changes nothing.
struct Postings
{
    QMap<int, Currency> sums;   // cash register -> amount added (the drawer's may be taken from)
    QMap<int, int> counts;      // operation register -> count added
    struct NonClearable
    {
        int type; // 1 sale, 2 sale return, 3 purchase, 4 purchase return; 5 corrections
        int kind; // payment kind, or for corrections the receipt type's sum
        Currency summ;
    };
    QList<NonClearable> nonClearable;

    void count(int number, const Currency &summ)
    {
        sums[number] += summ;
        ++counts[number];
    }

    // 0, or why the registers cannot take it.
    int check(const EmulatedDevice &device) const
    {
        for (auto it = sums.cbegin(); it != sums.cend(); ++it) {
            const Currency after = device.registers.cash.value(it.key()) + *it;
            if (after < Currency())
                return Device::NotEnoughCash;
            if (after > Capacity)
                return Device::RegisterOverflow;
        }
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            if (qint64(device.registers.operation.value(it.key())) + *it > std::numeric_limits<int>::max())
                return Device::RegisterOverflow;
        // A receipt type's sums by payment kind add up to its non-clearable sum, which the
        // capacity bounds.
        QMap<int, Currency> added;
        for (const NonClearable &n : nonClearable)
            added[n.type] += n.summ;
        for (auto it = added.cbegin(); it != added.cend(); ++it)
            if (device.params.nonClearableTotal(it.key()) + *it > EmuRegisters::NonClearableCapacity)
                return Device::RegisterOverflow;
        return 0;
    }

    void apply(EmulatedDevice &device) const
    {
        for (auto it = sums.cbegin(); it != sums.cend(); ++it)
            device.registers.cash[it.key()] += *it;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            device.registers.operation[it.key()] += *it;
        for (const NonClearable &n : nonClearable) {
            QList<Currency> &held = device.params.nonClearableEx[n.type];
            if (held.size() <= n.kind)
                held.resize(n.type == 5 ? 4 : 16);
            held[n.kind] += n.summ;
        }
    }
};

// The sixteen payment sums (Summ1 cash, the others by payment kind).
std::array<Currency, 16> paymentSums(VelmoProps &p)
{
    return {p.Summ1(),  p.Summ2(),  p.Summ3(),  p.Summ4(),  p.Summ5(),  p.Summ6(),  p.Summ7(),  p.Summ8(),
            p.Summ9(),  p.Summ10(), p.Summ11(), p.Summ12(), p.Summ13(), p.Summ14(), p.Summ15(), p.Summ16()};
}

// The receipt type as opening codes it (0 sale, 1 purchase, 2 sale return, 3 purchase return) of a
// correction's calculation sign (1 income, 3 expense).
int kindOfSign(int sign)
{
    return sign == 1 ? 0 : 1;
}

// A correction receipt counts among the shift's corrections and in the non-clearable sums of
// corrections, by the receipt type it corrects, whichever way it was made; it is no sale of the
// shift (no department's register) and moves no cash.
void postCorrection(Postings &postings, int kind, const Currency &summ)
{
    postings.count(EmuRegisters::Corrections + kind, summ);
    postings.nonClearable.append({5, nonClearableIndex(kind) - 1, summ});
}

// An amount a correction receipt carries: 51 for a negative one, 72 for more than the device holds.
int checkAmount(const Currency &summ)
{
    if (summ < Currency())
        return BadParameters;
    return summ > Capacity ? Device::TotalOverflow : 0;
}

// The value of a tag as the caller's properties give it for its type; false for a value the
// type cannot carry.
bool tagValue(VelmoProps &p, EmuTag &tag)
{
    tag.number = p.TagNumber();
    tag.type = p.TagType();
    switch (tag.type) {
    case 0:
    case 1:
    case 2: {
        const quint32 value = quint32(p.TagValueInt());
        const quint32 max = tag.type == 0 ? 0xFF : tag.type == 1 ? 0xFFFF : 0xFFFFFFFF;
        if (value > max)
            return false;
        tag.value = value;
        return true;
    }
    case 3:
        // A VLN comes as bytes or as decimal text, whichever the caller set last.
        if (p.setAfter(VelmoId::TagValueVLN, VelmoId::TagValueBin)) {
            bool ok = false;
            const qulonglong value = p.TagValueVLN().trimmed().toULongLong(&ok);
            if (!ok)
                return false;
            tag.value = value;
            return true;
        }
        tag.value = p.TagValueBin();
        return true;
    case 5:
    case 9: tag.value = p.TagValueBin(); return true;
    case 4:
    case 11: tag.value = p.TagValueFVLND(); return true;
    case 6: tag.value = p.TagValueDateTime(); return true;
    case 7: tag.value = p.TagValueStr(); return true;
    default: return false; // a structure is begun, never sent as a value
    }
}

// The structure and everything begun inside it, as one tag; removes them from the open ones.
EmuTag takeStructure(EmuReceipt &r, int id)
{
    EmuStructure s = r.structures.take(id);
    EmuTag tag;
    tag.number = s.number;
    tag.type = 8;
    int next = 0;
    for (int i = 0; i <= s.tags.size(); ++i) {
        while (next < s.children.size() && s.childAt[next] == i)
            tag.children.append(takeStructure(r, s.children[next++]));
        if (i < s.tags.size())
            tag.children.append(s.tags[i]);
    }
    return tag;
}

// A structure taken out of the one it was begun in, which no longer holds it.
void detach(EmuReceipt &r, int id)
{
    const auto outer = r.structures.find(r.structures.value(id).parent);
    if (outer == r.structures.end())
        return;
    const qsizetype at = outer->children.indexOf(id);
    if (at >= 0) {
        outer->children.removeAt(at);
        outer->childAt.removeAt(at);
    }
}

// Takes the root structure named by TagID for sending.
int sendStructure(EmulatedDevice &device, VelmoProps &p, bool toItem)
{
    EmuReceipt &r = device.receipt;
    const int id = p.TagID();
    if (!r.structures.contains(id) || r.structures[id].parent != 0)
        return WrongOperation;
    if (toItem && (!r.open || r.items.isEmpty()))
        return WrongOperation;
    const EmuTag tag = takeStructure(r, id);
    (toItem ? r.items.last().tags : r.tags).append(tag);
    return 0;
}

// The low bytes of a number, least significant first; at least one.
QByteArray leBytes(quint64 value, int minimum = 1)
{
    QByteArray out;
    while (value != 0 || out.size() < minimum) {
        out.append(char(value & 0xFF));
        value >>= 8;
    }
    return out;
}

// The value of a tag as its TLV carries it.
QByteArray tlvValue(const EmuTag &tag);

QByteArray tlv(const EmuTag &tag)
{
    const QByteArray value = tlvValue(tag);
    return leBytes(quint16(tag.number), 2) + leBytes(quint16(value.size()), 2) + value;
}

QByteArray tlvValue(const EmuTag &tag)
{
    switch (tag.type) {
    case 0: return leBytes(tag.value.toUInt(), 1);
    case 1: return leBytes(tag.value.toUInt(), 2);
    case 2: return leBytes(tag.value.toUInt(), 4);
    case 3:
        return tag.value.typeId() == QMetaType::QByteArray ? tag.value.toByteArray()
                                                            : leBytes(tag.value.toULongLong());
    case 4:
    case 11: {
        // The count of decimals, then the digits as a number.
        double value = tag.value.toDouble();
        int point = 0;
        while (point < 8 && std::abs(value - std::round(value)) > 1e-9) {
            value *= 10;
            ++point;
        }
        return QByteArray(1, char(point)) + leBytes(quint64(std::llround(value)));
    }
    case 6: return leBytes(quint32(tag.value.toDateTime().toSecsSinceEpoch()), 4);
    case 7: return tag.value.toString().toLatin1();
    case 8: {
        QByteArray out;
        for (const EmuTag &child : tag.children)
            out += tlv(child);
        return out;
    }
    default: return tag.value.toByteArray();
    }
}

struct TagInfo
{
    int number;
    int type;
    int length;
    const char *description;
};

// The tags the pages send, with their type and longest value.
const TagInfo KnownTags[] = {
    {1005, 7, 256, N_("Адрес оператора перевода")},
    {1008, 7, 64, N_("Телефон или электронный адрес покупателя")},
    {1016, 7, 12, N_("ИНН оператора перевода")},
    {1021, 7, 64, N_("Кассир")},
    {1026, 7, 64, N_("Наименование оператора перевода")},
    {1044, 7, 24, N_("Операция платежного агента")},
    {1055, 0, 1, N_("Применяемая система налогообложения")},
    {1057, 0, 1, N_("Признак агента")},
    {1073, 7, 19, N_("Телефон платежного агента")},
    {1074, 7, 19, N_("Телефон оператора по приему платежей")},
    {1075, 7, 19, N_("Телефон оператора перевода")},
    {1084, 8, 328, N_("Дополнительный реквизит пользователя")},
    {1085, 7, 64, N_("Наименование дополнительного реквизита пользователя")},
    {1086, 7, 256, N_("Значение дополнительного реквизита пользователя")},
    {1162, 9, 32, N_("Код товара")},
    {1171, 7, 19, N_("Телефон поставщика")},
    {1173, 0, 1, N_("Тип коррекции")},
    {1174, 8, 292, N_("Основание для коррекции")},
    {1177, 7, 256, N_("Описание коррекции")},
    {1178, 6, 4, N_("Дата совершения корректируемого расчета")},
    {1179, 7, 32, N_("Номер предписания налогового органа")},
    {1191, 7, 64, N_("Дополнительный реквизит предмета расчета")},
    {1192, 7, 16, N_("Дополнительный реквизит чека")},
    {1203, 7, 12, N_("ИНН кассира")},
    {1212, 0, 1, N_("Признак предмета расчета")},
    {1214, 0, 1, N_("Признак способа расчета")},
    {1222, 0, 1, N_("Признак агента по предмету расчета")},
    {1223, 8, 512, N_("Данные агента")},
    {1224, 8, 512, N_("Данные поставщика")},
    {1225, 7, 256, N_("Наименование поставщика")},
    {1226, 7, 12, N_("ИНН поставщика")},
    {1227, 7, 256, N_("Покупатель (клиент)")},
    {1228, 7, 12, N_("ИНН покупателя (клиента)")},
    {1229, 11, 8, N_("Акциз")},
    {1230, 7, 3, N_("Код страны происхождения товара")},
    {1231, 7, 32, N_("Номер декларации на товар")},
    {1262, 7, 3, N_("Идентификатор ФОИВ")},
    {1263, 6, 4, N_("Дата документа основания")},
    {1264, 7, 32, N_("Номер документа основания")},
    {1265, 7, 256, N_("Значение отраслевого реквизита")},
    {1273, 6, 4, N_("Дата, время операции")},
    {2108, 0, 1, N_("Мера количества предмета расчета")},
};

} // namespace

int EmuTag::nesting() const
{
    int inner = 0;
    for (const EmuTag &child : children)
        inner = std::max(inner, child.nesting() + 1);
    return inner;
}

int EmuReceipt::nesting(int id) const
{
    int depth = 0;
    for (auto it = structures.constFind(id); it != structures.cend() && depth <= MaxNesting;
         it = structures.constFind(it->parent))
        ++depth;
    return depth;
}

QString EmuTag::toString() const
{
    if (type != 8)
        return QString::number(number) + QLatin1Char(' ') + value.toString();
    QStringList inner;
    for (const EmuTag &child : children)
        inner << child.toString();
    return QString::number(number) + QLatin1Char('{') + inner.join(QStringLiteral("; ")) + QLatin1Char('}');
}

void EmuReceipt::clear()
{
    open = false;
    type = 0;
    correction = false;
    total = Currency();
    items.clear();
    tags.clear();
    structures.clear();
}

static int openReceipt(EmulatedDevice &device, VelmoProps &p, bool correction)
{
    EmuReceipt &r = device.receipt;
    if (r.forming())
        return ReceiptOpen;
    const int type = p.CheckType();
    if (type < 0 || type > 3)
        return BadParameters;
    if (const int code = device.beginSettlement(p.method()))
        return code;
    r.clear();
    r.open = true;
    r.type = type;
    r.correction = correction;
    return 0;
}

VELMO_EMULATE(OpenCheck)
{
    return openReceipt(device, p, false);
}

VELMO_EMULATE(FNOpenCheckCorrection)
{
    return openReceipt(device, p, true);
}

// The sum of price times quantity to the kopeck; nullopt when it is beyond what an item holds.
static std::optional<Currency> itemSum(const Currency &price, double quantity)
{
    const std::optional<Currency> exact = Currency::fromDouble(price.toDouble() * quantity);
    if (!exact)
        return std::nullopt;
    const Currency summ = Currency::fromRaw(exact->roundedTo(2) * 100);
    if (summ > Capacity)
        return std::nullopt;
    return summ;
}

VELMO_EMULATE(FNOperation)
{
    EmuReceipt &r = device.receipt;
    EmuReceiptItem item;
    item.checkType = p.CheckType();
    item.price = p.Price();
    item.quantity = p.Quantity();
    item.tax = p.Tax1();
    if (!std::isfinite(item.quantity) || item.quantity > MaxQuantity)
        return Device::QuantityOverflow;
    if (item.checkType < 1 || item.checkType > 4 || item.price < Currency() || !(item.quantity > 0)
        || item.tax < 1 || item.tax > 12)
        return BadParameters;
    // The sum the user computed, or price times quantity to the kopeck.
    if (p.Summ1Enabled()) {
        item.summ = p.Summ1();
        if (item.summ < Currency())
            return BadParameters;
    } else {
        const std::optional<Currency> summ = itemSum(item.price, item.quantity);
        if (!summ)
            return Device::ProductOverflow;
        item.summ = *summ;
    }
    if (r.correctionBegun)
        return WrongOperation;
    const int type = openTypeOfItem(item.checkType);
    if (r.open && r.type != type)
        return WrongOperation;
    if (item.summ > Capacity - (r.open ? r.total : Currency()))
        return Device::TotalOverflow;
    if (r.open) {
        if (device.sessionExpired())
            return Device::ShiftExpired;
    } else if (const int code = device.beginSettlement(p.method())) {
        return code;
    }
    item.name = p.StringForPrinting().left(MaxNameLength);
    item.paymentTypeSign = p.PaymentTypeSign();
    item.paymentItemSign = p.PaymentItemSign();
    item.measureUnit = p.MeasureUnit();
    item.department = p.Department();
    if (!r.open) {
        r.clear();
        r.open = true;
        r.type = type;
    }
    r.items.append(item);
    r.total += item.summ;
    return 0;
}

VELMO_EMULATE(CheckSubTotal)
{
    if (!device.receipt.open)
        return WrongOperation;
    p.setSumm1(device.receipt.total);
    return 0;
}

// The items' sums with the rounding taken off, from the last item back: what the departments'
// registers count, adding up to the receipt's total.
static QList<Currency> roundedItemSums(const EmuReceipt &r, Currency rounding)
{
    QList<Currency> sums;
    for (const EmuReceiptItem &item : r.items)
        sums.append(item.summ);
    for (qsizetype i = sums.size() - 1; i >= 0 && rounding > Currency(); --i) {
        const Currency taken = std::min(sums[i], rounding);
        sums[i] -= taken;
        rounding -= taken;
    }
    return sums;
}

// What a closed receipt prints of itself: its items, the rounding, the total, the payments (the
// sixteen sums: cash, twelve kinds without cash, advance, credit and consideration) and the change.
static QStringList receiptBody(const EmuReceipt &r, const std::array<Currency, 16> &sums, const Currency &rounding,
                               const Currency &total, const Currency &change)
{
    const auto line = &Device::paperLine;
    QStringList lines;
    for (const EmuReceiptItem &item : r.items) {
        if (!item.name.isEmpty())
            lines << item.name;
        lines << QStringLiteral("%1 X %2 = %3")
                     .arg(QString::number(item.quantity, 'g', 13), item.price.toString(2), item.summ.toString(2));
    }
    if (rounding > Currency())
        lines << line("ОКРУГЛЕНИЕ", rounding.toString(2));
    Currency nonCash;
    for (int kind = 1; kind <= 12; ++kind)
        nonCash += sums[kind];
    lines << line("ИТОГ", total.toString(2)) << line("НАЛИЧНЫМИ", sums[0].toString(2))
          << line("БЕЗНАЛИЧНЫМИ", nonCash.toString(2));
    const char *const others[] = {"ПРЕДВАРИТЕЛЬНАЯ ОПЛАТА (АВАНС)", "ПОСЛЕДУЮЩАЯ ОПЛАТА (КРЕДИТ)", "ИНАЯ ФОРМА ОПЛАТЫ"};
    for (int i = 0; i < 3; ++i) {
        if (sums[13 + i] > Currency())
            lines << line(others[i], sums[13 + i].toString(2));
    }
    if (change > Currency())
        lines << line("СДАЧА", change.toString(2));
    return lines;
}

static int closeReceipt(EmulatedDevice &device, VelmoProps &p)
{
    EmuReceipt &r = device.receipt;
    if (!r.open)
        return WrongOperation;
    const std::array<Currency, 16> sums = paymentSums(p);
    Currency nonCash;
    for (const Currency &sum : sums) {
        if (sum < Currency())
            return BadParameters;
        if (sum > Capacity)
            return Device::TotalOverflow;
        if (&sum != &sums[0])
            nonCash += sum;
    }
    const int tax = p.TaxType();
    if (tax != 1 && tax != 2 && tax != 4 && tax != 8 && tax != 16 && tax != 32)
        return BadParameters;
    // Rounding to the ruble: at most 99 kopecks off the total.
    const int roundingKopecks = p.RoundingSumm();
    const Currency rounding = Currency::fromRaw(qint64(roundingKopecks) * 100);
    if (roundingKopecks < 0 || roundingKopecks > 99 || rounding > r.total)
        return BadParameters;
    const Currency total = r.total - rounding;
    // Change is given in cash only: what is paid otherwise may not go beyond the total.
    if (nonCash > total)
        return Device::NonCashAboveTotal;
    if (sums[0] + nonCash < total)
        return Device::PaymentTooSmall;
    const Currency change = sums[0] + nonCash - total;
    if (device.sessionExpired())
        return Device::ShiftExpired;
    if (const int code = receiptError(device))
        return code;

    const int index = nonClearableIndex(r.type);
    Postings postings;
    if (r.correction) {
        postCorrection(postings, r.type, total);
    } else {
        const QList<Currency> itemSums = roundedItemSums(r, rounding);
        for (qsizetype i = 0; i < r.items.size(); ++i)
            postings.count(EmuRegisters::Departments + r.type * 16 + std::clamp(r.items[i].department, 1, 16) - 1,
                           itemSums[i]);
        postings.count(EmuRegisters::Receipts + r.type, total);
        // A sale and a purchase return bring the cash in, a purchase and a sale return take it out.
        const Currency cash = sums[0] - change;
        if (cash != Currency())
            postings.sums[EmuRegisters::CashInDrawer] += (r.type == 0 || r.type == 3) ? cash : -cash;
        for (int kind = 0; kind < 16; ++kind)
            postings.nonClearable.append({index, kind, kind == 0 ? cash : sums[kind]});
    }
    if (const int code = postings.check(device))
        return code;
    postings.apply(device);
    p.setChange(change);
    archiveReceipt(device, p, r.correction ? DocCorrection : DocReceipt, index, total,
                   receiptBody(r, sums, rounding, total, change));
    r.clear();
    return 0;
}

VELMO_EMULATE(FNCloseCheckEx)
{
    return closeReceipt(device, p);
}

VELMO_EMULATE(FNCloseCheckEx3)
{
    return closeReceipt(device, p);
}

VELMO_EMULATE(FNCloseCheckEx4)
{
    return closeReceipt(device, p);
}

VELMO_EMULATE(SysAdminCancelCheck)
{
    device.receipt.clear();
    device.receipt.correctionBegun = false;
    return 0;
}

// The totals of the sums by payment kind (FNGetNonClearableSummEx) of each receipt type.
VELMO_EMULATE(FNGetNonClearableSumm)
{
    p.setSumm1(device.params.nonClearableTotal(1));
    p.setSumm2(device.params.nonClearableTotal(2));
    p.setSumm3(device.params.nonClearableTotal(3));
    p.setSumm4(device.params.nonClearableTotal(4));
    return 0;
}

// Cash put in or paid out: counted in the shift (which it opens, as a receipt does) and in the
// drawer, which cannot pay out more than it holds. Neither is a fiscal document; each prints its
// slip: the sum and the cash left in the drawer.
static int cashOperation(EmulatedDevice &device, VelmoProps &p, bool income)
{
    if (device.receipt.forming())
        return ReceiptOpen;
    const Currency summ = p.Summ1();
    if (summ <= Currency())
        return BadParameters;
    if (summ > Capacity)
        return Device::RegisterOverflow;
    Postings postings;
    postings.count(income ? EmuRegisters::CashIn : EmuRegisters::CashOut, summ);
    postings.sums[EmuRegisters::CashInDrawer] = income ? summ : -summ;
    if (const int code = postings.check(device))
        return code;
    if (const int code = device.beginSettlement(p.method()))
        return code;
    postings.apply(device);
    QStringList slip = device.paperHead(income ? QStringLiteral("ВНЕСЕНИЕ") : QStringLiteral("ВЫПЛАТА"), device.clock());
    slip << Device::paperLine("СМЕНА", QString::number(device.fn.sessionNumber))
         << Device::paperLine("СУММА", summ.toString(2))
         << Device::paperLine("НАЛИЧНОСТЬ В КАССЕ", device.registers.cash.value(EmuRegisters::CashInDrawer).toString(2));
    device.printDocument(p.method(), slip);
    return 0;
}

VELMO_EMULATE(CashIncome)
{
    return cashOperation(device, p, true);
}

VELMO_EMULATE(CashOutcome)
{
    return cashOperation(device, p, false);
}

// Correction receipts -------------------------------------------------------------------------

VELMO_EMULATE(FNBeginCorrectionReceipt)
{
    EmuReceipt &r = device.receipt;
    if (r.forming())
        return ReceiptOpen;
    if (const int code = device.beginSettlement(p.method()))
        return code;
    r.correctionBegun = true;
    return 0;
}

// Builds the correction receipt of a calculation sign: begun before, or begun here (the one-step
// build).
static int buildCorrection(EmulatedDevice &device, VelmoProps &p, int sign, const Currency &summ)
{
    EmuReceipt &r = device.receipt;
    Postings postings;
    postCorrection(postings, kindOfSign(sign), summ);
    if (const int code = postings.check(device))
        return code;
    if (r.correctionBegun) {
        if (device.sessionExpired())
            return Device::ShiftExpired;
        if (const int code = receiptError(device))
            return code;
    } else {
        // Begun here in a closed shift, it makes two documents: the shift's opening report first.
        if (const int code = receiptError(device, device.fn.sessionOpen ? 1 : 2))
            return code;
        if (const int code = device.beginSettlement(p.method()))
            return code;
    }
    postings.apply(device);
    archiveReceipt(device, p, DocCorrection, sign, summ, {Device::paperLine("ИТОГ", summ.toString(2))});
    r.correctionBegun = false;
    return 0;
}

VELMO_EMULATE(FNBuildCorrectionReceipt)
{
    const int sign = p.CheckType();
    if (sign != 1 && sign != 3)
        return BadParameters;
    if (device.receipt.open)
        return ReceiptOpen;
    if (const int code = checkAmount(p.Summ1()))
        return code;
    return buildCorrection(device, p, sign, p.Summ1());
}

// The build of a begun correction receipt with its sums (the first twelve, or all sixteen).
static int buildBegunCorrection(EmulatedDevice &device, VelmoProps &p, int sumCount)
{
    if (!device.receipt.correctionBegun)
        return FNOtherState;
    const int tax = p.TaxType();
    if ((p.CorrectionType() != 0 && p.CorrectionType() != 1) || (p.CalculationSign() != 1 && p.CalculationSign() != 3)
        || tax <= 0 || tax > 32 || (tax & (tax - 1)) != 0)
        return BadParameters;
    const std::array<Currency, 16> sums = paymentSums(p);
    for (int i = 0; i < sumCount; ++i)
        if (const int code = checkAmount(sums[i]))
            return code;
    return buildCorrection(device, p, p.CalculationSign(), p.Summ1());
}

VELMO_EMULATE(FNBuildCorrectionReceipt2)
{
    return buildBegunCorrection(device, p, 12);
}

VELMO_EMULATE(FNBuildCorrectionReceipt3)
{
    return buildBegunCorrection(device, p, 16);
}

// Tags ----------------------------------------------------------------------------------------

VELMO_EMULATE(FNSendTag)
{
    EmuTag tag;
    if (!tagValue(p, tag))
        return BadParameters;
    device.receipt.tags.append(tag);
    return 0;
}

VELMO_EMULATE(FNSendTagOperation)
{
    EmuReceipt &r = device.receipt;
    EmuTag tag;
    if (!tagValue(p, tag))
        return BadParameters;
    // Bound to the item registered last.
    if (!r.open || r.items.isEmpty())
        return WrongOperation;
    r.items.last().tags.append(tag);
    return 0;
}

VELMO_EMULATE(FNBeginSTLVTag)
{
    EmuReceipt &r = device.receipt;
    EmuStructure s;
    s.number = p.TagNumber();
    // Begun inside the structure TagID names while that one is still open.
    const int parent = p.TagID();
    if (r.nesting(parent) >= EmuReceipt::MaxNesting)
        return Device::TLVTooLarge;
    if (r.nextStructure == std::numeric_limits<int>::max())
        return WrongOperation;
    if (r.structures.contains(parent)) {
        EmuStructure &outer = r.structures[parent];
        s.parent = parent;
        outer.children.append(r.nextStructure);
        outer.childAt.append(outer.tags.size());
    }
    const int id = r.nextStructure++;
    r.structures.insert(id, s);
    p.setTagID(id);
    return 0;
}

VELMO_EMULATE(FNAddTag)
{
    EmuReceipt &r = device.receipt;
    auto it = r.structures.find(p.TagID());
    if (it == r.structures.end())
        return WrongOperation;
    EmuTag tag;
    if (!tagValue(p, tag))
        return BadParameters;
    it->tags.append(tag);
    return 0;
}

VELMO_EMULATE(FNSendSTLVTag)
{
    return sendStructure(device, p, false);
}

VELMO_EMULATE(FNSendSTLVTagOperation)
{
    return sendStructure(device, p, true);
}

// The tag the caller describes as TLV text (TLVDataHex, hexadecimal without blanks) and bytes
// (TLVData). A structure (type 8) is the open one TagID names, which it takes.
VELMO_EMULATE(GetTagAsTLV)
{
    EmuReceipt &r = device.receipt;
    EmuTag tag;
    if (p.TagType() == 8) {
        const int id = p.TagID();
        if (!r.structures.contains(id) || r.structures[id].number != p.TagNumber())
            return WrongOperation;
        detach(r, id);
        tag = takeStructure(r, id);
    } else if (!tagValue(p, tag)) {
        return BadParameters;
    }
    const QByteArray bytes = tlv(tag);
    p.setTLVData(bytes);
    p.setTLVDataHex(QString::fromLatin1(bytes.toHex().toUpper()));
    return 0;
}

// The customer's and the sender's contact and the user requisite, as tags of the document.
// Tags the caller gives as ready TLV bytes: each one as the device took it, its value as bytes.
static std::optional<QList<EmuTag>> tlvTags(const QByteArray &data)
{
    QList<EmuTag> tags;
    for (qsizetype at = 0; at < data.size();) {
        if (data.size() - at < 4)
            return std::nullopt;
        const int number = quint8(data[at]) | (quint8(data[at + 1]) << 8);
        const int length = quint8(data[at + 2]) | (quint8(data[at + 3]) << 8);
        if (data.size() - at - 4 < length)
            return std::nullopt;
        tags.append({number, 9, data.mid(at + 4, length), {}});
        at += 4 + length;
    }
    return tags;
}

VELMO_EMULATE(FNSendTLV)
{
    if (p.TLVData().isEmpty())
        return FNOtherState;
    const std::optional<QList<EmuTag>> tags = tlvTags(p.TLVData());
    if (!tags)
        return BadParameters;
    device.receipt.tags += *tags;
    return 0;
}

VELMO_EMULATE(FNSendTLVOperation)
{
    if (p.TLVData().isEmpty())
        return FNOtherState;
    const std::optional<QList<EmuTag>> tags = tlvTags(p.TLVData());
    if (!tags)
        return BadParameters;
    EmuReceipt &r = device.receipt;
    if (!r.open || r.items.isEmpty())
        return WrongOperation;
    r.items.last().tags += *tags;
    return 0;
}

VELMO_EMULATE(FNSendCustomerEmail)
{
    device.receipt.tags.append({1008, 7, p.CustomerEmail(), {}});
    return 0;
}

VELMO_EMULATE(FNSendSenderEmail)
{
    device.receipt.tags.append({1117, 7, p.EmailAddress(), {}});
    return 0;
}

VELMO_EMULATE(FNSendUserAttribute)
{
    EmuTag tag{1084, 8, {}, {}};
    tag.children.append({1085, 7, p.UserAttributeName(), {}});
    tag.children.append({1086, 7, p.UserAttributeValue(), {}});
    device.receipt.tags.append(tag);
    return 0;
}

VELMO_EMULATE(FNGetTagDescription)
{
    const int number = p.TagNumber();
    for (const TagInfo &info : KnownTags) {
        if (info.number == number) {
            p.setTagType(info.type);
            p.setTagValueLength(info.length);
            p.setTagDescription(MoCatalog::tr_(info.description));
            return 0;
        }
    }
    return FNNoData;
}

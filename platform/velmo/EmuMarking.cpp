// Emulation of product marking: the item code of fiscal data format 1.05 (tag 1162), and the
// marking codes of format 1.2: recognition, the check by the fiscal storage and the marking
// server with the planned status, accepting or declining the checked code, clearing the kept
// results and the marking work status. A property the check does not give answers -1.
//
// The state is EmulatedDevice::marking; a test may preset it (serverOnline false for a check
// without the marking server) or script the methods outright.
#include "VelmoEmulator.h"

#include <algorithm>
#include <iterator>

namespace {

constexpr int BadParameters = 51;  // "Некорректные параметры в команде"
constexpr int WrongOperation = 94; // "Некорректная операция"
constexpr int FNOtherState = 2;    // "Другое состояние ФН"

constexpr char GroupSeparator = 0x1D;

// Recognised code types (MarkingType) and GS1 subtypes (MarkingTypeEx).
constexpr int TypeUnknown = 0;
constexpr int TypeEAN8 = 17672;
constexpr int TypeEAN13 = 17677;
constexpr int TypeITF14 = 18702;
constexpr int TypeGS1 = 17485;
constexpr int TypeFur = 21062;
constexpr int OSUOffset = 20232 - TypeEAN8; // the same codes with the OSU sign
constexpr int ItemCodeTypes[] = {0, TypeEAN8, TypeEAN13, TypeITF14, TypeGS1, TypeFur, 50452, 50462};

// What the fiscal storage tells of a code.
struct Recognition
{
    int type = TypeUnknown;
    int typeEx = 255;
    int type2 = 0;       // MarkingType2
    int localResult = 0; // bit 0 checked with the key, bit 1 positive
    int localError = 1;  // CheckItemLocalError
};

bool allDigits(const QByteArray &code)
{
    return std::all_of(code.cbegin(), code.cend(), [](char c) { return c >= '0' && c <= '9'; });
}

// The data of a GS1 element that follows a group separator, up to the next one; empty when absent.
QByteArray gs1Element(const QByteArray &code, const char *ai)
{
    const QByteArray start = QByteArray(1, GroupSeparator) + ai;
    const qsizetype at = code.indexOf(start);
    if (at < 0)
        return {};
    const qsizetype from = at + start.size();
    const qsizetype end = code.indexOf(GroupSeparator, from);
    return code.mid(from, end < 0 ? -1 : end - from);
}

Recognition recognise(const QByteArray &code, bool osu)
{
    Recognition r;
    const qsizetype n = code.size();
    if (allDigits(code) && (n == 8 || n == 13 || n == 14)) {
        r.type = n == 8 ? TypeEAN8 : n == 13 ? TypeEAN13 : TypeITF14;
        if (osu)
            r.type += OSUOffset;
        r.type2 = 255; // not subject to a check
        return r;
    }
    if (n == 20 && code[2] == '-' && code[9] == '-') {
        r.type = TypeFur;
        r.type2 = 255;
        return r;
    }
    if (n == 29) {
        r.type = TypeGS1;
        r.typeEx = 2; // the tobacco form
        r.type2 = 1;  // a short code
        return r;
    }
    if (n > 16 && code.startsWith("01")) {
        r.type = TypeGS1;
        const QByteArray key = gs1Element(code, "93");
        const QByteArray sign = gs1Element(code, "92");
        if (!key.isEmpty()) {
            r.typeEx = 1;
            r.type2 = 5;
        } else if (sign.size() == 88 || sign.size() == 44) {
            r.typeEx = sign.size() == 88 ? 0 : 3;
            r.type2 = sign.size() == 88 ? 2 : 4;
            r.localResult = 3;
            r.localError = 0;
        } else {
            r.localError = 3; // tags 91/92 missing or malformed
        }
    }
    return r;
}

// The code as the caller gave it last: text (BarCode) or hexadecimal (BarcodeHex).
QByteArray codeOf(VelmoProps &p)
{
    if (p.setAfter(VelmoId::BarcodeHex, VelmoId::BarCode))
        return QByteArray::fromHex(p.BarcodeHex().toLatin1());
    return p.BarCode().toLatin1();
}

void setRecognition(VelmoProps &p, const Recognition &r)
{
    p.setMarkingType(r.type);
    p.setMarkingTypeEx(r.typeEx);
    p.setMarkingType2(r.type2);
    p.setCheckItemLocalResult(r.localResult);
    p.setCheckItemLocalError(r.localError);
}

// The tags of a TLV text (2-byte tag and length, little-endian); false when it does not parse.
bool tlvTags(const QString &hex, QList<int> &tags)
{
    const QByteArray data = QByteArray::fromHex(hex.toLatin1());
    if (data.size() * 2 != hex.size())
        return false;
    for (qsizetype i = 0; i < data.size();) {
        if (i + 4 > data.size())
            return false;
        const int tag = quint8(data[i]) | quint8(data[i + 1]) << 8;
        const int length = quint8(data[i + 2]) | quint8(data[i + 3]) << 8;
        i += 4 + length;
        if (i > data.size())
            return false;
        tags << tag;
    }
    return true;
}

bool validItemStatus(int status)
{
    return (status >= 1 && status <= 6) || status == 255;
}

int finishCheck(EmulatedDevice &device, VelmoProps &p, bool keep)
{
    EmuMarking &m = device.marking;
    if (m.checkStatus != 4)
        return FNOtherState;
    if (keep)
        m.saved.append(m.checkedCode);
    p.setKMServerCheckingStatus(m.checkingStatus);
    m.checkedCode.clear();
    m.checkStatus = 1;
    return 0;
}

} // namespace

VELMO_EMULATE(FNSendItemCodeData)
{
    EmuReceipt &r = device.receipt;
    const int type = p.MarkingType();
    if (std::find(std::begin(ItemCodeTypes), std::end(ItemCodeTypes), type) == std::end(ItemCodeTypes))
        return BadParameters;
    QByteArray data;
    if (type == TypeGS1) {
        const QByteArray gtin = p.GTIN().toLatin1();
        if (gtin.size() != 14 || !allDigits(gtin))
            return BadParameters;
        data = gtin + p.SerialNumber().toLatin1();
    } else {
        data = codeOf(p);
    }
    if (data.isEmpty() || data.size() > 32)
        return BadParameters;
    if (!r.open || r.items.isEmpty())
        return WrongOperation;
    EmuTag tag;
    tag.number = 1162;
    tag.type = 9;
    tag.value = QByteArray(1, char(type >> 8)) + QByteArray(1, char(type & 0xFF)) + data;
    r.items.last().tags.append(tag);
    return 0;
}

VELMO_EMULATE(FNSendItemBarcode)
{
    const QByteArray code = codeOf(p);
    if (code.isEmpty())
        return BadParameters;
    setRecognition(p, recognise(code, p.MCOSUSign()));
    p.setKMServerErrorCode(-1);
    p.setKMServerCheckingStatus(-1);
    EmuMarking &m = device.marking;
    m.checkedCode = code;
    m.checkStatus = 2;
    return 0;
}

VELMO_EMULATE(FNCheckItemBarcode)
{
    const QByteArray code = codeOf(p);
    const int status = p.ItemStatus();
    if (code.isEmpty() || !validItemStatus(status))
        return BadParameters;
    // A measured item's status needs its measure and quantity.
    QList<int> tags;
    if (!tlvTags(p.TLVDataHex(), tags))
        return BadParameters;
    if ((status == 2 || status == 4) && (!tags.contains(2108) || !tags.contains(1023)))
        return BadParameters;
    const Recognition r = recognise(code, p.MCCheckWithOSU());
    setRecognition(p, r);
    EmuMarking &m = device.marking;
    int checking = r.localResult & 3;
    if (m.serverOnline) {
        // The server knows every code and finds the planned status right.
        checking |= 0x01 | 0x02 | 0x04 | 0x08;
        p.setKMServerErrorCode(0);
        // Its answer: the check result (2106) as TLV.
        p.setTLVDataHex(QStringLiteral("3A080100%1").arg(checking, 2, 16, QLatin1Char('0')).toUpper());
    } else {
        checking |= 0x10; // formed by the cash register on its own
        p.setKMServerErrorCode(255);
        p.setTLVDataHex(QString());
    }
    p.setKMServerCheckingStatus(checking);
    m.checkedCode = code;
    m.checkingStatus = checking;
    m.checkStatus = 4;
    return 0;
}

VELMO_EMULATE(FNAcceptMakringCode)
{
    return finishCheck(device, p, true);
}

VELMO_EMULATE(FNDeclineMarkingCode)
{
    return finishCheck(device, p, false);
}

VELMO_EMULATE(FNMarkingClearBuffer)
{
    EmuMarking &m = device.marking;
    m.saved.clear();
    m.checkedCode.clear();
    m.checkStatus = 1;
    return 0;
}

VELMO_EMULATE(FNGetMarkingCodeWorkStatus)
{
    const EmuMarking &m = device.marking;
    p.setMCCheckStatus(m.checkStatus);
    p.setMCNotificationStatus(m.notificationStatus);
    p.setMCCommandFlags(m.commandFlags);
    p.setMCCheckResultSavedCount(int(m.saved.size()));
    p.setMCRealizationCount(m.realizationCount);
    p.setMCStorageSize(m.storageSize);
    // The notifications waiting for the marking server.
    p.setMessageCount(int(device.fnExchange.notifications.size()));
    return 0;
}

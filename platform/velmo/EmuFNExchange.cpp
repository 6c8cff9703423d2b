// Emulation of the fiscal storage's data exchange: documents sent and read as TLV, the OFD
// exchange status and tickets, the marking notifications (read block by block and confirmed),
// and the reading of the archive into a report file.
//
// The state is EmulatedDevice::fnExchange (with the documents of EmulatedDevice::fn); a test may
// preset any of it or script the methods outright.
#include "SharedFile.h"
#include "VelmoEmulator.h"

#include "Checksums.h"

#include <QtEndian>

namespace {

constexpr int FNOtherState = 2; // "Другое состояние ФН"
constexpr int FNNoData = 8;     // "Нет запрошенных данных"
constexpr int FNBadCheckSum = 0x0C; // the storage refuses a confirmation with a wrong check sum

const QDate Epoch(1899, 12, 30);

QByteArray le(quint64 value, int size)
{
    QByteArray bytes;
    for (int i = 0; i < size; ++i)
        bytes.append(char((value >> (8 * i)) & 0xFF));
    return bytes;
}

QByteArray tlv(int tag, const QByteArray &value)
{
    return le(quint16(tag), 2) + le(quint16(value.size()), 2) + value;
}

QDateTime documentMoment(const EmuDocument &doc)
{
    return QDateTime(doc.date.date(), doc.time.time());
}

// The tags of a document, one TLV each, as the storage hands them out.
QList<QByteArray> documentTags(const EmulatedDevice &device, quint32 number, const EmuDocument &doc)
{
    QList<QByteArray> tags;
    tags << tlv(1012, le(quint32(documentMoment(doc).toSecsSinceEpoch()), 4));
    tags << tlv(1040, le(number, 4));
    tags << tlv(1041, device.fn.serial.toLatin1());
    tags << tlv(1077, QByteArray(2, '\0') + le(doc.fiscalSign, 4));
    if (doc.sessionNumber)
        tags << tlv(1038, le(quint32(*doc.sessionNumber), 4));
    if (doc.receiptNumber)
        tags << tlv(1042, le(quint32(*doc.receiptNumber), 4));
    if (doc.operationType)
        tags << tlv(1054, le(quint8(*doc.operationType), 1));
    if (doc.summ1) {
        // Whole kopecks, as a variable-length number of six bytes.
        tags << tlv(1020, le(quint64(doc.summ1->raw() / 100), 6));
    }
    if (doc.inn)
        tags << tlv(1018, doc.inn->toLatin1());
    if (doc.rnm)
        tags << tlv(1037, doc.rnm->toLatin1());
    return tags;
}

// The OFD's fiscal sign on its ticket for a document: 18 bytes.
QByteArray ticketSign(quint32 number, const EmuDocument &doc)
{
    QByteArray sign;
    quint32 x = doc.fiscalSign ^ (number * 2654435761u);
    for (int i = 0; i < 18; ++i) {
        x = x * 1103515245u + 12345u;
        sign.append(char(x >> 24));
    }
    return sign;
}

void setDateTime(VelmoProps &p, const QDateTime &when)
{
    if (!when.isValid()) {
        p.setDate(QDateTime(Epoch, QTime(0, 0)));
        p.setTime(QDateTime(Epoch, QTime(0, 0)));
        return;
    }
    p.setDate(QDateTime(when.date(), QTime(0, 0)));
    p.setTime(QDateTime(Epoch, when.time()));
}

} // namespace

QByteArray EmuFNExchange::notificationData(int number, int size)
{
    size = qMax(size, 8);
    QByteArray data(size, '\0');
    data[0] = char(0x01);
    data[1] = char(0x00);
    const QByteArray num = le(quint32(number), 4);
    for (int i = 4; i < size; ++i)
        data[i] = char(i < 8 ? num[i - 4] : (number * 31 + i * 7) & 0xFF);
    const QByteArray covered = data.left(2) + data.mid(4);
    const quint16 crc = Checksums::crc16CcittFalse(covered);
    data[2] = char(crc & 0xFF);
    data[3] = char(crc >> 8);
    return data;
}

// A few notifications waiting for the marking server, and nothing in the OFD's queue.
void EmulatedDevice::addStandardFNExchange()
{
    fnExchange = {};
    for (int number = 1; number <= 3; ++number)
        fnExchange.notifications.append({number, EmuFNExchange::notificationData(number)});
    fnExchange.notificationFill = 1;
}

VELMO_EMULATE(FNRequestFiscalDocumentTLV)
{
    const quint32 number = quint32(p.DocumentNumber());
    const auto it = device.fn.documents.constFind(number);
    device.fnExchange.tlvBlocks.clear();
    if (it == device.fn.documents.cend())
        return FNNoData;
    const QList<QByteArray> tags = documentTags(device, number, *it);
    int length = 0;
    for (const QByteArray &tag : tags)
        length += int(tag.size());
    device.fnExchange.tlvBlocks = tags;
    p.setDocumentType(it->type);
    p.setDataLength(length);
    return 0;
}

VELMO_EMULATE(FNReadFiscalDocumentTLV)
{
    if (device.fnExchange.tlvBlocks.isEmpty())
        return FNNoData;
    p.setTLVData(device.fnExchange.tlvBlocks.takeFirst());
    return 0;
}

// The messages for the OFD are the documents it has not confirmed.
VELMO_EMULATE(FNGetInfoExchangeStatus)
{
    const EmuFNExchange &x = device.fnExchange;
    const QList<int> waiting = device.fn.unconfirmed();
    constexpr int MessageWaiting = 0x02;
    p.setInfoExchangeStatus((x.infoExchangeStatus & ~MessageWaiting) | (waiting.isEmpty() ? 0 : MessageWaiting));
    p.setMessageState(x.messageState);
    p.setMessageCount(int(waiting.size()));
    p.setDocumentNumber(waiting.value(0));
    setDateTime(p, waiting.isEmpty() ? QDateTime() : documentMoment(device.fn.documents.value(quint32(waiting.first()))));
    return 0;
}

VELMO_EMULATE(FNGetUnconfirmedDocCount)
{
    p.setDocumentCount(int(device.fn.unconfirmed().size()));
    return 0;
}

VELMO_EMULATE(FNGetOFDTicketByDocNumber)
{
    const quint32 number = quint32(p.DocumentNumber());
    const auto it = device.fn.documents.constFind(number);
    if (it == device.fn.documents.cend() || !it->ofdTicketReceived)
        return FNNoData;
    setDateTime(p, documentMoment(*it).addSecs(5));
    p.setFiscalSignOFD(ticketSign(number, *it));
    p.setDocumentNumber(int(number));
    return 0;
}

VELMO_EMULATE(FNPrintOperatorConfirm)
{
    const auto it = device.fn.documents.constFind(quint32(p.DocumentNumber()));
    if (it == device.fn.documents.cend() || !it->ofdTicketReceived)
        return FNNoData;
    device.printDocument(VelmoId::FNPrintOperatorConfirm,
                         {QStringLiteral("ПОДТВЕРЖДЕНИЕ ОПЕРАТОРА ФД %1").arg(p.DocumentNumber())});
    return 0;
}

VELMO_EMULATE(FNGetKMServerExchangeStatus)
{
    const EmuFNExchange &x = device.fnExchange;
    p.setMessageState(x.notificationState);
    p.setMessageCount(int(x.notifications.size()));
    p.setMessageNumber(x.notifications.isEmpty() ? 0 : x.notifications.first().number);
    // No date once every notification has its ticket.
    setDateTime(p, x.notifications.isEmpty() ? QDateTime() : QDateTime(QDate(2026, 1, 12), QTime(10, 0)));
    p.setFreeMemorySize(x.notificationFill);
    return 0;
}

VELMO_EMULATE(FNBeginReadNotifications)
{
    EmuFNExchange &x = device.fnExchange;
    x.readIndex = 0;
    x.readOffset = 0;
    p.setNotificationCount(int(x.notifications.size()));
    p.setNotificationNumber(x.notifications.isEmpty() ? 0 : x.notifications.first().number);
    return 0;
}

VELMO_EMULATE(FNReadNotificationBlock)
{
    EmuFNExchange &x = device.fnExchange;
    if (x.readIndex < 0)
        return FNOtherState;
    if (x.readIndex >= x.notifications.size())
        return FNNoData;
    const EmuNotification &n = x.notifications.at(x.readIndex);
    const int block = qMax(1, x.notificationBlockSize);
    p.setNotificationNumber(n.number);
    p.setNotificationSize(int(n.data.size()));
    p.setDataOffset(x.readOffset);
    p.setDataBlock(n.data.mid(x.readOffset, block));
    x.readOffset += block;
    if (x.readOffset >= n.data.size()) {
        ++x.readIndex;
        x.readOffset = 0;
    }
    return 0;
}

// A confirmed notification leaves the storage.
VELMO_EMULATE(FNConfirmNotificationRead)
{
    EmuFNExchange &x = device.fnExchange;
    for (int i = 0; i < x.notifications.size(); ++i) {
        if (x.notifications.at(i).number != p.NotificationNumber())
            continue;
        const QByteArray &data = x.notifications.at(i).data;
        const quint16 crc = Checksums::crc16CcittFalse(data.left(2) + data.mid(4));
        if (quint16(p.CheckSum()) != crc)
            return FNBadCheckSum;
        x.notifications.removeAt(i);
        if (x.readIndex > i)
            --x.readIndex;
        return 0;
    }
    return FNNoData;
}

VELMO_EMULATE(FNBeginReadArchive)
{
    device.fnExchange.archiveBegun = true;
    device.fnExchange.archiveItems.clear();
    return 0;
}

VELMO_EMULATE(FNReadArchiveItem)
{
    EmuFNExchange &x = device.fnExchange;
    if (!x.archiveBegun)
        return FNOtherState;
    const quint32 number = quint32(p.DocumentNumber());
    if (!device.fn.documents.contains(number))
        return FNNoData;
    x.archiveItems.append(number);
    return 0;
}

// The report file: one line per document read, as text; only receipts with marking when
// MarkingOnly is set (the emulated documents carry none, so that leaves the receipts).
VELMO_EMULATE(FNSaveArchive)
{
    EmuFNExchange &x = device.fnExchange;
    if (!x.archiveBegun)
        return FNOtherState;
    QByteArray text = p.FNArchiveType() == 1 ? QByteArrayLiteral("FN ") : QByteArrayLiteral("CRPT FN ");
    text += device.fn.serial.toLatin1() + "\r\n";
    for (quint32 number : std::as_const(x.archiveItems)) {
        const EmuDocument doc = device.fn.documents.value(number);
        const bool receipt = doc.type == 3 || doc.type == 4 || doc.type == 31 || doc.type == 41;
        if (p.MarkingOnly() && !receipt)
            continue;
        text += QByteArray::number(number) + ';' + QByteArray::number(doc.type) + ';'
                + documentMoment(doc).toString(Qt::ISODate).toLatin1() + ';' + QByteArray::number(doc.fiscalSign)
                + "\r\n";
    }
    // A failed write leaves any file of that name as it was.
    if (p.FileName().isEmpty() || replaceFile(p.FileName(), text) != 0)
        return FNOtherState;
    x.archiveBegun = false;
    return 0;
}

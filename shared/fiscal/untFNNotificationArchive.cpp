/*
 * Builds the marking notification archive in memory: a header of fixed-width fields, then every
 * notification's data in list order, with a CRC-32 patched into the header last. Add stores each
 * notification in FNotifications and verifies its CRC; Build needs at least one, and SaveToFile
 * writes what Build returns.
 */
#include "untFNNotificationArchive.h"

#include "Checksums.h"
#include "Cp866.h"
#include "Exceptions.h"
#include "FileUtils.h"


namespace {

const char kTitle[] = "Отчет о реализации маркированного товара";

// Cuts to len bytes or pads with spaces, so each header field has exactly its width.
QByteArray fitBytes(const QByteArray &s, int len)
{
    return s.size() >= len ? s.left(len) : s + QByteArray(len - s.size(), ' ');
}

// Fitted in characters before encoding to CP866.
QByteArray fitText866(const QString &s, int len)
{
    const QString fitted = s.size() >= len ? s.left(len) : s + QString(len - s.size(), QLatin1Char(' '));
    return Cp866::fromUnicode(fitted);
}

} // namespace

TFNNotificationArchive::TFNNotificationArchive(const QString &AProgName, const QByteArray &ARNM,
                                               const QByteArray &AFNSerial, int AFFDVersion)
    : FProgName(AProgName), FRNM(ARNM), FFNSerial(AFNSerial), FFFDVersion(AFFDVersion)
{
}

void TFNNotificationArchive::Add(int32_t ANumber, const QByteArray &AData)
{
    // Created with the list as its owner, so it stays in the list when the CRC check below throws.
    auto *item = new TNotification(&FNotifications);
    item->SetNumber(ANumber);
    item->SetData(AData);
    if (item->StoredCRC() != item->GetCRC())
        throw Exception(QStringLiteral("Notification %1: Invalid CRC").arg(ANumber));
}

QByteArray TFNNotificationArchive::Build() const
{
    const int count = FNotifications.GetCount();
    if (count == 0)
        throw Exception(QStringLiteral("Нет ни одного уведомления"));

    QByteArray file;
    // Header fields: 66 + 256 + 20 + 16 + 1 + 4 + 4 + 4 + 4 bytes, which is 375; the last four are
    // the CRC field at offset 371, zero for now.
    file += fitText866(QString::fromUtf8(kTitle), 66);
    file += fitText866(FProgName, 256);
    file += fitBytes(FRNM, 20);
    file += fitBytes(FFNSerial, 16);
    file += char(FFFDVersion & 0xFF);
    // First and last numbers are taken by list position, not by value.
    file += Int2ValueTLV(FNotifications.GetItem(0)->Number(), 4);
    file += Int2ValueTLV(FNotifications.GetItem(count - 1)->Number(), 4);
    file += Int2ValueTLV(count, 4);
    file += QByteArray(4, '\0');
    Q_ASSERT(file.size() == HeaderSize);
    for (int i = 0; i < count; ++i)
        file += FNotifications.GetItem(i)->GetData();

    // The checked window leaves out offsets 370..373 (one byte before the CRC field) and
    // takes in offset 374 while it is still zero; readers rely on exactly this.
    const QByteArray window = file.left(CrcOffset - 1) + file.mid(CrcOffset + 3);
    const uint32_t crc = Checksums::crc32(window);
    // The computed CRC overwrites the zero placeholder in the same four bytes.
    file.replace(CrcOffset, 4, Int2ValueTLV(crc, 4));
    return file;
}

void TFNNotificationArchive::SaveToFile(const QString &AFileName) const
{
    WriteFileData(AFileName, Build());
}

/*
 * Keeps marking notifications in an owning list. Each notification links itself into its owner's
 * list through SetOwner, and deleting one unlinks it. GetData frames one notification as a
 * tag-length-value record built with Int2ValueTLV.
 */
#include "Notifications.h"

#include "Exceptions.h"
#include "LangUtils.h"
#include "RNMUtil.h"

namespace {
constexpr int kNotificationTag = 201;
}

TNotification::TNotification(TNotifications *AOwner)
{
    SetOwner(AOwner);
}

TNotification::~TNotification()
{
    SetOwner(nullptr);
}

void TNotification::SetOwner(TNotifications *AOwner)
{
    if (AOwner == FOwner)
        return;
    if (FOwner)
        FOwner->RemoveItem(this);
    FOwner = AOwner;
    if (FOwner)
        FOwner->InsertItem(this);
}

uint16_t TNotification::GetCRC() const
{
    // Skips bytes 2 and 3, where the CRC itself is stored, so the result can be compared with
    // StoredCRC.
    return CRCCITT16(FData.left(2) + FData.mid(4));
}

uint16_t TNotification::StoredCRC() const
{
    if (FData.size() < 4)
        return 0;
    // Bytes 34h, 12h give 1234h.
    return uint16_t(uint8_t(FData[2]) | (uint8_t(FData[3]) << 8));
}

QByteArray TNotification::GetData() const
{
    // A truncated length would make the reader take the following records for data.
    if (FData.size() > 0xFFFF)
        throw Exception(GetRes("Уведомление %1: слишком длинные данные (%2 байт)").arg(FNumber).arg(FData.size()));
    // 300 bytes of data give C9 00 2C 01, followed by the data.
    return Int2ValueTLV(kNotificationTag, 2) + Int2ValueTLV(FData.size(), 2) + FData;
}

TNotifications::~TNotifications()
{
    Clear();
}

void TNotifications::Clear()
{
    // Deleting the last item runs its destructor, which removes it from FList, so each pass
    // shrinks the list.
    while (!FList.isEmpty())
        delete FList.last();
}

void TNotifications::InsertItem(TNotification *item)
{
    FList.append(item);
}

void TNotifications::RemoveItem(TNotification *item)
{
    FList.removeOne(item);
}

QByteArray Int2ValueTLV(int64_t Value, int Size)
{
    if (Size < 1 || Size > 8)
        throw Exception(QStringLiteral("to large data"));
    QByteArray out(Size, '\0');
    // Negative values come out in two's complement: -1 with Size 2 gives FF FF.
    const uint64_t v = uint64_t(Value);
    for (int i = 0; i < Size; ++i)
        out[i] = char((v >> (8 * i)) & 0xFF);
    return out;
}

#pragma once

#include <QByteArray>
#include <QList>
#include <cstdint>

class TNotifications;

// A marking notification as read from the fiscal storage. Bytes 2 and 3 of its data hold
// its own CRC-16, little-endian.
class TNotification
{
public:
    // Joins AOwner's list at its end when an owner is given.
    explicit TNotification(TNotifications *AOwner = nullptr);
    // Leaves its owner's list first.
    ~TNotification();
    TNotification(const TNotification &) = delete;
    TNotification &operator=(const TNotification &) = delete;

    // Leaves the old list (when it differs) and joins the new one at its end.
    void SetOwner(TNotifications *AOwner);
    TNotifications *Owner() const { return FOwner; }

    int32_t Number() const { return FNumber; }
    void SetNumber(int32_t value) { FNumber = value; }
    const QByteArray &Data() const { return FData; }
    void SetData(const QByteArray &value) { FData = value; }

    // CRC-16/CCITT-FALSE over the data without its bytes 2 and 3.
    uint16_t GetCRC() const;
    // The CRC stored in bytes 2 and 3; 0 for data shorter than 4 bytes.
    uint16_t StoredCRC() const;
    // The archive record: tag 201, the data length (2 bytes each, little-endian), the data.
    // Raises Exception when the data does not fit the 16-bit length field.
    QByteArray GetData() const;

private:
    int32_t FNumber = 0;
    QByteArray FData;
    TNotifications *FOwner = nullptr;
};

// Owning list of notifications, in the order they were added.
class TNotifications
{
public:
    TNotifications() = default;
    ~TNotifications();
    TNotifications(const TNotifications &) = delete;
    TNotifications &operator=(const TNotifications &) = delete;

    void Clear();
    int GetCount() const { return int(FList.size()); }
    TNotification *GetItem(int index) const { return FList.at(index); }

private:
    friend class TNotification;
    void InsertItem(TNotification *item);
    void RemoveItem(TNotification *item);

    QList<TNotification *> FList;
};

// The low Size bytes of Value, least significant first; Size 1 to 8, else Exception
// "to large data".
QByteArray Int2ValueTLV(int64_t Value, int Size);

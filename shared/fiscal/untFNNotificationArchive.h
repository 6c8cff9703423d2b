#pragma once

#include "Notifications.h"

#include <QByteArray>
#include <QString>

// The marking notification archive file ("crpt2"): a fixed 375-byte header followed by one
// record per notification. An outside checker verifies every field, the CRC-32 included.
class TFNNotificationArchive
{
public:
    static constexpr int HeaderSize = 375;
    static constexpr int CrcOffset = 371;

    // The registration number and the storage serial are written as the bytes they are.
    TFNNotificationArchive(const QString &AProgName, const QByteArray &ARNM, const QByteArray &AFNSerial,
                           int AFFDVersion);

    // Adds the notification, then checks its stored CRC: a wrong one raises
    // "Notification <n>: Invalid CRC" (the notification stays in the list).
    void Add(int32_t ANumber, const QByteArray &AData);

    // The whole file; raises "Нет ни одного уведомления" for an empty list.
    QByteArray Build() const;
    // Builds the file in memory and replaces AFileName with it in one step: nothing is
    // written when building or writing fails.
    void SaveToFile(const QString &AFileName) const;

    TNotifications &Notifications() { return FNotifications; }
    const TNotifications &Notifications() const { return FNotifications; }

private:
    QString FProgName;
    QByteArray FRNM;
    QByteArray FFNSerial;
    int FFFDVersion;
    TNotifications FNotifications;
};

#pragma once

#include "untLogger.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>

class QSocketNotifier;

// Watches the device node of an open port (inotify) and reports its removal with the code
// DeviceRemoveComplete. When the creating thread runs an event loop the report comes from it,
// between commands; Check() reports a pending removal at once (the port calls it itself).
class TDeviceNotification : public QObject
{
    Q_OBJECT

public:
    enum : int { DeviceRemoveComplete = 0x8004 };

    TDeviceNotification();
    ~TDeviceNotification() override;

    // Watches devicePath (a link is followed to its device node). False when no watch could be
    // set: the port then works without this removal detection.
    bool Install(const QString &devicePath);
    void Uninstall();
    bool Installed() const { return m_fd >= 0; }

    // Handles pending notifications now; returns whether a removal was reported.
    bool Check();

    std::function<void(int code)> OnDeviceChange;

    int FileDescriptor() const { return m_fd; } // for poll() sets; -1 when not installed

private:
    bool HandleEvents();

    int m_fd = -1;
    QSocketNotifier *m_notifier = nullptr;
    QByteArray m_target;   // the watched device node
    QByteArray m_nodeName; // its name in its folder
    int m_dirWatch = -1;   // the folder's watch
    quint64 m_rdev = 0;
    quint64 m_ino = 0;
    TLogger m_logger;
};

#pragma once

// A ports folder with a new USB device that has no number yet, and another program that holds
// the folder's numbering until released: a server's client that opens the new device waits.

#include "FakeSerialSystem.h"
#include "HeldChild.h"
#include "ServerRig.h"

#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

inline constexpr int NumberedCom = 4; // linked in the ports folder
inline constexpr int NewCom = 1;      // the number the new USB device is to get

// A ports folder, a new USB device that has no number yet (a simulated device behind its node)
// and another program that holds the folder's numbering until released.
struct HeldNumbering
{
    static QByteArray holdLock(const QString &folder)
    {
        const QByteArray lock = QFile::encodeName(folder + QStringLiteral("/.lock"));
        const int fd = ::open(lock.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0660);
        return fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? QByteArray("held") : QByteArray::number(errno);
    }

    HeldNumbering()
    {
        system.plugUsb(QStringLiteral("ttyACM0"), QStringLiteral("usb-Maker_KKT_0001-if00"), "2fe3", "0100", "KKT",
                       fresh.pty.slaveName());
    }
    // The link the new device's number is to be.
    QString link() const { return rig.folder.portsFolder() + QStringLiteral("/COM") + QString::number(NewCom); }

    ServerRig rig;
    FakeSerialSystem system;
    QTemporaryDir nodes;
    SimulatedDevice fresh{nodes.path(), 1, 0};
    HeldChild numbering{[folder = rig.folder.portsFolder()] { return holdLock(folder); }};
};


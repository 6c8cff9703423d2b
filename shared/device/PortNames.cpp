#include "PortNames.h"

#include "untLogger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

QMutex folderMutex;
QString sysClassFolder = QStringLiteral("/sys/class/tty");
QString byIdFolder = QStringLiteral("/dev/serial/by-id");

QString comName(int number)
{
    return QStringLiteral("COM") + QString::number(number);
}

QString readLine(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readLine(256)).trimmed();
}

// What the system knows of a tty: whether a device stands behind it, its USB identifiers and
// product name.
struct TtyInfo
{
    bool present = false;
    QString hwStr;
    QString product;
};

TtyInfo ttyInfo(const QString &sys, const QString &ttyName)
{
    TtyInfo info;
    if (ttyName.isEmpty() || ttyName.contains(QLatin1Char('/')))
        return info;
    const QString entry = sys + QLatin1Char('/') + ttyName;
    const QFileInfo device(entry + QStringLiteral("/device"));
    if (!device.exists())
        return info; // virtual consoles, pseudo-terminals
    // The serial core lists every possible built-in port; type 0 means no UART answers there.
    const QString type = readLine(entry + QStringLiteral("/type"));
    if (!type.isEmpty() && type == QLatin1String("0"))
        return info;
    info.present = true;
    // The USB device is an ancestor of the interface the tty hangs on.
    QDir dir(device.canonicalFilePath());
    for (int level = 0; level < 8 && !dir.isRoot(); ++level) {
        const QString vid = readLine(dir.filePath(QStringLiteral("idVendor")));
        const QString pid = readLine(dir.filePath(QStringLiteral("idProduct")));
        if (!vid.isEmpty() && !pid.isEmpty()) {
            info.hwStr = QStringLiteral("USB\\VID_%1&PID_%2").arg(vid.toUpper(), pid.toUpper());
            info.product = readLine(dir.filePath(QStringLiteral("product")));
            break;
        }
        if (!dir.cdUp())
            break;
    }
    return info;
}

// The tty a link leads to: the first name along its chain of links that the system knows as a
// tty (a link to a by-id name leads on to ttyACM0), else the name the link names.
QString ttyBehind(const QString &sys, const QString &link)
{
    QString path = link;
    for (int step = 0; step < 16; ++step) {
        const QFileInfo info(path);
        if (!info.isSymLink())
            break;
        path = info.symLinkTarget();
        const QString name = QFileInfo(path).fileName();
        if (!name.isEmpty() && QFileInfo::exists(sys + QLatin1Char('/') + name))
            return name;
    }
    return QFileInfo(QFileInfo(link).symLinkTarget()).fileName();
}

// The number of a name made of a prefix and a decimal number ("ttyS3" -> 3), -1 otherwise.
int numberAfter(const QString &name, const QString &prefix)
{
    if (!name.startsWith(prefix))
        return -1;
    bool ok = false;
    const int number = name.mid(prefix.size()).toInt(&ok);
    if (!ok || number < 0 || name != prefix + QString::number(number))
        return -1;
    return number;
}

bool isUsbSerialName(const QString &name)
{
    return numberAfter(name, QStringLiteral("ttyACM")) >= 0 || numberAfter(name, QStringLiteral("ttyUSB")) >= 0;
}

// ttyACM2 before ttyACM10, ttyACM* before ttyUSB*.
bool ttyLess(const QString &a, const QString &b)
{
    const QString kindA = a.left(6), kindB = b.left(6);
    if (kindA != kindB)
        return kindA < kindB;
    return a.mid(6).toInt() < b.mid(6).toInt();
}

// What one look at the folders finds.
struct Scan
{
    QString sys;
    QString byId;
    QString ports;
    QList<TComPortInfo> present;
    QSet<int> taken;           // numbers of every link (dangling too) and every built-in port
    QStringList unnumbered;    // USB ttys that no link leads to
    QHash<QString, QString> byIdName; // tty -> its name in the by-id folder
};

Scan scanPorts()
{
    Scan s;
    {
        QMutexLocker lock(&folderMutex);
        s.sys = sysClassFolder;
        s.byId = byIdFolder;
    }
    s.ports = ComPortsFolder();

    QSet<QString> mappedTtys;
    for (int number : MappedComPorts()) {
        s.taken.insert(number);
        const QString link = s.ports + QLatin1Char('/') + comName(number);
        // An adapter that is unplugged leaves its link dangling: not present.
        if (!QFileInfo::exists(link))
            continue;
        const QString tty = ttyBehind(s.sys, link);
        mappedTtys.insert(tty);
        const TtyInfo info = ttyInfo(s.sys, tty);
        s.present << TComPortInfo{number, tty, link, info.hwStr, info.product};
    }

    const QStringList ttys = QDir(s.sys).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &tty : ttys) {
        const int index = numberAfter(tty, QStringLiteral("ttyS"));
        if (index >= 0) {
            if (!ttyInfo(s.sys, tty).present)
                continue;
            const int number = index + 1;
            const bool mapped = s.taken.contains(number) || mappedTtys.contains(tty);
            s.taken.insert(number);
            if (!mapped)
                s.present << TComPortInfo{number, tty, QStringLiteral("/dev/") + tty, {}, {}};
        } else if (isUsbSerialName(tty) && !mappedTtys.contains(tty) && ttyInfo(s.sys, tty).present) {
            s.unnumbered << tty;
        }
    }
    std::sort(s.unnumbered.begin(), s.unnumbered.end(), ttyLess);

    if (!s.unnumbered.isEmpty()) {
        const QDir byId(s.byId);
        const QStringList names = byId.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
        for (const QString &name : names) {
            const QString tty = QFileInfo(QFileInfo(byId.filePath(name)).symLinkTarget()).fileName();
            if (s.unnumbered.contains(tty) && !s.byIdName.contains(tty))
                s.byIdName.insert(tty, name);
        }
    }
    return s;
}

int lowestFree(const QSet<int> &taken)
{
    int number = 1;
    while (taken.contains(number))
        ++number;
    return number;
}

// Numbers the USB devices of the scan that have none: a device with a by-id name keeps its
// number as a link; one without (no udev, or udev has not named it yet) gets one for this
// listing only, since nothing would find that device again.
void numberNewDevices(Scan &s)
{
    const TLogger logger(QStringLiteral("PortNames"));
    for (const QString &tty : std::as_const(s.unnumbered)) {
        const TtyInfo info = ttyInfo(s.sys, tty);
        const QString name = s.byIdName.value(tty);
        int number = lowestFree(s.taken);
        QString path = QStringLiteral("/dev/") + tty;
        if (!name.isEmpty()) {
            const QString target = s.byId + QLatin1Char('/') + name;
            path = target;
            for (;;) {
                const QString link = s.ports + QLatin1Char('/') + comName(number);
                if (QFile::link(target, link)) {
                    logger.Info(QStringLiteral("%1 -> %2").arg(comName(number), target));
                    path = link;
                    break;
                }
                // A name that is there after all (a file, a link made meanwhile) is taken.
                if (!QFileInfo(link).isSymLink() && !QFileInfo::exists(link)) {
                    logger.Error(QStringLiteral("%1 not kept in %2").arg(comName(number), s.ports));
                    break;
                }
                s.taken.insert(number);
                number = lowestFree(s.taken);
            }
        }
        s.taken.insert(number);
        s.present << TComPortInfo{number, tty, path, info.hwStr, info.product};
    }
    s.unnumbered.clear();
}

// Holds the ports folder for one process at a time while links are made in it.
class FolderLock
{
public:
    explicit FolderLock(const QString &folder)
    {
        QDir().mkpath(folder);
        m_fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (m_fd >= 0) {
            while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
            }
        }
    }
    ~FolderLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;

private:
    int m_fd = -1;
};

} // namespace

QString ComPortsFolder()
{
    const QString own = QString::fromLocal8Bit(qgetenv("MORVANTEL_PORTS_DIR"));
    if (!own.isEmpty() && !QDir::isRelativePath(own))
        return QDir::cleanPath(own);
    QString config = QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME"));
    if (config.isEmpty() || QDir::isRelativePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    return QDir::cleanPath(config) + QStringLiteral("/morvantel/ports");
}

QString ResolveComPort(int number)
{
    if (number < 1)
        return {};
    const QString link = ComPortsFolder() + QLatin1Char('/') + comName(number);
    const QFileInfo info(link);
    if (info.isSymLink() || info.exists())
        return link;
    for (const TComPortInfo &port : ListComPorts()) {
        if (port.Number == number)
            return port.Path;
    }
    return QStringLiteral("/dev/ttyS") + QString::number(number - 1);
}

QList<int> MappedComPorts()
{
    QList<int> numbers;
    const QDir folder(ComPortsFolder());
    const QStringList names = folder.entryList({QStringLiteral("COM*")}, QDir::Files | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        const int number = numberAfter(name, QStringLiteral("COM"));
        if (number >= 1)
            numbers << number;
    }
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

QString SysClassTtyFolder()
{
    QMutexLocker lock(&folderMutex);
    return sysClassFolder;
}

void SetSysClassTtyFolder(const QString &folder)
{
    QMutexLocker lock(&folderMutex);
    sysClassFolder = folder;
}

QString SerialByIdFolder()
{
    QMutexLocker lock(&folderMutex);
    return byIdFolder;
}

void SetSerialByIdFolder(const QString &folder)
{
    QMutexLocker lock(&folderMutex);
    byIdFolder = folder;
}

QList<TComPortInfo> ListComPorts()
{
    Scan s = scanPorts();
    if (!s.byIdName.isEmpty()) {
        // Another program may be numbering the same device: look again under the lock.
        const FolderLock lock(s.ports);
        s = scanPorts();
        numberNewDevices(s);
    } else {
        numberNewDevices(s);
    }
    std::sort(s.present.begin(), s.present.end(),
              [](const TComPortInfo &a, const TComPortInfo &b) { return a.Number < b.Number; });
    return s.present;
}

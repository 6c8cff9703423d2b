#include "PortNames.h"

#include "DriverError.h"
#include "MoCatalog.h"
#include "Registry.h"
#include "untLogger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QMutex>
#include <QSet>

#include <algorithm>
#include <optional>
#include <cerrno>
#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QMutex folderMutex;
QString sysClassFolder = QStringLiteral("/sys/class/tty");
QString byIdFolder = QStringLiteral("/dev/serial/by-id");
QString byPathFolder = QStringLiteral("/dev/serial/by-path");
QString systemFolder = QStringLiteral("/var/lib/morvantel/ports");
std::function<int(int)> numberingHook;

QString folderSetting(const QString &setting)
{
    QMutexLocker lock(&folderMutex);
    return setting;
}

void setFolderSetting(QString &setting, const QString &folder)
{
    QMutexLocker lock(&folderMutex);
    setting = folder;
}

QString comName(int number)
{
    return QStringLiteral("COM") + QString::number(number);
}

[[noreturn]] void raiseFolderError(const QString &folder, const QString &reason)
{
    RaiseError(E_PORTUNAVAILABLE, MoCatalog::tr_("Папка COM портов %1 недоступна: %2").arg(folder, reason));
}

[[noreturn]] void raiseFolderError(const QString &folder, int err)
{
    raiseFolderError(folder, SystemErrorText(err));
}

QString readLine(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readLine(256)).trimmed();
}

// What a link holds, as written (QFileInfo would make a relative target absolute).
QString linkText(const QString &path)
{
    char buffer[4096];
    const ssize_t n = ::readlink(QFile::encodeName(path).constData(), buffer, sizeof buffer);
    return n > 0 ? QFile::decodeName(QByteArray(buffer, n)) : QString();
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

QList<int> mappedIn(const QString &folder)
{
    QList<int> numbers;
    const QDir dir(folder);
    const QStringList names = dir.entryList({QStringLiteral("COM*")}, QDir::Files | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        const int number = numberAfter(name, QStringLiteral("COM"));
        if (number >= 1)
            numbers << number;
    }
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

// Made as the set-up makes it: any member of the serial ports' group may number a new device,
// and the set-group-ID bit gives the links they make that group too.
bool makeSystemFolder(const QString &folder, int &err)
{
    const QByteArray parent = QFile::encodeName(QFileInfo(folder).path());
    const QByteArray path = QFile::encodeName(folder);
    if (::mkdir(parent.constData(), 0755) != 0 && errno != EEXIST) {
        err = errno;
        return false;
    }
    if (::mkdir(path.constData(), 0700) != 0) {
        err = errno;
        return err == EEXIST; // made by another program meanwhile
    }
    struct group entry;
    struct group *found = nullptr;
    char buffer[4096];
    if (::getgrnam_r(ComPortsGroup, &entry, buffer, sizeof buffer, &found) == 0 && found)
        (void)::chown(path.constData(), uid_t(-1), found->gr_gid);
    ::chmod(path.constData(), 02775);
    TLogger(QStringLiteral("PortNames")).Info(QStringLiteral("made ") + folder);
    return true;
}

// The user's folder of the numbering that was per user before. A number kept there would now
// silently mean whatever the system folder makes it mean: it has to be moved there first. A
// folder that cannot be read may hold such numbers just as well.
void checkFormerFolder(const QString &folder)
{
    const QString former = QDir::cleanPath(TRegistry::hiveDirectory() + QStringLiteral("/ports"));
    if (former == folder)
        return;
    const QByteArray path = QFile::encodeName(former);
    struct stat st;
    if (::stat(path.constData(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return;
    } else if (!S_ISDIR(st.st_mode)) {
        return;
    }
    if (::faccessat(AT_FDCWD, path.constData(), R_OK | X_OK, AT_EACCESS) != 0) {
        RaiseError(E_PORTUNAVAILABLE,
                   MoCatalog::tr_("Папка %1 с номерами COM портов прежних версий недоступна: %2; "
                                  "сделайте ее доступной и перенесите ее номера в папку %3 или удалите ее")
                       .arg(former, SystemErrorText(errno), folder));
    }
    QStringList missing, different;
    for (int number : mappedIn(former)) {
        const QString name = comName(number);
        const QFileInfo own(folder + QLatin1Char('/') + name);
        if (!own.isSymLink() && !own.exists())
            missing << name;
        else if (!own.isSymLink() || linkText(own.filePath()) != linkText(former + QLatin1Char('/') + name))
            different << name;
    }
    QStringList texts;
    if (!missing.isEmpty()) {
        texts << MoCatalog::tr_("В папке %1 остались номера COM портов (%2), которых нет в папке %3: перенесите их туда или удалите")
                     .arg(former, missing.join(QStringLiteral(", ")), folder);
    }
    if (!different.isEmpty()) {
        texts << MoCatalog::tr_("В папке %1 остались номера COM портов (%2), которые в папке %3 ведут к другим устройствам: "
                                "удалите их или сверьте обе папки")
                     .arg(former, different.join(QStringLiteral(", ")), folder);
    }
    if (!texts.isEmpty())
        RaiseError(E_PORTUNAVAILABLE, texts.join(QLatin1Char('\n')));
}

// Folders as one listing sees them.
struct Folders
{
    QString sys;
    QString byId;
    QString byPath;
    QString ports;
};

// What the system knows of a tty: whether a device stands behind it and, for a USB device, its
// identifiers, product name and serial number, and what tells it from any other device: two
// devices with the same key get the same by-id name from udev.
struct TtyInfo
{
    bool present = false;
    QString hwStr;
    QString product;
    QString serial;
    QString key;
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
    // The USB device is an ancestor of the interface (and of the adapter's port) the tty hangs on.
    QDir dir(device.canonicalFilePath());
    const QString port = readLine(dir.filePath(QStringLiteral("port_number")));
    QString interface;
    for (int level = 0; level < 8 && !dir.isRoot(); ++level) {
        if (interface.isEmpty())
            interface = readLine(dir.filePath(QStringLiteral("bInterfaceNumber")));
        const QString vid = readLine(dir.filePath(QStringLiteral("idVendor")));
        const QString pid = readLine(dir.filePath(QStringLiteral("idProduct")));
        if (!vid.isEmpty() && !pid.isEmpty()) {
            info.hwStr = QStringLiteral("USB\\VID_%1&PID_%2").arg(vid.toUpper(), pid.toUpper());
            info.product = readLine(dir.filePath(QStringLiteral("product")));
            info.serial = readLine(dir.filePath(QStringLiteral("serial")));
            info.key = QStringList{vid, pid, info.serial, interface, port}.join(QLatin1Char('|'));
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

// tty -> the first of its names in a folder of udev's names.
QHash<QString, QString> namesIn(const QString &folder)
{
    QHash<QString, QString> names;
    const QDir dir(folder);
    for (const QString &name : dir.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString tty = QFileInfo(QFileInfo(dir.filePath(name)).symLinkTarget()).fileName();
        if (!names.contains(tty))
            names.insert(tty, name);
    }
    return names;
}

// A number by socket keeps beside it the device it was made for: the record .COM<n>, a link
// whose text is the number's own link text, a line break and the device's identity
// (TtyInfo::key). A link is written whole or not at all, and whoever may read the folder may
// read it; a record left from an earlier link of the number describes nothing.
QString recordPath(const QString &ports, int number)
{
    return ports + QStringLiteral("/.") + comName(number);
}

std::optional<QString> madeFor(const QString &ports, int number, const QString &linkTarget)
{
    const QString text = linkText(recordPath(ports, number));
    const qsizetype cut = text.indexOf(QLatin1Char('\n'));
    if (cut < 0 || text.left(cut) != linkTarget)
        return std::nullopt;
    return text.mid(cut + 1);
}

// Links COM<number> to target, a number by socket (identity given) after its record, so that
// whoever sees the link sees the record. 0, else the errno of the failure (EEXIST: someone
// made the number meanwhile).
int linkNumber(const QString &ports, int number, const QString &target, const QString *identity)
{
    const QByteArray record = QFile::encodeName(recordPath(ports, number));
    const QByteArray link = QFile::encodeName(ports + QLatin1Char('/') + comName(number));
    if (identity) {
        // The number is free: a record of it is left from a link removed by hand.
        if (::unlink(record.constData()) != 0 && errno != ENOENT)
            return errno;
        if (::symlink(QFile::encodeName(target + QLatin1Char('\n') + *identity).constData(), record.constData()) != 0)
            return errno;
    }
    if (::symlink(QFile::encodeName(target).constData(), link.constData()) == 0)
        return 0;
    const int err = errno;
    if (identity)
        ::unlink(record.constData()); // a link made meanwhile is not the one it describes
    return err;
}

// What one look at the folders finds.
struct Scan
{
    Folders f;
    QList<TComPortInfo> present;
    QSet<int> taken;              // numbers of every link (dangling too) and every built-in port
    QHash<int, QString> refused;  // numbers whose link must not be opened now, and why
    QStringList unnumbered;       // USB ttys that no link leads to
    QHash<QString, QString> target; // of an unnumbered tty: the udev name its link is to lead to
    QMap<int, QString> failed;    // numbers new devices were to get, and why they did not
};

// One link of the ports folder.
struct PortLink
{
    int number = 0;
    QString path;
    QString tty;       // the tty it leads to; empty when it dangles
    QString via;       // the name it holds, absolute
    QString viaFolder;
    std::optional<QString> madeFor; // of a number by socket made here: the device's identity
};

Scan scanPorts(const QString &ports)
{
    Scan s;
    {
        QMutexLocker lock(&folderMutex);
        s.f = {sysClassFolder, byIdFolder, byPathFolder, ports};
    }

    QHash<QString, TtyInfo> usb; // present USB ttys
    QStringList builtIn;
    const QStringList ttys = QDir(s.f.sys).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &tty : ttys) {
        if (numberAfter(tty, QStringLiteral("ttyS")) >= 0) {
            builtIn << tty;
        } else if (isUsbSerialName(tty)) {
            const TtyInfo info = ttyInfo(s.f.sys, tty);
            if (info.present)
                usb.insert(tty, info);
        }
    }
    const auto sharing = [&usb](const QString &key) {
        QStringList twins;
        for (auto it = usb.cbegin(); it != usb.cend(); ++it) {
            if (it.value().key == key)
                twins << it.key();
        }
        std::sort(twins.begin(), twins.end(), ttyLess);
        return twins;
    };

    QList<PortLink> links;
    // Identities numbered by socket: devices that their by-id name cannot tell apart, though
    // only one of them may be present now.
    QSet<QString> bySocket;
    for (int number : mappedIn(ports)) {
        s.taken.insert(number);
        PortLink l;
        l.number = number;
        l.path = ports + QLatin1Char('/') + comName(number);
        const QString text = linkText(l.path);
        l.via = QDir::cleanPath(QDir(ports).absoluteFilePath(text));
        l.viaFolder = QFileInfo(l.via).path();
        if (l.viaFolder == s.f.byPath) {
            l.madeFor = madeFor(ports, number, text);
            if (l.madeFor)
                bySocket.insert(*l.madeFor);
        }
        // An adapter that is unplugged leaves its link dangling: not present.
        if (QFileInfo::exists(l.path))
            l.tty = ttyBehind(s.f.sys, l.path);
        links << l;
    }

    QSet<QString> mappedTtys;
    const auto take = [&](const PortLink &l) {
        mappedTtys.insert(l.tty);
        const TtyInfo info = usb.contains(l.tty) ? usb.value(l.tty) : ttyInfo(s.f.sys, l.tty);
        s.present << TComPortInfo{l.number, l.tty, l.path, info.hwStr, info.product};
    };
    // Devices that a number by their by-id name opens: their number is their own.
    QSet<QString> ownNumber;
    for (const PortLink &l : std::as_const(links)) {
        if (l.tty.isEmpty() || l.viaFolder == s.f.byPath)
            continue;
        if (usb.contains(l.tty) && l.viaFolder == s.f.byId) {
            // udev gives a name that several devices share to the one that came last: the
            // number can no longer tell which of them it means, and none of them gets another one.
            const QStringList twins = sharing(usb.value(l.tty).key);
            if (twins.size() > 1) {
                for (const QString &twin : twins)
                    mappedTtys.insert(twin);
                s.refused.insert(l.number, MoCatalog::tr_("%1 ведет к имени %2, общему для нескольких устройств (%3): "
                                                            "свяжите номер с гнездом устройства в %4")
                                                 .arg(comName(l.number), l.via, twins.join(QStringLiteral(", ")), s.f.byPath));
                continue;
            }
            ownNumber.insert(l.tty);
        }
        take(l);
    }
    // A socket's number opens the device in its socket while that is the device it was made for
    // (any device, for one made by hand), whatever name udev gives it meanwhile: a device that
    // has a number keeps it where that number finds it. A device with a number of its own does
    // not take it.
    for (const PortLink &l : std::as_const(links)) {
        if (l.tty.isEmpty() || l.viaFolder != s.f.byPath)
            continue;
        if (ownNumber.contains(l.tty)) {
            s.refused.insert(l.number, MoCatalog::tr_("%1 - номер гнезда %2, в котором сейчас устройство со своим номером (%3)")
                                           .arg(comName(l.number), l.via, l.tty));
            continue;
        }
        if (l.madeFor && *l.madeFor != usb.value(l.tty).key) {
            s.refused.insert(l.number, MoCatalog::tr_("%1 - номер гнезда %2, сделанный для другого устройства; в гнезде сейчас %3")
                                           .arg(comName(l.number), l.via, l.tty));
            continue;
        }
        take(l);
    }

    for (const QString &tty : std::as_const(builtIn)) {
        if (!ttyInfo(s.f.sys, tty).present)
            continue;
        const int number = numberAfter(tty, QStringLiteral("ttyS")) + 1;
        const bool mapped = s.taken.contains(number) || mappedTtys.contains(tty);
        s.taken.insert(number);
        if (!mapped)
            s.present << TComPortInfo{number, tty, QStringLiteral("/dev/") + tty, {}, {}};
    }

    for (auto it = usb.cbegin(); it != usb.cend(); ++it) {
        if (!mappedTtys.contains(it.key()))
            s.unnumbered << it.key();
    }
    std::sort(s.unnumbered.begin(), s.unnumbered.end(), ttyLess);
    // A new device keeps its number on any socket by its by-id name when that name is its own
    // (a serial number that no other device present has, nor any numbered by socket); else in
    // its socket, by its by-path name.
    const QHash<QString, QString> byId = namesIn(s.f.byId);
    const QHash<QString, QString> byPath = namesIn(s.f.byPath);
    for (const QString &tty : std::as_const(s.unnumbered)) {
        const TtyInfo info = usb.value(tty);
        const bool ownName = byId.contains(tty) && !info.serial.isEmpty() && sharing(info.key).size() == 1
                             && !bySocket.contains(info.key);
        if (ownName)
            s.target.insert(tty, s.f.byId + QLatin1Char('/') + byId.value(tty));
        else if (byPath.contains(tty))
            s.target.insert(tty, s.f.byPath + QLatin1Char('/') + byPath.value(tty));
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

// Numbers the USB devices of the scan that have none: a device that udev has named is kept as
// a link to that name; one it has not (no udev, or not yet) gets a number for this listing
// only, since nothing would find that device again. A device whose link cannot be made gets
// none: a number that nothing keeps could mean another device at the next listing.
void numberNewDevices(Scan &s)
{
    const TLogger logger(QStringLiteral("PortNames"));
    std::function<int(int)> hook;
    {
        QMutexLocker lock(&folderMutex);
        hook = numberingHook;
    }
    for (const QString &tty : std::as_const(s.unnumbered)) {
        const TtyInfo info = ttyInfo(s.f.sys, tty);
        const QString target = s.target.value(tty);
        const bool bySocket = QFileInfo(target).path() == s.f.byPath;
        int number = lowestFree(s.taken);
        QString path = QStringLiteral("/dev/") + tty;
        if (!target.isEmpty()) {
            int err = 0;
            for (;;) {
                err = hook ? hook(number) : 0;
                if (err == 0)
                    err = linkNumber(s.f.ports, number, target, bySocket ? &info.key : nullptr);
                if (err != EEXIST)
                    break;
                // Made meanwhile by someone who did not take the lock (a hand-made link).
                s.taken.insert(number);
                number = lowestFree(s.taken);
            }
            s.taken.insert(number);
            if (err != 0) {
                const QString device = info.product.isEmpty() ? tty : QStringLiteral("%1 (%2)").arg(tty, info.product);
                QString reason = SystemErrorText(err);
                if ((err == EACCES || err == EPERM) && s.f.ports == SystemComPortsFolder())
                    reason += MoCatalog::tr_(" (номера новым устройствам дают члены группы %1)").arg(QLatin1String(ComPortsGroup));
                s.failed.insert(number, MoCatalog::tr_("Новое устройство %1 не получило номер COM порта: в папке %2 нельзя создать ссылку на %3: %4")
                                            .arg(device, s.f.ports, target, reason));
                logger.Error(s.failed.value(number));
                continue;
            }
            logger.Info(QStringLiteral("%1 -> %2").arg(comName(number), target));
            path = s.f.ports + QLatin1Char('/') + comName(number);
        }
        s.taken.insert(number);
        s.present << TComPortInfo{number, tty, path, info.hwStr, info.product};
    }
    s.unnumbered.clear();
}

// Holds the ports folder for one numbering at a time while links are made in it.
class FolderLock
{
public:
    explicit FolderLock(const QString &folder)
    {
        m_fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (m_fd < 0)
            raiseFolderError(folder, errno);
        while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~FolderLock() { ::close(m_fd); }
    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;

private:
    int m_fd = -1;
};

Scan listIn(const QString &ports)
{
    Scan s = scanPorts(ports);
    std::optional<FolderLock> lock;
    if (!s.target.isEmpty()) {
        // Another program may be numbering the same devices: look again under the lock.
        lock.emplace(ports);
        s = scanPorts(ports);
    }
    numberNewDevices(s);
    std::sort(s.present.begin(), s.present.end(),
              [](const TComPortInfo &a, const TComPortInfo &b) { return a.Number < b.Number; });
    return s;
}

} // namespace

QString ComPortsFolder()
{
    const QString own = QString::fromLocal8Bit(qgetenv("MORVANTEL_PORTS_DIR"));
    if (!own.isEmpty())
        return QDir::isRelativePath(own) ? own : QDir::cleanPath(own);
    return SystemComPortsFolder();
}

QString SystemComPortsFolder()
{
    return folderSetting(systemFolder);
}

void SetSystemComPortsFolder(const QString &folder)
{
    setFolderSetting(systemFolder, folder);
}

QString UsableComPortsFolder()
{
    const QString folder = ComPortsFolder();
    const bool system = folder == SystemComPortsFolder();
    if (QDir::isRelativePath(folder))
        raiseFolderError(folder, MoCatalog::tr_("путь не абсолютный"));
    const QByteArray path = QFile::encodeName(folder);
    struct stat st;
    if (::stat(path.constData(), &st) != 0) {
        int err = errno;
        if (err != ENOENT)
            raiseFolderError(folder, err);
        if (!system)
            RaiseError(E_PORTUNAVAILABLE, MoCatalog::tr_("Папки COM портов %1 нет").arg(folder));
        if (!makeSystemFolder(folder, err))
            RaiseError(E_PORTUNAVAILABLE, MoCatalog::tr_("Папки COM портов %1 нет, и создать ее не удалось: %2").arg(folder, SystemErrorText(err)));
    } else if (!S_ISDIR(st.st_mode)) {
        raiseFolderError(folder, MoCatalog::tr_("это не папка"));
    }
    if (::faccessat(AT_FDCWD, path.constData(), R_OK | X_OK, AT_EACCESS) != 0)
        raiseFolderError(folder, errno);
    if (system)
        checkFormerFolder(folder);
    return folder;
}

QString ResolveComPort(int number)
{
    if (number < 1)
        return {};
    const QString ports = UsableComPortsFolder();
    const QString link = ports + QLatin1Char('/') + comName(number);
    const QFileInfo info(link);
    if (info.isSymLink() || info.exists()) {
        const QString why = scanPorts(ports).refused.value(number);
        if (!why.isEmpty())
            RaiseError(E_PORTUNAVAILABLE, why);
        return link;
    }
    const Scan s = listIn(ports);
    for (const TComPortInfo &port : s.present) {
        if (port.Number == number)
            return port.Path;
    }
    if (s.failed.contains(number))
        RaiseError(E_PORTUNAVAILABLE, s.failed.value(number));
    return QStringLiteral("/dev/ttyS") + QString::number(number - 1);
}

QList<int> MappedComPorts()
{
    return mappedIn(UsableComPortsFolder());
}

QString SysClassTtyFolder()
{
    return folderSetting(sysClassFolder);
}

void SetSysClassTtyFolder(const QString &folder)
{
    setFolderSetting(sysClassFolder, folder);
}

QString SerialByIdFolder()
{
    return folderSetting(byIdFolder);
}

void SetSerialByIdFolder(const QString &folder)
{
    setFolderSetting(byIdFolder, folder);
}

QString SerialByPathFolder()
{
    return folderSetting(byPathFolder);
}

void SetSerialByPathFolder(const QString &folder)
{
    setFolderSetting(byPathFolder, folder);
}

QList<TComPortInfo> ListComPorts(QStringList *unnumbered)
{
    const Scan s = listIn(UsableComPortsFolder());
    if (unnumbered)
        *unnumbered = s.failed.values();
    else if (!s.failed.isEmpty())
        RaiseError(E_PORTUNAVAILABLE, QStringList(s.failed.values()).join(QLatin1Char('\n')));
    return s.present;
}

void SetComPortNumberingHook(std::function<int(int number)> hook)
{
    QMutexLocker lock(&folderMutex);
    numberingHook = std::move(hook);
}

#include "PortNames.h"

#include "DriverError.h"
#include "MoCatalog.h"
#include "Registry.h"
#include "SharedFile.h"
#include "SystemError.h"
#include "untLogger.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QMutex>
#include <QSet>

#include <algorithm>
#include <optional>
#include <utility>
#include <cerrno>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QMutex folderMutex;
QString sysClassFolder = QStringLiteral("/sys/class/tty");
QString byIdFolder = QStringLiteral("/dev/serial/by-id");
QString byPathFolder = QStringLiteral("/dev/serial/by-path");
QString procFolder = QStringLiteral("/proc");
QString systemFolder = QStringLiteral("/var/lib/morvantel/ports");
std::function<int(int)> numberingHook;
std::function<void()> lockWaitHook;
int numberingWaitMs = 5000;
thread_local TComPortNumberingWait numberingWay = TComPortNumberingWait::Wait;

// A wait on behalf of others (AwaitComPortNumbering): its own deadline, a way to give it up,
// and whether it ended with the numbering still held.
struct AwaitState
{
    QDeadlineTimer until;
    const std::function<bool()> *cancelled = nullptr;
    bool stillHeld = false;
};
thread_local AwaitState *awaitState = nullptr;
struct AwaitCancelled
{
};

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

QString modeText(mode_t mode)
{
    return QString::asprintf("%04o", unsigned(mode & 07777));
}

QString nameOfUser(uid_t uid)
{
    struct passwd entry;
    struct passwd *found = nullptr;
    char buffer[4096];
    if (::getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found)
        return QString::fromLocal8Bit(found->pw_name);
    return QString::number(uid);
}

// Whether a user is a person rather than the system: Debian gives people the ids from 1000 to
// 59999; root, nobody and the services have the others.
bool isPerson(uid_t uid)
{
    return uid >= 1000 && uid < 60000;
}

// A person's home folder, as the user database gives it; empty for none.
QString homeOf(uid_t uid)
{
    struct passwd entry;
    struct passwd *found = nullptr;
    char buffer[4096];
    if (::getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) != 0 || !found || !found->pw_dir || !*found->pw_dir)
        return {};
    return QDir::cleanPath(QFile::decodeName(found->pw_dir));
}

// The server may run as root and opens what the folder's links lead to: the folder is used only
// when no one but root, the user running the program and the folder's group can change what it
// holds. Every folder on the way to it and every link there belongs to root or to this user (an
// owner can always replace what a folder holds), and no one else may write in it; a folder above
// it may let anyone write when it has the sticky bit, which keeps everyone from replacing what
// belongs to another (the next step's owner is checked too). The sticky bit does not make the
// ports folder itself safe: anyone could add a number that is missing.
//
// Giving root what belongs to a person (a home folder, or what lies in one) would take it from
// them: the refusal advises that only for the ports folder itself and what the system owns.
void checkTrusted(const QString &folder)
{
    const uid_t self = ::geteuid();
    bool inHome = false; // a person's home folder lies on the way so far
    const auto judge = [&](const QString &path, const struct stat &st, bool last) {
        if (S_ISDIR(st.st_mode) && isPerson(st.st_uid) && homeOf(st.st_uid) == path)
            inHome = true;
        if (st.st_uid != 0 && st.st_uid != self) {
            const QString owners = self == 0 ? QStringLiteral("root") : MoCatalog::tr_("root или %1").arg(nameOfUser(self));
            if (inHome || (isPerson(st.st_uid) && !last)) {
                raiseFolderError(folder, MoCatalog::tr_("%1 принадлежит пользователю %2, а папка COM портов и путь к ней должны "
                                                        "принадлежать %3: выберите для номеров COM портов другую папку, "
                                                        "вне папок пользователей")
                                             .arg(path, nameOfUser(st.st_uid), owners));
            }
            raiseFolderError(folder, MoCatalog::tr_("%1 принадлежит пользователю %2, а папка COM портов и путь к ней должны "
                                                    "принадлежать %3: sudo chown -h root %1")
                                         .arg(path, nameOfUser(st.st_uid), owners));
        }
        if (S_ISDIR(st.st_mode) && (st.st_mode & S_IWOTH) && (last || !(st.st_mode & S_ISVTX))) {
            raiseFolderError(folder, MoCatalog::tr_("в %1 может писать любой пользователь (права %2); права должны быть %3: "
                                                    "sudo chmod o-w %1")
                                         .arg(path, modeText(st.st_mode), modeText(st.st_mode & ~S_IWOTH)));
        }
    };
    struct stat st;
    QStringList todo = folder.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (::lstat("/", &st) != 0)
        raiseFolderError(folder, errno);
    judge(QStringLiteral("/"), st, todo.isEmpty());
    QString at; // the path so far, every link on it resolved; empty: the root
    int links = 0;
    while (!todo.isEmpty()) {
        const QString name = todo.takeFirst();
        if (name == QLatin1String("."))
            continue;
        if (name == QLatin1String("..")) {
            at.truncate(std::max<qsizetype>(at.lastIndexOf(QLatin1Char('/')), 0));
            continue;
        }
        const QString path = at + QLatin1Char('/') + name;
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
            raiseFolderError(folder, errno);
        judge(path, st, todo.isEmpty());
        if (S_ISLNK(st.st_mode)) {
            const QString target = linkText(path);
            if (target.isEmpty() || ++links > 40)
                raiseFolderError(folder, target.isEmpty() ? errno : ELOOP);
            todo = target.split(QLatin1Char('/'), Qt::SkipEmptyParts) + todo;
            if (target.startsWith(QLatin1Char('/')))
                at.clear();
            continue;
        }
        if (!S_ISDIR(st.st_mode))
            raiseFolderError(folder, ENOTDIR);
        at = path;
    }
}

// The numbering's lock: a file of the folder that its group alone may open, so that no one else
// can hold the numbering (anyone who may read the folder could lock the folder itself).
QString lockPath(const QString &ports)
{
    return ports + QStringLiteral("/.lock");
}

// Makes the lock file as the set-up does (mode 0660, the folder's group); its descriptor, else -1
// with err set (EEXIST: made meanwhile).
int makeLockFile(const QString &ports, int &err)
{
    const QByteArray path = QFile::encodeName(lockPath(ports));
    // Nobody else opens it before it has its group and mode.
    const int fd = ::open(path.constData(), O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        err = errno;
        return -1;
    }
    struct stat folder, made;
    if (::stat(QFile::encodeName(ports).constData(), &folder) != 0 || ::fstat(fd, &made) != 0
        || (made.st_gid != folder.st_gid && ::fchown(fd, uid_t(-1), folder.st_gid) != 0) || ::fchmod(fd, 0660) != 0) {
        err = errno;
        ::close(fd);
        ::unlink(path.constData());
        return -1;
    }
    TLogger(QStringLiteral("PortNames")).Info(QStringLiteral("made ") + lockPath(ports));
    return fd;
}

// Why this user cannot do something in the folder, with who can where that is the reason.
QString numberingReason(const QString &ports, int err)
{
    QString reason = SystemErrorText(err);
    if ((err == EACCES || err == EPERM) && ports == SystemComPortsFolder())
        reason += MoCatalog::tr_(" (номера новым устройствам дают члены группы %1)").arg(QLatin1String(ComPortsGroup));
    return reason;
}

// Holds the numbering of a folder while links are made in it, one numbering at a time. Waits a
// bounded time for another program that holds it; error() then says why nothing can be numbered
// now.
class NumberingLock
{
public:
    explicit NumberingLock(const QString &ports);
    ~NumberingLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    NumberingLock(const NumberingLock &) = delete;
    NumberingLock &operator=(const NumberingLock &) = delete;

    const QString &error() const { return m_error; }

private:
    QString hold(const QString &ports); // the error

    int m_fd = -1;
    QString m_error;
};

NumberingLock::NumberingLock(const QString &ports)
{
    m_error = hold(ports);
    if (!m_error.isEmpty() && m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

QString NumberingLock::hold(const QString &ports)
{
    const QString path = lockPath(ports);
    const QByteArray native = QFile::encodeName(path);
    // Not followed, and no FIFO waited for: a member of the group may have put anything there.
    const int flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    m_fd = ::open(native.constData(), flags);
    if (m_fd < 0 && errno == ENOENT) {
        // A folder of an older layout.
        int err = 0;
        m_fd = makeLockFile(ports, err);
        if (m_fd < 0 && err == EEXIST)
            m_fd = ::open(native.constData(), flags);
        // Whoever may not make it may not make links there either.
        if (m_fd < 0 && err != EEXIST)
            return MoCatalog::tr_("в папке %1 нельзя создать файл блокировки %2: %3").arg(ports, path, numberingReason(ports, err));
    }
    struct stat st;
    if (m_fd < 0 && errno == ELOOP)
        return MoCatalog::tr_("файл блокировки %1 - ссылка, а не обычный файл").arg(path);
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0)
        return MoCatalog::tr_("файл блокировки %1 не открыть: %2").arg(path, numberingReason(ports, errno));
    if (!S_ISREG(st.st_mode))
        return MoCatalog::tr_("файл блокировки %1 - не обычный файл").arg(path);
    if (st.st_mode & S_IRWXO) {
        return MoCatalog::tr_("файл блокировки %1 может открыть любой пользователь (права %2); права должны быть %3: "
                              "sudo chmod o= %1")
            .arg(path, modeText(st.st_mode), modeText(st.st_mode & ~S_IRWXO));
    }
    std::function<void()> hook;
    int waitMs = 0;
    {
        QMutexLocker lock(&folderMutex);
        hook = lockWaitHook;
        waitMs = numberingWaitMs;
    }
    const TComPortNumberingWait way = numberingWay;
    AwaitState *const await = way == TComPortNumberingWait::Wait ? awaitState : nullptr;
    int err = 0;
    if (await) {
        // Given up between two looks at the lock, as when it stayed held.
        const std::function<void()> waiting = [&] {
            if (hook)
                hook();
            if (await->cancelled && *await->cancelled && (*await->cancelled)())
                throw AwaitCancelled();
        };
        try {
            err = lockWithin(m_fd, await->until, waiting);
        } catch (const AwaitCancelled &) {
            err = EWOULDBLOCK;
        }
        if (err == EWOULDBLOCK)
            await->stillHeld = true;
    } else {
        err = lockWithin(m_fd, QDeadlineTimer(way == TComPortNumberingWait::Wait ? waitMs : 0), hook);
    }
    if (err == 0)
        return {};
    if (err != EWOULDBLOCK)
        return MoCatalog::tr_("файл блокировки %1 не заблокировать: %2").arg(path, SystemErrorText(err));
    if (way == TComPortNumberingWait::Defer) {
        // Thrown from the constructor: the destructor does not close it.
        ::close(m_fd);
        m_fd = -1;
        throw EComPortNumberingDeferred();
    }
    return MoCatalog::tr_("папку %1 держит другая программа (ждали %2 с)").arg(ports, QString::number(waitMs / 1000.0));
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
    int lockErr = 0;
    const int lock = makeLockFile(folder, lockErr); // else made by the first numbering that may
    if (lock >= 0)
        ::close(lock);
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

// A number keeps beside it what it knows of its device: the record .COM<n>, a link whose text is
// the number's own link text and, a line each, the device's identity (TtyInfo::key) and, for a
// number by a by-id name, the socket (its by-path name) where the device was last seen alone, or
// nothing where the name was seen shared before any socket was known. A number by socket is
// made for the device of that identity; one by name that two present devices share goes on
// opening only the device in that socket, as a number by socket. A link is written whole or not
// at all, and whoever may read the folder may read it; a record left from an earlier link of the
// number describes nothing.
struct Record
{
    QString identity;
    std::optional<QString> socket; // numbers by name only
};

QString recordPath(const QString &ports, int number)
{
    return ports + QStringLiteral("/.") + comName(number);
}

QString recordText(const QString &linkTarget, const Record &record)
{
    QStringList lines{linkTarget, record.identity};
    if (record.socket)
        lines << *record.socket;
    return lines.join(QLatin1Char('\n'));
}

std::optional<Record> recordOf(const QString &ports, int number, const QString &linkTarget)
{
    const QStringList lines = linkText(recordPath(ports, number)).split(QLatin1Char('\n'));
    if (lines.size() < 2 || lines.at(0) != linkTarget)
        return std::nullopt;
    return Record{lines.at(1), lines.size() > 2 ? std::optional<QString>(lines.at(2)) : std::nullopt};
}

// Links COM<number> to target after its record, when there is one, so that whoever sees the link
// sees the record. 0, else the errno of the failure (EEXIST: someone made the number meanwhile).
int linkNumber(const QString &ports, int number, const QString &target, const Record *record)
{
    const QByteArray recordName = QFile::encodeName(recordPath(ports, number));
    const QByteArray link = QFile::encodeName(ports + QLatin1Char('/') + comName(number));
    // The number is free: a record of it is left from a link removed by hand.
    if (::unlink(recordName.constData()) != 0 && errno != ENOENT)
        return errno;
    if (record && ::symlink(QFile::encodeName(recordText(target, *record)).constData(), recordName.constData()) != 0)
        return errno;
    if (::symlink(QFile::encodeName(target).constData(), link.constData()) == 0)
        return 0;
    const int err = errno;
    if (record)
        ::unlink(recordName.constData()); // a link made meanwhile is not the one it describes
    return err;
}

// Puts a link with the text in place of path at once, so that no one sees it missing. 0, else
// the errno of the failure. The temporary link is the thread's own: two threads of a program
// may keep what they learnt of the same number at once.
int replaceLink(const QString &path, const QString &text)
{
    const QFileInfo info(path);
    const QByteArray temporary =
        QFile::encodeName(info.path() + QStringLiteral("/.new-%1-%2-%3").arg(info.fileName()).arg(::getpid()).arg(::gettid()));
    ::unlink(temporary.constData());
    if (::symlink(QFile::encodeName(text).constData(), temporary.constData()) != 0)
        return errno;
    if (::rename(temporary.constData(), QFile::encodeName(path).constData()) == 0)
        return 0;
    const int err = errno;
    ::unlink(temporary.constData());
    return err;
}

// What a look at the folder learnt of a number, to be kept for every program that looks later.
struct Learnt
{
    QString link; // the number's link text
    Record record;
};

// What one look at the folders finds.
struct Scan
{
    Folders f;
    QList<TComPortInfo> present;
    QSet<int> taken;              // numbers of every link (dangling too) and every built-in port
    QHash<int, QString> refused;  // numbers whose link must not be opened now, and why
    QStringList unnumbered;       // USB ttys that no link leads to
    QHash<QString, QString> target; // of an unnumbered tty: the udev name its link is to lead to
    QHash<QString, Record> record;  // of an unnumbered tty: what its number is to keep beside it
    QMap<int, QString> failed;    // numbers new devices were to get, and why they did not
    QMap<int, Learnt> learnt;     // numbers whose link or record is to change
};

// One link of the ports folder.
struct PortLink
{
    int number = 0;
    QString path;      // what opens it
    QString text;      // what it holds
    QString tty;       // the tty it leads to; empty when it dangles
    QString via;       // the name it holds, absolute
    QString viaFolder;
    std::optional<Record> record;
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
    const QHash<QString, QString> byId = namesIn(s.f.byId);
    const QHash<QString, QString> byPath = namesIn(s.f.byPath);
    const auto socketOf = [&](const QString &tty) {
        return byPath.contains(tty) ? s.f.byPath + QLatin1Char('/') + byPath.value(tty) : QString();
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
        l.text = linkText(l.path);
        l.via = QDir::cleanPath(QDir(ports).absoluteFilePath(l.text));
        l.viaFolder = QFileInfo(l.via).path();
        if (l.viaFolder == s.f.byPath || l.viaFolder == s.f.byId)
            l.record = recordOf(ports, number, l.text);
        if (l.viaFolder == s.f.byPath && l.record)
            bySocket.insert(l.record->identity);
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
    for (PortLink &l : links) {
        if (l.tty.isEmpty() || l.viaFolder == s.f.byPath)
            continue;
        if (usb.contains(l.tty) && l.viaFolder == s.f.byId) {
            // udev gives a name that several devices share to the one that came last: the name
            // can no longer tell which of them the number means.
            const TtyInfo &info = usb[l.tty];
            const QStringList twins = sharing(info.key);
            const std::optional<QString> socket = l.record ? l.record->socket : std::nullopt;
            if (twins.size() > 1 && socket && !socket->isEmpty()) {
                // Its device was alone in that socket when last seen: from now on the number
                // opens only the device there, as a number by socket does.
                bySocket.insert(info.key);
                s.learnt.insert(l.number, {*socket, Record{info.key, std::nullopt}});
                l.via = *socket;
                l.viaFolder = s.f.byPath;
                l.path = *socket; // till the link itself says so
                l.record = Record{info.key, std::nullopt};
                l.tty = QFileInfo::exists(*socket) ? ttyBehind(s.f.sys, *socket) : QString();
                continue;
            }
            if (twins.size() > 1 || (socket && socket->isEmpty())) {
                // Where its device was is not known: neither device gets another number, and
                // the number opens neither, also once one of them is gone.
                for (const QString &twin : twins)
                    mappedTtys.insert(twin);
                const QString why = twins.size() > 1
                    ? MoCatalog::tr_("%1 ведет к имени %2, общему для нескольких устройств (%3): "
                                     "свяжите номер с гнездом устройства в %4")
                          .arg(comName(l.number), l.via, twins.join(QStringLiteral(", ")), s.f.byPath)
                    : MoCatalog::tr_("%1 ведет к имени %2, которое было общим для нескольких устройств: "
                                     "свяжите номер с гнездом устройства в %3")
                          .arg(comName(l.number), l.via, s.f.byPath);
                s.refused.insert(l.number, why);
                if (!socket)
                    s.learnt.insert(l.number, {l.text, Record{info.key, QString()}});
                continue;
            }
            ownNumber.insert(l.tty);
            const QString here = socketOf(l.tty);
            if (!here.isEmpty() && socket != here)
                s.learnt.insert(l.number, {l.text, Record{info.key, here}});
        }
        take(l);
    }
    // A socket's number opens the device in its socket while that is the device it was made for
    // (any device, for one made by hand), whatever name udev gives it meanwhile: a device that
    // has a number keeps it where that number finds it. A device with a number of its own does
    // not take it.
    for (const PortLink &l : std::as_const(links)) {
        if (l.viaFolder != s.f.byPath)
            continue;
        const std::optional<QString> madeFor = l.record ? std::optional<QString>(l.record->identity) : std::nullopt;
        if (l.tty.isEmpty()) {
            const QStringList elsewhere = madeFor ? sharing(*madeFor) : QStringList();
            if (!elsewhere.isEmpty()) {
                s.refused.insert(l.number, MoCatalog::tr_("%1 открывает только устройство в гнезде %2, а оно пусто; "
                                                            "такое же устройство (%3) сейчас в другом гнезде")
                                               .arg(comName(l.number), l.via, elsewhere.join(QStringLiteral(", "))));
            }
            continue;
        }
        if (ownNumber.contains(l.tty)) {
            s.refused.insert(l.number, MoCatalog::tr_("%1 - номер гнезда %2, в котором сейчас устройство со своим номером (%3)")
                                           .arg(comName(l.number), l.via, l.tty));
            continue;
        }
        if (madeFor && *madeFor != usb.value(l.tty).key) {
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
    for (const QString &tty : std::as_const(s.unnumbered)) {
        const TtyInfo info = usb.value(tty);
        const bool ownName = byId.contains(tty) && !info.serial.isEmpty() && sharing(info.key).size() == 1
                             && !bySocket.contains(info.key);
        const QString socket = socketOf(tty);
        if (ownName) {
            s.target.insert(tty, s.f.byId + QLatin1Char('/') + byId.value(tty));
            if (!socket.isEmpty())
                s.record.insert(tty, Record{info.key, socket});
        } else if (!socket.isEmpty()) {
            s.target.insert(tty, socket);
            s.record.insert(tty, Record{info.key, std::nullopt});
        }
    }
    return s;
}

// Keeps what the look at the folder learnt, so that every program that looks later knows it.
// Whoever may not write in the folder leaves that to the next program that may: the look
// itself already went by it.
void keepLearnt(const Scan &s)
{
    const TLogger logger(QStringLiteral("PortNames"));
    for (auto it = s.learnt.cbegin(); it != s.learnt.cend(); ++it) {
        const QString link = s.f.ports + QLatin1Char('/') + comName(it.key());
        int err = replaceLink(recordPath(s.f.ports, it.key()), recordText(it->link, it->record));
        if (err == 0 && linkText(link) != it->link) {
            err = replaceLink(link, it->link);
            if (err == 0)
                logger.Info(QStringLiteral("%1 -> %2: its name is shared").arg(comName(it.key()), it->link));
        }
        if (err != 0)
            logger.Debug(QStringLiteral("%1 not kept: %2").arg(recordPath(s.f.ports, it.key()), SystemErrorText(err)));
    }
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
// only, since nothing would find that device again. A device whose link cannot be made, or
// whose numbering cannot be held (lockError), gets none: a number that nothing keeps could
// mean another device at the next listing.
void numberNewDevices(Scan &s, const QString &lockError)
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
        int number = lowestFree(s.taken);
        QString path = QStringLiteral("/dev/") + tty;
        if (!target.isEmpty()) {
            QString reason = lockError;
            if (reason.isEmpty()) {
                const auto record = s.record.constFind(tty);
                int err = 0;
                for (;;) {
                    err = hook ? hook(number) : 0;
                    if (err == 0)
                        err = linkNumber(s.f.ports, number, target, record != s.record.cend() ? &*record : nullptr);
                    if (err != EEXIST)
                        break;
                    // Made meanwhile by someone who did not take the lock (a hand-made link).
                    s.taken.insert(number);
                    number = lowestFree(s.taken);
                }
                if (err != 0) {
                    reason = MoCatalog::tr_("в папке %1 нельзя создать ссылку на %2: %3")
                                 .arg(s.f.ports, target, numberingReason(s.f.ports, err));
                }
            }
            s.taken.insert(number);
            if (!reason.isEmpty()) {
                const QString device = info.product.isEmpty() ? tty : QStringLiteral("%1 (%2)").arg(tty, info.product);
                s.failed.insert(number, MoCatalog::tr_("Новое устройство %1 не получило номер COM порта: %2").arg(device, reason));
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

Scan listIn(const QString &ports)
{
    Scan s = scanPorts(ports);
    std::optional<NumberingLock> lock;
    if (!s.target.isEmpty()) {
        lock.emplace(ports);
        // Another program may have been numbering the same devices: look again under the lock.
        if (lock->error().isEmpty())
            s = scanPorts(ports);
    }
    keepLearnt(s);
    numberNewDevices(s, lock ? lock->error() : QString());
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
    checkTrusted(folder);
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
        // A number made already: no numbering is waited for.
        const Scan s = scanPorts(ports);
        keepLearnt(s);
        const QString why = s.refused.value(number);
        if (!why.isEmpty())
            RaiseError(E_PORTUNAVAILABLE, why);
        for (const TComPortInfo &port : s.present) {
            if (port.Number == number)
                return port.Path;
        }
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

QString ProcFolder()
{
    return folderSetting(procFolder);
}

void SetProcFolder(const QString &folder)
{
    setFolderSetting(procFolder, folder);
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

void SetComPortNumberingWait(int ms)
{
    QMutexLocker lock(&folderMutex);
    numberingWaitMs = ms;
}

int ComPortNumberingWait()
{
    QMutexLocker lock(&folderMutex);
    return numberingWaitMs;
}

void SetComPortLockWaitHook(std::function<void()> hook)
{
    QMutexLocker lock(&folderMutex);
    lockWaitHook = std::move(hook);
}

TComPortNumberingWaitScope::TComPortNumberingWaitScope(TComPortNumberingWait way) : m_before(numberingWay)
{
    numberingWay = way;
}

TComPortNumberingWaitScope::~TComPortNumberingWaitScope()
{
    numberingWay = m_before;
}

bool AwaitComPortNumbering(QDeadlineTimer until, const std::function<bool()> &cancelled)
{
    const TComPortNumberingWaitScope wait(TComPortNumberingWait::Wait);
    AwaitState state{until, &cancelled, false};
    AwaitState *const before = std::exchange(awaitState, &state);
    try {
        QStringList unnumbered;
        ListComPorts(&unnumbered);
    } catch (const Exception &e) {
        TLogger(QStringLiteral("PortNames")).Debug(QStringLiteral("numbering awaited: ") + e.message());
    }
    awaitState = before;
    return !state.stillHeld;
}

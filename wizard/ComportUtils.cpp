#include "ComportUtils.h"

#include "PortNames.h"
#include "untLogger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>

namespace {

// The four characters after the first Key as a hexadecimal number, 0 when they do not
// convert; false when Key is missing.
bool readHex(const QString &Text, const QString &Key, quint16 &Value)
{
    const qsizetype at = Text.indexOf(Key);
    if (at < 0)
        return false;
    bool ok = false;
    const uint value = Text.mid(at + Key.size(), 4).toUInt(&ok, 16);
    Value = ok ? quint16(value) : 0;
    return true;
}

} // namespace

int ParseComNumber(const QString &FriendlyName)
{
    if (FriendlyName.contains(QLatin1String("(LPT")))
        return -1;
    const qsizetype start = FriendlyName.indexOf(QLatin1String("(COM"));
    if (start < 0)
        return -1;
    const qsizetype end = FriendlyName.indexOf(QLatin1Char(')'), start);
    if (end < 0)
        return -1;
    bool ok = false;
    const int number = FriendlyName.mid(start + 4, end - start - 4).toInt(&ok, 10);
    return ok ? number : -1;
}

void ParseVidPid(const QString &HWStr, quint16 &Vid, quint16 &Pid)
{
    Vid = 0;
    Pid = 0;
    const QString text = HWStr.toLower();
    if (readHex(text, QStringLiteral("vid_"), Vid))
        readHex(text, QStringLiteral("pid_"), Pid);
}

namespace {

QString &sysClassFolder()
{
    static QString folder = QStringLiteral("/sys/class/tty");
    return folder;
}

QString readLine(const QString &Path)
{
    QFile file(Path);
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

TtyInfo ttyInfo(const QString &TtyName)
{
    TtyInfo info;
    if (TtyName.isEmpty() || TtyName.contains(QLatin1Char('/')))
        return info;
    const QString entry = sysClassFolder() + QLatin1Char('/') + TtyName;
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

// The tty a mapped link leads to: the final device's name when the system knows it, else the
// name the link names (a link to a by-id name or to a link of its own).
QString mappedTtyName(const QString &Link)
{
    const QString final = QFileInfo(QFileInfo(Link).canonicalFilePath()).fileName();
    if (QFileInfo::exists(sysClassFolder() + QLatin1Char('/') + final))
        return final;
    return QFileInfo(QFileInfo(Link).symLinkTarget()).fileName();
}

TSerialPortRec makeRec(int Number, const QString &TtyName, const TtyInfo &Info)
{
    TSerialPortRec rec;
    rec.ComNumber = Number;
    rec.Name = QStringLiteral("COM") + QString::number(Number);
    const QString description = Info.product.isEmpty() ? TtyName : Info.product;
    rec.FriendlyName = description + QStringLiteral(" (COM") + QString::number(Number) + QLatin1Char(')');
    rec.HWStr = Info.hwStr;
    return rec;
}

QString hex4(quint16 Value)
{
    return QString::number(Value, 16).rightJustified(4, QLatin1Char('0')).toUpper();
}

} // namespace

quint16 TSerialPortRec::GetVID() const
{
    quint16 vid = 0, pid = 0;
    ParseVidPid(HWStr, vid, pid);
    return vid;
}

quint16 TSerialPortRec::GetPID() const
{
    quint16 vid = 0, pid = 0;
    ParseVidPid(HWStr, vid, pid);
    return pid;
}

QString TSerialPorts::SysClassFolder()
{
    return sysClassFolder();
}

void TSerialPorts::SetSysClassFolder(const QString &AFolder)
{
    sysClassFolder() = AFolder;
}

int TSerialPorts::IndexOfComNumber(int N) const
{
    for (qsizetype i = 0; i < size(); ++i) {
        if (at(i).ComNumber == N)
            return int(i);
    }
    return -1;
}

void TSerialPorts::Update()
{
    const TLogger logger(QStringLiteral("ComportUtils"));
    logger.Debug(QStringLiteral("EnumPorts"));
    clear();

    QList<TSerialPortRec> found;
    QSet<QString> mappedTtys;
    QSet<int> mappedNumbers;
    for (int number : MappedComPorts()) {
        const QString link = ComPortsFolder() + QStringLiteral("/COM") + QString::number(number);
        // An adapter that is unplugged leaves its link dangling: not present.
        if (!QFileInfo::exists(link))
            continue;
        const QString tty = mappedTtyName(link);
        mappedTtys.insert(tty);
        mappedNumbers.insert(number);
        found << makeRec(number, tty, ttyInfo(tty));
    }
    const QStringList ttys = QDir(sysClassFolder()).entryList({QStringLiteral("ttyS*")}, QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &tty : ttys) {
        bool ok = false;
        const int index = tty.mid(4).toInt(&ok);
        if (!ok || index < 0 || tty != QStringLiteral("ttyS") + QString::number(index))
            continue;
        const int number = index + 1;
        if (mappedNumbers.contains(number) || mappedTtys.contains(tty))
            continue;
        const TtyInfo info = ttyInfo(tty);
        if (info.present)
            found << makeRec(number, tty, info);
    }
    std::sort(found.begin(), found.end(),
              [](const TSerialPortRec &a, const TSerialPortRec &b) { return a.ComNumber < b.ComNumber; });

    for (const TSerialPortRec &rec : found) {
        append(rec);
        logger.Debug(QStringLiteral("  ") + rec.Name);
        logger.Debug(QStringLiteral("  ") + rec.FriendlyName);
        logger.Debug(QStringLiteral("  ") + rec.HWStr);
        logger.Debug(QStringLiteral("  vid=%1 pid=%2").arg(hex4(rec.GetVID()), hex4(rec.GetPID())));
        logger.Debug(QStringLiteral("----------------"));
    }
}

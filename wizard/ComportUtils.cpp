/*
 * Turns the system's serial port names into TSerialPortRec values. ParseComNumber and ParseVidPid
 * read the port number, vendor and product from a friendly name and a hardware identifier. Update
 * empties the list, builds one record per port from ListComPorts, logs each with its identifiers
 * and returns the reasons for devices left without a number. The tty folder accessors pass
 * straight through to the port enumeration's setting.
 */
#include "ComportUtils.h"

#include "PortNames.h"
#include "untLogger.h"

namespace {

// The four characters after the first Key as a hexadecimal number, 0 when they do not
// convert; false when Key is missing.
bool readHex(const QString &Text, const QString &Key, quint16 &Value)
{
    // With "usb\vid_0e8d&pid_2000" and the key "vid_", the four characters after the key are
    // "0e8d", read as 0x0E8D; near the end of the text fewer characters are taken.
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
    // A printer port is refused even when the name also holds "(COM".
    if (FriendlyName.contains(QLatin1String("(LPT")))
        return -1;
    const qsizetype start = FriendlyName.indexOf(QLatin1String("(COM"));
    if (start < 0)
        return -1;
    const qsizetype end = FriendlyName.indexOf(QLatin1Char(')'), start);
    if (end < 0)
        return -1;
    bool ok = false;
    // For "USB Serial (COM7)" the text between "(COM" and ")" is "7"; "(COM)" leaves an empty
    // number, which does not convert and gives -1.
    const int number = FriendlyName.mid(start + 4, end - start - 4).toInt(&ok, 10);
    return ok ? number : -1;
}

void ParseVidPid(const QString &HWStr, quint16 &Vid, quint16 &Pid)
{
    Vid = 0;
    Pid = 0;
    // Lowered once so the lowercase keys also match "VID_" and "PID_".
    const QString text = HWStr.toLower();
    if (readHex(text, QStringLiteral("vid_"), Vid))
        readHex(text, QStringLiteral("pid_"), Pid);
}

namespace {

TSerialPortRec makeRec(const TComPortInfo &Port)
{
    TSerialPortRec rec;
    rec.ComNumber = Port.Number;
    rec.Name = QStringLiteral("COM") + QString::number(Port.Number);
    // The product name when known, else the tty name; the "(COM<n>)" suffix lets ParseComNumber
    // read the number back from the friendly name.
    const QString description = Port.Product.isEmpty() ? Port.TtyName : Port.Product;
    rec.FriendlyName = description + QStringLiteral(" (COM") + QString::number(Port.Number) + QLatin1Char(')');
    rec.HWStr = Port.HWStr;
    return rec;
}

QString hex4(quint16 Value)
{
    // 0xE8D gives "0E8D": four hexadecimal digits, zero-padded and in upper case.
    return QString::number(Value, 16).rightJustified(4, QLatin1Char('0')).toUpper();
}

} // namespace

quint16 TSerialPortRec::GetVID() const
{
    // HWStr is parsed again on each call; nothing is cached.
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
    return SysClassTtyFolder();
}

void TSerialPorts::SetSysClassFolder(const QString &AFolder)
{
    SetSysClassTtyFolder(AFolder);
}

int TSerialPorts::IndexOfComNumber(int N) const
{
    // The index of the first record with that number, or -1 when none has it.
    for (qsizetype i = 0; i < size(); ++i) {
        if (at(i).ComNumber == N)
            return int(i);
    }
    return -1;
}

QStringList TSerialPorts::Update()
{
    const TLogger logger(QStringLiteral("ComportUtils"));
    logger.Debug(QStringLiteral("EnumPorts"));
    clear();

    QStringList unnumbered;
    // ListComPorts fills unnumbered with one reason per device it could not number, and it is
    // returned unchanged.
    for (const TComPortInfo &port : ListComPorts(&unnumbered)) {
        const TSerialPortRec rec = makeRec(port);
        append(rec);
        logger.Debug(QStringLiteral("  ") + rec.Name);
        logger.Debug(QStringLiteral("  ") + rec.FriendlyName);
        logger.Debug(QStringLiteral("  ") + rec.HWStr);
        logger.Debug(QStringLiteral("  vid=%1 pid=%2").arg(hex4(rec.GetVID()), hex4(rec.GetPID())));
        logger.Debug(QStringLiteral("----------------"));
    }
    return unnumbered;
}

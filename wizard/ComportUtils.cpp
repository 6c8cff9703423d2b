#include "ComportUtils.h"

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

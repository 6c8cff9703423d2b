/*
 * Holds the single global ServerParams. Each load starts from SetDefaults, then takes values from
 * either the registry key under HKEY_CURRENT_USER or the slash parameters of the command line, so
 * a value the source does not give is the default, not an earlier one. SaveServerParams writes all
 * five values back to the registry key.
 */
#include "ServerParams.h"

#include "Registry.h"

#include <limits>

TServerParams ServerParams;

namespace {

constexpr qint32 MaxTCPPort = 65535;
// A time-out in seconds whose milliseconds still fit the 32-bit setting.
constexpr qint32 MaxCloseTimeoutSeconds = std::numeric_limits<qint32>::max() / 1000;

bool validPort(qint64 value) { return value >= 0 && value <= MaxTCPPort; }

// A plain decimal number, optionally signed; anything else is not a number.
bool toNumber(const QString &text, qint64 &value)
{
    // More than 12 characters is refused before conversion, so the qint64 result cannot overflow.
    // A leading sign is kept for the range checks below.
    if (text.isEmpty() || text.size() > 12)
        return false;
    bool ok = false;
    value = text.toLongLong(&ok, 10);
    return ok;
}

} // namespace

QString ServerParamsKey()
{
    return QStringLiteral("\\SOFTWARE\\Morvantel\\Velmo\\A4\\Params");
}

void SetDefaults()
{
    ServerParams = TServerParams{};
}

void LoadServerParams()
{
    SetDefaults();
    try {
        TRegistry reg(KEY_READ);
        reg.setRootKey(HKEY_CURRENT_USER);
        // Without the key, the defaults set above stay.
        if (!reg.OpenKeyReadOnly(ServerParamsKey()))
            return;
        if (reg.ValueExists(QStringLiteral("AutoRecCancel")))
            ServerParams.AutoRecCancel = reg.ReadBool(QStringLiteral("AutoRecCancel"));
        if (reg.ValueExists(QStringLiteral("AutoPortClose")))
            ServerParams.AutoPortClose = reg.ReadBool(QStringLiteral("AutoPortClose"));
        if (reg.ValueExists(QStringLiteral("CloseTimeout"))) {
            const qint32 value = reg.ReadInteger(QStringLiteral("CloseTimeout"));
            // A negative CloseTimeout keeps the default. Zero is taken.
            if (value >= 0)
                ServerParams.CloseTimeout = value;
        }
        if (reg.ValueExists(QStringLiteral("TCPEnabled")))
            ServerParams.TCPEnabled = reg.ReadBool(QStringLiteral("TCPEnabled"));
        if (reg.ValueExists(QStringLiteral("TCPPort"))) {
            const qint32 value = reg.ReadInteger(QStringLiteral("TCPPort"));
            if (validPort(value))
                ServerParams.TCPPort = value;
        }
    } catch (...) {
        // What was read so far stays.
    }
}

void SaveServerParams()
{
    try {
        TRegistry reg(KEY_ALL_ACCESS);
        reg.setRootKey(HKEY_CURRENT_USER);
        if (!reg.OpenKey(ServerParamsKey(), true))
            return;
        // The writes happen between the group's creation and commit(). An exception skips commit
        // and is swallowed.
        TRegistryUpdate group(HKEY_CURRENT_USER);
        reg.WriteBool(QStringLiteral("AutoRecCancel"), ServerParams.AutoRecCancel);
        reg.WriteBool(QStringLiteral("AutoPortClose"), ServerParams.AutoPortClose);
        reg.WriteInteger(QStringLiteral("CloseTimeout"), ServerParams.CloseTimeout);
        reg.WriteInteger(QStringLiteral("TCPPort"), ServerParams.TCPPort);
        reg.WriteBool(QStringLiteral("TCPEnabled"), ServerParams.TCPEnabled);
        group.commit();
    } catch (...) {
    }
}

void ParseServerCommandLine(const QStringList &Params)
{
    SetDefaults();
    for (const QString &param : Params) {
        // The first character is not checked, so "/a" and "-a" both work. Parameters shorter than
        // two characters are skipped.
        if (param.size() < 2)
            continue;
        const QString rest = param.mid(2);
        qint64 number = 0;
        switch (param.at(1).unicode()) {
        case 'a':
            ServerParams.AutoPortClose = true;
            break;
        case 'p':
            // "/p30" gives 30000 ms. "/p", "/p-5" and "/px" all give the default 10000 ms.
            if (!toNumber(rest, number) || number < 0 || number > MaxCloseTimeoutSeconds)
                number = DefaultCloseTimeout / 1000;
            ServerParams.CloseTimeout = qint32(number * 1000);
            break;
        case 'r':
            ServerParams.AutoRecCancel = true;
            break;
        case 't':
            // "/t" gives 211 with TCP on. "/t0" gives port 0 with TCP off. "/t70000" falls back to
            // 211.
            if (!toNumber(rest, number) || !validPort(number))
                number = DefaultTCPPort;
            ServerParams.TCPPort = qint32(number);
            ServerParams.TCPEnabled = ServerParams.TCPPort != 0;
            break;
        // "--" options reach here through their second character '-' and change nothing.
        default:
            break;
        }
    }
}

QStringList ServerParamArgs(const QStringList &Params)
{
    QStringList result;
    // Only the "--" prefix is tested; a single "-" parameter is kept.
    for (const QString &param : Params)
        if (!param.startsWith(QLatin1String("--")))
            result << param;
    return result;
}

/*
 * Writes and removes the server's registration: the session bus's activation file under the user's
 * data folder and the application identifier key under HKEY_CLASSES_ROOT, and reads the
 * registration switches from the command line. RegisterServer writes the file, then the key, then
 * the permissions; UnregisterServer deletes the key, then the file.
 */
#include "ComServ.h"

#include "LangUtils.h"
#include "Registry.h"
#include "SharedFile.h"
#include "untDcom.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cstring>

namespace ComServ {

QString ClassDescription()
{
    return QStringLiteral("Tarvo: сервер ККТ");
}

QString ServiceFileName()
{
    QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is ignored like an empty one, falling back to ~/.local/share.
    if (dataHome.isEmpty() || !QDir::isAbsolutePath(dataHome))
        dataHome = QDir::homePath() + QStringLiteral("/.local/share");
    return dataHome + QStringLiteral("/dbus-1/services/") + QLatin1String(BusName) + QStringLiteral(".service");
}

namespace {

// The bus splits Exec like a shell: quote a path with blanks or quotes in it.
QString quoteExec(const QString &arg)
{
    static const QString special = QStringLiteral(" \t\"'\\$`");
    // An empty argument counts as not plain, so it is written as '' and still stays one argument.
    bool plain = !arg.isEmpty();
    for (QChar c : arg)
        if (special.contains(c))
            plain = false;
    if (plain)
        return arg;
    QString quoted = arg;
    // Each single quote becomes '\'' (close, escaped quote, reopen): /opt/it's gives
    // '/opt/it'\''s'.
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

} // namespace

QString ServiceFileText(const QString &programPath)
{
    // Example: "/usr/bin/tarvo" gives the line "Exec=/usr/bin/tarvo --dbus-activation".
    return QStringLiteral("[D-BUS Service]\nName=%1\nExec=%2 %3\n")
        .arg(QLatin1String(BusName), quoteExec(programPath), QLatin1String(ActivationSwitch));
}

void RegisterServer(const QString &programPath)
{
    const QString fileName = ServiceFileName();
    if (!QDir().mkpath(QFileInfo(fileName).absolutePath()))
        throw Exception(QStringLiteral("Cannot create the folder of %1").arg(fileName));
    // Replaced whole: a failed write leaves a file of before as it was.
    if (const int error = replaceFile(fileName, ServiceFileText(programPath).toUtf8()))
        throw Exception(QStringLiteral("Cannot write %1: %2").arg(fileName, QString::fromLocal8Bit(std::strerror(error))));

    {
        TRegistry reg(KEY_ALL_ACCESS);
        reg.setRootKey(HKEY_CLASSES_ROOT);
        if (!reg.OpenKey(AppIDKeyName(), true))
            throw ERegistryException(QStringLiteral("Cannot create %1").arg(AppIDKeyName()));
        // An empty value name writes the key's default value.
        reg.WriteString(QString(), ClassDescription());
    }
    // Only failures derived from std::exception are ignored; any other kind still leaves
    // RegisterServer.
    try {
        AddAppIDPermissions();
    } catch (const std::exception &) {
        // the server runs with whatever permissions the registry holds
    }
}

void UnregisterServer()
{
    TRegistry reg(KEY_ALL_ACCESS);
    reg.setRootKey(HKEY_CLASSES_ROOT);
    // The result of DeleteKey is not checked, so a missing key passes.
    reg.DeleteKey(AppIDKeyName());
    const QString fileName = ServiceFileName();
    // Only an existing file that cannot be removed raises.
    if (QFileInfo::exists(fileName) && !QFile::remove(fileName))
        throw Exception(QStringLiteral("Cannot remove %1").arg(fileName));
}

bool StartedByBus(const QStringList &arguments)
{
    return arguments.contains(QLatin1String(ActivationSwitch));
}

TStartSwitch FindStartSwitch(const QStringList &arguments)
{
    // Arguments not led by "-", "--" or "/" are skipped, and the first recognised switch wins:
    // "/regserver x --unregserver" gives Register.
    for (const QString &arg : arguments) {
        QString name = arg;
        if (name.startsWith(QLatin1String("--")))
            name.remove(0, 2);
        else if (name.startsWith(QLatin1Char('-')) || name.startsWith(QLatin1Char('/')))
            name.remove(0, 1);
        else
            continue;
        if (name.compare(QLatin1String("regserver"), Qt::CaseInsensitive) == 0)
            return TStartSwitch::Register;
        if (name.compare(QLatin1String("unregserver"), Qt::CaseInsensitive) == 0)
            return TStartSwitch::Unregister;
    }
    return TStartSwitch::None;
}

} // namespace ComServ

#include "DriverTypes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <unistd.h>

namespace {

const char *const MakerFolder = "Morvantel";
const char *const ProductFolder = "Velmo";

QString envPath(const char *name)
{
    return QString::fromLocal8Bit(qgetenv(name));
}

QString userDataHome()
{
    QString home = envPath("XDG_DATA_HOME");
    // Relative values are invalid by the XDG rules and ignored.
    if (home.isEmpty() || QDir::isRelativePath(home))
        home = QDir::homePath() + QStringLiteral("/.local/share");
    return home;
}

// base/Morvantel/Velmo (base/Morvantel without WithProduct).
QString dataFolderName(const QString &base, bool WithProduct)
{
    QString path = QDir::cleanPath(base);
    if (path.endsWith(QLatin1Char('/')) && path.size() > 1)
        path.chop(1);
    path += QLatin1Char('/') + QLatin1String(MakerFolder);
    if (WithProduct)
        path += QLatin1Char('/') + QLatin1String(ProductFolder);
    return path;
}

// Creates the data folder of base level by level; returns whether the result is a writable
// folder.
bool makeDataFolder(const QString &base, QString &result, bool WithProduct)
{
    const QString path = dataFolderName(base, WithProduct);
    QDir().mkdir(dataFolderName(base, false));
    if (WithProduct)
        QDir().mkdir(path);
    result = path;
    const QByteArray native = QFile::encodeName(path);
    return QFileInfo(path).isDir() && ::access(native.constData(), W_OK | X_OK) == 0;
}

QString userDataFolder(bool WithProduct)
{
    QString path;
    const QString home = userDataHome();
    // The user's own data home may itself be missing on a fresh account.
    QDir().mkpath(home);
    makeDataFolder(home, path, WithProduct);
    return path;
}

QString commonDataFolder(bool WithProduct)
{
    QString dirs = envPath("XDG_DATA_DIRS");
    if (dirs.isEmpty())
        dirs = QStringLiteral("/usr/local/share:/usr/share");
    QStringList candidates;
    for (const QString &dir : dirs.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        if (!QDir::isRelativePath(dir))
            candidates << dir;
    }
    candidates << QStringLiteral("/var/lib");
    for (const QString &base : candidates) {
        // Only existing bases: a data folder must not invent a tree such as /usr/local/share.
        if (!QFileInfo(base).isDir())
            continue;
        QString path;
        if (makeDataFolder(base, path, WithProduct))
            return path;
    }
    return userDataFolder(WithProduct);
}

} // namespace

QString GetUserLantrexPath()
{
    return userDataFolder(true);
}

QString UserLantrexPathName()
{
    return dataFolderName(userDataHome(), true);
}

QString GetCommonLantrexPath()
{
    return commonDataFolder(true);
}

QString GetCommonDataPath()
{
    return commonDataFolder(false);
}

QString GetModFileName()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationFilePath();
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

HKEY GetRegistryRootKey(int storageType)
{
    return storageType == 0 ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

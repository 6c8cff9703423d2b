#include "PortNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

QString ComPortsFolder()
{
    QString config = QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME"));
    if (config.isEmpty() || QDir::isRelativePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    return QDir::cleanPath(config) + QStringLiteral("/morvantel/ports");
}

QString ResolveComPort(int number)
{
    if (number < 1)
        return {};
    const QString link = ComPortsFolder() + QStringLiteral("/COM") + QString::number(number);
    const QFileInfo info(link);
    if (info.isSymLink() || info.exists())
        return link;
    return QStringLiteral("/dev/ttyS") + QString::number(number - 1);
}

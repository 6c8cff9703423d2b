#include "PortNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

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

QList<int> MappedComPorts()
{
    QList<int> numbers;
    const QDir folder(ComPortsFolder());
    const QStringList names = folder.entryList({QStringLiteral("COM*")}, QDir::Files | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        bool ok = false;
        const int number = name.mid(3).toInt(&ok);
        if (ok && number >= 1 && name == QStringLiteral("COM") + QString::number(number))
            numbers << number;
    }
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

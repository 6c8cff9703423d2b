/*
 * Builds the version from the project's four compile-time version macros, and the module folder
 * from the running program's file name.
 */
#include "VersionInfo.h"

#include <QFileInfo>

// A part missing from the project version is defined empty; "+ 0" makes it 0.
TFileVersionInfo GetFileVersionInfo()
{
    TFileVersionInfo info;
    info.MajorVersion = quint16(MORVANTEL_VERSION_MAJOR + 0);
    info.MinorVersion = quint16(MORVANTEL_VERSION_MINOR + 0);
    info.Release = quint16(MORVANTEL_VERSION_PATCH + 0);
    info.Build = quint16(MORVANTEL_VERSION_TWEAK + 0);
    return info;
}

QString GetFileVersionInfoStr()
{
    const TFileVersionInfo v = GetFileVersionInfo();
    // Each part is printed as a plain decimal, for example 1.2.0.0.
    return QStringLiteral("%1.%2.%3.%4").arg(v.MajorVersion).arg(v.MinorVersion).arg(v.Release).arg(v.Build);
}

QString GetModuleVersion()
{
    return GetFileVersionInfoStr();
}

QString GetModulePath()
{
    QString path = QFileInfo(GetModFileName()).absolutePath();
    // A path that already ends in '/', such as a root folder, gets none added.
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path;
}

#pragma once

#include "DriverTypes.h" // GetModFileName

#include <QString>
#include <QtGlobal>

// The program's file version: the four parts of the project version set in CMake.
struct TFileVersionInfo
{
    quint16 MajorVersion = 0;
    quint16 MinorVersion = 0;
    quint16 Release = 0;
    quint16 Build = 0;
};

TFileVersionInfo GetFileVersionInfo();
// "%d.%d.%d.%d" of the four parts.
QString GetFileVersionInfoStr();
QString GetModuleVersion();
// The folder of the running program, with a trailing '/'.
QString GetModulePath();

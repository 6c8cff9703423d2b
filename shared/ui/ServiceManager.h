#pragma once

#include <QString>

// Status of a system service, through the platform's service query. The state numbers are the
// service manager's: 1 stopped, 2 start pending, 3 stop pending, 4 running. Any failure gives 1.
int ServiceGetStatus(const QString &Name);
bool ServiceInstalled(const QString &Name);
bool ServiceRunning(const QString &Name);

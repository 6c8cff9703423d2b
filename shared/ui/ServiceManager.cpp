/*
 * Reads a service's state through queryServiceStatus. Any exception becomes an empty status, and a
 * service that is not installed reports state 1.
 */
#include "ServiceManager.h"

#include "ServiceStatus.h"

namespace {

ServiceStatus query(const QString &name)
{
    try {
        return queryServiceStatus(name);
    } catch (...) {
        return {};
    }
}

} // namespace

int ServiceGetStatus(const QString &Name)
{
    const ServiceStatus status = query(Name);
    return status.installed ? status.state : 1;
}

bool ServiceInstalled(const QString &Name)
{
    return query(Name).installed;
}

bool ServiceRunning(const QString &Name)
{
    return ServiceGetStatus(Name) == 4;
}

#pragma once

#include <QDBusConnection>
#include <QString>

#include <memory>

// Whether a system service is installed and running. The default backend asks systemd over
// the system D-Bus; where there is no systemd (or no system bus) a service is neither.
struct ServiceStatus
{
    bool installed = false;
    bool running = false;
    // The service control manager's state number: 1 stopped, 2 start pending, 3 stop pending,
    // 4 running (1 also for a service that is not installed).
    int state = 1;
};

class IServiceStatusBackend
{
public:
    virtual ~IServiceStatusBackend() = default;
    virtual ServiceStatus query(const QString &serviceName) = 0;
};

// systemd's manager (org.freedesktop.systemd1): GetUnit, else LoadUnit, then the unit's
// LoadState (anything but "not-found" is installed) and ActiveState ("active" and "reloading"
// are running, "activating" start pending, "deactivating" stop pending). A name without a
// unit suffix gets ".service". Each D-Bus call waits at most timeoutMs.
class SystemdServiceStatusBackend : public IServiceStatusBackend
{
public:
    explicit SystemdServiceStatusBackend(QDBusConnection bus = QDBusConnection::systemBus(),
                                         int timeoutMs = 2000);
    ServiceStatus query(const QString &serviceName) override;

    static QString unitName(const QString &serviceName);

private:
    QDBusConnection m_bus;
    int m_timeoutMs;
};

// The backend used by queryServiceStatus; a null pointer restores the systemd backend.
void setServiceStatusBackend(std::shared_ptr<IServiceStatusBackend> backend);
std::shared_ptr<IServiceStatusBackend> serviceStatusBackend();

ServiceStatus queryServiceStatus(const QString &serviceName);
inline bool IsServiceInstalled(const QString &serviceName) { return queryServiceStatus(serviceName).installed; }
inline bool IsServiceRunning(const QString &serviceName) { return queryServiceStatus(serviceName).running; }

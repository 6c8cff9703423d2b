/*
 * Reports whether a systemd unit is installed and running by asking the systemd manager over
 * D-Bus, and keeps one process-wide backend that queryServiceStatus hands each query to. The
 * systemd backend finds the unit's object path with GetUnit, else LoadUnit, then reads LoadState
 * and ActiveState through the Properties interface; any call that fails leaves the default
 * ServiceStatus. The backend pointer is guarded by a mutex and made on first use, so
 * setServiceStatusBackend may replace it at any time.
 */
#include "ServiceStatus.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QMutex>

namespace {

const QString systemdService = QStringLiteral("org.freedesktop.systemd1");
const QString systemdPath = QStringLiteral("/org/freedesktop/systemd1");
const QString managerInterface = QStringLiteral("org.freedesktop.systemd1.Manager");
const QString unitInterface = QStringLiteral("org.freedesktop.systemd1.Unit");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

// Guards currentBackend only; serviceStatusBackend hands out a shared_ptr copy, so a backend
// replaced meanwhile stays alive until queries already holding it finish.
QMutex backendMutex;
std::shared_ptr<IServiceStatusBackend> currentBackend;

} // namespace

SystemdServiceStatusBackend::SystemdServiceStatusBackend(QDBusConnection bus, int timeoutMs)
    : m_bus(std::move(bus)), m_timeoutMs(timeoutMs)
{
}

QString SystemdServiceStatusBackend::unitName(const QString &serviceName)
{
    // A name ending in one of these passes through unchanged: "sshd.socket" stays as it is, while
    // "nginx" becomes "nginx.service". The comparison is case-sensitive.
    static const QStringList suffixes{".service", ".socket", ".target", ".timer", ".mount",
                                      ".path", ".slice", ".scope", ".device", ".swap", ".automount"};
    for (const QString &suffix : suffixes)
        if (serviceName.endsWith(suffix))
            return serviceName;
    return serviceName + QStringLiteral(".service");
}

ServiceStatus SystemdServiceStatusBackend::query(const QString &serviceName)
{
    ServiceStatus status;
    // A blank name or an unconnected bus gives the defaults: not installed, not running, state 1.
    if (serviceName.trimmed().isEmpty() || !m_bus.isConnected())
        return status;
    const QString unit = unitName(serviceName.trimmed());

    auto call = [this](const QString &path, const QString &interface, const QString &method,
                       const QVariantList &args) {
        QDBusMessage message = QDBusMessage::createMethodCall(systemdService, path, interface, method);
        message.setArguments(args);
        message.setAutoStartService(false); // ask a running systemd; never start one
        return m_bus.call(message, QDBus::Block, m_timeoutMs);
    };
    auto objectPath = [](const QDBusMessage &reply) {
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return QString();
        return qvariant_cast<QDBusObjectPath>(reply.arguments().constFirst()).path();
    };

    // GetUnit knows only loaded units; LoadUnit also answers for units not loaded yet.
    QString path = objectPath(call(systemdPath, managerInterface, QStringLiteral("GetUnit"), {unit}));
    if (path.isEmpty())
        path = objectPath(call(systemdPath, managerInterface, QStringLiteral("LoadUnit"), {unit}));
    if (path.isEmpty())
        return status;

    auto property = [&](const QString &name) {
        const QDBusMessage reply =
            call(path, propertiesInterface, QStringLiteral("Get"), {unitInterface, name});
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return QString();
        return qvariant_cast<QDBusVariant>(reply.arguments().constFirst()).variant().toString();
    };
    const QString loadState = property(QStringLiteral("LoadState"));
    // A failed Get gives an empty string, which counts as not installed, as "not-found" does.
    if (loadState.isEmpty() || loadState == QLatin1String("not-found"))
        return status;
    status.installed = true;

    // Any other active state, such as "inactive" or "failed", leaves state 1 and running false
    // while installed stays true.
    const QString activeState = property(QStringLiteral("ActiveState"));
    if (activeState == QLatin1String("active") || activeState == QLatin1String("reloading")) {
        status.running = true;
        status.state = 4;
    } else if (activeState == QLatin1String("activating")) {
        status.state = 2;
    } else if (activeState == QLatin1String("deactivating")) {
        status.state = 3;
    }
    return status;
}

void setServiceStatusBackend(std::shared_ptr<IServiceStatusBackend> backend)
{
    QMutexLocker lock(&backendMutex);
    currentBackend = std::move(backend);
}

std::shared_ptr<IServiceStatusBackend> serviceStatusBackend()
{
    QMutexLocker lock(&backendMutex);
    // Made under the lock, so concurrent first calls share one backend; a null pointer set earlier
    // also leads here.
    if (!currentBackend)
        currentBackend = std::make_shared<SystemdServiceStatusBackend>();
    return currentBackend;
}

ServiceStatus queryServiceStatus(const QString &serviceName)
{
    // The query runs without the mutex, so slow D-Bus calls block neither other queries nor a
    // backend change.
    return serviceStatusBackend()->query(serviceName);
}

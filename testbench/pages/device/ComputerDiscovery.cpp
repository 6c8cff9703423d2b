/*
 * Lists the network's hosts by asking the Avahi daemon over D-Bus for one service browser per
 * entry in ServiceTypes and resolving each announced service to its host name. Start subscribes to
 * the browser signals before it sends the ServiceBrowserNew calls; BrowserCreated records each
 * browser's object path and replays the signals held for it in FEarlySignals. ItemNew starts a
 * resolve for each new non-local service, Resolved counts services per host, and ItemRemove undoes
 * that count, so HostAdded and HostRemoved fire on the first and last service of a host. The
 * destructor frees the browsers it made.
 */
#include "ComputerDiscovery.h"

#include "LangUtils.h"

#include <QDBusError>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QMutex>

namespace {

const QString AvahiService = QStringLiteral("org.freedesktop.Avahi");
const QString ServerInterface = QStringLiteral("org.freedesktop.Avahi.Server");
const QString BrowserInterface = QStringLiteral("org.freedesktop.Avahi.ServiceBrowser");

constexpr int IfUnspec = -1;
constexpr int ProtoUnspec = -1;
constexpr uint LookupResultLocal = 8; // the service is one of this computer's own

// Guards busOverride for both SetComputerDiscoveryBus and ComputerDiscoveryBus.
QMutex busMutex;
std::optional<QDBusConnection> busOverride;

QDBusMessage serverCall(const QString &Method, const QVariantList &Args)
{
    // Server methods are called on the daemon's root object "/".
    QDBusMessage message = QDBusMessage::createMethodCall(AvahiService, QStringLiteral("/"), ServerInterface, Method);
    message.setArguments(Args);
    message.setAutoStartService(false); // a daemon that is not running stays so
    return message;
}

// One announcement: interface, protocol, name, type and domain, as ItemNew and ItemRemove give them.
QString serviceKey(const QVariantList &Args)
{
    // The fields are joined with a NUL character so that they cannot run together: names "a","bc"
    // and "ab","c" give different keys.
    return QStringList{Args.value(0).toString(), Args.value(1).toString(), Args.value(2).toString(),
                       Args.value(3).toString(), Args.value(4).toString()}
        .join(QChar(0));
}

} // namespace

void SetComputerDiscoveryBus(const std::optional<QDBusConnection> &Bus)
{
    QMutexLocker lock(&busMutex);
    busOverride = Bus;
}

QDBusConnection ComputerDiscoveryBus()
{
    QMutexLocker lock(&busMutex);
    // With no override set, or after std::nullopt, the system bus is used.
    return busOverride ? *busOverride : QDBusConnection::systemBus();
}

const QStringList TComputerDiscovery::ServiceTypes{QStringLiteral("_workstation._tcp"), QStringLiteral("_smb._tcp"),
                                                   QStringLiteral("_ssh._tcp"), QStringLiteral("_sftp-ssh._tcp")};

// The bus is taken once, here; a later SetComputerDiscoveryBus does not change an existing object.
TComputerDiscovery::TComputerDiscovery(QObject *Parent) : TComputerDiscovery(ComputerDiscoveryBus(), Parent)
{
}

TComputerDiscovery::TComputerDiscovery(const QDBusConnection &Bus, QObject *Parent) : QObject(Parent), FBus(Bus)
{
}

TComputerDiscovery::~TComputerDiscovery()
{
    // If Start never ran or the bus was not connected, nothing was subscribed or created, so there
    // is nothing to undo.
    if (!FStarted || !FBus.isConnected())
        return;
    for (const QString &member : {QStringLiteral("ItemNew"), QStringLiteral("ItemRemove"), QStringLiteral("Failure")})
        FBus.disconnect(AvahiService, QString(), BrowserInterface, member, this, SLOT(BrowserSignal(QDBusMessage)));
    // The daemon keeps a browser until its client frees it or leaves the bus; the program stays.
    for (const QString &path : std::as_const(FBrowsers)) {
        // Sent without waiting for a reply, since the object is going away.
        QDBusMessage message = QDBusMessage::createMethodCall(AvahiService, path, BrowserInterface, QStringLiteral("Free"));
        message.setAutoStartService(false);
        FBus.send(message);
    }
}

void TComputerDiscovery::Start()
{
    // Start runs once; a second call does nothing, even after a failure.
    if (FStarted)
        return;
    FStarted = true;
    if (!FBus.isConnected()) {
        Report(GetRes("Служба avahi-daemon не запущена: компьютеры сети не показаны"));
        return;
    }
    // Subscribed before the browsers exist, on any path: a browser may announce its first
    // services before the answer that names it arrives.
    for (const QString &member : {QStringLiteral("ItemNew"), QStringLiteral("ItemRemove"), QStringLiteral("Failure")})
        FBus.connect(AvahiService, QString(), BrowserInterface, member, this, SLOT(BrowserSignal(QDBusMessage)));
    for (const QString &type : ServiceTypes) {
        // While this count is above zero, signals from unknown paths are kept, because they may
        // belong to a browser whose path has not yet arrived.
        ++FPendingBrowsers;
        const QDBusPendingCall call = FBus.asyncCall(
            serverCall(QStringLiteral("ServiceBrowserNew"), {IfUnspec, ProtoUnspec, type, QString(), 0u}));
        auto *watcher = new QDBusPendingCallWatcher(call, this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, &TComputerDiscovery::BrowserCreated);
    }
}

QStringList TComputerDiscovery::Hosts() const
{
    QStringList hosts = FHostServices.keys();
    hosts.sort(Qt::CaseInsensitive);
    return hosts;
}

void TComputerDiscovery::BrowserCreated(QDBusPendingCallWatcher *Watcher)
{
    // Deferred deletion, because the watcher is still emitting finished.
    Watcher->deleteLater();
    --FPendingBrowsers;
    const QDBusMessage reply = Watcher->reply();
    // An absent daemon gets its own message; any other error reports the daemon's text.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        const QDBusError error(reply);
        const QDBusError::ErrorType type = error.type();
        if (type == QDBusError::ServiceUnknown || type == QDBusError::Disconnected || type == QDBusError::NoServer
            || error.name() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner"))
            Report(GetRes("Служба avahi-daemon не запущена: компьютеры сети не показаны"));
        else
            Report(GetRes("Поиск компьютеров в сети не удался: %1").arg(error.message()));
    } else {
        // The reply's first argument is the new browser's object path.
        const QString path = qvariant_cast<QDBusObjectPath>(reply.arguments().constFirst()).path();
        FBrowsers.insert(path);
        // Held signals for this path are dispatched in their arrival order; later ones come
        // straight through BrowserSignal since the path is now known.
        const QList<QDBusMessage> early = FEarlySignals;
        for (const QDBusMessage &message : early)
            if (message.path() == path)
                Dispatch(message);
    }
    // Whatever is left belongs to other clients' browsers.
    if (FPendingBrowsers == 0)
        FEarlySignals.clear();
}

void TComputerDiscovery::BrowserSignal(const QDBusMessage &Message)
{
    // Once no browser is pending, signals from paths that are not ours are dropped.
    if (FBrowsers.contains(Message.path()))
        Dispatch(Message);
    else if (FPendingBrowsers > 0)
        FEarlySignals.append(Message);
}

void TComputerDiscovery::Dispatch(const QDBusMessage &Message)
{
    if (Message.member() == QLatin1String("ItemNew"))
        ItemNew(Message);
    else if (Message.member() == QLatin1String("ItemRemove"))
        ItemRemove(Message);
    else if (Message.member() == QLatin1String("Failure"))
        Report(GetRes("Поиск компьютеров в сети не удался: %1").arg(Message.arguments().value(0).toString()));
}

void TComputerDiscovery::ItemNew(const QDBusMessage &Message)
{
    const QVariantList args = Message.arguments();
    // The sixth argument holds the lookup flags; shorter messages and this computer's own services
    // are ignored.
    if (args.size() < 6 || (args.at(5).toUInt() & LookupResultLocal))
        return;
    const QString key = serviceKey(args);
    // A service already known or being resolved is not resolved again.
    if (FServices.contains(key))
        return;
    // The empty host marks the entry as being resolved; Resolved and ItemRemove both rely on it.
    FServices.insert(key, QString());
    // The announcement names a service; the host behind it comes from resolving it.
    const QDBusPendingCall call = FBus.asyncCall(serverCall(
        QStringLiteral("ResolveService"),
        {args.at(0).toInt(), args.at(1).toInt(), args.at(2).toString(), args.at(3).toString(), args.at(4).toString(),
         ProtoUnspec, 0u}));
    auto *watcher = new QDBusPendingCallWatcher(call, this);
    // The key is captured by value so that Resolved can find the entry when the answer comes.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, key](QDBusPendingCallWatcher *w) { Resolved(key, w); });
}

void TComputerDiscovery::Resolved(const QString &Key, QDBusPendingCallWatcher *Watcher)
{
    Watcher->deleteLater();
    const auto it = FServices.find(Key);
    if (it == FServices.end() || !it->isEmpty())
        return; // withdrawn while it was being resolved
    const QDBusMessage reply = Watcher->reply();
    // The host name is the reply's sixth argument; a failed call gives an empty host.
    const QString host = reply.type() == QDBusMessage::ReplyMessage ? reply.arguments().value(5).toString() : QString();
    if (host.isEmpty()) {
        FServices.erase(it); // unreachable: not offered; a new announcement tries again
        return;
    }
    *it = host;
    // A host with both _ssh._tcp and _smb._tcp goes from 0 to 1 on its first service and emits
    // HostAdded, then to 2 silently.
    if (++FHostServices[host] == 1)
        Q_EMIT HostAdded(host);
}

void TComputerDiscovery::ItemRemove(const QDBusMessage &Message)
{
    // take removes the entry; an empty host means unknown or still resolving, and a resolve still
    // running then finds no entry and drops its answer.
    const QString host = FServices.take(serviceKey(Message.arguments()));
    if (host.isEmpty())
        return;
    // When a host's last service goes, the host leaves the list.
    if (--FHostServices[host] <= 0) {
        FHostServices.remove(host);
        Q_EMIT HostRemoved(host);
    }
}

void TComputerDiscovery::Report(const QString &Text)
{
    // One line is enough: every browser fails the same way when the daemon is away.
    if (FReported)
        return;
    FReported = true;
    Q_EMIT Problem(Text);
}

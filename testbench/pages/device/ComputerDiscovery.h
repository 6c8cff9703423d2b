#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

class QDBusPendingCallWatcher;

// The bus on which the service-discovery daemon (avahi-daemon) is asked: the system bus unless
// one is set; std::nullopt restores the system bus. Tests set a bus of their own.
void SetComputerDiscoveryBus(const std::optional<QDBusConnection> &Bus);
QDBusConnection ComputerDiscoveryBus();

// The computers that announce a workstation, file-sharing or remote-login service on the local
// network, one host name per computer, as the discovery daemon reports them while this object
// lives. This computer's own announcements are left out: the dialog lists it anyway.
class TComputerDiscovery : public QObject
{
    Q_OBJECT
public:
    explicit TComputerDiscovery(QObject *Parent = nullptr);
    TComputerDiscovery(const QDBusConnection &Bus, QObject *Parent);
    ~TComputerDiscovery() override;

    // Asks the daemon for its service browsers; the hosts arrive through HostAdded.
    void Start();
    QStringList Hosts() const;

    static const QStringList ServiceTypes;

Q_SIGNALS:
    void HostAdded(const QString &Host);
    void HostRemoved(const QString &Host);
    // The daemon cannot be asked (Text says why); the hosts found so far stay.
    void Problem(const QString &Text);

private Q_SLOTS:
    void BrowserSignal(const QDBusMessage &Message);

private:
    void BrowserCreated(QDBusPendingCallWatcher *Watcher);
    void Dispatch(const QDBusMessage &Message);
    void ItemNew(const QDBusMessage &Message);
    void ItemRemove(const QDBusMessage &Message);
    void Resolved(const QString &Key, QDBusPendingCallWatcher *Watcher);
    void Report(const QString &Text);

    QDBusConnection FBus;
    bool FStarted = false;
    bool FReported = false;
    int FPendingBrowsers = 0;
    QSet<QString> FBrowsers;             // object paths of our browsers
    QList<QDBusMessage> FEarlySignals;   // signals that came before their browser's path
    QHash<QString, QString> FServices;   // service key -> its host (empty while resolving)
    QHash<QString, int> FHostServices;   // host -> number of its services
};

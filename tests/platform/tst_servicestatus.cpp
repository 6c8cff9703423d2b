#include "ServiceStatus.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QHash>
#include <QTest>
#include <QThread>

namespace {

const QString systemdName = QStringLiteral("org.freedesktop.systemd1");

// Answers from `services` and records every name asked, so a test can count how many backend
// queries each public call makes.
class FakeBackend : public IServiceStatusBackend
{
public:
    QHash<QString, ServiceStatus> services;
    QStringList asked;
    ServiceStatus query(const QString &name) override
    {
        asked << name;
        // An unknown name gets a default-constructed `ServiceStatus`; `fakeBackendAnswers` expects
        // its `state` to be 1.
        return services.value(name);
    }
};

// systemd's manager and units as far as the backend uses them: GetUnit answers for loaded units
// only, LoadUnit for any name (with LoadState "not-found" for unknown ones).
class FakeSystemd : public QDBusVirtualObject
{
public:
    struct Unit
    {
        QString loadState;
        QString activeState;
        bool loaded;
    };
    // Read from the service thread while it answers calls, so it is filled in before the object is
    // moved there.
    QHash<QString, Unit> units; // by unit name; set before registration

    QString introspect(const QString &) const override { return {}; }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        const QString member = message.member();
        const QVariantList args = message.arguments();
        // `LoadUnit` replies with a path for any name, even an unknown one; the unit's `LoadState`
        // then tells whether it exists.
        if (member == QLatin1String("GetUnit") || member == QLatin1String("LoadUnit")) {
            const QString name = args.value(0).toString();
            const auto it = units.constFind(name);
            // A unit that is known but has `loaded` false gets `NoSuchUnit` from `GetUnit`, like
            // an unknown one; only `LoadUnit` reaches it.
            if (member == QLatin1String("GetUnit") && (it == units.cend() || !it->loaded)) {
                connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.systemd1.NoSuchUnit"),
                                                         QStringLiteral("Unit %1 not loaded.").arg(name)));
                return true;
            }
            connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(pathOf(name)))));
            return true;
        }
        if (member == QLatin1String("Get") && args.value(0).toString() == QLatin1String("org.freedesktop.systemd1.Unit")) {
            const QString property = args.value(1).toString();
            // Used for any unit path not in `units`; the loop below overwrites it when a
            // registered name's escaped path matches the call's path.
            Unit unit{QStringLiteral("not-found"), QStringLiteral("inactive"), false};
            for (auto it = units.cbegin(); it != units.cend(); ++it)
                if (pathOf(it.key()) == message.path())
                    unit = *it;
            // Any property other than `LoadState` is answered with the active state.
            const QString value = property == QLatin1String("LoadState") ? unit.loadState : unit.activeState;
            connection.send(message.createReply(QVariant::fromValue(QDBusVariant(value))));
            return true;
        }
        // Returning false leaves every other call unhandled by this object.
        return false;
    }

    // Escapes each character that is not a letter or digit as an underscore and two lowercase hex
    // digits of its code. For example, "pontarel.service" gives
    // "/org/freedesktop/systemd1/unit/pontarel_2eservice".
    static QString pathOf(const QString &unit)
    {
        QString escaped;
        for (const QChar c : unit)
            escaped += c.isLetterOrNumber() ? QString(c) : QStringLiteral("_%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        return QStringLiteral("/org/freedesktop/systemd1/unit/") + escaped;
    }
};

} // namespace

class TestServiceStatus : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs after every test, so a fake installed by one test never reaches the next.
    void cleanup() { setServiceStatusBackend(nullptr); }

    void fakeBackendAnswers()
    {
        auto fake = std::make_shared<FakeBackend>();
        fake->services.insert("pontarel", {true, true, 4});
        fake->services.insert("stopped", {true, false, 1});
        setServiceStatusBackend(fake);
        QVERIFY(IsServiceInstalled("pontarel"));
        QVERIFY(IsServiceRunning("pontarel"));
        QVERIFY(IsServiceInstalled("stopped"));
        QVERIFY(!IsServiceRunning("stopped"));
        QVERIFY(!IsServiceInstalled("missing"));
        QCOMPARE(queryServiceStatus("missing").state, 1);
        // Each public call queries the backend once, with no caching, so every name appears twice.
        QCOMPARE(fake->asked, QStringList({"pontarel", "pontarel", "stopped", "stopped", "missing", "missing"}));
        setServiceStatusBackend(nullptr);
        // Passing nullptr restores the default backend rather than leaving none.
        QVERIFY(dynamic_cast<SystemdServiceStatusBackend *>(serviceStatusBackend().get()));
    }

    void unitNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("unit");
        QTest::newRow("plain") << "pontarel" << "pontarel.service";
        QTest::newRow("with .service") << "pontarel.service" << "pontarel.service";
        QTest::newRow("socket") << "cups.socket" << "cups.socket";
        QTest::newRow("dotted name") << "org.example.daemon" << "org.example.daemon.service";
    }

    void unitNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, unit);
        QCOMPARE(SystemdServiceStatusBackend::unitName(name), unit);
    }

    void noBusMeansNotInstalled()
    {
        // A named connection that was never connected stands for an unreachable bus.
        SystemdServiceStatusBackend backend(QDBusConnection(QStringLiteral("never connected")));
        const ServiceStatus status = backend.query("dbus");
        QVERIFY(!status.installed);
        QVERIFY(!status.running);
        // An unreachable bus gives the same answer as an unknown service: not installed, not
        // running, state 1.
        QCOMPARE(status.state, 1);
    }

    void defaultBackendWithoutSystemBus()
    {
        // main() pointed the system bus at nothing before anything could connect to it.
        QVERIFY(!QDBusConnection::systemBus().isConnected());
        QVERIFY(!IsServiceInstalled("pontarel"));
        QVERIFY(!IsServiceRunning("pontarel"));
    }

    void busWithoutSystemdMeansNotInstalled()
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            QSKIP("no session bus (the tests run inside dbus-run-session)");
        QVERIFY(!bus.interface()->isServiceRegistered(systemdName));
        SystemdServiceStatusBackend backend(bus, 2000);
        QVERIFY(!backend.query("pontarel").installed);
    }

    // A slot of its own so that it runs at this point in the order; a failed registration fails
    // this slot, and `systemdOverDBus` then skips.
    void startFakeSystemdOnTheSessionBus() { startFakeSystemd(); }

    void systemdOverDBus_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("installed");
        QTest::addColumn<bool>("running");
        QTest::addColumn<int>("state");
        QTest::newRow("active") << "pontarel" << true << true << 4;
        QTest::newRow("reloading") << "reloading.service" << true << true << 4;
        QTest::newRow("inactive") << "stopped" << true << false << 1;
        QTest::newRow("failed") << "failed" << true << false << 1;
        QTest::newRow("activating") << "starting" << true << false << 2;
        QTest::newRow("deactivating") << "stopping" << true << false << 3;
        // Its unit has `loaded` false, so `GetUnit` fails; "installed" can only come from the
        // backend's fallback to `LoadUnit`.
        QTest::newRow("installed, not loaded") << "idle" << true << false << 1;
        QTest::newRow("not found") << "missing" << false << false << 1;
    }

    // The systemd backend against a stand-in of systemd's manager on the session bus, served
    // from its own thread and connection as a separate process would.
    void systemdOverDBus()
    {
        QFETCH(QString, name);
        QFETCH(bool, installed);
        QFETCH(bool, running);
        QFETCH(int, state);
        if (!m_fake)
            QSKIP("no session bus (the tests run inside dbus-run-session)");
        SystemdServiceStatusBackend backend(QDBusConnection::sessionBus(), 2000);
        const ServiceStatus status = backend.query(name);
        QCOMPARE(status.installed, installed);
        QCOMPARE(status.running, running);
        QCOMPARE(status.state, state);
    }

    void cleanupTestCase()
    {
        if (!m_fake)
            return;
        QMetaObject::invokeMethod(
            m_fake,
            [this] {
                QDBusConnection bus(fakeConnection);
                bus.unregisterObject("/org/freedesktop/systemd1", QDBusConnection::UnregisterTree);
                bus.unregisterService(systemdName);
                delete m_fake;
            },
            Qt::BlockingQueuedConnection);
        QDBusConnection::disconnectFromBus(fakeConnection);
        m_serviceThread.quit();
        m_serviceThread.wait();
    }

private:
    static constexpr const char *fakeConnection = "fake systemd";
    QThread m_serviceThread;
    // Set only once registration succeeded; null makes `systemdOverDBus` skip and
    // `cleanupTestCase` do nothing.
    FakeSystemd *m_fake = nullptr;

    void startFakeSystemd()
    {
        if (!QDBusConnection::sessionBus().isConnected())
            return;
        auto *fake = new FakeSystemd;
        fake->units = {
            {"pontarel.service", {"loaded", "active", true}},
            {"reloading.service", {"loaded", "reloading", true}},
            {"stopped.service", {"loaded", "inactive", true}},
            {"failed.service", {"loaded", "failed", true}},
            {"starting.service", {"loaded", "activating", true}},
            {"stopping.service", {"loaded", "deactivating", true}},
            {"idle.service", {"loaded", "inactive", false}},
            {"missing.service", {"not-found", "inactive", false}},
        };
        // Moved before the thread starts, so the queued lambda below runs on `m_serviceThread`.
        fake->moveToThread(&m_serviceThread);
        m_serviceThread.start();
        bool registered = false;
        // Blocking, so `registered` is written before it is checked and the captured reference
        // stays valid.
        QMetaObject::invokeMethod(
            fake,
            [fake, &registered] {
                QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, fakeConnection);
                // `SubPath` sends calls for the manager path and for every unit path under it to
                // `handleMessage`.
                registered = bus.registerVirtualObject("/org/freedesktop/systemd1", fake, QDBusConnection::SubPath)
                    && bus.registerService(systemdName);
            },
            Qt::BlockingQueuedConnection);
        QVERIFY(registered);
        m_fake = fake;
    }
};

int main(int argc, char **argv)
{
    // Set before `QCoreApplication` and before any test touches the system bus, so every
    // system-bus connection in the process fails.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/morvantel-test-system-bus");
    QCoreApplication app(argc, argv);
    TestServiceStatus test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_servicestatus.moc"

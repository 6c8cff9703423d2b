// The server program itself: the registration switches, a start by the bus on a client's
// first call, and the headless server reached over D-Bus and TCP, each on a bus of its own. Each
// run ends cleanly: by itself, with its bus, or by a user's kill.

#include "ComServ.h"
#include "OtherProgram.h"
#include "PrivateBus.h"
#include "PtyPair.h"
#include "Registry.h"
#include "ServerRig.h"
#include "TarvoClient.h"
#include "untDcom.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QFile>
#include <QTcpServer>
#include <QtTest>

#include <csignal>
#include <memory>

namespace {

constexpr int Com = 8;

QString tarvoPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/tarvo");
}

// A private bus with a client connection of the test's; the programs it starts get the test's
// environment.
class ClientBus : public PrivateBus
{
public:
    ClientBus()
    {
        if (!address().isEmpty())
            m_bus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address(), QStringLiteral("test-client")));
    }
    ~ClientBus()
    {
        m_bus.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("test-client"));
    }
    QDBusConnection &bus() { return *m_bus; }

    QDBusMessage call(const QString &path, const QString &interface, const QString &name, const QVariantList &args = {})
    {
        QDBusMessage m = QDBusMessage::createMethodCall(QLatin1String(ComServ::BusName), path, interface, name);
        m.setArguments(args);
        return m_bus->call(m, QDBus::Block, 20000);
    }
    QDBusMessage create()
    {
        return call(QLatin1String(ComServ::FactoryPath), QLatin1String(ComServ::FactoryInterface), QStringLiteral("CreateInstance"));
    }
    QDBusMessage member(const QString &path, const QString &name, const QVariantList &args = {})
    {
        return call(path, QLatin1String(ComServ::ObjectInterface), name, args);
    }
    // The process that holds the server's name, 0 when none.
    qint64 serverPid()
    {
        const QDBusReply<uint> pid = m_bus->interface()->servicePid(QLatin1String(ComServ::BusName));
        return pid.isValid() ? pid.value() : 0;
    }

private:
    std::unique_ptr<QDBusConnection> m_bus;
};

int freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

} // namespace

class TestServerProgram : public QObject
{
    Q_OBJECT

    std::unique_ptr<ServerRig> rig;
    QString dataHome;
    QByteArray oldDataHome;

    // Its exit code; -1 when it did not end by itself (the wait is a guard).
    int runTarvo(const QStringList &args)
    {
        OtherProgram p(OtherProgram::Command{tarvoPath(), args});
        p.waitForEnd();
        return p.exitCode();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(QFile::exists(tarvoPath()), qPrintable(tarvoPath()));
        oldDataHome = qgetenv("XDG_DATA_HOME");
    }

    void init()
    {
        rig = std::make_unique<ServerRig>(); // the registry and ports folder of this test
        dataHome = rig->folder.configHome() + QStringLiteral("/data");
        qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome));
        rig->add(Com);
    }

    void cleanup()
    {
        rig.reset();
        qputenv("XDG_DATA_HOME", oldDataHome);
    }

    // The switches do their work and end the program at once.
    void registrationSwitches()
    {
        QCOMPARE(runTarvo({QStringLiteral("/regserver")}), 0);
        QVERIFY(QFile::exists(ComServ::ServiceFileName()));
        QVERIFY(ReadAppIDPermission(QStringLiteral("AccessPermission")).Dacl.size() == 2);
        QCOMPARE(runTarvo({QStringLiteral("-regserver")}), 0);
        QCOMPARE(ReadAppIDPermission(QStringLiteral("LaunchPermission")).Dacl.size(), 3);
        QFile service(ComServ::ServiceFileName());
        QVERIFY(service.open(QIODevice::ReadOnly));
        QVERIFY(service.readAll().contains(QFile::encodeName(QFileInfo(tarvoPath()).canonicalFilePath())));
        service.close();

        QCOMPARE(runTarvo({QStringLiteral("/unregserver")}), 0);
        QVERIFY(!QFile::exists(ComServ::ServiceFileName()));
        TRegistry reg(KEY_READ);
        reg.setRootKey(HKEY_CLASSES_ROOT);
        QVERIFY(!reg.KeyExists(AppIDKeyName()));
    }

    // Registered, the server is started by the bus on the first call and drives the device;
    // it ends with its bus.
    void busActivation()
    {
        QCOMPARE(runTarvo({QStringLiteral("/regserver")}), 0);
        qint64 pid = 0;
        {
            ClientBus bus;
            QVERIFY(!bus.address().isEmpty());
            const QDBusMessage created = bus.create();
            QVERIFY2(created.type() == QDBusMessage::ReplyMessage, qPrintable(created.errorMessage()));
            const QString path = created.arguments().value(0).value<QDBusObjectPath>().path();
            pid = bus.serverPid();
            QVERIFY(pid > 0);
            QCOMPARE(bus.member(path, "OpenPort", {Com, 6, 100}).arguments().value(0).toInt(), 0);
            const QDBusMessage answer = bus.member(path, "SendData", {1000, QStringLiteral("EE55")});
            QCOMPARE(answer.arguments().value(0).toString(), QStringLiteral("EE0055"));
            QCOMPARE(answer.arguments().value(1).toInt(), 0);
            // Its bus gone, the started server ends by itself (what it writes is looked at until
            // the bus's object goes).
            bus.end();
            QTRY_VERIFY_WITH_TIMEOUT(::kill(pid_t(pid), 0) != 0, 10000);
        }
    }

    // Without any display the desktop start runs headless instead of failing.
    void withoutDisplay()
    {
        ClientBus bus;
        QVERIFY(!bus.address().isEmpty());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QLatin1String(name));
        OtherProgram server({tarvoPath(), {}, env});
        QVERIFY(server.started());
        QTRY_VERIFY_WITH_TIMEOUT(bus.serverPid() == server.pid(), 10000);
        const QDBusMessage created = bus.create();
        QVERIFY2(created.type() == QDBusMessage::ReplyMessage, qPrintable(created.errorMessage()));
        QVERIFY2(server.stop(), qPrintable(server.ending()));
    }

    // The headless server serves D-Bus and TCP clients at once; a D-Bus client's lock is seen
    // by the TCP client, and goes when the D-Bus client leaves.
    void headlessOverBusAndTcp()
    {
        ClientBus bus;
        QVERIFY(!bus.address().isEmpty());
        const int port = freePort();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        OtherProgram server({tarvoPath(), {QStringLiteral("--headless"), QStringLiteral("/t%1").arg(port)}, env});
        QVERIFY(server.started());
        QTRY_VERIFY_WITH_TIMEOUT(bus.serverPid() == server.pid(), 10000);

        QString path;
        {
            // A client of its own, so that it can leave the bus.
            QDBusConnection other = QDBusConnection::connectToBus(bus.address(), QStringLiteral("leaving"));
            QDBusMessage m = QDBusMessage::createMethodCall(QLatin1String(ComServ::BusName), QLatin1String(ComServ::FactoryPath),
                                                            QLatin1String(ComServ::FactoryInterface), QStringLiteral("CreateInstance"));
            path = other.call(m).arguments().value(0).value<QDBusObjectPath>().path();
            QVERIFY(!path.isEmpty());
            for (const auto &[name, args] : QList<QPair<QString, QVariantList>>{
                     {"Connect", {77, QStringLiteral("bus client"), QStringLiteral("PC7")}}, {"LockPort", {Com}}}) {
                m = QDBusMessage::createMethodCall(QLatin1String(ComServ::BusName), path,
                                                   QLatin1String(ComServ::ObjectInterface), name);
                m.setArguments(args);
                QCOMPARE(other.call(m).arguments().value(0).toInt(), 0);
            }
        }

        TTarvoConnection tcp;
        tcp.Connect(QStringLiteral("127.0.0.1"), quint16(port), 5000);
        TTarvoRemote remote(tcp, QLatin1String(ComServ::ProgID));
        QCOMPARE(remote.LockPort(Com), -18);
        QVERIFY(remote.ResultDescription().contains(QStringLiteral("PC7.77.'bus client'")));
        QCOMPARE(remote.OpenPort(Com, 6, 100), 0);
        int code = -1;
        QCOMPARE(remote.SendData(1000, QStringLiteral("EE0a0b"), code), QStringLiteral("EE000A0B"));
        QCOMPARE(code, 0);

        QDBusConnection::disconnectFromBus(QStringLiteral("leaving"));
        QTRY_COMPARE_WITH_TIMEOUT(remote.LockPort(Com), 0, 10000);

        remote.Release();
        tcp.Disconnect();
        QVERIFY2(server.stop(), qPrintable(server.ending()));
    }
};

QTEST_GUILESS_MAIN(TestServerProgram)
#include "tst_servermainprogram.moc"

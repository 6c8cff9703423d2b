// A client whose port waits for another program's numbering of the ports, over D-Bus and over
// TCP: the server's other clients are served meanwhile, and the waiting client gets its answer
// when the numbering is let go, or when its wait has passed its bound.

#include "ComServ.h"
#include "FakeSerialSystem.h"
#include "HeldChild.h"
#include "PortNames.h"
#include "PrivateBus.h"
#include "ServerRig.h"
#include "TCPServer.h"
#include "TarvoClient.h"
#include "TarvoDBus.h"
#include "oleMain.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QSemaphore>
#include <QtTest>

#include <atomic>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <unistd.h>

namespace {

constexpr int NumberedCom = 4; // linked in the ports folder
constexpr int NewCom = 1;      // the number the new USB device is to get

// Ample for every answer meant to come: only a server that keeps a client waiting for another
// one's numbering runs into it.
constexpr int ReplyTimeout = 120000;

// A ports folder, a new USB device that has no number yet (a simulated device behind its node)
// and another program that holds the folder's numbering until released.
struct HeldNumbering
{
    static QByteArray holdLock(const QString &folder)
    {
        const QByteArray lock = QFile::encodeName(folder + QStringLiteral("/.lock"));
        const int fd = ::open(lock.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0660);
        return fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? QByteArray("held") : QByteArray::number(errno);
    }

    HeldNumbering()
    {
        system.plugUsb(QStringLiteral("ttyACM0"), QStringLiteral("usb-Maker_KKT_0001-if00"), "2fe3", "0100", "KKT",
                       fresh.pty.slaveName());
    }
    // The link the new device's number is to be.
    QString link() const { return rig.folder.portsFolder() + QStringLiteral("/COM") + QString::number(NewCom); }

    ServerRig rig;
    FakeSerialSystem system;
    QTemporaryDir nodes;
    SimulatedDevice fresh{nodes.path(), 1, 0};
    HeldChild numbering{[folder = rig.folder.portsFolder()] { return holdLock(folder); }};
};

// One client of the server, called from the thread that made it.
class Client
{
public:
    virtual ~Client() = default;
    // The call's result and the object's ResultDescription after it.
    virtual int OpenPort(int com, QString &description) = 0;
    virtual QString SendData(const QString &tx, int &code) = 0;
};

class DBusClient : public Client
{
public:
    DBusClient(const QString &address, const QString &name)
        : m_name(name), m_bus(QDBusConnection::connectToBus(address, name))
    {
        const QDBusMessage reply = m_bus.call(QDBusMessage::createMethodCall(QLatin1String(ComServ::BusName),
                                                                             QLatin1String(ComServ::FactoryPath),
                                                                             QLatin1String(ComServ::FactoryInterface),
                                                                             QStringLiteral("CreateInstance")),
                                              QDBus::Block, ReplyTimeout);
        m_path = reply.arguments().value(0).value<QDBusObjectPath>().path();
    }
    ~DBusClient() override { QDBusConnection::disconnectFromBus(m_name); }

    int OpenPort(int com, QString &description) override
    {
        const QDBusMessage reply = call(QStringLiteral("OpenPort"), {com, 6, ServerRig::LinkTimeout});
        description = resultDescription();
        return reply.type() == QDBusMessage::ReplyMessage ? reply.arguments().value(0).toInt() : INT_MIN;
    }

    QString SendData(const QString &tx, int &code) override
    {
        const QDBusMessage reply = call(QStringLiteral("SendData"), {ServerRig::CmdTimeout, tx});
        code = reply.arguments().value(1).toInt();
        return reply.type() == QDBusMessage::ReplyMessage ? reply.arguments().value(0).toString() : reply.errorMessage();
    }

private:
    QDBusMessage call(const QString &method, const QVariantList &args)
    {
        QDBusMessage m = QDBusMessage::createMethodCall(QLatin1String(ComServ::BusName), m_path,
                                                        QLatin1String(ComServ::ObjectInterface), method);
        m.setArguments(args);
        return m_bus.call(m, QDBus::Block, ReplyTimeout);
    }

    QString resultDescription()
    {
        QDBusMessage m = QDBusMessage::createMethodCall(QLatin1String(ComServ::BusName), m_path,
                                                        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        m.setArguments({QLatin1String(ComServ::ObjectInterface), QStringLiteral("ResultDescription")});
        return m_bus.call(m, QDBus::Block, ReplyTimeout).arguments().value(0).value<QDBusVariant>().variant().toString();
    }

    QString m_name;
    QDBusConnection m_bus;
    QString m_path;
};

class TcpClient : public Client
{
public:
    explicit TcpClient(quint16 port)
    {
        m_connection.setReplyTimeout(ReplyTimeout);
        m_connection.Connect(QStringLiteral("127.0.0.1"), port, 10000);
        m_object = std::make_unique<TTarvoRemote>(m_connection);
    }

    int OpenPort(int com, QString &description) override
    {
        const int result = m_object->OpenPort(com, 6, ServerRig::LinkTimeout);
        description = m_object->ResultDescription();
        return result;
    }

    QString SendData(const QString &tx, int &code) override { return m_object->SendData(ServerRig::CmdTimeout, tx, code); }

private:
    TTarvoConnection m_connection;
    std::unique_ptr<TTarvoRemote> m_object;
};

} // namespace

class TestNumberingWait : public QObject
{
    Q_OBJECT

    // The server of the test's road on this (the main) thread, and its clients' way in.
    std::unique_ptr<PrivateBus> m_bus;
    std::unique_ptr<TDcomFactory> m_factory;
    std::unique_ptr<TTCPServer> m_tcp;
    int m_clients = 0;
    const int m_numberingWait = ComPortNumberingWait();

    bool startServer(const QString &road)
    {
        if (road == QLatin1String("D-Bus")) {
            m_bus = std::make_unique<PrivateBus>();
            if (m_bus->address().isEmpty())
                return false;
            m_factory = std::make_unique<TDcomFactory>(QDBusConnection::connectToBus(m_bus->address(), QStringLiteral("server%1").arg(++m_clients)));
            m_factory->SetAccessCheck({});
            return m_factory->Start();
        }
        m_tcp = std::make_unique<TTCPServer>();
        m_tcp->setListenAddress(QHostAddress::LocalHost);
        m_tcp->setPort(0);
        m_tcp->setEnabled(true);
        m_tcp->setOnConfirm([](const QString &) { return true; });
        return m_tcp->Update() && m_tcp->ListeningPort() != 0;
    }

    // A client on a thread of its own (any but the main one).
    std::unique_ptr<Client> client()
    {
        if (m_factory)
            return std::make_unique<DBusClient>(m_bus->address(), QStringLiteral("client%1").arg(++m_clients));
        return std::make_unique<TcpClient>(quint16(m_tcp->ListeningPort()));
    }

    static void roads()
    {
        QTest::addColumn<QString>("road");
        QTest::newRow("D-Bus") << "D-Bus";
        QTest::newRow("TCP") << "TCP";
    }

private Q_SLOTS:
    void cleanup()
    {
        SetComPortLockWaitHook({});
        SetComPortNumberingWait(m_numberingWait);
        m_tcp.reset();
        if (m_factory)
            QTRY_COMPARE(m_factory->ObjectCount(), 0); // the clients' connections have gone
        m_factory.reset();
        m_bus.reset();
        QCOMPARE(TTarvo::ObjectCount(), 0);
        QCOMPARE(TPrinterPorts::Current(), nullptr);
    }

    void waitingClientHoldsUpNoOther_data() { roads(); }

    // One client opens a new device whose number waits for the numbering that another program
    // holds; meanwhile another client opens a numbered port and drives its device. The first one
    // gets its port once the numbering is let go, and its device answers.
    void waitingClientHoldsUpNoOther()
    {
        QFETCH(QString, road);
        HeldNumbering held;
        QCOMPARE(held.numbering.state(), QByteArray("held"));
        SimulatedDevice &numbered = held.rig.add(NumberedCom);
        // The numbering is let go by the test, never given up for time.
        SetComPortNumberingWait(10 * ReplyTimeout);
        std::once_flag letGo;
        const auto release = [&] { std::call_once(letGo, [&] { held.numbering.release(); }); };
        QSemaphore waiting;
        std::atomic<bool> waitedOnMain{false};
        QThread *const mainThread = QThread::currentThread();
        SetComPortLockWaitHook([&] {
            // A server that waits where it serves every client could serve no other meanwhile:
            // the numbering is let go at once, so that the test fails rather than hangs.
            if (QThread::currentThread() == mainThread) {
                waitedOnMain = true;
                release();
            }
            if (waiting.available() == 0)
                waiting.release();
        });
        QVERIFY(startServer(road));

        int firstOpen = INT_MIN, firstCode = -1, secondOpen = INT_MIN, secondCode = -1;
        QString firstText, firstAnswer, secondText, secondAnswer;
        std::atomic<bool> firstDone{false};
        bool sawItWait = false, firstWaitedMeanwhile = false;
        onWorker([&] {
            std::unique_ptr<QThread> first(QThread::create([&] {
                const std::unique_ptr<Client> c = client();
                firstOpen = c->OpenPort(NewCom, firstText);
                firstAnswer = c->SendData(QStringLiteral("EE01"), firstCode);
                firstDone = true;
            }));
            first->start();
            // Bounded only so that a first call that never waits fails rather than hangs.
            sawItWait = waiting.tryAcquire(1, ReplyTimeout);
            {
                const std::unique_ptr<Client> c = client();
                secondOpen = c->OpenPort(NumberedCom, secondText);
                secondAnswer = c->SendData(QStringLiteral("EE0102"), secondCode);
            }
            firstWaitedMeanwhile = !firstDone;
            release();
            first->wait();
        }, 3 * ReplyTimeout);

        QVERIFY(sawItWait);
        QVERIFY(!waitedOnMain);
        QCOMPARE(secondOpen, 0);
        QCOMPARE(secondText, QStringLiteral("Ошибок нет"));
        QCOMPARE(secondAnswer, QStringLiteral("EE000102"));
        QCOMPARE(secondCode, 0);
        QVERIFY(firstWaitedMeanwhile);
        QCOMPARE(firstOpen, 0);
        QCOMPARE(firstText, QStringLiteral("Ошибок нет"));
        QCOMPARE(firstAnswer, QStringLiteral("EE0001"));
        QCOMPARE(firstCode, 0);
        QCOMPARE(held.fresh.sim.commands(), QList<QByteArray>{QByteArray::fromHex("EE01")});
        QCOMPARE(numbered.sim.commands(), QList<QByteArray>{QByteArray::fromHex("EE0102")});
        QCOMPARE(QFileInfo(held.link()).symLinkTarget(), held.system.byIdFolder() + QStringLiteral("/usb-Maker_KKT_0001-if00"));
    }

    void waitPastItsBoundIsAnswered_data() { roads(); }

    // A numbering held longer than the wait's bound: the client is answered with the reason,
    // and nothing is numbered.
    void waitPastItsBoundIsAnswered()
    {
        QFETCH(QString, road);
        HeldNumbering held;
        QCOMPARE(held.numbering.state(), QByteArray("held"));
        SetComPortNumberingWait(100);
        QVERIFY(startServer(road));

        int open = INT_MIN;
        QString text;
        onWorker([&] { open = client()->OpenPort(NewCom, text); }, ReplyTimeout);
        QCOMPARE(open, -2);
        QCOMPARE(text, QStringLiteral("Новое устройство ttyACM0 (KKT) не получило номер COM порта: папку %1 держит "
                                      "другая программа (ждали 0.1 с)")
                           .arg(held.rig.folder.portsFolder()));
        QVERIFY(!QFileInfo(held.link()).isSymLink());
    }
};

QTEST_GUILESS_MAIN(TestNumberingWait)
#include "tst_numberingwait.moc"

// A client whose port waits for another program's numbering of the ports, over D-Bus and over
// TCP: the server's other clients are served meanwhile, and the waiting client gets its answer
// when the numbering is let go, or when its wait has passed its bound, however many wait; a
// client that leaves, or whose object goes, waits no longer, nor does the server's end; an
// object's later calls wait behind its waiting one.
//
// The clients that are killed are this test run again ("--role waiters <road> <where> <count>").

#include "ComServ.h"
#include "HeldNumbering.h"
#include "PortNames.h"
#include "PrivateBus.h"
#include "ServerRig.h"
#include "SocketDispatcher.h"
#include "TCPServer.h"
#include "TarvoClient.h"
#include "TarvoDBus.h"
#include "NumberingWaits.h"
#include "OtherProgram.h"
#include "oleMain.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QElapsedTimer>
#include <QSemaphore>
#include <QtTest>

#include <atomic>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <unistd.h>

namespace {

// Ample for every answer meant to come: only a server that keeps a client waiting for another
// one's numbering runs into it.
constexpr int ReplyTimeout = 120000;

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


QDBusMessage factoryCall(const QString &method)
{
    return QDBusMessage::createMethodCall(QLatin1String(ComServ::BusName), QLatin1String(ComServ::FactoryPath),
                                          QLatin1String(ComServ::FactoryInterface), method);
}

QDBusMessage objectCall(const QString &path, const QString &method, const QVariantList &args = {})
{
    QDBusMessage m = QDBusMessage::createMethodCall(QLatin1String(ComServ::BusName), path,
                                                    QLatin1String(ComServ::ObjectInterface), method);
    m.setArguments(args);
    return m;
}

QString replyText(const QDBusMessage &reply)
{
    if (reply.type() != QDBusMessage::ReplyMessage)
        return QStringLiteral("error ") + reply.errorName() + QLatin1Char(' ') + reply.errorMessage();
    QStringList values;
    for (const QVariant &v : reply.arguments())
        values << v.toString();
    return values.join(QLatin1Char(' '));
}

// The waits the server's roads have now (the process's one shared instance).
int numberingWaits()
{
    return TNumberingWaits::Shared()->Count();
}

// In the child: count clients, each with a connection and object of its own (or count calls of
// one object, "one object"), open the new device at once; "sent" once every call is on its way,
// then each answer on a line of its own as it comes ("-2", "error ...").
int runWaiters(const QString &road, const QString &where, int count)
{
    if (road == QLatin1String("D-Bus") || road == QLatin1String("one object")) {
        // Each client a connection and object of its own, or all of them calls of one object, none
        // waiting for its reply.
        const bool oneObject = road == QLatin1String("one object");
        QList<QDBusPendingCall> calls;
        QString path;
        for (int i = 0; i < count; ++i) {
            QDBusConnection bus = QDBusConnection::connectToBus(where, QStringLiteral("waiter%1").arg(oneObject ? 0 : i));
            if (!oneObject || path.isEmpty())
                path = bus.call(factoryCall(QStringLiteral("CreateInstance")), QDBus::Block, ReplyTimeout)
                           .arguments().value(0).value<QDBusObjectPath>().path();
            calls << bus.asyncCall(objectCall(path, QStringLiteral("OpenPort"), {NewCom, 6, ServerRig::LinkTimeout}),
                                   10 * ReplyTimeout);
        }
        OtherProgram::tell("sent");
        for (QDBusPendingCall &call : calls) {
            call.waitForFinished();
            OtherProgram::tell(replyText(call.reply()).toUtf8());
        }
        return 0;
    }
    std::vector<std::unique_ptr<QThread>> threads;
    QMutex told;
    for (int i = 0; i < count; ++i) {
        threads.emplace_back(QThread::create([&] {
            QByteArray answer;
            try {
                TTarvoConnection connection;
                connection.setReplyTimeout(10 * ReplyTimeout);
                connection.Connect(QStringLiteral("127.0.0.1"), quint16(where.toUInt()), 10000);
                TTarvoRemote object(connection);
                answer = QByteArray::number(object.OpenPort(NewCom, 6, ServerRig::LinkTimeout));
            } catch (const std::exception &e) {
                answer = "error";
            }
            const QMutexLocker lock(&told);
            OtherProgram::tell(answer);
        }));
        threads.back()->start();
    }
    OtherProgram::tell("sent");
    for (auto &thread : threads)
        thread->wait();
    return 0;
}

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
    void manyWaitersAnsweredWithinTheBound_data() { roads(); }

    // More clients wait for a numbering held past the bound than the server has processors:
    // each is answered with the reason within the bound of its own call, none a bound later.
    // (The bound is what this test is about.)
    void manyWaitersAnsweredWithinTheBound()
    {
        QFETCH(QString, road);
        HeldNumbering held;
        QCOMPARE(held.numbering.state(), QByteArray("held"));
        constexpr int Bound = 3000;
        SetComPortNumberingWait(Bound);
        QVERIFY(startServer(road));
        const int count = std::max(16, 2 * QThread::idealThreadCount());

        std::vector<std::unique_ptr<Client>> clients(count);
        std::vector<int> opened(count, INT_MIN);
        std::vector<qint64> took(count, -1);
        QStringList texts(count);
        onWorker([&] {
            for (auto &c : clients)
                c = client();
            std::vector<std::unique_ptr<QThread>> threads;
            for (int i = 0; i < count; ++i) {
                threads.emplace_back(QThread::create([&, i] {
                    QElapsedTimer timer;
                    timer.start();
                    opened[i] = clients[i]->OpenPort(NewCom, texts[i]);
                    took[i] = timer.elapsed();
                }));
                threads.back()->start();
            }
            for (auto &thread : threads)
                thread->wait();
            clients.clear();
        }, 3 * ReplyTimeout);

        const QString reason = QStringLiteral("Новое устройство ttyACM0 (KKT) не получило номер COM порта: папку %1 держит "
                                              "другая программа (ждали 3 с)").arg(held.rig.folder.portsFolder());
        for (int i = 0; i < count; ++i) {
            QCOMPARE(opened[i], -2);
            QCOMPARE(texts[i], reason);
            // A second bound after the first would be a wait queued behind another one.
            QVERIFY2(took[i] < Bound * 7 / 4, qPrintable(QStringLiteral("client %1 answered after %2 ms").arg(i).arg(took[i])));
        }
    }

    void leavingClientsEndTheirWaits_data() { roads(); }

    // Clients killed while they wait for a numbering held for good leave no wait behind; then
    // the server ends while other clients wait, at once, and they are answered.
    void leavingClientsEndTheirWaits()
    {
        QFETCH(QString, road);
        HeldNumbering held;
        QCOMPARE(held.numbering.state(), QByteArray("held"));
        SetComPortNumberingWait(10 * ReplyTimeout); // never reached: nothing here waits for it
        QVERIFY(startServer(road));
        const QString where = m_factory ? m_bus->address() : QString::number(m_tcp->ListeningPort());
        constexpr int Count = 24;
        {
            // Their objects are made here: this thread serves them while it waits.
            OtherProgram killed(QStringLiteral("waiters"), {road, where, QString::number(Count)});
            QTRY_COMPARE_WITH_TIMEOUT(numberingWaits(), Count, ReplyTimeout);
            QCOMPARE(killed.line(), QByteArray("sent"));
            killed.kill();
        }
        QTRY_COMPARE_WITH_TIMEOUT(numberingWaits(), 0, ReplyTimeout);
        if (m_factory)
            QTRY_COMPARE_WITH_TIMEOUT(m_factory->ObjectCount(), 0, ReplyTimeout);
        else
            QTRY_COMPARE_WITH_TIMEOUT(m_tcp->Server()->ActiveConnections(), 0, ReplyTimeout);

        OtherProgram waiting(QStringLiteral("waiters"), {road, where, QString::number(Count)});
        QTRY_COMPARE_WITH_TIMEOUT(numberingWaits(), Count, ReplyTimeout);
        QCOMPARE(waiting.line(), QByteArray("sent"));
        // The server's end, as on SIGTERM: what it holds is given up, not waited for.
        if (m_factory) {
            m_factory.reset();
            for (int i = 0; i < Count; ++i)
                QCOMPARE(waiting.line(), QByteArray("error org.freedesktop.DBus.Error.UnknownObject Объект не найден"));
        } else {
            m_tcp.reset();
            for (int i = 0; i < Count; ++i)
                QCOMPARE(waiting.line(), QByteArray("error"));
        }
        QCOMPARE(numberingWaits(), 0);
        QVERIFY(waiting.finish());
    }

    // An object released while its call waits answers that call at once, before the release.
    void releasedObjectEndsItsWait()
    {
        HeldNumbering held;
        QCOMPARE(held.numbering.state(), QByteArray("held"));
        SetComPortNumberingWait(10 * ReplyTimeout);
        QVERIFY(startServer(QStringLiteral("D-Bus")));
        QStringList answers;
        onWorker([&] {
            QDBusConnection bus = QDBusConnection::connectToBus(m_bus->address(), QStringLiteral("released"));
            const QString path = bus.call(factoryCall(QStringLiteral("CreateInstance")), QDBus::Block, ReplyTimeout)
                                     .arguments().value(0).value<QDBusObjectPath>().path();
            QDBusPendingCall open = bus.asyncCall(objectCall(path, QStringLiteral("OpenPort"), {NewCom, 6, ServerRig::LinkTimeout}),
                                                  10 * ReplyTimeout);
            QDBusPendingCall send = bus.asyncCall(objectCall(path, QStringLiteral("SendData"), {ServerRig::CmdTimeout, QStringLiteral("EE01")}),
                                                  10 * ReplyTimeout);
            const QDBusMessage released = bus.call(objectCall(path, QStringLiteral("Release")), QDBus::Block, ReplyTimeout);
            answers << (open.isFinished() ? replyText(open.reply()) : QStringLiteral("open unanswered"))
                    << (send.isFinished() ? replyText(send.reply()) : QStringLiteral("send unanswered"))
                    << replyText(released);
            QDBusConnection::disconnectFromBus(QStringLiteral("released"));
        }, ReplyTimeout);
        const QString gone = QStringLiteral("error org.freedesktop.DBus.Error.UnknownObject Объект не найден");
        QCOMPARE(answers, QStringList({gone, gone, QString()}));
        QCOMPARE(numberingWaits(), 0);
        QCOMPARE(held.fresh.sim.commands(), QList<QByteArray>());
    }

    // One object sends, without waiting for the replies, an open of the new device (which
    // waits for the numbering), an open of a numbered port, a lock of it and a command: they
    // are answered in that order, the command reaches the port it was sent for, and the lock
    // stays where it was taken.
    void objectCallsAnsweredInTheirOrder()
    {
        HeldNumbering held;
        QCOMPARE(held.numbering.state(), QByteArray("held"));
        SimulatedDevice &numbered = held.rig.add(NumberedCom);
        SetComPortNumberingWait(10 * ReplyTimeout);
        QVERIFY(startServer(QStringLiteral("D-Bus")));
        QStringList order;
        QString otherLock;
        onWorker([&] {
            QDBusConnection bus = QDBusConnection::connectToBus(m_bus->address(), QStringLiteral("ordered"));
            const QString path = bus.call(factoryCall(QStringLiteral("CreateInstance")), QDBus::Block, ReplyTimeout)
                                     .arguments().value(0).value<QDBusObjectPath>().path();
            const QList<QDBusMessage> calls{
                objectCall(path, QStringLiteral("OpenPort"), {NewCom, 6, ServerRig::LinkTimeout}),
                objectCall(path, QStringLiteral("OpenPort"), {NumberedCom, 6, ServerRig::LinkTimeout}),
                objectCall(path, QStringLiteral("LockPort"), {NumberedCom}),
                objectCall(path, QStringLiteral("SendData"), {ServerRig::CmdTimeout, QStringLiteral("EE0102")}),
            };
            QEventLoop loop;
            std::vector<std::unique_ptr<QDBusPendingCallWatcher>> watchers;
            for (const QDBusMessage &call : calls) {
                watchers.push_back(std::make_unique<QDBusPendingCallWatcher>(bus.asyncCall(call, 10 * ReplyTimeout)));
                QObject::connect(watchers.back().get(), &QDBusPendingCallWatcher::finished, &loop,
                                 [&, name = call.member() + QLatin1Char(' ') + call.arguments().value(0).toString()](QDBusPendingCallWatcher *w) {
                                     order << name + QStringLiteral(": ") + replyText(w->reply());
                                     if (order.size() == calls.size())
                                         loop.quit();
                                 });
            }
            // The connection's messages reach the server in order: once a later call of it is
            // answered, the four are there.
            bus.call(factoryCall(QStringLiteral("CreateInstance")), QDBus::Block, ReplyTimeout);
            held.numbering.release();
            loop.exec();
            QDBusConnection other = QDBusConnection::connectToBus(m_bus->address(), QStringLiteral("other"));
            const QString otherPath = other.call(factoryCall(QStringLiteral("CreateInstance")), QDBus::Block, ReplyTimeout)
                                          .arguments().value(0).value<QDBusObjectPath>().path();
            otherLock = replyText(other.call(objectCall(otherPath, QStringLiteral("LockPort"), {NumberedCom}), QDBus::Block, ReplyTimeout));
            watchers.clear();
            QDBusConnection::disconnectFromBus(QStringLiteral("other"));
            QDBusConnection::disconnectFromBus(QStringLiteral("ordered"));
        }, 3 * ReplyTimeout);
        QCOMPARE(order, QStringList({QStringLiteral("OpenPort 1: 0"), QStringLiteral("OpenPort 4: 0"),
                                     QStringLiteral("LockPort 4: 0"), QStringLiteral("SendData 5000: EE000102 0")}));
        QCOMPARE(otherLock, QStringLiteral("-18"));
        QCOMPARE(numbered.sim.commands(), QList<QByteArray>{QByteArray::fromHex("EE0102")});
        QCOMPARE(held.fresh.sim.commands(), QList<QByteArray>());
    }
};

int main(int argc, char *argv[])
{
    if (argc > 5 && qstrcmp(argv[1], "--role") == 0 && qstrcmp(argv[2], "waiters") == 0) {
        QCoreApplication app(argc, argv);
        return runWaiters(QString::fromLocal8Bit(argv[3]), QString::fromLocal8Bit(argv[4]), atoi(argv[5]));
    }
    QCoreApplication app(argc, argv);
    TestNumberingWait test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_numberingwait.moc"

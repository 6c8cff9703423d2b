// A client whose port waits for another program's numbering of the ports, over D-Bus and over
// TCP: the server's other clients are served meanwhile, and the waiting client gets its answer
// when the numbering is let go, or when its wait has passed its bound, however many wait; a
// client that leaves, or whose object goes, waits no longer, nor does the server's end; an
// object's later calls (a TCP connection's later requests) wait behind its waiting one, each
// within its own bound, with a property written meanwhile taking effect in its place; a TCP
// client that shuts its sending side still gets its replies. The one wait they share tells
// each wait by its own deadline, whenever it came.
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
#include <optional>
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

// One client's object whose calls go out without waiting for their replies; the replies come
// in the order of the calls. Made and used on one thread (any but the main one).
class Pipeline
{
public:
    struct Reply
    {
        QString text; // "<method> <first argument>: <results>", or "... error <name or status> <text>"
        qint64 ms;    // from its sending to its reply
    };
    virtual ~Pipeline() = default;
    // A method call.
    virtual void call(const QString &method, const QVariantList &args) = 0;
    // A write of ProtocolType.
    virtual void setProtocolType(int value) = 0;
    // Returns once all that was sent has reached the server's main thread.
    virtual void arrived() = 0;
    // The replies of the method calls, in their order.
    virtual QList<Reply> replies() = 0;

protected:
    static QString name(const QString &method, const QVariantList &args)
    {
        return method + QLatin1Char(' ') + args.value(0).toString() + QStringLiteral(": ");
    }
    QElapsedTimer m_clock = [] { QElapsedTimer t; t.start(); return t; }();
};

class DBusPipeline : public Pipeline
{
public:
    DBusPipeline(const QString &address, const QString &name)
        : m_name(name), m_bus(QDBusConnection::connectToBus(address, name))
    {
        m_path = m_bus.call(factoryCall(QStringLiteral("CreateInstance")), QDBus::Block, ReplyTimeout)
                     .arguments().value(0).value<QDBusObjectPath>().path();
    }
    ~DBusPipeline() override
    {
        m_calls.clear();
        QDBusConnection::disconnectFromBus(m_name);
    }

    void call(const QString &method, const QVariantList &args) override
    {
        m_calls.push_back({name(method, args), m_clock.elapsed(), -1,
                           std::make_unique<QDBusPendingCallWatcher>(m_bus.asyncCall(objectCall(m_path, method, args), ReplyTimeout))});
    }
    void setProtocolType(int value) override
    {
        QDBusMessage m = QDBusMessage::createMethodCall(QLatin1String(ComServ::BusName), m_path,
                                                        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"));
        m.setArguments({QLatin1String(ComServ::ObjectInterface), QStringLiteral("ProtocolType"), QVariant::fromValue(QDBusVariant(value))});
        m_bus.asyncCall(m, ReplyTimeout);
    }
    // What the object answers at once for ProtocolType.
    int protocolType()
    {
        QDBusMessage m = QDBusMessage::createMethodCall(QLatin1String(ComServ::BusName), m_path,
                                                        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        m.setArguments({QLatin1String(ComServ::ObjectInterface), QStringLiteral("ProtocolType")});
        return m_bus.call(m, QDBus::Block, ReplyTimeout).arguments().value(0).value<QDBusVariant>().variant().toInt();
    }
    void arrived() override
    {
        // The connection's messages reach the object in order: once a later one is answered
        // there, the earlier ones have come.
        protocolType();
    }
    QList<Reply> replies() override
    {
        QEventLoop loop;
        int left = int(m_calls.size());
        for (Call &c : m_calls)
            QObject::connect(c.watcher.get(), &QDBusPendingCallWatcher::finished, &loop, [&] {
                c.answeredAt = m_clock.elapsed();
                if (--left == 0)
                    loop.quit();
            });
        if (left > 0)
            loop.exec();
        QList<Reply> out;
        for (const Call &c : m_calls)
            out << Reply{c.name + replyText(c.watcher->reply()), c.answeredAt - c.sentAt};
        m_calls.clear();
        return out;
    }

private:
    struct Call
    {
        QString name;
        qint64 sentAt, answeredAt;
        std::unique_ptr<QDBusPendingCallWatcher> watcher;
    };
    QString m_name;
    QDBusConnection m_bus;
    QString m_path;
    std::vector<Call> m_calls;
};

class TcpPipeline : public Pipeline
{
public:
    explicit TcpPipeline(quint16 port)
    {
        m_connection.setReplyTimeout(ReplyTimeout);
        m_connection.Connect(QStringLiteral("127.0.0.1"), port, 10000);
        m_handle = m_connection.CreateObject(TarvoLib::ProgID);
    }
    TTarvoConnection &connection() { return m_connection; }

    void call(const QString &method, const QVariantList &args) override
    {
        QVariantList sent = args;
        if (method == QLatin1String("SendData"))
            sent << QVariant(); // the place of the result code
        send(DISPATCH_METHOD, method, sent, name(method, args));
    }
    void setProtocolType(int value) override { send(DISPATCH_PROPERTYPUT, QStringLiteral("ProtocolType"), {value}, {}); }
    void arrived() override {}
    QList<Reply> replies() override
    {
        QList<Reply> out;
        for (const Request &r : std::exchange(m_requests, {})) {
            const std::optional<TarvoWire::Block> block = m_connection.ReadBlock(ReplyTimeout);
            if (r.name.isNull())
                continue; // a property's write
            QStringList values;
            if (!block) {
                values << QStringLiteral("no reply");
            } else {
                TarvoWire::Reader reader(block->Payload);
                if (block->Kind == TarvoWire::kError) {
                    values << QStringLiteral("error") << QString::number(reader.U32(), 16);
                    values << reader.Str();
                } else {
                    values << reader.Value().toString();
                    for (int i = reader.U8(); i > 0; --i) {
                        reader.U8();
                        values << reader.Value().toString();
                    }
                }
            }
            out << Reply{r.name + values.join(QLatin1Char(' ')), m_clock.elapsed() - r.sentAt};
        }
        return out;
    }

private:
    struct Request
    {
        QString name; // null: not reported
        qint64 sentAt;
    };
    void send(int flags, const QString &member, const QVariantList &args, const QString &reported)
    {
        TarvoWire::Writer w;
        w.U32(m_handle).U8(quint8(flags)).U8(TarvoWire::selName).Str(member).U8(quint8(args.size()));
        for (const QVariant &arg : args)
            w.Value(arg);
        m_requests.push_back({reported, m_clock.elapsed()});
        m_connection.WriteRaw(TarvoWire::EncodeBlock({TarvoWire::kInvoke, quint32(m_requests.size()), w.Data()}));
    }
    TTarvoConnection m_connection;
    quint32 m_handle = 0;
    QList<Request> m_requests;
};

QStringList texts(const QList<Pipeline::Reply> &replies)
{
    QStringList out;
    for (const Pipeline::Reply &r : replies)
        out << r.text;
    return out;
}

// The bytes sent on the one loopback connection to port that the server has not read: what
// waits on its side, and what the client's side holds back until there is room there.
qint64 serverUnread(quint16 port)
{
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (!table.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray server = ":" + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    qint64 unread = 0;
    for (const QByteArray &line : table.readAll().split('\n')) {
        // sl local remote state tx_queue:rx_queue ...; 01: established
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() <= 4 || f[3] != "01")
            continue;
        const QList<QByteArray> queues = f[4].split(':');
        if (f[1].endsWith(server))
            unread += queues.value(1).toLongLong(nullptr, 16);
        else if (f[2].endsWith(server))
            unread += queues.value(0).toLongLong(nullptr, 16);
    }
    return unread;
}

// Waits, on any thread, until cond holds; false when it did not within the guard.
template<typename Cond>
bool eventually(Cond cond)
{
    const QDeadlineTimer guard(ReplyTimeout);
    while (!cond()) {
        if (guard.hasExpired())
            return false;
        QThread::msleep(5);
    }
    return true;
}

// The waits the server's roads have now (the process's one shared instance).
int numberingWaits()
{
    return TNumberingWaits::Shared()->Count();
}

// Lets the numbering go once all that the pipeline sent has come and its first call waits: the
// replies then, or nothing when no call came to wait.
std::optional<QStringList> answeredOnceLetGo(Pipeline &p, HeldChild &numbering)
{
    p.arrived();
    if (!eventually([] { return numberingWaits() == 1; }))
        return std::nullopt;
    numbering.release();
    return texts(p.replies());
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
                // Killed, it leaves as a broken line does: a plain close would still be answered.
                connection.ResetOnClose();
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

    // One object of a client whose calls go out without waiting for their replies, on a thread
    // of its own (any but the main one).
    std::unique_ptr<Pipeline> pipeline()
    {
        if (m_factory)
            return std::make_unique<DBusPipeline>(m_bus->address(), QStringLiteral("client%1").arg(++m_clients));
        return std::make_unique<TcpPipeline>(quint16(m_tcp->ListeningPort()));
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
        SetComPortNumberingHook({});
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
    void manyWaitersAnsweredWithinTheBound_data()
    {
        QTest::addColumn<QString>("road");
        QTest::addColumn<bool>("queued");
        QTest::newRow("D-Bus") << "D-Bus" << false;
        QTest::newRow("TCP") << "TCP" << false;
        QTest::newRow("D-Bus, one object's calls") << "D-Bus" << true;
        QTest::newRow("TCP, one connection's requests") << "TCP" << true;
    }

    // More clients wait for a numbering held past the bound than the server has processors, or
    // one object (one TCP connection) sends three opens without waiting for the replies, the
    // second and third once the first waits: each call is answered with the reason within the
    // bound of its own call, none a bound later. (The bound is what this test is about.)
    void manyWaitersAnsweredWithinTheBound()
    {
        QFETCH(QString, road);
        QFETCH(bool, queued);
        HeldNumbering held;
        QCOMPARE(held.numbering.state(), QByteArray("held"));
        constexpr int Bound = 3000;
        SetComPortNumberingWait(Bound);
        QVERIFY(startServer(road));
        const int count = queued ? 3 : std::max(16, 2 * QThread::idealThreadCount());

        QStringList answers(count);
        std::vector<qint64> took(count, -1);
        bool waited = true;
        onWorker([&] {
            if (queued) {
                const std::unique_ptr<Pipeline> p = pipeline();
                p->call(QStringLiteral("OpenPort"), {NewCom, 6, ServerRig::LinkTimeout});
                if (!(waited = eventually([] { return numberingWaits() == 1; })))
                    return;
                for (int i = 1; i < count; ++i)
                    p->call(QStringLiteral("OpenPort"), {NewCom, 6, ServerRig::LinkTimeout});
                const QList<Pipeline::Reply> replies = p->replies();
                for (int i = 0; i < count && i < replies.size(); ++i)
                    answers[i] = replies[i].text, took[i] = replies[i].ms;
                return;
            }
            std::vector<std::unique_ptr<Client>> clients(count);
            for (auto &c : clients)
                c = client();
            std::vector<std::unique_ptr<QThread>> threads;
            for (int i = 0; i < count; ++i) {
                threads.emplace_back(QThread::create([&, i] {
                    QElapsedTimer timer;
                    timer.start();
                    QString text;
                    const int opened = clients[i]->OpenPort(NewCom, text);
                    took[i] = timer.elapsed();
                    answers[i] = QString::number(opened) + QLatin1Char(' ') + text;
                }));
                threads.back()->start();
            }
            for (auto &thread : threads)
                thread->wait();
            clients.clear();
        }, 3 * ReplyTimeout);

        QVERIFY(waited);
        const QString answer = queued ? QStringLiteral("OpenPort 1: -2")
                                      : QStringLiteral("-2 Новое устройство ttyACM0 (KKT) не получило номер COM порта: папку %1 "
                                                       "держит другая программа (ждали 3 с)").arg(held.rig.folder.portsFolder());
        for (int i = 0; i < count; ++i) {
            QCOMPARE(answers[i], answer);
            // A second bound after the first would be a wait queued behind another one.
            QVERIFY2(took[i] < Bound * 7 / 4, qPrintable(QStringLiteral("call %1 answered after %2 ms").arg(i).arg(took[i])));
        }
    }

    void leavingClientsEndTheirWaits_data() { roads(); }

    // Clients killed while they wait for a numbering held for good (over TCP, with connections
    // that reset as they end) leave no wait behind; then the server ends while other clients
    // wait, at once, and they are answered.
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

    void eachWaitToldByItsOwnDeadline_data()
    {
        QTest::addColumn<QList<int>>("deadlines"); // ms from when each wait comes; -1: none
        QTest::newRow("an earlier deadline comes") << QList<int>{-1, 100};
        QTest::newRow("later deadlines come") << QList<int>{100, 300, -1};
    }

    // The shared wait, with the numbering held: the first wait's round is held at its first
    // look at the numbering while the others come. Each wait is told once its own deadline has
    // passed, in the order of the deadlines, however the round that ran when it came was
    // bounded; the wait without a deadline is told when the numbering is let go. (The deadlines
    // are what this test is about.)
    void eachWaitToldByItsOwnDeadline()
    {
        QFETCH(QList<int>, deadlines);
        HeldNumbering held;
        QCOMPARE(held.numbering.state(), QByteArray("held"));
        QSemaphore looked, gate;
        std::atomic<bool> open{false};
        SetComPortLockWaitHook([&] {
            if (!open) {
                looked.release();
                gate.acquire();
            }
        });
        struct Told
        {
            int deadline;
            TNumberingWaits::TOutcome outcome;
            bool expired;
        };
        std::mutex toldLock;
        QList<Told> told;
        QSemaphore tellings;
        TNumberingWaits waits;
        const auto await = [&](int deadline) {
            const QDeadlineTimer until = deadline < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(deadline);
            waits.Await(until, [&, deadline, until](quint64, TNumberingWaits::TOutcome outcome) {
                const std::lock_guard<std::mutex> lock(toldLock);
                told << Told{deadline, outcome, until.hasExpired()};
                tellings.release();
            });
        };
        await(deadlines.first());
        const bool roundRan = looked.tryAcquire(1, ReplyTimeout);
        for (qsizetype i = 1; i < deadlines.size(); ++i)
            await(deadlines[i]);
        open = true;
        gate.release();
        QVERIFY(roundRan);
        QVERIFY(tellings.tryAcquire(int(deadlines.size()) - 1, ReplyTimeout));
        QCOMPARE(waits.Count(), 1);
        held.numbering.release();
        QVERIFY(tellings.tryAcquire(1, ReplyTimeout));
        QList<int> expected = deadlines;
        std::sort(expected.begin(), expected.end(), [](int a, int b) { return b < 0 && a >= 0 ? true : a >= 0 && a < b; });
        const std::lock_guard<std::mutex> lock(toldLock);
        QCOMPARE(told.size(), deadlines.size());
        for (qsizetype i = 0; i < told.size(); ++i) {
            QCOMPARE(told[i].deadline, expected[i]);
            const bool bounded = told[i].deadline >= 0;
            QCOMPARE(told[i].outcome, bounded ? TNumberingWaits::TOutcome::Expired : TNumberingWaits::TOutcome::Numbered);
            QCOMPARE(told[i].expired, bounded);
        }
    }

    void numberingTakenAgainAtOnce_data() { roads(); }

    // One object (or connection) sends an open of the new device and one of another new
    // device, without waiting for the replies. The numbering is let go; as the server numbers
    // the first device, the second one is plugged in, and another program takes the numbering
    // again the moment the server lets it go. The first call is answered; the second one waits
    // again (the shared wait had nothing left to wait for meanwhile) and is answered once the
    // numbering is let go the second time.
    void numberingTakenAgainAtOnce()
    {
        QFETCH(QString, road);
        HeldNumbering held;
        QCOMPARE(held.numbering.state(), QByteArray("held"));
        SimulatedDevice second{held.nodes.path(), 2, 0};
        SetComPortNumberingWait(10 * ReplyTimeout);
        std::atomic<int> again{-1}; // the numbering as this test holds it
        SetComPortNumberingHook([&](int number) {
            if (number == NewCom) {
                // Run here once this thread is free: the server's numbering, not yet let go.
                QMetaObject::invokeMethod(QCoreApplication::instance(), [&] {
                    held.system.plugUsb(QStringLiteral("ttyACM1"), QStringLiteral("usb-Maker_KKT_0002-if00"), "2fe3", "0100", "KKT",
                                        second.pty.slaveName());
                    const QByteArray lock = QFile::encodeName(held.rig.folder.portsFolder() + QStringLiteral("/.lock"));
                    const int fd = ::open(lock.constData(), O_RDWR | O_CLOEXEC);
                    ::flock(fd, LOCK_EX); // taken as soon as the server lets it go
                    again = fd;
                }, Qt::QueuedConnection);
            }
            return 0;
        });
        SetComPortLockWaitHook([&] {
            // The second call waits: the numbering is let go once more.
            if (const int fd = again.exchange(-1); fd >= 0)
                ::close(fd);
        });
        QVERIFY(startServer(road));
        std::optional<QStringList> replies;
        onWorker([&] {
            const std::unique_ptr<Pipeline> p = pipeline();
            p->call(QStringLiteral("OpenPort"), {NewCom, 6, ServerRig::LinkTimeout});
            p->call(QStringLiteral("OpenPort"), {NewCom + 1, 6, ServerRig::LinkTimeout});
            replies = answeredOnceLetGo(*p, held.numbering);
        }, 3 * ReplyTimeout);
        QVERIFY(replies);
        QCOMPARE(*replies, QStringList({QStringLiteral("OpenPort 1: 0"), QStringLiteral("OpenPort 2: 0")}));
        QCOMPARE(again.load(), -1);
        QCOMPARE(QFileInfo(held.rig.folder.portsFolder() + QStringLiteral("/COM2")).symLinkTarget(),
                 held.system.byIdFolder() + QStringLiteral("/usb-Maker_KKT_0002-if00"));
        QCOMPARE(numberingWaits(), 0);
    }

    void propertyWriteTakesItsPlace_data()
    {
        QTest::addColumn<QString>("road");
        QTest::addColumn<int>("deviceProtocol");
        QTest::addColumn<int>("written");
        for (const char *road : {"D-Bus", "TCP"}) {
            QTest::addRow("%s, protocol 0 device, 1 written", road) << road << 0 << 1;
            QTest::addRow("%s, protocol 1 device, 0 written", road) << road << 1 << 0;
            QTest::addRow("%s, protocol 0 device, 2 written", road) << road << 0 << 2;
        }
    }

    // One object sends, without waiting for the replies, an open of the new device (which
    // waits for the numbering), an open of a numbered port whose device speaks the protocol the
    // object has, a write of another protocol and a command: the open of the numbered port
    // runs with the protocol the object had when it was sent, and the command reaches its
    // device. A read of the property meanwhile answers what was written.
    void propertyWriteTakesItsPlace()
    {
        QFETCH(QString, road);
        QFETCH(int, deviceProtocol);
        QFETCH(int, written);
        HeldNumbering held;
        QCOMPARE(held.numbering.state(), QByteArray("held"));
        constexpr int Com = 14;
        SimulatedDevice &numbered = held.rig.add(Com, deviceProtocol);
        SetComPortNumberingWait(10 * ReplyTimeout);
        QVERIFY(startServer(road));
        std::optional<QStringList> replies;
        int readMeanwhile = -1;
        onWorker([&] {
            const std::unique_ptr<Pipeline> p = pipeline();
            if (deviceProtocol != 0)
                p->setProtocolType(deviceProtocol);
            p->call(QStringLiteral("OpenPort"), {NewCom, 6, ServerRig::LinkTimeout});
            p->call(QStringLiteral("OpenPort"), {Com, 6, ServerRig::LinkTimeout});
            p->setProtocolType(written);
            p->call(QStringLiteral("SendData"), {ServerRig::CmdTimeout, QStringLiteral("EE0102")});
            if (auto *dbus = dynamic_cast<DBusPipeline *>(p.get()))
                readMeanwhile = dbus->protocolType();
            else
                readMeanwhile = written; // a read would be answered in its turn
            replies = answeredOnceLetGo(*p, held.numbering);
        }, 3 * ReplyTimeout);
        QVERIFY(replies);
        QCOMPARE(*replies, QStringList({QStringLiteral("OpenPort 1: 0"), QStringLiteral("OpenPort 14: 0"),
                                       QStringLiteral("SendData 5000: EE000102 0")}));
        QCOMPARE(readMeanwhile, written);
        QCOMPARE(numbered.sim.commands(), QList<QByteArray>{QByteArray::fromHex("EE0102")});
    }

    void halfClosedClientAnswered_data()
    {
        QTest::addColumn<int>("com");
        QTest::newRow("waiting") << NewCom;
        QTest::newRow("not waiting") << NumberedCom;
    }

    // A TCP client that shuts its sending side after its request, as simple line clients do,
    // gets the reply, also when it does so while the call waits for the numbering; then the
    // connection ends.
    void halfClosedClientAnswered()
    {
        QFETCH(int, com);
        HeldNumbering held;
        QCOMPARE(held.numbering.state(), QByteArray("held"));
        held.rig.add(NumberedCom);
        SetComPortNumberingWait(10 * ReplyTimeout);
        QVERIFY(startServer(QStringLiteral("TCP")));
        QStringList replies;
        bool closed = false;
        bool waited = com != NewCom;
        onWorker([&] {
            TcpPipeline p(quint16(m_tcp->ListeningPort()));
            p.call(QStringLiteral("OpenPort"), {com, 6, ServerRig::LinkTimeout});
            if (com == NewCom && !(waited = eventually([] { return numberingWaits() == 1; })))
                return;
            p.connection().FinishSending();
            if (com == NewCom)
                held.numbering.release();
            replies = texts(p.replies());
            closed = p.connection().WaitForClose(ReplyTimeout);
        }, 3 * ReplyTimeout);
        QVERIFY(waited);
        QCOMPARE(replies, QStringList{QStringLiteral("OpenPort %1: 0").arg(com)});
        QVERIFY(closed);
        QTRY_COMPARE(m_tcp->Server()->ActiveConnections(), 0);
    }

    // The shared wait's round held at its first look at the numbering until the wait's
    // deadline has passed by the clock: the round looks no more, and the wait is told, though
    // the numbering's own wait counted hardly any of that time. (The deadline is what this test
    // is about.)
    void roundEndsAtItsDeadlineByTheClock()
    {
        HeldNumbering held;
        QCOMPARE(held.numbering.state(), QByteArray("held"));
        const QDeadlineTimer until(100);
        std::atomic<int> looks{0};
        SetComPortLockWaitHook([&] {
            if (looks++ == 0) {
                while (!until.hasExpired())
                    QThread::msleep(10);
            }
        });
        QSemaphore told;
        std::atomic<int> looksWhenTold{-1};
        TNumberingWaits waits;
        waits.Await(until, [&](quint64, TNumberingWaits::TOutcome) {
            looksWhenTold = looks.load();
            told.release();
        });
        QVERIFY(told.tryAcquire(1, ReplyTimeout));
        QCOMPARE(looksWhenTold.load(), 1);
    }

    // One connection sends, behind a call that waits for the numbering, far more requests than
    // the server reads ahead: it leaves the rest unread meanwhile, and once the numbering is let
    // go, every one is answered, in their order.
    void manyRequestsBehindAWaitingCall()
    {
        HeldNumbering held;
        QCOMPARE(held.numbering.state(), QByteArray("held"));
        SetComPortNumberingWait(10 * ReplyTimeout);
        QVERIFY(startServer(QStringLiteral("TCP")));
        const quint16 port = quint16(m_tcp->ListeningPort());
        const int pings = int(4 * TSocketDispatcherThread::ReadAheadBytes / TarvoWire::HeaderSize);
        const qint64 sent = qint64(pings) * TarvoWire::HeaderSize;
        QStringList replies;
        QList<quint32> outOfOrder;
        qint64 unread = -1;
        bool waited = false;
        onWorker([&] {
            TcpPipeline p(port);
            p.call(QStringLiteral("OpenPort"), {NewCom, 6, ServerRig::LinkTimeout});
            if (!(waited = eventually([] { return numberingWaits() == 1; })))
                return;
            QByteArray all;
            for (int i = 0; i < pings; ++i)
                all += TarvoWire::EncodeBlock({TarvoWire::kPing, quint32(1000 + i), {}});
            p.connection().WriteRaw(all);
            // The server has taken what it reads ahead (it reads 64 KiB at a time at most).
            if (!eventually([&] { return serverUnread(port) <= sent - TSocketDispatcherThread::ReadAheadBytes; }))
                return;
            unread = serverUnread(port);
            held.numbering.release();
            replies = texts(p.replies());
            for (int i = 0; i < pings; ++i) {
                const std::optional<TarvoWire::Block> pong = p.connection().ReadBlock(ReplyTimeout);
                if (!pong || pong->Kind != TarvoWire::kPong || pong->RequestID != quint32(1000 + i))
                    outOfOrder << quint32(1000 + i);
            }
        }, 3 * ReplyTimeout);
        QVERIFY(waited);
        QVERIFY2(unread >= sent - 2 * TSocketDispatcherThread::ReadAheadBytes, qPrintable(QString::number(unread)));
        QCOMPARE(replies, QStringList{QStringLiteral("OpenPort 1: 0")});
        QCOMPARE(outOfOrder, QList<quint32>());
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

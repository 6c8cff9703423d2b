// The TCP access through the client library: the automation object's roads, many clients on
// one port, clients that drop, malformed blocks, the idle limit and the listener's controller.

#include "ServerRig.h"
#include "SocketDispatcher.h"
#include "TCPServer.h"
#include "TarvoClient.h"
#include "oleMain.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QSet>
#include <QThread>
#include <QTcpSocket>
#include <QtTest>

#include <atomic>
#include <exception>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace TarvoWire;

namespace {

// Port number under which the simulated device is added to the rig, and which the clients open and
// lock.
constexpr int Com = 4;


} // namespace

// Each test gets a fresh rig and a listener on a loopback port, and cleanup then requires that
// nothing outlives the test. The client side of the server tests runs inside onWorker, while the
// server executes the calls on the main thread.
class TestTcp : public QObject
{
    Q_OBJECT

private:
    // Destroyed after tcp in cleanup.
    std::unique_ptr<ServerRig> rig;
    std::unique_ptr<TTCPServer> tcp;
    // The port the listener actually got, read back in init because setPort(0) leaves the choice
    // to the system.
    quint16 port = 0;

    // Every client of these tests goes to this test's loopback listener.
    void connect(TTarvoConnection &c) { c.Connect(QStringLiteral("127.0.0.1"), port, 10000); }

private Q_SLOTS:
    void init()
    {
        rig = std::make_unique<ServerRig>();
        tcp = std::make_unique<TTCPServer>();
        tcp->setListenAddress(QHostAddress::LocalHost);
        // Port 0: the system picks a free port, so tests never collide on a fixed one.
        tcp->setPort(0);
        tcp->setEnabled(true);
        // Answers yes to any question, so Update never stops to ask; the tests that care about the
        // question replace this.
        tcp->setOnConfirm([](const QString &) { return true; });
        // Update must succeed and leave a listener on a real port.
        QVERIFY(tcp->Update());
        port = quint16(tcp->ListeningPort());
        QVERIFY(port != 0);
    }

    // The checks after the resets require that no automation object and no printer-port set are
    // left from the test, whatever connections it opened.
    void cleanup()
    {
        tcp.reset();
        rig.reset();
        QCOMPARE(TTarvo::ObjectCount(), 0);
        QCOMPARE(TPrinterPorts::Current(), nullptr);
    }

    // One client object locks the port, the other meets that lock and gets -18 with a text naming
    // the locker from a's Connect arguments ("PC1.1234.'app'"). No language is set here, so the
    // texts are compared in Russian. The simulated device echoes a command with 00 after its first
    // byte: "EE0102" comes back as "EE000102".
    void roadsThroughTheClient()
    {
        SimulatedDevice &dev = rig->add(Com);
        // Calls are executed on the main thread: Connect raises the client list's event there.
        TClientsLink clients;
        QList<QThread *> calledOn;
        // Records the thread of every change event; the check below requires all of them on the
        // main thread.
        clients.Owner()->SetOnChange([&](TTarvo *, TChangeType) { calledOn << QThread::currentThread(); });
        int lockB = 0, codeB = -1, openA = -1, badCode = 0, noPortCode = -1;
        QString textB, answerB, badText, noPortAnswer, version, byName;
        int ptype = -1;
        onWorker([&] {
            TTarvoConnection ca, cb;
            connect(ca);
            connect(cb);
            // b is made by ProgID, a the default way; both must give working objects.
            TTarvoRemote a(ca), b(cb, TarvoLib::ProgID);
            // Sent before any port is open: an empty answer with code 0, and nothing reaches the
            // line.
            noPortAnswer = b.SendData(100, "EE", noPortCode);
            a.Connect(1234, "app", "PC1");
            openA = a.OpenPort(Com, 6, ServerRig::LinkTimeout);
            a.LockPort(Com);
            lockB = b.LockPort(Com);
            textB = b.ResultDescription();
            answerB = b.SendData(ServerRig::CmdTimeout, "EE0102", codeB);
            // "0g" is not hex, so the call fails with -8 and nothing is sent to the device.
            b.SendData(ServerRig::CmdTimeout, "0g", badCode);
            badText = b.ResultDescription();
            version = a.FileVersion();
            b.setProtocolType(2);
            ptype = b.ProtocolType();
            // A call by name in lower case must still find ResultDescription, so names are looked
            // up without regard to case.
            byName = ca.Invoke(a.Handle(), "resultdescription", DISPATCH_PROPERTYGET).Result.toString();
        });
        QCOMPARE(noPortAnswer, QString());
        QCOMPARE(noPortCode, 0);
        QCOMPARE(openA, 0);
        QCOMPARE(lockB, -18);
        QCOMPARE(textB, QString("Порт заблокирован PC1.1234.'app'"));
        QCOMPARE(answerB, QString("EE000102"));
        QCOMPARE(codeB, 0);
        QCOMPARE(badCode, -8);
        QCOMPARE(badText, QString("Неверный формат данных"));
        // The remote object reports the same file version as an in-process one.
        QCOMPARE(version, TTarvo().FileVersion());
        QCOMPARE(ptype, 2);
        QCOMPARE(byName, QString("Ошибок нет"));
        // Only the valid command reached the line; the early send and the malformed one did not.
        QCOMPARE(dev.sim.commands(), QList<QByteArray>{QByteArray::fromHex("ee0102")});
        QVERIFY(calledOn.size() >= 3); // a's Connect, and both objects leaving
        for (QThread *thread : std::as_const(calledOn))
            QCOMPARE(thread, QThread::currentThread());
        // The handler captures locals by reference; clearing it keeps later events from touching
        // them after this test returns.
        clients.Owner()->SetOnChange({});
    }

    // Each bad call must raise ETarvoClientError with its own status, and the same connection must
    // go on working: Ping and a good GetIDOfName at the end prove it.
    void errorsKeepTheConnection()
    {
        QList<quint32> statuses;
        int portsAfterAdmin = -1;
        onWorker([&] {
            TTarvoConnection c;
            connect(c);
            // A call that does not raise records 0, so a missing failure shows up as a mismatch in
            // the status list rather than passing silently.
            const auto expectError = [&](auto &&call) {
                try {
                    call();
                    statuses << 0;
                } catch (const ETarvoClientError &e) {
                    statuses << e.Status();
                }
            };
            expectError([&] { c.CreateObject("NoSuch.Class"); });
            TTarvoRemote t(c);
            // Dispatch id 99 is not a member of the object.
            expectError([&] { c.Invoke(t.Handle(), 99, DISPATCH_METHOD); });
            expectError([&] { c.Invoke(t.Handle(), "Nothing", DISPATCH_METHOD); });
            expectError([&] { c.GetIDOfName(t.Handle(), "Nothing"); });
            // LockPort with no arguments and then with a string: parameter count and parameter
            // type are checked apart.
            expectError([&] { c.Invoke(t.Handle(), DISPID_LockPort, DISPATCH_METHOD, {}); });
            expectError([&] { c.Invoke(t.Handle(), DISPID_LockPort, DISPATCH_METHOD, {"x"}); });
            // A handle the server never gave out reads as a disconnected object, for Invoke and
            // Release alike.
            expectError([&] { c.Invoke(t.Handle() + 100, DISPID_ClosePort, DISPATCH_METHOD); });
            expectError([&] { c.Release(t.Handle() + 100); });
            // Unlocking a port that was never opened must not create a printer-port set.
            t.AdminUnlockPort(42);
            portsAfterAdmin = TPrinterPorts::Current() ? TPrinterPorts::Current()->Count() : 0;
            c.Ping();
            // Cast so the returned dispatch id fits the status list; it is compared with
            // DISPID_SendData.
            statuses << quint32(c.GetIDOfName(t.Handle(), "SendData"));
        });
        const QList<quint32> expected{REGDB_E_CLASSNOTREG, DISP_E_MEMBERNOTFOUND, DISP_E_UNKNOWNNAME,
                                      DISP_E_UNKNOWNNAME, DISP_E_BADPARAMCOUNT, DISP_E_TYPEMISMATCH,
                                      RPC_E_DISCONNECTED, RPC_E_DISCONNECTED, quint32(DISPID_SendData)};
        // The order of the expected list follows the order of the calls.
        QCOMPARE(statuses, expected);
        QCOMPARE(portsAfterAdmin, 0);
    }

    // Every client's echo comes back to it: commands never interleave on the line.
    void manyClientsOnePort()
    {
        // Sixteen clients with fifteen commands each share one port and one device.
        SimulatedDevice &dev = rig->add(Com, 1);
        constexpr int Clients = 16;
        constexpr int Commands = 15;
        std::atomic<int> wrong{0}, failed{0};
        QStringList failures;
        QMutex failuresLock;
        onWorker([&] {
            QList<QThread *> threads;
            for (int n = 0; n < Clients; ++n) {
                // Each thread has its own connection and object; the try block keeps an exception
                // from escaping the thread and records it instead.
                threads << QThread::create([&, n] {
                    try {
                        TTarvoConnection c;
                        connect(c);
                        TTarvoRemote t(c);
                        t.setProtocolType(1);
                        if (t.OpenPort(Com, 6, ServerRig::LinkTimeout) != 0)
                            ++failed;
                        for (int k = 0; k < Commands; ++k) {
                            // Client number and command number as two hex digits each, then A5:
                            // client 3, command 10 gives "030AA5", sent as "EE030AA5", with
                            // "EE00030AA5" expected back. Every payload differs, so a mixed-up
                            // answer cannot match.
                            const QString payload = QStringLiteral("%1%2A5").arg(n, 2, 16, QLatin1Char('0')).arg(k, 2, 16, QLatin1Char('0')).toUpper();
                            int code = -1;
                            const QString answer = t.SendData(ServerRig::CmdTimeout, "EE" + payload, code);
                            if (code != 0)
                                ++failed;
                            else if (answer != "EE00" + payload)
                                ++wrong;
                        }
                    } catch (const std::exception &e) {
                        // Threads append concurrently, so the list is guarded.
                        QMutexLocker lock(&failuresLock);
                        failures << QString::fromUtf8(e.what());
                    }
                });
            }
            // All threads are started before any is joined, so the clients really overlap on the
            // port.
            for (QThread *t : threads)
                t->start();
            for (QThread *t : threads) {
                t->wait();
                delete t;
            }
        }, 60000);
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join("; ")));
        QCOMPARE(failed.load(), 0);
        QCOMPARE(wrong.load(), 0);
        const QList<QByteArray> commands = dev.sim.commands();
        // 16 × 15 = 240 commands on the line, and 240 distinct ones: none lost, duplicated or
        // merged.
        QCOMPARE(commands.size(), Clients * Commands);
        QCOMPARE(QSet<QByteArray>(commands.begin(), commands.end()).size(), Clients * Commands);
    }

    // A client that goes while its command runs: its object, and with it its lock, is released.
    void clientDropsMidCommand()
    {
        // The device holds its answers, so the command stays in progress while the client goes.
        SimulatedDevice &dev = rig->add(Com);
        dev.sim.holdAnswers(true);
        bool sent = false;
        onWorker([&] {
            TTarvoConnection c;
            connect(c);
            TTarvoRemote t(c);
            t.OpenPort(Com, 6, ServerRig::LinkTimeout);
            t.LockPort(Com);
            Writer w;
            // The Invoke block is built by hand and written raw, because SendData would wait for
            // an answer that is held. Fields: object handle, call kind, selector, dispatch id, and
            // 3, the count of values that follow.
            w.U32(t.Handle()).U8(DISPATCH_METHOD).U8(selDispID).I32(DISPID_SendData).U8(3);
            w.Value(ServerRig::CmdTimeout).Value(QStringLiteral("EE01")).Value(0);
            // Request id 77; the client never reads the reply.
            c.WriteRaw(EncodeBlock({kInvoke, 77, w.Data()}));
            // Nothing is disconnected until the command is known to be on the line.
            sent = dev.sim.waitForHeldAnswer(10000); // the command is on the line, its answer held
            c.Disconnect();
            // Answers go again only after the client has gone, so the call under way finishes with
            // nobody to answer to.
            dev.sim.holdAnswers(false);
        });
        QVERIFY(sent);
        // Release follows the disconnect asynchronously, hence the retrying comparison.
        QTRY_COMPARE(TTarvo::ObjectCount(), 0);
        QCOMPARE(tcp->Server()->ActiveConnections(), 0);
        QCOMPARE(dev.sim.commands().size(), 1);
        QCOMPARE(TPrinterPorts::Current(), nullptr); // port, line and lock are gone
    }

    // Each row gives the bytes a bad client sends and the request id the final error block must
    // carry: 0 where the header itself is unusable (garbage, oversized, wrong version), 9 where
    // the header was read and its request id 9 could be echoed.
    void malformedBlocks_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<quint32>("requestID"); // of the final error block
        const auto block = [](quint8 kind, const QByteArray &payload) { return EncodeBlock({kind, 9, payload}); };
        QByteArray oversized = block(kPing, {});
        // Bytes 8 to 11 are the big-endian payload length; 0x00100001 is one byte over the limit.
        oversized[8] = char(0x00), oversized[9] = char(0x10), oversized[10] = 0, oversized[11] = 1; // 1 MiB + 1
        QByteArray badVersion = block(kPing, {});
        // Byte 2 set to 2, a version the server refuses.
        badVersion[2] = 2;
        // A CreateObject payload whose string claims 0x7FFFFFFF bytes and brings none.
        QByteArray hugeString = block(kCreateObject, Writer().U32(0x7FFFFFFF).Data());
        QTest::newRow("garbage") << QByteArray("GET / HTTP/1.0\r\n\r\n") << quint32(0);
        QTest::newRow("oversized") << oversized << quint32(0);
        QTest::newRow("version 2") << badVersion << quint32(0);
        QTest::newRow("unknown kind") << block(0x42, {}) << quint32(9);
        // Release gets 2 payload bytes where its handle takes 4.
        QTest::newRow("short payload") << block(kRelease, QByteArray(2, '\0')) << quint32(9);
        // A Ping with one byte it has no use for.
        QTest::newRow("trailing bytes") << block(kPing, QByteArray(1, '\0')) << quint32(9);
        QTest::newRow("string past the end") << hugeString << quint32(9);
        // An Invoke whose single argument has type tag 99.
        QTest::newRow("unknown value type")
            << block(kInvoke, Writer().U32(1).U8(1).U8(0).I32(1).U8(1).U8(99).Data()) << quint32(9);
        // Same layout as above, with selector 7.
        QTest::newRow("unknown selector") << block(kInvoke, Writer().U32(1).U8(1).U8(7).I32(1).U8(0).Data()) << quint32(9);
    }
    // The bad connection must get one error block with E_PROTOCOL and then be closed, while a good
    // connection to the same server keeps working and no object is left over.
    void malformedBlocks()
    {
        QFETCH(QByteArray, bytes);
        bool closed = false, otherAlive = false;
        std::optional<Block> last;
        onWorker([&] {
            TTarvoConnection good, bad;
            connect(good);
            TTarvoRemote t(good);
            connect(bad);
            bad.WriteRaw(bytes);
            // The error block is read before waiting for the close, so the close is seen after the
            // reply.
            last = bad.ReadBlock(10000);
            closed = bad.WaitForClose(10000);
            good.Ping();
            // A call on the good connection's object after the bad one was closed.
            otherAlive = t.AdminUnlockPorts() == 0;
        });
        QVERIFY(closed);
        QVERIFY(otherAlive);
        QVERIFY(last.has_value());
        QCOMPARE(last->Kind, quint8(kError));
        QTEST(last->RequestID, "requestID");
        Reader r(last->Payload);
        QCOMPARE(r.U32(), E_PROTOCOL);
        QCOMPARE(TTarvo::ObjectCount(), 0);
    }

    void connectionsBeyondTheLimitRefused()
    {
        // Two connections at most; the third is the one over the limit.
        tcp->Server()->setMaxConnections(2);
        bool thirdClosed = false, firstAlive = false;
        onWorker([&] {
            TTarvoConnection a, b, c;
            connect(a);
            a.Ping();
            connect(b);
            b.Ping();
            connect(c); // the kernel accepts; the server closes it at once
            thirdClosed = c.WaitForClose(10000);
            // The first connection still answers after the third was refused.
            a.Ping();
            firstAlive = a.Connected();
        });
        QVERIFY(thirdClosed);
        QVERIFY(firstAlive);
    }

    void idleConnectionClosed()
    {
        // The limit is many times the pause between the busy connection's calls, so that a busy
        // machine does not make that one idle too.
        tcp->Server()->setIdleLimit(1000, 20);
        // One connection owns an object and stays silent; the other only pings.
        bool idleClosed = false, busyOpen = false;
        onWorker([&] {
            TTarvoConnection idle, busy;
            connect(idle);
            connect(busy);
            // The idle connection holds an object, which has to be released when it is closed.
            TTarvoRemote t(idle);
            // Every call counts as activity.
            const QDeadlineTimer limit(10000);
            while (!idleClosed && !limit.hasExpired()) {
                busy.Ping();
                // The 20 ms wait for the close is also the pause between busy's pings; the loop
                // gives up after 10 s.
                idleClosed = idle.WaitForClose(20);
            }
            busyOpen = busy.Connected();
        });
        QVERIFY(idleClosed);
        QVERIFY(busyOpen);
        // The idle connection's object goes asynchronously after its close.
        QTRY_COMPARE(TTarvo::ObjectCount(), 0);
    }

    // Stop closes the connections and waits for their objects only: an object of another road
    // (an in-process client) does not keep it waiting.
    void stopWaitsOnlyForItsConnections()
    {
        // An in-process object with a lock of its own, which the TCP listener's Stop must not wait
        // for.
        TTarvo local;
        QCOMPARE(local.LockPort(5), 0);
        std::unique_ptr<TTarvoConnection> c;
        onWorker([&] {
            c = std::make_unique<TTarvoConnection>();
            connect(*c);
            const quint32 object = c->CreateObject(TarvoLib::CLSID_Tarvo); // kept by the server
            c->Invoke(object, DISPID_LockPort, DISPATCH_METHOD, {6});
        });
        // The local object and the one the server made for the client.
        QCOMPARE(TTarvo::ObjectCount(), 2);
        tcp->Stop(); // raises on time-out
        QCOMPARE(tcp->ListeningPort(), 0);
        // Only the local object is left.
        QCOMPARE(TTarvo::ObjectCount(), 1);
        bool closed = false;
        // The client sees its connection closed by Stop.
        onWorker([&] { closed = c->WaitForClose(10000); });
        QVERIFY(closed);
        c.reset();
    }

    // A call that outlasts Stop's wait: Stop raises its time-out, and the listener takes no
    // client any more all the same (what turned the access off says so); the connection ends
    // once its call has run.
    void stopTimesOutWhileCallRuns()
    {
        // The event filter holds back the first queued call delivered to the listener, the
        // client's SendData, and calls Stop in its place, so the call cannot run during Stop's
        // wait. A timer fires StopWaitMs + 1000 ms later and delivers the held call itself.
        SimulatedDevice &dev = rig->add(Com);
        std::unique_ptr<TTarvoConnection> c;
        std::unique_ptr<TTarvoRemote> t;
        onWorker([&] {
            c = std::make_unique<TTarvoConnection>();
            connect(*c);
            t = std::make_unique<TTarvoRemote>(*c);
            QCOMPARE(t->OpenPort(Com, 6, ServerRig::LinkTimeout), 0);
        });
        // Stop is asked for the moment the client's command reaches the main thread: the call
        // waits for its turn all through Stop's wait. Should Stop wait on regardless, the call
        // runs a while after the time-out, so that Stop still comes back.
        QString raised;
        bool stopEnded = false;
        qint64 waitedMs = -1;
        // Intercepts one MetaCall event on the listener and runs onCall in its place.
        struct StopOnCall : QObject
        {
            std::function<bool(QObject *, QEvent *)> onCall; // true: the call was run
            bool eventFilter(QObject *target, QEvent *e) override
            {
                if (e->type() == QEvent::MetaCall && onCall)
                    return std::exchange(onCall, {})(target, e);
                return false;
            }
        } filter;
        // Returning ran marks the event as handled when the timer has already delivered it, so it
        // does not run twice; otherwise it goes on to the listener after Stop has come back.
        filter.onCall = [&](QObject *target, QEvent *call) {
            bool ran = false;
            QTimer late;
            late.setSingleShot(true);
            QObject::connect(&late, &QTimer::timeout, [&] {
                ran = true;
                QCoreApplication::sendEvent(target, call);
            });
            // Set beyond Stop's wait, so the call can only run after the time-out has passed.
            late.start(TTCPServer::StopWaitMs + 1000);
            QElapsedTimer waited;
            waited.start();
            try {
                tcp->Stop();
                stopEnded = true;
            } catch (const Exception &e) {
                raised = e.message();
            }
            waitedMs = waited.elapsed();
            // Keeps the timer from firing after this handler has returned.
            late.stop();
            return ran;
        };
        // QPointer, so a listener deleted by Stop shows up as null instead of a dangling pointer.
        QPointer<TSocketDispatcher> listener = tcp->Server();
        listener->installEventFilter(&filter);
        int code = -1;
        QString answer;
        onWorker([&] { answer = t->SendData(ServerRig::CmdTimeout, "EE01", code); });
        // The filter can only be removed from a listener that still exists.
        if (listener)
            listener->removeEventFilter(&filter);
        // Stop must raise, not return.
        QVERIFY(!stopEnded);
        QCOMPARE(raised, QString("Истек таймаут. Не удается закрыть COM вызов"));
        // The time-out came after the whole wait, not early.
        QVERIFY2(waitedMs >= TTCPServer::StopWaitMs, qPrintable(QString::number(waitedMs)));
        QVERIFY(listener);
        // Stop kept the same listener object in place.
        QCOMPARE(tcp->Server(), listener.data());
        QCOMPARE(tcp->ListeningPort(), 0);
        // The call ran after all; no new client gets in, and the connection ends.
        QCOMPARE(answer, QString("EE0001"));
        QCOMPARE(dev.sim.commands(), QList<QByteArray>{QByteArray::fromHex("ee01")});
        // A new connection is refused now that the listener takes no clients.
        QTcpSocket late;
        late.connectToHost(QHostAddress::LocalHost, port);
        QVERIFY(!late.waitForConnected(10000));
        QCOMPARE(late.error(), QAbstractSocket::ConnectionRefusedError);
        // The connection ends asynchronously once its call has run.
        QTRY_COMPARE(listener->ActiveConnections(), 0);
        onWorker([&] {
            t.reset();
            c.reset();
        });
    }

    // Stop while clients are in the middle of their calls: every connection goes, every
    // object is released, and the clients see their connections end. The calls do not wait
    // for the device: Stop gives the calls under way a bounded time, which commands queued
    // behind a device on a busy machine could outlast.
    void stopWhileClientsBusy()
    {
        // The clients run on a driver thread that is started and left running, so the main thread
        // can call Stop while they are still looping.
        rig->add(Com);
        constexpr int Clients = 8;
        std::atomic<int> started{0}, ended{0};
        std::unique_ptr<QThread> driver(QThread::create([&] {
            QList<QThread *> threads;
            for (int n = 0; n < Clients; ++n)
                threads << QThread::create([&] {
                    try {
                        TTarvoConnection c;
                        connect(c);
                        TTarvoRemote t(c);
                        t.OpenPort(Com, 6, ServerRig::LinkTimeout);
                        ++started;
                        // Endless lock and unlock; the loop ends only by ETarvoClientError, once
                        // Stop has closed the connection.
                        for (;;) {
                            t.LockPort(Com);
                            t.UnlockPort();
                        }
                    } catch (const ETarvoClientError &) {
                        ++ended;
                    }
                });
            for (QThread *t : threads)
                t->start();
            for (QThread *t : threads) {
                t->wait();
                delete t;
            }
        }));
        driver->start();
        // Stop is called only once all eight clients have opened the port.
        QTRY_COMPARE_WITH_TIMEOUT(started.load(), Clients, 10000);
        tcp->Stop();
        // A plain comparison, not a retrying one: when Stop returns, every object is already
        // released.
        QCOMPARE(TTarvo::ObjectCount(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(driver->isFinished(), 10000);
        // Every client ended through a client error.
        QCOMPARE(ended.load(), Clients);
    }

    // Update with nothing changed asks nothing and keeps the listener; a change with a client
    // connected asks first, and a No keeps the old listener; a Yes to turning the access off
    // removes the listener and closes the client.
    void updateKeepsListenerWhenUnchanged()
    {
        int asked = 0;
        QString question;
        tcp->setOnConfirm([&](const QString &text) {
            ++asked;
            question = text;
            return false;
        });
        std::unique_ptr<TTarvoConnection> c;
        onWorker([&] {
            c = std::make_unique<TTarvoConnection>();
            connect(*c);
            // A connected client, so that a change has to ask.
            c->Ping();
        });
        TSocketDispatcher *listener = tcp->Server();
        QVERIFY(tcp->Update()); // unchanged
        QCOMPARE(tcp->Server(), listener);
        QCOMPARE(asked, 0);

        // Any other port is a change; at 65535, port + 1 would be out of range, so 65534 is used.
        tcp->setPort(port == 65535 ? port - 1 : port + 1); // a change asks; No keeps the old listener
        // The No makes Update return false.
        QVERIFY(!tcp->Update());
        QCOMPARE(asked, 1);
        QCOMPARE(question, QString("К серверу подключены клиенты и они будут отключены.\nВы уверены ?"));
        QCOMPARE(tcp->Server(), listener);
        QCOMPARE(tcp->ListeningPort(), int(port));
        // The client is still served by the old listener.
        onWorker([&] { c->Ping(); });

        tcp->setOnConfirm([&](const QString &) { ++asked; return true; });
        tcp->setEnabled(false);
        QVERIFY(tcp->Update());
        QCOMPARE(asked, 2);
        // With the access off there is no listener at all.
        QCOMPARE(tcp->Server(), nullptr);
        bool closed = false;
        onWorker([&] { closed = c->WaitForClose(10000); });
        QVERIFY(closed);
        c.reset();
    }

    // With no client connected, turning the access off asks nothing, so the handler's No is never
    // used and Update succeeds.
    void disableWithoutClientsAsksNothing()
    {
        int asked = 0;
        tcp->setOnConfirm([&](const QString &) { ++asked; return false; });
        tcp->setEnabled(false);
        QVERIFY(tcp->Update());
        QCOMPARE(asked, 0);
        QCOMPARE(tcp->ListeningPort(), 0);
    }

    // A connection that cannot be made says where to and why, in the program's words.
    void connectFailuresInTheProgramsWords_data()
    {
        QTest::addColumn<QString>("host"); // "" for this computer, on a port nobody listens on
        QTest::addColumn<QString>("reason");
        // The reason comes in the program's own wording, Russian here.
        QTest::newRow("nobody listens") << "" << "соединение отвергнуто";
        // A name that cannot be a host's: refused without asking the name service.
        QTest::newRow("host not found") << "no such host" << "узел не найден";
    }

    void connectFailuresInTheProgramsWords()
    {
        QFETCH(QString, host);
        QFETCH(QString, reason);
        // A port bound but not listened on: connections to it are refused, and nobody takes it meanwhile.
        const int bound = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        QVERIFY(bound >= 0);
        // Closes the socket on every way out of the test, failing checks included.
        const auto closeBound = qScopeGuard([bound] { ::close(bound); });
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        QCOMPARE(::bind(bound, reinterpret_cast<sockaddr *>(&address), size), 0);
        // The bind was to port 0, so the chosen port is read back.
        QCOMPARE(::getsockname(bound, reinterpret_cast<sockaddr *>(&address), &size), 0);
        const quint16 unused = ntohs(address.sin_port);
        if (host.isEmpty())
            host = QStringLiteral("127.0.0.1");
        TTarvoConnection c;
        // Stays "connected" if Connect does not raise, so that case fails the last comparison.
        QString error = "connected";
        try {
            c.Connect(host, unused, 10000);
        } catch (const ETarvoClientError &e) {
            // Both failure kinds carry E_CONNECTION; only the message tells them apart.
            QCOMPARE(e.Status(), quint32(E_CONNECTION));
            error = e.message();
        }
        QCOMPARE(error, QStringLiteral("Не удается соединиться с %1:%2: %3").arg(host).arg(unused).arg(reason));
    }

    // A second listener on the port this test's listener already holds: Update raises and keeps no
    // listener object.
    void portInUse()
    {
        TTCPServer second;
        second.setListenAddress(QHostAddress::LocalHost);
        second.setPort(port);
        second.setEnabled(true);
        QVERIFY_THROWS_EXCEPTION(Exception, second.Update());
        QCOMPARE(second.Server(), nullptr);
    }
};

QTEST_MAIN(TestTcp)
#include "tst_tcp.moc"

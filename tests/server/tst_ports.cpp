// Timers usable from any thread, and the shared ports: sharing, locks, the idle timer, the
// automatic receipt cancel and the result decoding.

#include "PrinterPort.h"
#include "PrinterProtocol2.h"
#include "PrinterProtocolStd.h"
#include "ExceptionGuard.h"
#include "ServerRig.h"
#include "untTimer.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QThread>
#include <QtTest>

#include <cstring>

namespace {

// A port on a simulated device, with the idle timer and the automatic receipt cancel on.
struct CancelRig
{
    // ServerParams are set before the link is made, and no UpdateTimers call follows, so the new
    // port starts with the idle timer and receipt cancel settings given here; closeTimeout is the
    // idle period in milliseconds as the tests use it.
    explicit CancelRig(int closeTimeout, int linkTimeout = ServerRig::LinkTimeout)
    {
        ServerParams.AutoPortClose = true;
        ServerParams.AutoRecCancel = true;
        ServerParams.CloseTimeout = closeTimeout;
        // Port 6 matches the simulated device added by the dev member, which exists before this
        // body runs because rig and dev are declared before link.
        link = std::make_unique<TPrinterPortLink>(6, 0);
        port = link->Owner();
        port->setTimeout(linkTimeout);
    }
    // Members are destroyed in reverse order, so the link and its port go before the simulated
    // device and the rig they talk to.
    ServerRig rig;
    SimulatedDevice &dev = rig.add(6);
    std::unique_ptr<TPrinterPortLink> link;
    TPrinterPort *port = nullptr;
};

// One call of a list change handler; the port ID is copied rather than the pointer, since the
// events are checked after the port is gone.
struct ListEvent
{
    int portID;
    TChangeType change;
};

} // namespace

class TestPorts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { SetDefaults(); }
    // Defaults are restored first, so a test that changed ServerParams or failed part way does not
    // leak its settings, and then the ports list must be gone because every link of the test has
    // been destroyed.
    void cleanup()
    {
        SetDefaults();
        QCOMPARE(TPrinterPorts::Current(), nullptr); // every test leaves no list behind
    }

    // ---- timers

    void timerNeedsIntervalAndHandler_data()
    {
        // Each row leaves out one of the two things a timer needs to run: a non-zero interval or a
        // handler.
        QTest::addColumn<quint32>("interval");
        QTest::addColumn<bool>("handler");
        QTest::newRow("interval 0") << 0u << true;
        QTest::newRow("no handler") << 10u << false;
    }
    void timerNeedsIntervalAndHandler()
    {
        QFETCH(quint32, interval);
        QFETCH(bool, handler);
        TTimer timer;
        timer.setInterval(interval);
        if (handler)
            timer.setOnTimer([](TTimer *) {});
        timer.setEnabled(true);
        // Start requests are posted, so the event loop must run once before TimerID can show
        // whether a timer was made; 0 means none was.
        QCoreApplication::processEvents();
        QCOMPARE(timer.TimerID(), 0);
    }

    // Only a change is a request: setting the value a timer already has posts nothing.
    void timerSettersActOnChangeOnly()
    {
        // Counts the queued calls that reach the TTimers instance, which is how a setter's request
        // arrives; returning false lets each event still be delivered.
        struct Counter : QObject
        {
            int requests = 0;
            bool eventFilter(QObject *, QEvent *e) override
            {
                requests += e->type() == QEvent::MetaCall;
                return false;
            }
        } counter;
        TTimers::Instance()->installEventFilter(&counter);
        TTimer timer;
        timer.setOnTimer([](TTimer *) {});
        QCoreApplication::processEvents();
        // The setOnTimer request was handled by the processEvents above, so only the setters below
        // are counted.
        counter.requests = 0;
        timer.setEnabled(true);
        timer.setEnabled(true);
        timer.setInterval(1000); // the default
        QCoreApplication::processEvents();
        // Of the three calls only the first enable changes anything: the second enable repeats the
        // state and 1000 is the interval the timer already has.
        QCOMPARE(counter.requests, 1);
        QVERIFY(timer.TimerID() != 0);
        // Detaches the counter so later tests' requests go uncounted.
        TTimers::Instance()->removeEventFilter(&counter);
    }

    void timerEnabledFromWorkerFiresOnMainThread()
    {
        TTimer timer;
        timer.setInterval(5);
        QThread *firedOn = nullptr;
        timer.setOnTimer([&](TTimer *sender) {
            QCOMPARE(sender, &timer);
            firedOn = QThread::currentThread();
        });
        // The worker only enables the timer; the start request is then handled by the main
        // thread's event loop, which the QTRY loop below keeps running.
        std::unique_ptr<QThread> worker(QThread::create([&] { timer.setEnabled(true); }));
        worker->start();
        QVERIFY(worker->wait(5000));
        QTRY_VERIFY(firedOn != nullptr);
        // The handler ran on the test's own thread, not the worker.
        QCOMPARE(firedOn, QThread::currentThread());
    }

    // A stop that is asked for before the start was handled still wins: the timer never fires.
    void timerStoppedBeforeStartHandled_data()
    {
        QTest::addColumn<bool>("byDisabling"); // else by an interval of 0
        QTest::newRow("disabled") << true;
        QTest::newRow("interval 0") << false;
    }
    void timerStoppedBeforeStartHandled()
    {
        QFETCH(bool, byDisabling);
        int fired = 0;
        TTimer timer;
        timer.setInterval(1);
        timer.setOnTimer([&](TTimer *) { ++fired; });
        // Both start and stop are posted before any event processing, so the stop is handled after
        // the start it cancels.
        timer.setEnabled(true);
        if (byDisabling)
            timer.setEnabled(false);
        else
            timer.setInterval(0);
        QCoreApplication::processEvents();
        QCOMPARE(timer.TimerID(), 0);
        // Another timer of the same period fires several times meanwhile; this one not once.
        int ticks = 0;
        TTimer witness;
        witness.setInterval(1);
        witness.setOnTimer([&](TTimer *) { ++ticks; });
        witness.setEnabled(true);
        // The witness ticking five times at the same 1 ms period gives the stopped timer ample
        // chance to fire if it were running.
        QTRY_VERIFY(ticks >= 5);
        QCOMPARE(fired, 0);
        if (byDisabling) // and the restart after it runs again
            timer.setEnabled(true);
        else
            timer.setInterval(1);
        // The same timer object can be started again after the cancelled start.
        QTRY_VERIFY(fired > 0);
    }

    void timerFreedFromWorkerStopsFiring()
    {
        int fired = 0;
        auto *timer = new TTimer;
        timer->setInterval(1);
        timer->setOnTimer([&](TTimer *) { ++fired; });
        timer->setEnabled(true);
        QTRY_VERIFY(fired > 0);
        std::unique_ptr<QThread> worker(QThread::create([&] { delete timer; }));
        worker->start();
        // Polls rather than blocking in wait, so the main event loop keeps running while the
        // worker deletes the timer.
        QTRY_VERIFY(worker->isFinished());
        QCoreApplication::processEvents(); // the kill request
        const int after = fired;
        QTest::qWait(20); // nothing may come in this time
        // The count taken after the kill request was handled must not move in the 20 ms wait.
        QCOMPARE(fired, after);
    }

    // ---- ports

    void sharedPortObject()
    {
        // Two links on port 3 share one port object; c is on port 4 with protocol type 7, giving a
        // second port.
        auto a = std::make_unique<TPrinterPortLink>(3, 1);
        auto b = std::make_unique<TPrinterPortLink>(3, 2);
        auto c = std::make_unique<TPrinterPortLink>(4, 7);
        QCOMPARE(a->Owner(), b->Owner());
        // b asked for type 2, but the port was made by a with type 1, so its protocol is
        // TPrinterProtocol2 and ProtocolType reads 1.
        QVERIFY(dynamic_cast<TPrinterProtocol2 *>(b->Owner()->Protocol())); // the first client's type
        QCOMPARE(b->Owner()->ProtocolType(), 1);
        QVERIFY(dynamic_cast<TPrinterProtocol *>(c->Owner()->Protocol()));
        QCOMPARE(TPrinterPorts::Instance()->Count(), 2);
        QCOMPARE(TPrinterPorts::Instance()->ItemByPortNumber(4), c->Owner());
        QCOMPARE(TPrinterPorts::Instance()->ItemByID(a->Owner()->ID()), a->Owner());
        // Dropping the only link of port 4 removes that port; dropping a then leaves port 3 alive
        // through b, and b's reset removes it, which cleanup checks.
        c.reset();
        QCOMPARE(TPrinterPorts::Instance()->Count(), 1);
        a.reset();
        QCOMPARE(TPrinterPorts::Instance()->Count(), 1); // b keeps it
        b.reset();
    }

    void negativeProtocolTypeIsStandard()
    {
        // A protocol type of -1 falls back to TPrinterProtocol.
        TPrinterPortLink link(3, -1);
        QVERIFY(dynamic_cast<TPrinterProtocol *>(link.Owner()->Protocol()));
    }

    void listEvents()
    {
        QList<ListEvent> events;
        // keep holds the ports list for the whole test, so the handler set on it stays in place
        // while the inner port is created and removed.
        TPrinterPortsLink keep;
        keep.Owner()->SetOnChange([&](TPrinterPort *p, TChangeType c) { events.append({p->ID(), c}); });
        int id = 0;
        {
            TPrinterPortLink link(5, 0);
            id = link.Owner()->ID();
            link.Owner()->LockPort({1, 10, "app", "PC"});
            // Insert comes with the link's creation, one change each from lock and unlock, and
            // remove when the link leaves the block: four events, all for the same port ID.
            link.Owner()->UnlockPort(0);
        }
        QCOMPARE(events.size(), 4);
        QCOMPARE(events[0].change, ctInsert);
        QCOMPARE(events[1].change, ctChange);
        QCOMPARE(events[2].change, ctChange);
        QCOMPARE(events[3].change, ctRemove);
        for (const ListEvent &e : events)
            QCOMPARE(e.portID, id);
        // The handler captures events by reference, so it is cleared before events goes out of
        // scope.
        keep.Owner()->SetOnChange({});
    }

    void clientLock()
    {
        TPrinterPortLink link(5, 0);
        TPrinterPort *port = link.Owner();
        // The first field identifies the holder: client 1 takes the lock, and client 2 is refused
        // while it is held, leaving client 1's data in Locker.
        QVERIFY(port->LockPort({1, 100, "a", "PC1"}));
        QVERIFY(!port->LockPort({2, 200, "b", "PC2"}));
        QCOMPARE(port->Locker().AppName, QString("a"));
        QVERIFY(port->LockPort({1, 101, "a2", "PC1"})); // the holder refreshes its data
        QCOMPARE(port->Locker().AppPID, 101u);
        // An unlock by a client that is not the holder fails and the lock stays.
        QVERIFY(!port->UnlockPort(2));
        QVERIFY(port->Locked());
        QVERIFY(port->UnlockPort(1));
        QVERIFY(!port->Locked());
        QVERIFY(port->LockPort({2, 200, "b", "PC2"}));
        QVERIFY(port->UnlockPort(0)); // anyone's
        QVERIFY(!port->Locked());
    }

    void resultCode_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("code");
        // The error byte follows the command byte, so 10 4A 05 gives 0x4A; after an FF prefix the
        // command takes two bytes and the error is at index 2, so FF 01 37 gives 0x37, and FF 01
        // is too short and gives 0.
        QTest::newRow("10 4A 05") << QByteArray::fromHex("104a05") << 0x4A;
        QTest::newRow("FF 01 37") << QByteArray::fromHex("ff0137") << 0x37;
        QTest::newRow("10 4A") << QByteArray::fromHex("104a") << 0x4A;
        QTest::newRow("one byte") << QByteArray::fromHex("10") << 0;
        QTest::newRow("FF 01") << QByteArray::fromHex("ff01") << 0;
        QTest::newRow("empty") << QByteArray() << 0;
    }
    void resultCode()
    {
        QFETCH(QByteArray, answer);
        QTEST(TPrinterPort::DecodeResultCode(answer), "code");
    }

    void internalAnswer_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("read");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("error");
        // 11 00 reads as command 0x11 with error 0; FF 01 37 reads as the two-byte code 0x01FF
        // (low byte first) with error 0x37; FF 01 is too short for the long form, so FF is the
        // code and 01 the error.
        QTest::newRow("short form") << QByteArray::fromHex("1100") << true << 0x11 << 0;
        QTest::newRow("long form") << QByteArray::fromHex("ff0137") << true << 0x01FF << 0x37;
        QTest::newRow("FF in two bytes") << QByteArray::fromHex("ff01") << true << 0xFF << 0x01;
        // One byte cannot be decoded, and the outputs read 0 as they were set.
        QTest::newRow("one byte") << QByteArray::fromHex("11") << false << 0 << 0;
    }
    void internalAnswer()
    {
        QFETCH(QByteArray, answer);
        quint16 code = 0;
        quint8 error = 0;
        QTEST(TPrinterPort::DecodeInternalAnswer(answer, code, error), "read");
        QTEST(int(code), "code");
        QTEST(int(error), "error");
    }

    void statusAnswer_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("read");
        QTest::addColumn<int>("mode");
        // A two-byte header, command 0x11 and error 0, then 50 bytes of status; the mode sits 15
        // bytes into the status, at index 17.
        QByteArray full = QByteArray::fromHex("1100") + QByteArray(50, '\0');
        full[2 + 15] = 8;
        QTest::newRow("full") << full << true << 8;
        // 18 bytes reach index 17, so the mode is read; 17 bytes stop just short of it and the
        // decode fails.
        QTest::newRow("up to the mode byte") << full.left(18) << true << 8;
        QTest::newRow("short of the mode byte") << full.left(17) << false << 0;
        QByteArray longer = full + QByteArray(10, char(0xAA)); // beyond the 50 bytes: ignored
        QTest::newRow("longer") << longer << true << 8;
        QByteArray error = full;
        // A non-zero error byte or a command other than 0x11 makes the answer fail to decode.
        error[1] = 0x4A;
        QTest::newRow("error byte") << error << false << 0;
        QByteArray other = full;
        other[0] = 0x12;
        QTest::newRow("another command") << other << false << 0;
    }
    void statusAnswer()
    {
        QFETCH(QByteArray, answer);
        TStatusRec status;
        // Filling with 0x55 shows that a failed decode sets ModeFr to 0 rather than leaving the
        // old byte in place.
        std::memset(&status, 0x55, sizeof status); // a status from before
        QTEST(TPrinterPort::StatusFromAnswer(answer, status), "read");
        QTEST(int(status.ModeFr), "mode");
    }

    void commandThroughTheLine()
    {
        ServerRig rig;
        SimulatedDevice &dev = rig.add(6);
        TPrinterPortLink link(6, 0);
        TPrinterPort *port = link.Owner();
        port->setTimeout(ServerRig::LinkTimeout);
        port->OpenPort(0);
        QVERIFY(port->Opened());
        // The device answers every command with error 0x4A, which it places after the command
        // byte: EE 01 02 comes back as EE 4A 01 02.
        dev.sim.setErrorByte(0x4A);
        const TCommandResult r = port->Execute(ServerRig::CmdTimeout, QByteArray::fromHex("ee0102"));
        QCOMPARE(r.Answer, QByteArray::fromHex("ee4a0102"));
        // The result code is the byte after the command byte, as in the resultCode rows, and the
        // port keeps it as its last result.
        QCOMPARE(r.ResultCode, 0x4A);
        // TxData and RxData hold the bytes sent and received on the line; the received bytes
        // include the decoded answer.
        QVERIFY(!r.TxData.isEmpty());
        QVERIFY(r.RxData.contains(r.Answer));
        QCOMPARE(port->ResultCode(), 0x4A);
        // The device saw exactly the one command, unchanged.
        QCOMPARE(dev.sim.commands(), QList<QByteArray>{QByteArray::fromHex("ee0102")});
    }

    void lastLinkClosesSerialPort()
    {
        ServerRig rig;
        SimulatedDevice &dev = rig.add(6);
        {
            TPrinterPortLink link(6, 0);
            link.Owner()->OpenPort(0);
            QVERIFY(link.Owner()->Opened());
        }
        // The line is free again: another opener gets it.
        TPrinterPortLink again(6, 0);
        // Opening works again only because the last link's destruction closed the line when its
        // port went away.
        again.Owner()->OpenPort(0);
        QVERIFY(again.Owner()->Opened());
        Q_UNUSED(dev);
    }

    // With a 30 ms idle period the timer releases a lock that nobody unlocks.
    void idleTimerReleasesLock()
    {
        ServerParams.AutoPortClose = true;
        ServerParams.CloseTimeout = 30;
        TPrinterPortLink link(5, 0);
        QVERIFY(link.Owner()->LockPort({1, 1, "a", "PC"}));
        QTRY_VERIFY_WITH_TIMEOUT(!link.Owner()->Locked(), 10000);
    }

    // A lock taken part way through the idle period is held for a whole period from then on.
    void lockRestartsIdlePeriod()
    {
        constexpr int Idle = 200;
        ServerParams.AutoPortClose = true;
        ServerParams.CloseTimeout = Idle;
        TPrinterPortLink link(5, 0);
        TPrinterPort *port = link.Owner();
        QElapsedTimer clock;
        qint64 releasedAt = -1;
        // Records the time of the first change that shows this port unlocked, measured from the
        // lock.
        TPrinterPorts::Instance()->SetOnChange([&](TPrinterPort *p, TChangeType change) {
            if (p == port && change == ctChange && !p->Locked() && releasedAt < 0)
                releasedAt = clock.elapsed();
        });
        // The idle timer has been created, so the period is already running when the lock comes.
        QTRY_VERIFY(port->Timer()->TimerID() != 0); // the idle period runs
        // After 120 ms of the 200 ms period the lock is taken; without a restart it would be freed
        // about 80 ms later, and the check below needs at least 195 ms.
        QTest::qWait(Idle * 3 / 5); // the time itself is what is tested
        clock.start();
        QVERIFY(port->LockPort({1, 1, "a", "PC"}));
        QTRY_VERIFY_WITH_TIMEOUT(!port->Locked(), 5000);
        // Cleared before the captured clock and releasedAt go out of scope.
        TPrinterPorts::Instance()->SetOnChange({});
        QVERIFY2(releasedAt >= Idle - 5, qPrintable(QString::number(releasedAt)));
    }

    // The receipt cancel fails (the device does not answer): the lock is still released, and
    // the failure reaches nobody.
    void lockReleasedWhenCancelFails()
    {
        QStringList shown;
        // Collects any message that would be shown, so a failure that escaped would appear here.
        setExceptionDisplay([&](const QString &message) { shown << message; });
        // The short link timeout keeps each unanswered status wait brief.
        CancelRig r(30, ServerRig::ShortTimeout);
        SimulatedDevice &dev = r.dev;
        TPrinterPort *port = r.port;
        // Mode 8 is the receipt-open mode of the receiptCancel rows, and the silent device answers
        // nothing, so the status request fails.
        dev.sim.setMode(8);
        dev.sim.setSilent(true);
        port->OpenPort(1);
        port->OpenCheck(1);
        QVERIFY(port->LockPort({1, 1, "a", "PC"}));
        // Each firing waits for the device in vain, so the wait is bounded in real time.
        const QDeadlineTimer deadline(10000);
        // Stops when the lock is freed, when a message is shown, or after 10 s, whichever comes
        // first.
        while (port->Locked() && shown.isEmpty() && !deadline.hasExpired())
            QTest::qWait(10);
        // The display is restored before the checks, so a failed check does not leave this handler
        // set.
        setExceptionDisplay({});
        QVERIFY(!port->Locked());
        QVERIFY(dev.sim.hostUnitCount() > 0); // the status was asked for
        QVERIFY(port->CheckOpened());          // and no cancel came of it
        QCOMPARE(shown, QStringList());
    }

    void noIdleTimerWithoutAutoClose()
    {
        // Without AutoPortClose no idle timer is made, even with a 1 ms CloseTimeout, and the lock
        // stays.
        ServerParams.AutoPortClose = false;
        ServerParams.CloseTimeout = 1;
        TPrinterPortLink link(5, 0);
        QVERIFY(link.Owner()->LockPort({1, 1, "a", "PC"}));
        QCoreApplication::processEvents();
        QCOMPARE(link.Owner()->Timer()->TimerID(), 0);
        QVERIFY(link.Owner()->Locked());
    }

    void settingsAppliedToEveryPort()
    {
        TPrinterPortLink a(5, 0), b(6, 0);
        // Ports made with the default settings have no running idle timer.
        QVERIFY(!a.Owner()->Timer()->Enabled());
        ServerParams.AutoPortClose = true;
        ServerParams.CloseTimeout = 1234;
        // Existing ports only take the new settings through UpdateTimers, which sets each one's
        // timer enabled with the new interval.
        TPrinterPorts::Instance()->UpdateTimers();
        for (TPrinterPort *p : {a.Owner(), b.Owner()}) {
            QVERIFY(p->Timer()->Enabled());
            QCOMPARE(p->Timer()->Interval(), 1234u);
        }
    }

    // Closing the serial line does not stop the timer of a port whose lock is still held.
    void lockOutlivesClose()
    {
        ServerRig rig;
        // The device is only needed so the line can be opened.
        rig.add(6);
        ServerParams.AutoPortClose = true;
        ServerParams.CloseTimeout = 30;
        TPrinterPortLink link(6, 0);
        TPrinterPort *port = link.Owner();
        port->OpenPort(1);
        QVERIFY(port->LockPort({1, 1, "a", "PC"}));
        // The line is closed while the lock is held, and the idle timer still frees the lock.
        port->ClosePort(1);
        QVERIFY(!port->Opened());
        QTRY_VERIFY_WITH_TIMEOUT(!port->Locked(), 10000);
    }

    void receiptCancel_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("error");
        QTest::addColumn<bool>("cancelled");
        QTest::newRow("receipt open") << 8 << 0 << true;
        // 0x18 counts as an open receipt like 8, so the bits above 8 are ignored; mode 4 or a
        // failing status gives no cancel.
        QTest::newRow("receipt open, high bits") << 0x18 << 0 << true;
        QTest::newRow("other mode") << 4 << 0 << false;
        QTest::newRow("status fails") << 8 << 0x01 << false;
    }
    void receiptCancel()
    {
        QFETCH(int, mode);
        QFETCH(int, error);
        QFETCH(bool, cancelled);
        CancelRig r(40);
        SimulatedDevice &dev = r.dev;
        TPrinterPort *port = r.port;
        dev.sim.setMode(quint8(mode));
        dev.sim.setErrorByte(quint8(error));
        port->OpenPort(0);
        // The mark carries a password, and both the status request and the cancel are expected to
        // carry it.
        port->OpenCheck(0x1E2D3C4B);
        const QByteArray status = withPassword(0x11, 0x1E2D3C4B);
        const QByteArray cancel = withPassword(0x88, 0x1E2D3C4B);
        if (cancelled) {
            // The device sees the status request, then the cancel, and the mark is cleared.
            QTRY_COMPARE_WITH_TIMEOUT(dev.sim.commands(), (QList<QByteArray>{status, cancel}), 10000);
            QVERIFY(!port->CheckOpened());
        } else {
            // Two firings: the mark stays, so the status is asked again, and nothing else.
            QTRY_VERIFY_WITH_TIMEOUT(dev.sim.commands().size() >= 2, 10000);
            for (const QByteArray &c : dev.sim.commands())
                QCOMPARE(c, status);
            // With no cancel the mark stays for the next firing.
            QVERIFY(port->CheckOpened());
        }
    }

    void noCancelWithoutMarkOrLine()
    {
        CancelRig r(20);
        SimulatedDevice &dev = r.dev;
        TPrinterPort *port = r.port;
        dev.sim.setMode(8);
        QVERIFY(port->LockPort({1, 1, "a", "PC"}));
        port->OpenCheck(1); // marked, but the line is closed
        QTRY_VERIFY_WITH_TIMEOUT(!port->Locked(), 10000);
        port->OpenPort(0);
        port->CloseCheck(); // open, but not marked
        QVERIFY(port->LockPort({1, 1, "a", "PC"}));
        QTRY_VERIFY_WITH_TIMEOUT(!port->Locked(), 10000);
        // Neither case sent anything to the device.
        QCOMPARE(dev.sim.commands(), QList<QByteArray>{});
    }

    // A status that did not come leaves no old status behind.
    void failedStatusClearsStatus()
    {
        CancelRig r(30);
        SimulatedDevice &dev = r.dev;
        TPrinterPort *port = r.port;
        dev.sim.setMode(4);
        port->OpenPort(0);
        port->OpenCheck(0);
        // The first firing reads mode 4, so no cancel follows, and the status code recorded is the
        // status command 0x11.
        QTRY_COMPARE_WITH_TIMEOUT(int(port->Status().ModeFr), 4, 10000);
        QCOMPARE(port->LastStatusCode(), quint16(0x11));
        dev.sim.setErrorByte(0x01);
        const int seen = dev.sim.commands().size();
        // Two more commands ensure at least one status after the error byte was set has been fully
        // handled.
        QTRY_VERIFY_WITH_TIMEOUT(dev.sim.commands().size() > seen + 1, 10000);
        // The failed status leaves ModeFr 0, not the 4 read before.
        QCOMPARE(int(port->Status().ModeFr), 0);
    }
};

// Builds the application object and event loop the timers post to, then runs each test slot
// between init and cleanup.
QTEST_MAIN(TestPorts)
#include "tst_ports.moc"

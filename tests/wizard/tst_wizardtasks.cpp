// The wizard's background task and its network check: the task's state, the wait for the
// device's DHCP address, the TCP connection with a driver object of its own, cancelling, and a
// window closed while the check runs.

#include "CheckLanWorkTask.h"
#include "ExceptionGuard.h"
#include "TempHome.h"
#include "WizardTest.h"
#include "fmuMain.h"
#include "untWizardDriver.h"

#include <QElapsedTimer>
#include <QPushButton>
#include <QtTest>

#include <atomic>

using namespace WizardTest;

namespace {

const QString Address = QStringLiteral("192.168.1.50");
constexpr int Port = 7778;

// The device's network table: static or DHCP, with its address and TCP port.
void setNetwork(int mode, int dhcpState)
{
    // The tests pass 1 as mode for a static address and 0 for DHCP; the static check never reads
    // the state in field 2, as staticAddressConnectsAtOnce counts.
    setTableValue(16, 1, mode);
    setTableValue(16, 2, dhcpState);
    const QStringList bytes = Address.split(QLatin1Char('.'));
    for (int i = 0; i < 4; ++i)
        setTableValue(16, 3 + i, bytes[i].toInt());
    setTableValue(21, 4, Port);
}

// A device that answers over TCP at the address.
void addTcpDevice(const QString &address, int port)
{
    // The device name lets a test tell which device answered a call, as the check on
    // connect.device does.
    world().addDevice(EmulatedDevice::standard(QStringLiteral("tcp"), {VelmoEndpoint::tcp(address, port)}));
}

// The next ReadTable calls run as usual, with these integer values read in turn.
void scriptReads(const QList<QVariant> &values)
{
    for (const QVariant &value : values) {
        // One step per ReadTable call, taken in order; the handler still runs, and an invalid
        // value leaves the outputs alone so the read returns what the table holds.
        VelmoScriptStep step;
        step.runHandler = true;
        if (value.isValid())
            step.outputs = {{VelmoId::ValueOfFieldInteger, value}};
        world().scriptStep(VelmoId::ReadTable, step);
    }
}

int reads(int table, int field)
{
    int count = 0;
    // Each bool adds 1 only when both the table and the field inputs match.
    for (const VelmoCall &c : world().calls(VelmoId::ReadTable))
        count += c.input(VelmoId::TableNumber).toInt() == table && c.input(VelmoId::FieldNumber).toInt() == field;
    return count;
}

} // namespace

// Each test starts from a fresh frame and wizard; m_messages gathers every exception text shown
// during a test.
class WizardTasksTest : public QObject
{
    Q_OBJECT
    TempHome m_home;
    FakeFrame m_frame;
    QStringList m_messages;

    // Runs the check to its end.
    static void runCheck(TCheckLANWorkTask &task)
    {
        // The callback sets completed; QTRY runs the event loop for up to 20 seconds, so a task
        // that never calls back fails the test.
        bool completed = false;
        task.SetOnCompleted([&](TWorkThread *) { completed = true; });
        task.Execute();
        QTRY_VERIFY_WITH_TIMEOUT(completed, 20000);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        // Exception texts are collected rather than shown, so closingWhileTheCheckRuns can require
        // that none appeared.
        setExceptionDisplay([this](const QString &message) { m_messages << message; });
    }

    void init()
    {
        m_frame = FakeFrame();
        resetWizard(&m_frame);
        m_messages.clear();
        // The driver is made again for each test, since a test can end with it freed, as
        // closingWhileTheCheckRuns checks.
        GetDriver();
    }

    // Restores the default clock that dhcpTimesOut replaces.
    void cleanup() { TCheckLANWorkTask::SetClock({}); }

    void stateStartsAndEnds()
    {
        TTaskState s;
        QVERIFY(!s.IsRunning() && !s.Completed());
        s.Start(4);
        s.StepProgress(1);
        // One step of four gives 25 percent.
        QCOMPARE(s.Percents(), 25);
        QVERIFY(s.IsRunning());
        s.Fail(QStringLiteral("нет бумаги"));
        QCOMPARE(s.Text(), QStringLiteral("Ошибка"));
        QCOMPARE(s.FailedInfo(), QStringLiteral("нет бумаги"));
        QVERIFY(s.Completed() && !s.Succeeded() && !s.IsRunning());
        // A failed state has no time left.
        QCOMPARE(s.TimeRemain(), 0);
        // A new start clears the stop and the failure.
        s.Start(0);
        QCOMPARE(s.Percents(), 0);
        // After the new start the stop flag is clear, so this does not throw.
        s.CheckStopFlag();
        QVERIFY(s.FailedInfo().isEmpty());
        s.UserCancel();
        QVERIFY(s.UserCancelled());
        QCOMPARE(s.FailedInfo(), QStringLiteral("Операция отменена пользователем"));
        // Once the user cancels, the stop check throws EAbort.
        QVERIFY_THROWS_EXCEPTION(EAbort, s.CheckStopFlag());
    }

    void staticAddressConnectsAtOnce()
    {
        setNetwork(1, 0);
        addTcpDevice(Address, Port);
        TCheckLANWorkTask task;
        runCheck(task);
        QVERIFY(task.State().Succeeded());
        QCOMPARE(task.State().Text(), QStringLiteral("Связь успешно установлена: 192.168.1.50:7778\nНажмите \"Далее\""));
        // The static path ends at item 2; the RNDIS path ends at item 1 of 2.
        QCOMPARE(task.State().ItemNumber(), 2);
        QCOMPARE(reads(16, 2), 0);
        const VelmoCall connect = world().lastCall(VelmoId::GetECRStatus);
        QCOMPARE(connect.device, QStringLiteral("tcp"));
        QCOMPARE(connect.input(VelmoId::TCPConnectionTimeout).toInt(), 10000);
        QCOMPARE(connect.input(VelmoId::ConnectionType).toInt(), 6);
        // Both driver objects let go of their connection.
        QCOMPARE(world().calls(VelmoId::Disconnect).size(), 2);
        // Settings are disabled when the check starts and enabled again when it ends.
        QCOMPARE(m_frame.calls, (QStringList{"EnableSettings 0", "EnableSettings 1"}));
    }

    void dhcpAddressOnTheThirdRead()
    {
        setNetwork(0, 0);
        addTcpDevice(Address, Port);
        // The scripted values are read in turn while the device's DHCP state is polled.
        scriptReads({QVariant(), 1, 1, 10});
        TCheckLANWorkTask task;
        runCheck(task);
        QVERIFY2(task.State().Succeeded(), qPrintable(task.State().Text()));
        // Only three reads of the DHCP state were needed before the address came.
        QCOMPARE(reads(16, 2), 3);
    }

    void dhcpTimesOut()
    {
        setNetwork(0, 3);
        qint64 ms = 0;
        // Each clock call returns the current time and moves it on by 25 seconds, so the wait runs
        // out after three reads of the state.
        TCheckLANWorkTask::SetClock([&ms] { return std::exchange(ms, ms + 25000); });
        TCheckLANWorkTask task;
        runCheck(task);
        QVERIFY(!task.State().Succeeded());
        QCOMPARE(task.State().Text(), QStringLiteral("Не удается получить IP по DHCP 3"));
        QCOMPARE(task.State().FailedInfo(), task.State().Text());
        QCOMPARE(reads(16, 2), 3);
        // A DHCP failure ends the task before any connection is tried.
        QVERIFY(world().calls(VelmoId::GetECRStatus).isEmpty());
    }

    void cancelEndsWithinOnePoll()
    {
        setNetwork(0, 0);
        TCheckLANWorkTask task;
        task.Execute();
        // Waits until the task is in its DHCP poll.
        QTRY_COMPARE(task.State().Text(), QStringLiteral("Ожидание получения IP адреса..."));
        QElapsedTimer timer;
        timer.start();
        task.Cancel();
        // Cancel ends the task before it returns, and that must take under a second while it
        // polls.
        QVERIFY(timer.elapsed() < 1000);
        QVERIFY(!task.Started());
        QVERIFY(task.State().Completed() && !task.State().Succeeded());
        QVERIFY(task.State().UserCancelled());
        QCOMPARE(task.State().Text(), QStringLiteral("Операция отменена"));
        // The status text and the failure info differ for a cancel.
        QCOMPARE(task.State().FailedInfo(), QStringLiteral("Операция отменена пользователем"));
    }

    void freeingARunningCheckStopsIt()
    {
        setNetwork(0, 0);
        auto task = std::make_unique<TCheckLANWorkTask>();
        task->Execute();
        QTRY_COMPARE(task->State().Text(), QStringLiteral("Ожидание получения IP адреса..."));
        QElapsedTimer timer;
        timer.start();
        // Destroying a running task stops it within a second and still enables the settings again.
        task.reset();
        QVERIFY(timer.elapsed() < 1000);
        QCOMPARE(m_frame.calls.last(), QStringLiteral("EnableSettings 1"));
    }

    void rndisUsesTheEnteredAddress()
    {
        // With RNDIS the check uses the entered address and port and reads no table.
        Controller().IsRNDIS = true;
        Controller().IP = QStringLiteral("10.1.2.3");
        Controller().TCPPort = 7777;
        addTcpDevice(QStringLiteral("10.1.2.3"), 7777);
        TCheckLANWorkTask task;
        runCheck(task);
        QVERIFY(task.State().Succeeded());
        QCOMPARE(task.State().ItemNumber(), 1);
        QCOMPARE(task.State().ItemCount(), 2);
        QVERIFY(world().calls(VelmoId::ReadTable).isEmpty());
    }

    void failuresEndTheTask_data()
    {
        QTest::addColumn<bool>("tableFails");
        QTest::addColumn<QString>("text");
        QTest::newRow("nothing at the address")
            << false << "Ошибка подключения к : 192.168.1.50:7778, Нет связи \nПроверьте настройки сети";
        // The text when a table read returns result code 2.
        QTest::newRow("table read") << true << "Ошибка 2, " + VelmoWorld::resultText(2);
    }

    void failuresEndTheTask()
    {
        QFETCH(bool, tableFails);
        QFETCH(QString, text);
        setNetwork(1, 0);
        if (tableFails)
            world().scriptResults(VelmoId::ReadTable, {2});
        TCheckLANWorkTask task;
        runCheck(task);
        QVERIFY(task.State().Completed() && !task.State().Succeeded());
        QCOMPARE(task.State().Text(), text);
        QVERIFY(!task.State().UserCancelled());
        // Even on failure, the last driver call is Disconnect.
        QCOMPARE(world().lastCall().method, int(VelmoId::Disconnect));
    }

    void stopWithoutStartDoesNothing()
    {
        TCheckLANWorkTask task;
        // Stop before Execute changes no state and makes no frame call.
        task.Stop();
        QVERIFY(!task.State().Completed());
        QVERIFY(task.State().Text().isEmpty());
        QVERIFY(m_frame.calls.isEmpty());
    }

    // The window stops the check and waits for it before it frees the shared driver.
    void closingWhileTheCheckRuns()
    {
        setNetwork(0, 0);
        auto task = std::make_unique<TCheckLANWorkTask>();
        {
            TfmMain w;
            // The window becomes the frame, so its menu button is disabled while the check runs.
            Controller().SetFrame(&w);
            w.show();
            task->Execute();
            QVERIFY(!w.btnMenu->isEnabled());
            QTRY_COMPARE(task->State().Text(), QStringLiteral("Ожидание получения IP адреса..."));
            // Closing stops the check and waits for it, so it is complete and the button is
            // enabled again by the time close returns.
            w.close();
            QVERIFY(task->State().Completed());
            QVERIFY(!task->Started());
            QVERIFY(w.btnMenu->isEnabled());
        }
        // The window's destruction freed the shared driver.
        QVERIFY(!DriverExists());
        QVERIFY(m_messages.isEmpty());
    }
};

QTEST_MAIN(WizardTasksTest)
#include "tst_wizardtasks.moc"

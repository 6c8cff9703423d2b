/*
 * Tests the connection-test page, whose repeated status polling runs on a worker thread, and its
 * 100-line print test against the emulated device. Each test gets a fresh, shown page whose clock,
 * TickCount, is replaced by a counter that advances 40 ms per reading, so elapsed times and the
 * statistics derived from them are exact. finished() waits for the worker and its end handling
 * before counters and buttons are read. The Russian locale, set once, makes decimals print with a
 * comma.
 */
#include "PageTest.h"
#include "TempHome.h"
#include "VelmoEmulator.h"
#include "fmuConnectionTest.h"
#include "untDriver.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <atomic>

using namespace PageTest;

class TestFmConnectionTest : public QObject
{
    Q_OBJECT

    TempHome m_home;
    // Page under test; a test that frees it itself sets it to null, so the delete in cleanup does
    // nothing.
    TfmConnectionTest *m_page = nullptr;
    // Fake clock value in milliseconds; it is atomic, so readings taken on the worker's thread and
    // on this one do not race.
    std::atomic<qint64> m_ticks{0};

    QStringList labels() const
    {
        // Texts of the six statistics labels, in the same order as the list from StatTexts, so the
        // two can be compared directly.
        return {m_page->lblRepCount->text(), m_page->lblErrCount->text(), m_page->lblTxSpeed->text(),
                m_page->lblErrRate->text(),  m_page->lblTimeLeft->text(), m_page->lblCommandTime->text()};
    }

    // Waits until the worker has ended and its end has run on this thread.
    bool finished()
    {
        // Waits up to 10 s while processing events, so the end handling queued back to this thread
        // gets to run.
        return QTest::qWaitFor([this] { return !m_page->WorkRunning(); }, 10000);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        // The Russian locale gives the comma in 10,00 and 33,33.
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    }

    void init()
    {
        resetDevice();
        m_page = new TfmConnectionTest;
        // Every reading of the clock is 40 ms later; read once at the start and once per cycle.
        m_ticks = 0;
        // fetch_add returns the value before adding, so the readings are 0, 40, 80 and so on; n
        // cycles after the starting reading make an elapsed time of 40·n ms.
        m_page->TickCount = [this] { return m_ticks.fetch_add(40); };
        m_page->show();
    }

    void cleanup()
    {
        delete m_page;
        m_page = nullptr;
    }

    void controls()
    {
        // Before a start, every statistic reads 0 and only Start is usable.
        QCOMPARE(labels(), QStringList(6, "0"));
        QVERIFY(!m_page->btnStop->isEnabled());
        QVERIFY(m_page->btnStart->isEnabled());
        QVERIFY(!m_page->Timer->isActive());
        QCOMPARE(m_page->Timer->interval(), 300);
        QVERIFY(m_page->edtTestTime->isReadOnly());
    }

    void statTexts_data()
    {
        QTest::addColumn<int>("repeats");
        QTest::addColumn<int>("errors");
        QTest::addColumn<quint32>("elapsed");
        QTest::addColumn<QStringList>("texts");
        // 50 cycles with 5 errors in 2000 ms give 25 per second, 10,00 % errors, 2 s and 2000/50 =
        // 40 ms per command.
        QTest::newRow("50 in 2 s") << 50 << 5 << quint32(2000) << QStringList{"50", "5", "25", "10,00", "2", "40"};
        // In 1999 ms, 3000/1999 truncates to 1 per second, 1999/1000 to 1 s and 1999/3 to 666 ms;
        // 1 error in 3 is 33,33.
        QTest::newRow("truncated") << 3 << 1 << quint32(1999) << QStringList{"3", "1", "1", "33,33", "1", "666"};
        // Zero elapsed time or zero cycles must give zeros rather than a division by zero.
        QTest::newRow("no time yet") << 1 << 0 << quint32(0) << QStringList{"1", "0", "0", "0,00", "0", "0"};
        QTest::newRow("no cycle yet") << 0 << 0 << quint32(0) << QStringList{"0", "0", "0", "0,00", "0", "0"};
    }

    void statTexts()
    {
        QFETCH(int, repeats);
        QFETCH(int, errors);
        QFETCH(quint32, elapsed);
        QFETCH(QStringList, texts);
        QCOMPARE(TfmConnectionTest::StatTexts(repeats, errors, elapsed), texts);
    }

    // With "Остановка при ошибке" the first failing cycle ends the test, which disconnects.
    void stopOnError()
    {
        // 49 successes and then a failure, so the 50th cycle is the first to fail.
        QList<int> codes(49, 0);
        codes << 1;
        world().scriptResults(VelmoId::GetDeviceMetrics, codes);
        m_page->chbStopOnError->setChecked(true);
        m_page->btnStart->click();
        // While the test runs, Start, the FS check, stop-on-error and the print test are locked,
        // but the short-status box stays enabled because it is read on every cycle.
        QVERIFY(!m_page->btnStart->isEnabled());
        QVERIFY(!m_page->chkCheckFM->isEnabled());
        QVERIFY(!m_page->chbStopOnError->isEnabled());
        QVERIFY(!m_page->btnConnectionTest->isEnabled());
        QVERIFY(m_page->chkUseShortStatus->isEnabled());
        QVERIFY(finished());
        QCOMPARE(world().calls(VelmoId::GetDeviceMetrics).size(), 50);
        QCOMPARE(world().callNames().last(), QStringLiteral("Disconnect"));
        const VelmoCall first = world().calls(VelmoId::GetDeviceMetrics).first();
        // Without short status, the metrics request goes out with status command 2 and no FS
        // check.
        QCOMPARE(first.input(VelmoId::StatusCommand), QVariant(2));
        QCOMPARE(first.input(VelmoId::CheckFMConnection), QVariant(false));
        // 50 cycles in 2000 ms, one error: the final counters are shown.
        QCOMPARE(labels(), (QStringList{"50", "1", "25", "2,00", "2", "40"}));
        QVERIFY(!m_page->btnStop->isEnabled());
        QVERIFY(m_page->btnStart->isEnabled());
        QVERIFY(m_page->chkCheckFM->isEnabled());
        QVERIFY(m_page->btnConnectionTest->isEnabled());
        QVERIFY(!m_page->Timer->isActive());
    }

    // Without it the test goes on past errors until "Прервать".
    void runsUntilStopped()
    {
        // Only the first three cycles fail and the later ones succeed, so the run goes on until
        // Stop.
        world().scriptResults(VelmoId::GetDeviceMetrics, {1, 1, 1});
        m_page->btnStart->click();
        QVERIFY(m_page->btnStop->isEnabled());
        // Waiting for at least five cycles makes sure the errors were passed over before Stop is
        // clicked.
        QVERIFY(QTest::qWaitFor([] { return world().calls(VelmoId::GetDeviceMetrics).size() >= 5; }, 10000));
        m_page->btnStop->click();
        QVERIFY(finished());
        QCOMPARE(m_page->lblErrCount->text(), QStringLiteral("3"));
        QVERIFY(m_page->lblRepCount->text().toInt() >= 5);
        QCOMPARE(world().callNames().last(), QStringLiteral("Disconnect"));
    }

    void command_data()
    {
        QTest::addColumn<bool>("checkFM");
        QTest::addColumn<bool>("shortStatus");
        QTest::addColumn<int>("method");
        QTest::addColumn<int>("statusCommand");
        // Each row gives the method picked by the two boxes and its status command: 1 with the
        // short box on, 2 otherwise; the FS box picks FNGetStatus whatever the short box says.
        QTest::newRow("metrics") << false << false << int(VelmoId::GetDeviceMetrics) << 2;
        QTest::newRow("short") << false << true << int(VelmoId::GetShortECRStatus) << 1;
        QTest::newRow("FS first") << true << true << int(VelmoId::FNGetStatus) << 1;
        QTest::newRow("FS") << true << false << int(VelmoId::FNGetStatus) << 2;
    }

    void command()
    {
        QFETCH(bool, checkFM);
        QFETCH(bool, shortStatus);
        QFETCH(int, method);
        QFETCH(int, statusCommand);
        // The chosen method fails at once, so with stop-on-error the log is that one call followed
        // by Disconnect.
        world().scriptResults(method, {1});
        m_page->chkCheckFM->setChecked(checkFM);
        m_page->chkUseShortStatus->setChecked(shortStatus);
        m_page->chbStopOnError->setChecked(true);
        m_page->btnStart->click();
        QVERIFY(finished());
        const QList<int> ids = world().callIds();
        QCOMPARE(ids, (QList<int>{method, VelmoId::Disconnect}));
        QCOMPARE(world().lastCall(method).input(VelmoId::StatusCommand), QVariant(statusCommand));
        QCOMPARE(world().lastCall(method).input(VelmoId::CheckFMConnection), QVariant(checkFM));
    }

    // The short-request box stays on during the test and changes the command of later cycles.
    void optionReadEveryCycle()
    {
        m_page->chbStopOnError->setChecked(true);
        // Metrics succeed and only the short request is scripted to fail, so the run ends on the
        // first cycle that uses the short request.
        world().scriptResults(VelmoId::GetShortECRStatus, {1});
        m_page->btnStart->click();
        QVERIFY(QTest::qWaitFor([] { return world().calls(VelmoId::GetDeviceMetrics).size() >= 3; }, 10000));
        // The box is ticked while the worker runs; a later cycle must read it.
        m_page->chkUseShortStatus->setChecked(true);
        QVERIFY(finished());
        // Exactly one short request shows that the change was taken up during the run and that its
        // failure stopped it.
        QCOMPARE(world().calls(VelmoId::GetShortECRStatus).size(), 1);
    }

    // Freeing the page while the worker runs waits for it and runs nothing of its end.
    void freedWhileRunning()
    {
        m_page->btnStart->click();
        QVERIFY(QTest::qWaitFor([] { return world().calls(VelmoId::GetDeviceMetrics).size() >= 2; }, 10000));
        // The page is deleted while cycles run: the destructor must wait for the worker, and
        // nothing queued for the end, such as the disconnect, may reach the driver afterwards.
        delete m_page;
        m_page = nullptr;
        const qsizetype calls = world().callLog().size();
        // A short wait gives any queued end handling a chance to run; the log size must not
        // change.
        QTest::qWait(20);
        QCOMPARE(world().callLog().size(), calls);
    }

    void printTest()
    {
        // The results are read right after the click, with no waiting, so the print test must
        // complete within the click.
        m_page->btnConnectionTest->click();
        QCOMPARE(world().calls(VelmoId::PrintString).size(), 100);
        QCOMPARE(world().lastCall(VelmoId::PrintString).input(VelmoId::StringForPrinting).toString(),
                 QStringLiteral("Строка для печати"));
        QCOMPARE(world().lastCall(VelmoId::CutCheck).input(VelmoId::CutType), QVariant(true));
        // One clock reading before the lines and one after.
        QCOMPARE(m_page->edtTestTime->text(), QStringLiteral("40"));
        QVERIFY(m_page->btnStart->isEnabled());
        QVERIFY(m_page->btnConnectionTest->isEnabled());
        QVERIFY(!m_page->btnStop->isEnabled());
    }

    void printTestStopsAtTheFirstFailedLine()
    {
        // The third line fails with 75; no more lines are printed, but the receipt is still cut,
        // and the cut's success leaves result code 0.
        world().scriptResults(VelmoId::PrintString, {0, 0, 75});
        m_page->btnConnectionTest->click();
        QCOMPARE(world().calls(VelmoId::PrintString).size(), 3);
        QCOMPARE(world().callNames().last(), QStringLiteral("CutCheck"));
        QCOMPARE(Driver().ResultCode(), 0);
        QVERIFY(m_page->btnStart->isEnabled());
        QVERIFY(m_page->btnConnectionTest->isEnabled());
        QVERIFY(!m_page->btnStop->isEnabled());
    }
};

QTEST_MAIN(TestFmConnectionTest)
#include "tst_fmuconnectiontest.moc"

// One caller at a time on the driver: while a page's long loop or worker runs, the window is
// locked on it, and another page's start (forced past its disabled button) is refused without a
// driver call. Each run is held at its first driver call by a gate in the emulated device.

#include "ExceptionGuard.h"
#include "TempHome.h"
#include "VelmoEmulator.h"
#include "fmuFirmwareUpdate.h"
#include "fmuMain.h"
#include "untPageTable.h"

#include <QApplication>
#include <QListWidget>
#include <QMutex>
#include <QPushButton>
#include <QSemaphore>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <functional>

namespace {

QStringList messages;

// Calls of the driver in order, with their threads, and the gate: the first call that the run
// under test makes (on a worker thread where the run is a worker) is held there while the test
// looks at the window. A loop on the user-interface thread is held by running the look inside
// the call; a worker waits until the test lets it go.
class TDriverGate
{
public:
    explicit TDriverGate(bool OnWorker) : FOnWorker(OnWorker), FMain(QThread::currentThread()) {}

    std::function<void()> OnHeld; // the look, on the user-interface thread

    void Install()
    {
        VelmoWorld::instance().setCallHook([this](int method) { Called(method); });
    }
    static void Remove() { VelmoWorld::instance().setCallHook(nullptr); }

    // Worker runs: waits until the worker is held, looks, lets it go.
    bool HoldWorker()
    {
        if (!FReached.tryAcquire(1, 60000))
            return false;
        OnHeld();
        FRelease.release();
        return true;
    }

    bool Held() const { return FHeld; }
    // Calls made while the run was held (the refused start's), and the threads that called at all.
    int CallsWhileHeld() const { return FCallsWhileHeld; }
    QList<QThread *> Threads() const
    {
        const QMutexLocker lock(&FMutex);
        return FThreads;
    }

private:
    void Called(int)
    {
        QThread *thread = QThread::currentThread();
        {
            const QMutexLocker lock(&FMutex);
            if (!FThreads.contains(thread))
                FThreads << thread;
        }
        if (FHolding) {
            ++FCallsWhileHeld;
            return;
        }
        if (FHeld || (FOnWorker && thread == FMain))
            return;
        FHeld = true;
        FHolding = true;
        if (FOnWorker) {
            FReached.release();
            // Bounded, so that a broken run fails rather than hangs.
            FRelease.tryAcquire(1, 60000);
        } else {
            OnHeld();
        }
        FHolding = false;
    }

    const bool FOnWorker;
    QThread *const FMain;
    std::atomic<bool> FHeld{false};
    std::atomic<bool> FHolding{false};
    std::atomic<int> FCallsWhileHeld{0};
    QSemaphore FReached;
    QSemaphore FRelease;
    mutable QMutex FMutex;
    QList<QThread *> FThreads;
};

} // namespace

class TestPageLock : public QObject
{
    Q_OBJECT
    TempHome m_home;
    TfmMain *m_window = nullptr;

    TPage *page(const QString &name) const
    {
        auto *p = m_window->findChild<TPage *>(name);
        if (!p)
            qFatal("no page %s", qPrintable(name));
        return p;
    }
    static QPushButton *button(TPage *page, const QString &name)
    {
        auto *b = page->findChild<QPushButton *>(name);
        if (!b)
            qFatal("no button %s", qPrintable(name));
        return b;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        setExceptionDisplay([](const QString &message) { messages << message; });
    }

    void init()
    {
        messages.clear();
        VelmoWorld::instance().reset();
        VelmoWorld::instance().setRecording(true);
        m_window = new TfmMain(PageTree());
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
    }

    void cleanup()
    {
        TDriverGate::Remove();
        delete m_window;
        m_window = nullptr;
        QCOMPARE(PageNotifier().RunningCalls(), 0);
        QVERIFY(!PageNotifier().WorkingPage());
    }

    void anotherStartIsRefused_data()
    {
        QTest::addColumn<QString>("pageName");
        QTest::addColumn<QString>("startName");
        QTest::addColumn<bool>("worker");
        QTest::addColumn<QString>("otherName");
        QTest::addColumn<QString>("otherStartName");

        const QString test = QStringLiteral("fmTest");
        const QString start = QStringLiteral("btnStart");
        QTest::newRow("command scan") << "fmCommand" << "btnUnsupported" << false << test << start;
        QTest::newRow("full status") << "fmFullStatus" << "btnFullEcrStatus" << false << test << start;
        QTest::newRow("cash registers") << "fmCashTotalizer" << "btnReadCashRegs" << false << test << start;
        QTest::newRow("operation registers") << "fmWorkTotalizer" << "btnReadAll" << false << test << start;
        QTest::newRow("print buffer") << "fmPrintBuffer" << "btnReadBuffer" << false << test << start;
        QTest::newRow("print test with lock") << "fmPrintTest" << "btnStartPrintWithLock" << false << test << start;
        QTest::newRow("print speed test") << "fmPrintTest" << "btnStartSpeedPrintTest" << false << test << start;
        QTest::newRow("session printing") << "fmDBSession" << "btnPrintSession" << false << test << start;
        QTest::newRow("session summs") << "fmDBSession" << "btnSessionSumms" << false << test << start;
        QTest::newRow("stress test") << test << start << true << "fmCommand" << "btnUnsupported";
        QTest::newRow("stress test, other worker") << test << start << true << "fmReadDump" << "btnLoad";
        QTest::newRow("connection test") << "fmConnectionTest" << start << true << test << start;
        QTest::newRow("dump reading") << "fmReadDump" << "btnLoad" << true << "fmCommand" << "btnUnsupported";
    }

    void anotherStartIsRefused()
    {
        QFETCH(QString, pageName);
        QFETCH(QString, startName);
        QFETCH(bool, worker);
        QFETCH(QString, otherName);
        QFETCH(QString, otherStartName);
        TPage *working = page(pageName);
        TPage *other = page(otherName);
        QPushButton *otherStart = button(other, otherStartName);

        TDriverGate gate(worker);
        bool locked = false;
        bool otherStartEnabled = true;
        bool otherWorks = true;
        gate.OnHeld = [&] {
            locked = m_window->LockedPage() == working && !m_window->ListBox->isEnabled()
                && !m_window->btnProperties->isEnabled() && working->WorkRunning();
            otherStartEnabled = otherStart->isEnabled();
            // Past the disabled button: the page itself refuses.
            Q_EMIT otherStart->clicked(false);
            otherWorks = other->WorkRunning();
            working->StopWork();
        };
        gate.Install();
        button(working, startName)->click();
        if (worker)
            QVERIFY(gate.HoldWorker());
        QVERIFY(gate.Held());
        QTRY_VERIFY_WITH_TIMEOUT(!working->WorkRunning(), 60000);

        QVERIFY(locked);
        QVERIFY(!otherStartEnabled);
        QVERIFY(!otherWorks);
        QCOMPARE(gate.CallsWhileHeld(), 0);
        // A loop on this thread: no other thread ever called the driver.
        if (!worker)
            QCOMPARE(gate.Threads(), QList<QThread *>{QThread::currentThread()});
        QVERIFY2(messages.isEmpty(), qPrintable(messages.join('\n')));
        QTRY_VERIFY(m_window->ListBox->isEnabled());
        QVERIFY(otherStart->isEnabled());
        QVERIFY(!m_window->LockedPage());
    }

    // The firmware update's poll is no start button, but its timer fires between two calls of
    // another page's work: it waits for its turn rather than read the driver beside a worker.
    void firmwarePollSkipsWhileAWorkerRuns()
    {
        auto *firmware = m_window->findChild<TfmFirmwareUpdate *>();
        QVERIFY(firmware);
        TPage *test = page(QStringLiteral("fmTest"));
        TDriverGate gate(true);
        QString statusWhileHeld = QStringLiteral("not polled");
        gate.OnHeld = [&] {
            firmware->TimerTimer();
            statusWhileHeld = firmware->edtFWUpdateStatus->text();
            test->StopWork();
        };
        gate.Install();
        button(test, QStringLiteral("btnStart"))->click();
        QVERIFY(gate.HoldWorker());
        QTRY_VERIFY_WITH_TIMEOUT(!test->WorkRunning(), 60000);
        QCOMPARE(statusWhileHeld, QString());

        // Alone again, it polls.
        firmware->TimerTimer();
        QVERIFY(!firmware->edtFWUpdateStatus->text().isEmpty());
    }
};

QTEST_MAIN(TestPageLock)
#include "tst_pagelock.moc"

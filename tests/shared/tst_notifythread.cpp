/*
 * Checks TNotifyThread and the free Synchronize. A thread is created stopped and its handler runs
 * on the worker only after start. A thrown exception is kept as failure(). The failed signal
 * reaches receivers on the main thread, except for EAbort, which is never signalled. With no
 * receiver connected, the failure goes once to the handler set by setExceptionDisplay. The
 * terminate handler follows failed on the main thread. Synchronize runs its call on the main
 * thread and rethrows there in the worker, and WaitFor runs such pending calls while it waits.
 * Destroying the owner asks the worker to stop, waits for it, cancels a pending call and drops the
 * terminate handler. Every wait is bounded by DeadlockMs.
 */
#include "ExceptionGuard.h"
#include "Exceptions.h"
#include "NotifyThread.h"

#include <QCoreApplication>
#include <QSemaphore>
#include <QSignalSpy>
#include <QtTest>

#include <atomic>
#include <stdexcept>
#include <thread>

namespace {

// Long enough never to pass on a loaded machine, short enough that a deadlock fails the test
// instead of hanging it.
constexpr int DeadlockMs = 20000;

} // namespace

class TestNotifyThread : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_displayed.clear();
        // Captures whatever reaches the application's failure display; tests expect it empty
        // unless no receiver is connected.
        setExceptionDisplay([this](const QString &message) { m_displayed << message; });
    }

    void cleanup()
    {
        // Clears the capture so nothing outlives this test's object.
        setExceptionDisplay({});
    }

    void createdSuspendedRunsHandlerOnWorker()
    {
        // Atomic because the worker writes it while this thread reads it.
        std::atomic<bool> ran = false;
        QThread *runner = nullptr;
        auto thread = TNotifyThread::CreateThread([&](TNotifyThread *sender) {
            QCOMPARE(sender->isRunning(), true);
            runner = QThread::currentThread();
            ran = true;
        });
        QVERIFY(!thread->isRunning());
        // Running the event loop does not start a suspended thread.
        QCoreApplication::processEvents();
        QVERIFY(!ran);
        thread->start();
        QVERIFY(thread->WaitFor(QDeadlineTimer(DeadlockMs)));
        QVERIFY(ran);
        // The handler runs in the TNotifyThread itself, not in some other worker.
        QCOMPARE(runner, thread.get());
        QVERIFY(runner != QThread::currentThread());
        QVERIFY(!thread->hasFailed());
    }

    void failureCaptured_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("reported");
        QTest::newRow("Exception") << 0 << "Нет связи" << true;
        QTest::newRow("std::exception") << 1 << "bad thing" << true;
        // EAbort is still kept as the failure, but it is not signalled.
        QTest::newRow("EAbort") << 2 << "quiet" << false;
    }

    void failureCaptured()
    {
        QFETCH(int, kind);
        QFETCH(QString, message);
        QFETCH(bool, reported);
        TNotifyThread thread([&](TNotifyThread *) {
            if (kind == 0)
                throw Exception(message);
            if (kind == 1)
                throw std::runtime_error(message.toStdString());
            throw EAbort(message);
        });
        QSignalSpy spy(&thread, &TNotifyThread::failed);
        QThread *reportThread = nullptr;
        // The receiver is this object on the main thread, so the lambda records where the report
        // is delivered.
        connect(&thread, &TNotifyThread::failed, this, [&] { reportThread = QThread::currentThread(); });
        bool terminated = false;
        thread.setOnTerminate([&](TNotifyThread *) { terminated = true; });
        thread.start();
        // Through the event loop, not WaitFor: the report travels on its own.
        QTRY_VERIFY_WITH_TIMEOUT(terminated, DeadlockMs);
        QVERIFY(thread.hasFailed());
        QCOMPARE(thread.failure(), message);
        QCOMPARE(spy.count(), reported ? 1 : 0);
        if (reported) {
            QCOMPARE(spy.at(0).at(0).toString(), message);
            QCOMPARE(reportThread, QCoreApplication::instance()->thread());
        }
        // With a receiver connected, or for EAbort, nothing reaches the application display.
        QVERIFY(m_displayed.isEmpty());
    }

    void failureWithoutReceiverGoesToApplicationHandler()
    {
        // No receiver is connected to failed, so the message goes to the display handler.
        TNotifyThread thread([](TNotifyThread *) { throw Exception(QStringLiteral("Ошибка потока")); });
        thread.start();
        QVERIFY(thread.WaitFor(QDeadlineTimer(DeadlockMs)));
        QCOMPARE(m_displayed, QStringList{QStringLiteral("Ошибка потока")});
        // Reported once, whatever comes later through the event loop.
        QCoreApplication::processEvents();
        // Running the event loop afterwards does not show the message a second time.
        QCOMPARE(m_displayed.size(), 1);
    }

    void terminationHandlerFollowsReportOnUiThread()
    {
        QStringList order;
        TNotifyThread thread([](TNotifyThread *) { throw Exception(QStringLiteral("x")); });
        connect(&thread, &TNotifyThread::failed, this, [&] { order << QStringLiteral("failed"); });
        QThread *terminateThread = nullptr;
        thread.setOnTerminate([&](TNotifyThread *sender) {
            QCOMPARE(sender, &thread);
            terminateThread = QThread::currentThread();
            order << QStringLiteral("terminate");
        });
        thread.start();
        QVERIFY(thread.WaitFor(QDeadlineTimer(DeadlockMs)));
        // WaitFor itself delivers the failed signal and then the terminate handler, in that order.
        QCOMPARE(order, (QStringList{QStringLiteral("failed"), QStringLiteral("terminate")}));
        QCOMPARE(terminateThread, QCoreApplication::instance()->thread());
    }

    void synchronizeRunsOnUiThreadAndRaisesInWorker()
    {
        QThread *syncThread = nullptr;
        int seen = 0;
        TNotifyThread thread([&](TNotifyThread *sender) {
            int value = 0;
            // Returns true once the call has run on the main thread.
            QVERIFY(sender->Synchronize([&] {
                syncThread = QThread::currentThread();
                value = 42;
            }));
            seen = value;
            // The exception thrown on the main thread is raised again in the worker and becomes
            // the failure, so seen stays 42.
            Synchronize([] { throw Exception(QStringLiteral("из синхронного вызова")); });
            seen = -1; // not reached
        });
        // A receiver, even an empty one, keeps the failure away from the display handler.
        connect(&thread, &TNotifyThread::failed, this, [] {});
        thread.start();
        QVERIFY(thread.WaitFor(QDeadlineTimer(DeadlockMs)));
        QCOMPARE(syncThread, QCoreApplication::instance()->thread());
        QCOMPARE(seen, 42);
        QCOMPARE(thread.failure(), QStringLiteral("из синхронного вызова"));
    }

    void synchronizeFromPlainThread()
    {
        std::atomic<bool> done = false;
        QThread *syncThread = nullptr;
        // A plain std::thread, not a TNotifyThread, can still call Synchronize; QTRY runs the loop
        // that executes the call.
        std::thread worker([&] {
            Synchronize([&] { syncThread = QThread::currentThread(); });
            done = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(done, DeadlockMs);
        worker.join();
        QCOMPARE(syncThread, QCoreApplication::instance()->thread());
    }

    // The waiter does not return to the event loop; a plain QThread::wait would never end.
    void waitForWorkerInsideSynchronize()
    {
        int calls = 0;
        TNotifyThread thread([&](TNotifyThread *) {
            for (int i = 0; i < 3; ++i)
                Synchronize([&] { ++calls; });
        });
        thread.start();
        // WaitFor runs the three pending calls itself, with no other event processing.
        QVERIFY(thread.WaitFor(QDeadlineTimer(DeadlockMs)));
        QCOMPARE(calls, 3);
        QVERIFY(thread.isFinished());
    }

    void freeWorkerInsideSynchronize()
    {
        QSemaphore entering;
        std::atomic<bool> called = false;
        std::atomic<int> result = -1;
        auto thread = TNotifyThread::CreateThread([&](TNotifyThread *) {
            entering.release();
            result = Synchronize([&] { called = true; }) ? 1 : 0;
        });
        thread->start();
        QVERIFY(entering.tryAcquire(1, DeadlockMs));
        // Destroying the owner while the worker waits in Synchronize must not deadlock. The
        // pending call is cancelled and Synchronize returns false.
        thread.reset(); // must not wait for a call that no one will run
        QCOMPARE(result.load(), 0);
        QCoreApplication::processEvents();
        // The cancelled call is not run later from the event loop either.
        QVERIFY(!called);
    }

    void freeFromInsideOwnSynchronizedCall()
    {
        std::unique_ptr<TNotifyThread> thread;
        std::atomic<bool> after = false;
        thread = TNotifyThread::CreateThread([&](TNotifyThread *) {
            // The owner is destroyed from inside its own worker's synchronized call. This must not
            // deadlock, and the worker must go on past Synchronize.
            Synchronize([&] { thread.reset(); });
            after = true;
        });
        thread->start();
        QTRY_VERIFY_WITH_TIMEOUT(!thread, DeadlockMs);
        QVERIFY(after);
    }

    void freeFromTerminationHandler()
    {
        std::unique_ptr<TNotifyThread> thread;
        bool terminated = false;
        thread = TNotifyThread::CreateThread([](TNotifyThread *) {});
        thread->setOnTerminate([&](TNotifyThread *) {
            // The owner is destroyed from inside its own terminate handler.
            thread.reset();
            terminated = true;
        });
        thread->start();
        QTRY_VERIFY_WITH_TIMEOUT(terminated, DeadlockMs);
        QVERIFY(!thread);
    }

    void freeingAsksToStopAndWaitsForHandler()
    {
        QSemaphore started;
        std::atomic<bool> finished = false;
        auto thread = TNotifyThread::CreateThread([&](TNotifyThread *sender) {
            started.release();
            // Spins until the destructor asks it to stop.
            while (!sender->Terminated())
                QThread::yieldCurrentThread();
            finished = true;
        });
        bool terminated = false;
        thread->setOnTerminate([&](TNotifyThread *) { terminated = true; });
        thread->start();
        QVERIFY(started.tryAcquire(1, DeadlockMs));
        thread.reset();
        // The destructor waited for the worker to end before returning.
        QVERIFY(finished);
        QCoreApplication::processEvents();
        // A destroyed owner never calls its terminate handler.
        QVERIFY(!terminated); // the owner is gone
    }

    void waitForTimesOut()
    {
        QSemaphore release;
        TNotifyThread thread([&](TNotifyThread *) { release.acquire(); });
        thread.start();
        // A 50 ms deadline expires while the worker is blocked, so WaitFor returns false, and
        // waiting again still works.
        QVERIFY(!thread.WaitFor(QDeadlineTimer(50)));
        release.release();
        QVERIFY(thread.WaitFor(QDeadlineTimer(DeadlockMs)));
    }

    void waitForUnstartedThread()
    {
        bool terminated = false;
        TNotifyThread thread([](TNotifyThread *) {});
        thread.setOnTerminate([&](TNotifyThread *) { terminated = true; });
        // A thread that never started counts as finished at once, and its terminate handler is not
        // called.
        QVERIFY(thread.WaitFor(QDeadlineTimer(DeadlockMs)));
        QVERIFY(!terminated);
    }

private:
    // Failure texts that reached the application display during the current test.
    QStringList m_displayed;
};

QTEST_GUILESS_MAIN(TestNotifyThread)
#include "tst_notifythread.moc"

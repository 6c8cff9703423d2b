/*
 * Tests EventBus, which passes string messages posted on named channels to handlers subscribed
 * with a context object. A handler subscribed for the main thread runs there, queued in posting
 * order when the post comes from another thread. One subscribed with the last argument false runs
 * on the posting thread before post returns. Subscriptions end by id, by context or when the
 * context is destroyed, even for deliveries already queued. Exceptions from a handler go to the
 * exception display, and the remaining handlers still run.
 */
#include "EventBus.h"

#include "ExceptionGuard.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>

namespace {

// One delivery: the message and the thread the handler ran on, which tells queued calls from
// direct ones.
struct Received
{
    QString message;
    QThread *thread;
};

// Posts from a worker thread and waits until it is done.
void postFromWorker(EventBus &bus, const QString &channel, const QStringList &messages)
{
    // The lambda captures bus, channel and messages by reference; wait() blocks until the worker
    // finishes, so they outlive it.
    QThread *worker = QThread::create([&] {
        for (const QString &message : messages)
            bus.post(channel, message);
    });
    worker->start();
    worker->wait();
    delete worker;
}

} // namespace

class TestEventBus : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The main thread does not return to its event loop during postFromWorker, so nothing is
    // delivered until QTRY_COMPARE processes events.
    void uiHandlerRunsOnTheMainThreadInOrder()
    {
        EventBus bus;
        QObject page;
        QList<Received> received;
        bus.subscribe("ReadEvent", &page, [&](const QString &m) { received.append({m, QThread::currentThread()}); });
        postFromWorker(bus, "ReadEvent", {"1", "2", "3"});
        QVERIFY(received.isEmpty()); // queued, not run on the worker
        QTRY_COMPARE(received.size(), 3);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(received.at(i).message, QString::number(i + 1));
            QCOMPARE(received.at(i).thread, QCoreApplication::instance()->thread());
        }
    }

    // With the last argument false the handler runs on the worker inside post, so received is
    // filled by the time wait returns, without any event processing.
    void postingThreadHandlerRunsBeforePostReturns()
    {
        EventBus bus;
        QObject context;
        QList<Received> received;
        bus.subscribe("Channel", &context, [&](const QString &m) { received.append({m, QThread::currentThread()}); },
                      false);
        QThread *postedOn = nullptr;
        QThread *worker = QThread::create([&] {
            postedOn = QThread::currentThread();
            bus.post("Channel", "x");
        });
        worker->start();
        worker->wait();
        QCOMPARE(received.size(), 1);
        QCOMPARE(received.at(0).thread, postedOn);
        delete worker;
    }

    // A post on the main thread calls every handler of the channel at once, in subscription order.
    // A null context is accepted, and channel names match case-sensitively, so "a" reaches no one.
    void postOnTheMainThreadDeliversAtOnce()
    {
        EventBus bus;
        QStringList received;
        bus.subscribe("A", nullptr, [&](const QString &m) { received << "first " + m; });
        bus.subscribe("A", nullptr, [&](const QString &m) { received << "second " + m; });
        bus.subscribe("B", nullptr, [&](const QString &m) { received << "other " + m; });
        bus.post("A", "hello");
        QCOMPARE(received, QStringList({"first hello", "second hello"}));
        bus.post("a", "wrong case");
        QCOMPARE(received.size(), 2);
    }

    // The delivery queued from the worker is dropped once its context is deleted, and a later post
    // finds no subscription, so nothing runs even after processEvents.
    void subscriptionEndsWithItsContext()
    {
        EventBus bus;
        int calls = 0;
        auto *page = new QObject;
        bus.subscribe("ReadEvent", page, [&](const QString &) { ++calls; });
        QVERIFY(bus.isSubscribed("ReadEvent", page));
        // One delivery queued while the page lives, then the page goes.
        postFromWorker(bus, "ReadEvent", {"queued"});
        delete page;
        bus.post("ReadEvent", "after");
        QCoreApplication::processEvents();
        QCOMPARE(calls, 0);
        QVERIFY(!bus.isSubscribed("ReadEvent", page));
    }

    // subscribe returns a distinct nonzero id per subscription. Unsubscribing by id removes just
    // that one; unsubscribing by context removes all of its subscriptions.
    void unsubscribe()
    {
        EventBus bus;
        QObject context;
        int calls = 0;
        const int a = bus.subscribe("X", &context, [&](const QString &) { ++calls; });
        const int b = bus.subscribe("X", &context, [&](const QString &) { calls += 10; });
        QVERIFY(a != 0 && a != b);
        bus.unsubscribe(a);
        bus.post("X", "");
        QCOMPARE(calls, 10);
        bus.unsubscribe(&context);
        bus.post("X", "");
        QCOMPARE(calls, 10);
        QVERIFY(!bus.isSubscribed("X", &context));
    }

    // Both a main-thread post and a worker post reach handlers that throw. The Exception message
    // is shown once per post and EAbort shows nothing, while the third handler still runs both
    // times.
    void throwingHandlerIsGuardedAndOthersStillRun()
    {
        QStringList shown;
        setExceptionDisplay([&](const QString &m) { shown << m; });
        // Resets the display when the test ends, even when a check fails and returns early.
        auto restore = qScopeGuard([] { setExceptionDisplay({}); });
        EventBus bus;
        int calls = 0;
        bus.subscribe("X", nullptr, [](const QString &) { throw Exception("handler failed"); });
        bus.subscribe("X", nullptr, [](const QString &) { throw EAbort(); });
        bus.subscribe("X", nullptr, [&](const QString &) { ++calls; });
        bus.post("X", "");
        postFromWorker(bus, "X", {""});
        QTRY_COMPARE(calls, 2);
        QCOMPARE(shown, QStringList({"handler failed", "handler failed"}));
    }

    void globalBus()
    {
        // GlobalEventBus returns the same object as EventBus::instance, and a post from the main
        // thread delivers at once.
        QCOMPARE(&GlobalEventBus(), &EventBus::instance());
        QObject context;
        QString got;
        GlobalEventBus().subscribe("Global", &context, [&](const QString &m) { got = m; });
        GlobalEventBus().post("Global", "yes");
        QCOMPARE(got, QStringLiteral("yes"));
    }
};

QTEST_GUILESS_MAIN(TestEventBus)
#include "tst_eventbus.moc"

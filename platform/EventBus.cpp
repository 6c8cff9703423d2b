/*
 * Keeps subscriptions in a mutex-guarded hash keyed by an increasing id, and delivers a post by
 * copying the matching handlers out under the lock and calling them after it is released, so a
 * handler may subscribe, unsubscribe or post again without deadlocking. Weak pointers to m_alive
 * let destroyed-signal handlers and queued deliveries tell whether the bus object still exists.
 * Before each delivery stillSubscribed() checks the id again, so a subscription ended by an
 * earlier handler or by its context's destruction is skipped.
 */
#include "EventBus.h"

#include "ExceptionGuard.h"

#include <QCoreApplication>
#include <QThread>

namespace {

// Also true when no application object exists, so post() then runs every handler directly and
// never queues.
bool onMainThread()
{
    QCoreApplication *app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

} // namespace

EventBus::EventBus() : m_alive(std::make_shared<bool>(true)) {}

// Disconnects every destroyed-signal connection so a context destroyed later cannot call
// unsubscribe() on a bus that is gone.
EventBus::~EventBus()
{
    QMutexLocker lock(&m_mutex);
    *m_alive = false;
    for (const Subscription &s : std::as_const(m_subscriptions))
        QObject::disconnect(s.destroyedConnection);
}

EventBus &EventBus::instance()
{
    static EventBus bus;
    return bus;
}

int EventBus::subscribe(const QString &channel, QObject *context, Handler handler, bool onUiThread)
{
    QMutexLocker lock(&m_mutex);
    // Ids start at 1 and only grow, so id order is subscription order; post() sorts by it.
    const int id = m_nextId++;
    Subscription s;
    s.id = id;
    s.channel = channel;
    s.context = context;
    // Stored apart from the QPointer because the pointer turns null when its object dies; the pair
    // lets stillSubscribed() treat such a subscription as ended before the destroyed handler
    // removes it.
    s.hasContext = context != nullptr;
    s.onUiThread = onUiThread;
    s.handler = std::move(handler);
    if (context) {
        // Direct: the subscription ends in the thread that destroys the context, at once.
        s.destroyedConnection = QObject::connect(context, &QObject::destroyed,
                                                 [this, id, alive = std::weak_ptr<bool>(m_alive)] {
                                                     if (alive.lock())
                                                         unsubscribe(id);
                                                 });
    }
    m_subscriptions.insert(id, std::move(s));
    return id;
}

void EventBus::unsubscribe(int id)
{
    QMetaObject::Connection connection;
    {
        QMutexLocker lock(&m_mutex);
        const auto it = m_subscriptions.find(id);
        if (it == m_subscriptions.end())
            return;
        connection = it->destroyedConnection;
        m_subscriptions.erase(it);
    }
    // Outside the lock; an unknown id returns early above, so unsubscribing twice does nothing.
    QObject::disconnect(connection);
}

void EventBus::unsubscribe(QObject *context)
{
    QList<int> ids;
    {
        QMutexLocker lock(&m_mutex);
        for (const Subscription &s : std::as_const(m_subscriptions))
            if (s.hasContext && s.context == context)
                ids << s.id;
    }
    // Called after the lock is released because unsubscribe(id) takes the same mutex.
    for (int id : std::as_const(ids))
        unsubscribe(id);
}

bool EventBus::isSubscribed(const QString &channel, QObject *context) const
{
    QMutexLocker lock(&m_mutex);
    // A subscription whose context was destroyed has hasContext set but a null pointer, so it
    // matches no query.
    for (const Subscription &s : m_subscriptions)
        if (s.channel == channel && s.hasContext == (context != nullptr) && s.context == context)
            return true;
    return false;
}

bool EventBus::stillSubscribed(int id) const
{
    QMutexLocker lock(&m_mutex);
    const auto it = m_subscriptions.constFind(id);
    // For example, with context given and already destroyed, hasContext is true and context is
    // null, so the result is false.
    return it != m_subscriptions.cend() && (!it->hasContext || it->context);
}

void EventBus::post(const QString &channel, const QString &message)
{
    struct Delivery
    {
        int id;
        bool onUiThread;
        Handler handler;
    };
    QList<Delivery> deliveries;
    {
        QMutexLocker lock(&m_mutex);
        for (const Subscription &s : std::as_const(m_subscriptions))
            if (s.channel == channel)
                deliveries.append({s.id, s.onUiThread, s.handler});
    }
    // In subscription order, whatever order the hash keeps them in.
    std::sort(deliveries.begin(), deliveries.end(),
              [](const Delivery &a, const Delivery &b) { return a.id < b.id; });

    const bool mainThread = onMainThread();
    for (Delivery &delivery : deliveries) {
        if (delivery.onUiThread && !mainThread) {
            // mainThread is true whenever there is no application, so instance() is non-null here;
            // the handler is moved in, and the id and bus are checked again when the queued call
            // runs.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [this, alive = std::weak_ptr<bool>(m_alive), id = delivery.id,
                 handler = std::move(delivery.handler), message] {
                    if (alive.lock() && stillSubscribed(id))
                        runGuarded([&] { handler(message); });
                },
                Qt::QueuedConnection);
        } else if (stillSubscribed(delivery.id)) {
            // An earlier handler may have ended this subscription.
            runGuarded([&] { delivery.handler(message); });
        }
    }
}

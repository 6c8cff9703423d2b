#pragma once

#include <QHash>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

// Named channels carrying text messages. post() may be called from any thread.
//
// A handler subscribed with onUiThread runs on the main (user-interface) thread: at once when
// posted there, otherwise queued to it. Any other handler runs on the posting thread, before
// post() returns. Handlers run through the exception guard. A subscription ends with
// unsubscribe() or when its context object is destroyed; a queued delivery whose subscription
// ended in the meantime is dropped.
class EventBus
{
public:
    using Handler = std::function<void(const QString &message)>;

    EventBus();
    ~EventBus();
    EventBus(const EventBus &) = delete;
    EventBus &operator=(const EventBus &) = delete;

    // Channel names are case-sensitive. Returns the subscription's id (never 0).
    int subscribe(const QString &channel, QObject *context, Handler handler, bool onUiThread = true);
    void unsubscribe(int id);
    void unsubscribe(QObject *context); // every subscription of that context
    bool isSubscribed(const QString &channel, QObject *context) const;

    void post(const QString &channel, const QString &message);

    // The one bus of the process.
    static EventBus &instance();

private:
    struct Subscription
    {
        int id = 0;
        QString channel;
        QPointer<QObject> context;
        bool hasContext = false;
        bool onUiThread = true;
        Handler handler;
        QMetaObject::Connection destroyedConnection;
    };
    bool stillSubscribed(int id) const;

    mutable QMutex m_mutex;
    QHash<int, Subscription> m_subscriptions;
    int m_nextId = 1;
    std::shared_ptr<bool> m_alive;
};

inline EventBus &GlobalEventBus() { return EventBus::instance(); }

#include "NotifyThread.h"

#include "ExceptionGuard.h"
#include "Exceptions.h"

#include <QCoreApplication>
#include <QMetaMethod>
#include <QPointer>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

namespace {

struct SyncRequest
{
    std::function<void()> call;
    TNotifyThread *owner = nullptr;
    bool done = false;
    bool ran = false;
    std::exception_ptr error;
};
using SyncRequestPtr = std::shared_ptr<SyncRequest>;

// One queue for the whole process: every synchronised call runs on the one UI thread.
std::mutex syncMutex;
std::condition_variable syncChanged;
std::deque<SyncRequestPtr> syncQueue;
std::vector<SyncRequestPtr> syncRunning; // taken from the queue, running on the UI thread
std::vector<const TNotifyThread *> syncDropping; // threads being freed

bool onUiThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

bool isDropping(const TNotifyThread *thread)
{
    return std::find(syncDropping.begin(), syncDropping.end(), thread) != syncDropping.end();
}

// Under syncMutex: lets a worker that waits on a call of its own go on. Queued calls are
// dropped; when dropQueued is false only calls already running are let go (their rest
// still runs on this thread, the worker no longer waits for it).
void releaseWorker(const TNotifyThread *thread, bool dropQueued)
{
    for (const SyncRequestPtr &r : syncRunning) {
        if (r->owner == thread && !r->done) {
            r->done = true;
            r->ran = true;
        }
    }
    if (dropQueued) {
        for (auto it = syncQueue.begin(); it != syncQueue.end();) {
            if ((*it)->owner == thread) {
                (*it)->done = true;
                it = syncQueue.erase(it);
            } else {
                ++it;
            }
        }
    }
    syncChanged.notify_all();
}

} // namespace

bool Synchronize(std::function<void()> call)
{
    if (!call)
        return true;
    if (onUiThread()) {
        call();
        return true;
    }
    auto request = std::make_shared<SyncRequest>();
    request->call = std::move(call);
    request->owner = qobject_cast<TNotifyThread *>(QThread::currentThread());
    {
        std::lock_guard lock(syncMutex);
        if (request->owner && isDropping(request->owner))
            return false;
        syncQueue.push_back(request);
        syncChanged.notify_all(); // a WaitFor on the UI thread runs it
    }
    QMetaObject::invokeMethod(QCoreApplication::instance(), [] { CheckSynchronize(); }, Qt::QueuedConnection);
    std::unique_lock lock(syncMutex);
    syncChanged.wait(lock, [&] { return request->done; });
    if (request->error)
        std::rethrow_exception(request->error);
    return request->ran;
}

void CheckSynchronize()
{
    if (!onUiThread())
        return;
    for (;;) {
        SyncRequestPtr request;
        {
            std::lock_guard lock(syncMutex);
            if (syncQueue.empty())
                return;
            request = syncQueue.front();
            syncQueue.pop_front();
            syncRunning.push_back(request);
        }
        std::exception_ptr error;
        try {
            request->call();
        } catch (...) {
            error = std::current_exception();
        }
        std::lock_guard lock(syncMutex);
        std::erase(syncRunning, request);
        if (!request->done) {
            request->error = error;
            request->ran = true;
            request->done = true;
        }
        syncChanged.notify_all();
    }
}

TNotifyThread::TNotifyThread(TNotifyEvent AOnExecute, QObject *parent)
    : QThread(parent), m_onExecute(std::move(AOnExecute))
{
    // Queued to the UI thread, through the application object so that the termination handler
    // may free this thread.
    QObject *context = QCoreApplication::instance() ? static_cast<QObject *>(QCoreApplication::instance()) : this;
    connect(this, &QThread::finished, context, [self = QPointer<TNotifyThread>(this)] {
        if (self)
            self->finishOnUiThread();
    }, Qt::QueuedConnection);
}

TNotifyThread::~TNotifyThread()
{
    {
        std::lock_guard lock(syncMutex);
        syncDropping.push_back(this);
        releaseWorker(this, true);
    }
    requestInterruption();
    wait();
    std::lock_guard lock(syncMutex);
    std::erase(syncDropping, this);
}

void TNotifyThread::run()
{
    {
        std::lock_guard lock(syncMutex);
        m_runReturned = false;
    }
    try {
        if (m_onExecute)
            m_onExecute(this);
    } catch (...) {
        m_error = std::current_exception();
        m_failure = exceptionMessage(m_error);
    }
    std::lock_guard lock(syncMutex);
    m_runReturned = true;
    syncChanged.notify_all();
}

bool TNotifyThread::Synchronize(std::function<void()> call)
{
    return ::Synchronize(std::move(call));
}

bool TNotifyThread::WaitFor(QDeadlineTimer deadline)
{
    if (QThread::currentThread() == this)
        return false;
    if (!onUiThread())
        return wait(deadline);
    {
        std::unique_lock lock(syncMutex);
        // Called from inside one of this thread's own synchronised calls: the worker waits
        // for that call to return, so let it go on rather than wait for each other.
        releaseWorker(this, false);
        while (isRunning() && !m_runReturned) {
            if (!syncQueue.empty()) {
                lock.unlock();
                CheckSynchronize();
                lock.lock();
                continue;
            }
            if (deadline.isForever()) {
                syncChanged.wait(lock);
            } else {
                if (deadline.hasExpired())
                    return false;
                syncChanged.wait_for(lock, deadline.remainingTimeAsDuration());
            }
        }
    }
    if (!wait(deadline))
        return false;
    if (isFinished())
        finishOnUiThread();
    return true;
}

void TNotifyThread::finishOnUiThread()
{
    if (m_finishHandled)
        return;
    m_finishHandled = true;
    // A receiver of failed, or the events a message box processes, may free this thread.
    const QPointer<TNotifyThread> alive(this);
    if (m_error) {
        bool abort = false;
        try {
            std::rethrow_exception(m_error);
        } catch (const EAbort &) {
            abort = true;
        } catch (...) {
        }
        if (!abort) {
            if (isSignalConnected(QMetaMethod::fromSignal(&TNotifyThread::failed)))
                runGuarded([this, message = m_failure] { Q_EMIT failed(message); });
            else
                handleException(m_error);
        }
        if (!alive)
            return;
    }
    // A copy: the handler may free this thread.
    if (TNotifyEvent handler = m_onTerminate)
        runGuarded([this, &handler] { handler(this); });
}

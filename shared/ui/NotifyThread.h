#pragma once

#include <QDeadlineTimer>
#include <QString>
#include <QThread>

#include <exception>
#include <functional>
#include <memory>

// A worker thread that runs one handler, given at creation, once.
//
// - Created suspended: the owner calls start(), waits for it (WaitFor) and frees it; it never
//   frees itself. Freeing a running thread asks it to stop (Terminated()) and waits for the
//   handler to end.
// - The handler runs on the worker. An exception that leaves it is kept (failure(),
//   exception()) and, once the handler has ended, reported on the user-interface thread:
//   through the failed signal when anything is connected to it, else through the
//   application's exception handler. EAbort is kept but not reported.
// - The termination handler (setOnTerminate) runs on the user-interface thread after the
//   handler has ended and the failure, if any, has been reported; also from within WaitFor.
//   It may free the thread. Freeing the thread before then skips both.
// - Results reach the user-interface thread through Synchronize. Wait with WaitFor, not
//   QThread::wait: WaitFor runs the pending synchronised calls while it waits, so a worker
//   that is inside Synchronize cannot deadlock the waiter. Freeing the thread drops its
//   pending synchronised calls (Synchronize returns false) instead of running them against an
//   owner that is going away.
class TNotifyThread : public QThread
{
    Q_OBJECT
public:
    using TNotifyEvent = std::function<void(TNotifyThread *Sender)>;

    explicit TNotifyThread(TNotifyEvent AOnExecute, QObject *parent = nullptr);
    ~TNotifyThread() override;

    static std::unique_ptr<TNotifyThread> CreateThread(TNotifyEvent AOnExecute)
    {
        return std::make_unique<TNotifyThread>(std::move(AOnExecute));
    }

    void setOnTerminate(TNotifyEvent handler) { m_onTerminate = std::move(handler); }

    // Asks the handler to stop; the handler polls Terminated().
    void Terminate() { requestInterruption(); }
    bool Terminated() const { return isInterruptionRequested(); }

    // Waits for the handler to end, running synchronised calls meanwhile (on the user-interface
    // thread), then runs the failure report and the termination handler if they are still due.
    // False when the deadline passed first or when called from the worker itself.
    bool WaitFor(QDeadlineTimer deadline = QDeadlineTimer(QDeadlineTimer::Forever));

    // Runs call on the user-interface thread and waits for it; see ::Synchronize.
    bool Synchronize(std::function<void()> call);

    // Valid once the handler has ended.
    bool hasFailed() const { return bool(m_error); }
    QString failure() const { return m_failure; }
    std::exception_ptr exception() const { return m_error; }

Q_SIGNALS:
    // On the user-interface thread, once the handler has ended with an exception (not EAbort).
    void failed(const QString &message);

protected:
    void run() override;

private:
    void finishOnUiThread();

    TNotifyEvent m_onExecute;
    TNotifyEvent m_onTerminate;
    std::exception_ptr m_error;
    QString m_failure;
    bool m_runReturned = false; // guarded by the synchronisation lock
    bool m_finishHandled = false; // user-interface thread only

    friend bool Synchronize(std::function<void()> call);
};

// Runs call on the user-interface thread and blocks the calling thread until it has run; on
// the user-interface thread itself (or without an application object) it runs at once. An
// exception in call is raised again in the caller. Returns false when the call was dropped
// because the calling TNotifyThread is being freed.
bool Synchronize(std::function<void()> call);

// Runs the synchronised calls that are waiting; user-interface thread only. Called through
// the event loop and by WaitFor.
void CheckSynchronize();

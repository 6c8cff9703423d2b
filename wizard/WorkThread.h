#pragma once

#include "TaskState.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class TNotifyThread;

// A task that does its work (DoExecute) on a worker thread of its own and tells its owner on
// the user-interface thread when the worker has ended (OnCompleted). The owner polls State.
// While a task runs, the wizard's settings button is disabled: the task may be using the
// shared driver object.
class TWorkThread
{
public:
    using TNotifyEvent = std::function<void(TWorkThread *Sender)>;

    TWorkThread();
    virtual ~TWorkThread();
    TWorkThread(const TWorkThread &) = delete;
    TWorkThread &operator=(const TWorkThread &) = delete;

    // Between Execute and the end of the worker.
    bool Started() const { return FStarted; }
    TTaskState &State() { return *FState; }
    const TTaskState &State() const { return *FState; }
    QString Name() const { return FName; }
    void SetName(const QString &AName) { FName = AName; }
    TNotifyEvent OnCompleted() const { return FOnCompleted; }
    void SetOnCompleted(TNotifyEvent AEvent) { FOnCompleted = std::move(AEvent); }

    // Starts the work on a new worker (the previous one has to have ended; it is waited for).
    virtual void Execute();
    // Says that the task is being cancelled and waits for the worker to end.
    virtual void Cancel();
    // Stops a running task ("Операция прервана") and waits for its worker; nothing when idle.
    void Stop();

    // Stops every task of the process that is still running and waits for them; the wizard
    // calls it before it frees the shared driver object.
    static void StopAll();

protected:
    // The work, on the worker thread. An exception that leaves it ends the worker.
    virtual void DoExecute() {}

private:
    void WaitForThread();

    std::atomic<bool> FStarted{false};
    std::unique_ptr<TNotifyThread> FThread;
    TNotifyEvent FOnCompleted;
    std::unique_ptr<TTaskState> FState;
    QString FName;
};

#include "WorkThread.h"

#include "LangUtils.h"
#include "NotifyThread.h"
#include "untController.h"

#include <QList>

namespace {

// Every task alive, so that closing the wizard can stop them all (user-interface thread only).
QList<TWorkThread *> &allTasks()
{
    static QList<TWorkThread *> tasks;
    return tasks;
}

} // namespace

TWorkThread::TWorkThread() : FState(std::make_unique<TTaskState>())
{
    allTasks().append(this);
}

TWorkThread::~TWorkThread()
{
    allTasks().removeOne(this);
    // A derived task stops its worker in its own destructor; this is the last resort: the
    // stop flag, then freeing the thread waits for the worker (its completion report is
    // skipped then).
    if (FStarted)
        FState->Stop(GetRes("Операция прервана"), false);
    FThread.reset();
    if (FStarted.exchange(false))
        Controller().EnableSettings(true);
}

void TWorkThread::Execute()
{
    FThread.reset();
    // Started before the worker runs, so that a Stop right after Execute is not missed.
    FStarted = true;
    Controller().EnableSettings(false);
    FThread = TNotifyThread::CreateThread([this](TNotifyThread *) { DoExecute(); });
    FThread->setOnTerminate([this](TNotifyThread *) {
        if (FStarted.exchange(false))
            Controller().EnableSettings(true);
        if (FOnCompleted)
            FOnCompleted(this);
    });
    FThread->start();
}

void TWorkThread::WaitForThread()
{
    if (FThread)
        FThread->WaitFor();
}

void TWorkThread::Cancel()
{
    State().SetText(GetRes("Операция отменяется..."));
    WaitForThread();
}

void TWorkThread::Stop()
{
    if (!FStarted)
        return;
    State().Stop(GetRes("Операция прервана"), false);
    Cancel();
    if (FThread) {
        FThread->Terminate();
        FThread->WaitFor();
    }
}

void TWorkThread::StopAll()
{
    const QList<TWorkThread *> tasks = allTasks();
    for (TWorkThread *task : tasks) {
        if (allTasks().contains(task))
            task->Stop();
    }
}

#include "untTimer.h"

#include "ExceptionGuard.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimerEvent>

#include <atomic>

namespace {
std::atomic<int> g_lastTimerID{0};
}

TTimers *TTimers::Instance()
{
    // Made once and kept for the life of the process: timers may be freed from any thread
    // while the application goes down, and must still find their manager.
    static TTimers *instance = [] {
        auto *manager = new TTimers;
        if (QCoreApplication *app = QCoreApplication::instance())
            if (manager->thread() != app->thread())
                manager->moveToThread(app->thread());
        return manager;
    }();
    return instance;
}

TTimers::TTimers() = default;

int TTimers::Count() const
{
    std::lock_guard lock(FCS);
    return int(FList.size());
}

TTimer *TTimers::GetItem(int Index) const
{
    std::lock_guard lock(FCS);
    if (Index < 0 || Index >= int(FList.size()))
        return nullptr;
    auto it = FList.begin();
    std::advance(it, Index);
    return it->second;
}

TTimer *TTimers::ItemByID(int ID) const
{
    std::lock_guard lock(FCS);
    auto it = FList.find(ID);
    return it == FList.end() ? nullptr : it->second;
}

TTimer *TTimers::ItemByTimerID(int TimerID) const
{
    std::lock_guard lock(FCS);
    for (const auto &[id, timer] : FList)
        if (timer->FTimerID != 0 && timer->FTimerID == TimerID)
            return timer;
    return nullptr;
}

void TTimers::Add(TTimer *Timer)
{
    std::lock_guard lock(FCS);
    FList.emplace(Timer->FID, Timer);
}

void TTimers::Remove(TTimer *Timer)
{
    const bool onManagerThread = QThread::currentThread() == thread();
    std::unique_lock lock(FCS);
    FList.erase(Timer->FID);
    // A handler of this timer running on the main thread finishes before the timer goes,
    // unless the handler itself is what frees it.
    if (!onManagerThread)
        FCallEnded.wait(lock, [&] { return FCallingID != Timer->FID; });
    Timer->FEnabled = false;
    const int systemID = std::exchange(Timer->FTimerID, 0);
    lock.unlock();
    if (systemID == 0)
        return;
    if (onManagerThread)
        killTimer(systemID);
    else
        QMetaObject::invokeMethod(this, [this, systemID] { killTimer(systemID); }, Qt::QueuedConnection);
}

void TTimers::PostRequest(int ID, bool Start)
{
    QMetaObject::invokeMethod(
        this, [this, ID, Start] { Start ? HandleStart(ID) : HandleStop(ID); }, Qt::QueuedConnection);
}

void TTimers::HandleStart(int ID)
{
    std::lock_guard lock(FCS);
    auto it = FList.find(ID);
    if (it == FList.end())
        return;
    TTimer *timer = it->second;
    if (timer->FTimerID != 0) {
        killTimer(timer->FTimerID);
        timer->FTimerID = 0;
    }
    // The request may be older than the timer's present state (a stop is only requested for a
    // running timer): start only what should run now.
    if (timer->FInterval != 0 && timer->FEnabled && timer->FOnTimer)
        timer->FTimerID = startTimer(std::chrono::milliseconds(timer->FInterval), Qt::PreciseTimer);
}

void TTimers::HandleStop(int ID)
{
    std::lock_guard lock(FCS);
    auto it = FList.find(ID);
    if (it == FList.end())
        return;
    if (it->second->FTimerID != 0) {
        killTimer(it->second->FTimerID);
        it->second->FTimerID = 0;
    }
}

void TTimers::timerEvent(QTimerEvent *event)
{
    std::unique_lock lock(FCS);
    TTimer *timer = nullptr;
    for (const auto &[id, item] : FList)
        if (item->FTimerID == event->timerId()) {
            timer = item;
            break;
        }
    if (!timer) {
        // The timer went while its system timer still ran.
        killTimer(event->timerId());
        return;
    }
    TTimer::TNotifyEvent handler = timer->FOnTimer;
    FCallingID = timer->FID;
    lock.unlock();
    // No exception may leave the event loop: a failing handler goes to the application's.
    if (handler)
        runGuarded([&] { handler(timer); });
    lock.lock();
    FCallingID = 0;
    lock.unlock();
    FCallEnded.notify_all();
}

TTimer::TTimer() : FID(++g_lastTimerID)
{
    TTimers::Instance()->Add(this);
}

TTimer::~TTimer()
{
    TTimers::Instance()->Remove(this);
}

int TTimer::TimerID() const
{
    std::lock_guard lock(TTimers::Instance()->FCS);
    return FTimerID;
}

bool TTimer::Enabled() const
{
    std::lock_guard lock(TTimers::Instance()->FCS);
    return FEnabled;
}

void TTimer::setEnabled(bool Value)
{
    std::lock_guard lock(TTimers::Instance()->FCS);
    if (Value == FEnabled)
        return;
    FEnabled = Value;
    UpdateTimer();
}

quint32 TTimer::Interval() const
{
    std::lock_guard lock(TTimers::Instance()->FCS);
    return FInterval;
}

void TTimer::setInterval(quint32 Value)
{
    std::lock_guard lock(TTimers::Instance()->FCS);
    if (Value == FInterval)
        return;
    FInterval = Value;
    UpdateTimer();
}

void TTimer::setOnTimer(TNotifyEvent Value)
{
    std::lock_guard lock(TTimers::Instance()->FCS);
    FOnTimer = std::move(Value);
    UpdateTimer();
}

void TTimer::UpdateTimer()
{
    if (FInterval != 0 && FEnabled && FOnTimer)
        TTimers::Instance()->PostRequest(FID, true);
    else if (FTimerID != 0)
        TTimers::Instance()->PostRequest(FID, false);
}

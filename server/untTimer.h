#pragma once

#include <QObject>
#include <QtGlobal>

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>

class TTimer;

// The process-wide timer manager. It lives on the main thread (the thread of the application
// object) and runs every TTimer's system timer there: any thread may change a TTimer, the
// change becomes a request queued to the manager, and handlers are only ever called on the
// main thread, between other events.
class TTimers : public QObject
{
    Q_OBJECT
public:
    // The manager; made on first use and moved to the application's thread.
    static TTimers *Instance();

    int Count() const;
    TTimer *GetItem(int Index) const;
    TTimer *ItemByID(int ID) const;
    TTimer *ItemByTimerID(int TimerID) const;

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    friend class TTimer;
    TTimers();

    void Add(TTimer *Timer);
    void Remove(TTimer *Timer);
    void PostRequest(int ID, bool Start);
    void HandleStart(int ID);
    void HandleStop(int ID);

    mutable std::mutex FCS;
    std::condition_variable FCallEnded;
    std::map<int, TTimer *> FList;   // by FID, so GetItem walks in creation order
    int FCallingID = 0;             // the timer whose handler runs now (main thread)
};

// A periodic timer whose settings may be changed from any thread; it fires on the main thread.
// It starts when Interval is not 0, Enabled is set and OnTimer is assigned, and stops otherwise.
// A change takes effect when the main thread handles its request, so a handler may still run
// once after a stop was requested. Freeing a timer from another thread waits for a handler of
// it that is running at that moment.
class TTimer
{
public:
    using TNotifyEvent = std::function<void(TTimer *Sender)>;

    TTimer();
    ~TTimer();
    TTimer(const TTimer &) = delete;
    TTimer &operator=(const TTimer &) = delete;

    int ID() const { return FID; }
    int TimerID() const;

    bool Enabled() const;
    void setEnabled(bool Value);
    quint32 Interval() const;
    void setInterval(quint32 Value);
    void setOnTimer(TNotifyEvent Value);

private:
    friend class TTimers;
    void UpdateTimer(); // under the manager's lock

    const int FID;
    int FTimerID = 0;
    bool FEnabled = false;
    quint32 FInterval = 1000;
    TNotifyEvent FOnTimer;
};

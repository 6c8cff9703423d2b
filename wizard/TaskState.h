#pragma once

#include "ThreadString.h"

#include <QDateTime>
#include <QString>

#include <atomic>

// Progress, result and texts of a background task. The worker writes it and the page's timer
// reads it: every field may be read from any thread while the worker runs.
class TTaskState
{
public:
    QString Text() const { return FText.Value(); }
    void SetText(const QString &AText) { FText.SetValue(AText); }
    bool Completed() const { return FCompleted; }
    int ItemNumber() const { return FItemNumber; }
    int ItemCount() const { return FItemCount; }
    QDateTime StartTime() const;
    bool Succeeded() const { return FSucceeded; }
    int DataSpeed() const { return FDataSpeed; }
    quint32 TickCount() const { return FTickCount; }
    bool IsRunning() const { return FIsRunning; }
    int ErrorCount() const { return FErrorCount; }
    QString FailedInfo() const { return FFailedInfo.Value(); }
    bool UserCancelled() const { return FUserCancelled; }
    QString SuccessText() const { return FSuccessText.Value(); }
    void SetSuccessText(const QString &AText) { FSuccessText.SetValue(AText); }
    bool StopFlag() const { return FStopFlag; }

    // ItemNumber * 100 / ItemCount, truncated; 0 without a planned count.
    int Percents() const;
    // Milliseconds since Start.
    int TimeElapsed() const;
    // Estimated milliseconds left from the share done so far; 0 when not running or nothing
    // is done yet.
    int TimeRemain() const;

    void Start(int AItemCount);
    void Stop(const QString &AText, bool ASucceeded);
    void Success();
    void Fail(const QString &AErrorText);
    void UserCancel();
    // Raises the silent abort "Операция отменена" once the task is to stop.
    void CheckStopFlag() const;
    void Reset() { FStopFlag = false; }
    void StepProgress(int ACount) { FItemNumber += ACount; }
    void UpdateItemNumber(int N) { FItemNumber = N; }
    void UpdateErrorCount(int N) { FErrorCount = N; }
    void UpdateTickCount(quint32 N) { FTickCount = N; }
    void IncErrorCount(int ACount) { FErrorCount += ACount; }
    // Adds to the amount handled and works out the speed per whole second since Start.
    void UpdateDataSize(int ADataSize);

    // The millisecond tick count the state measures with.
    static quint32 GetTickCount();

private:
    TThreadString FText;
    std::atomic<int> FDataSize{0};
    std::atomic<bool> FStopFlag{false};
    std::atomic<bool> FCompleted{false};
    std::atomic<int> FItemNumber{0};
    std::atomic<int> FItemCount{0};
    QDateTime FStartTime;
    mutable QMutex FStartLock; // guards FStartTime
    std::atomic<bool> FSucceeded{false};
    std::atomic<int> FDataSpeed{0};
    std::atomic<quint32> FTickCount{0};
    std::atomic<bool> FIsRunning{false};
    std::atomic<int> FErrorCount{0};
    TThreadString FFailedInfo;
    std::atomic<bool> FUserCancelled{false};
    TThreadString FSuccessText;
};

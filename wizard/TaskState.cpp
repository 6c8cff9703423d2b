/*
 * Keeps a background task's progress and outcome so another thread can poll them. Start resets the
 * counters and stamps the start time and tick. The worker then advances the item count and data
 * size. Stop, Success, Fail or UserCancel record the result. Percents and TimeRemain derive their
 * figures from the item counts and the tick taken at Start.
 */
#include "TaskState.h"

#include "Exceptions.h"
#include "LangUtils.h"

#include <QElapsedTimer>

quint32 TTaskState::GetTickCount()
{
    // A function-local static is initialised once, even with several threads calling, so every
    // tick in the process is measured from the first call.
    static const QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return quint32(timer.elapsed());
}

QDateTime TTaskState::StartTime() const
{
    QMutexLocker lock(&FStartLock);
    return FStartTime;
}

int TTaskState::Percents() const
{
    const int count = FItemCount;
    if (count <= 0)
        return 0;
    // The product is widened to 64 bits so ItemNumber * 100 cannot overflow int; for example 3 of
    // 8 items gives 300 / 8 = 37.
    return int(qint64(FItemNumber) * 100 / count);
}

int TTaskState::TimeElapsed() const
{
    return int(GetTickCount() - FTickCount);
}

int TTaskState::TimeRemain() const
{
    if (!FIsRunning || FItemCount <= 0)
        return 0;
    const double done = double(FItemNumber) * 100 / FItemCount;
    if (done <= 0)
        return 0;
    const qint64 elapsed = TimeElapsed();
    // Scales the elapsed time to the whole task and subtracts what has passed; for example 25%
    // done after 4000 ms gives 4000 * 100 / 25 - 4000 = 12000 ms left.
    return int(qint64(elapsed * 100 / done) - elapsed);
}

void TTaskState::Start(int AItemCount)
{
    FDataSize = 0;
    FDataSpeed = 0;
    FItemNumber = 0;
    FErrorCount = 0;
    {
        QMutexLocker lock(&FStartLock);
        FStartTime = QDateTime::currentDateTime();
    }
    FCompleted = false;
    FSucceeded = false;
    FStopFlag = false;
    FUserCancelled = false;
    FTickCount = GetTickCount();
    FItemCount = AItemCount;
    FFailedInfo.SetValue(QString());
    // Set last, after every counter is reset, so TimeRemain never works from the previous run's
    // numbers.
    FIsRunning = true;
}

void TTaskState::Stop(const QString &AText, bool ASucceeded)
{
    SetText(AText);
    FStopFlag = true;
    FSucceeded = ASucceeded;
    if (!ASucceeded)
        FFailedInfo.SetValue(AText);
    FIsRunning = false;
    // Last: a reader that sees the task completed sees its text and result.
    FCompleted = true;
}

void TTaskState::Success()
{
    Stop(SuccessText(), true);
}

void TTaskState::Fail(const QString &AErrorText)
{
    // Stop records the generic "Ошибка" as the text; the caller's detail replaces the failed info
    // right after.
    Stop(GetRes("Ошибка"), false);
    FFailedInfo.SetValue(AErrorText);
}

void TTaskState::UserCancel()
{
    FUserCancelled = true;
    Stop(GetRes("Операция отменена"), false);
    FFailedInfo.SetValue(GetRes("Операция отменена пользователем"));
}

void TTaskState::CheckStopFlag() const
{
    if (FStopFlag)
        throw EAbort(GetRes("Операция отменена"));
}

void TTaskState::UpdateDataSize(int ADataSize)
{
    FDataSize += ADataSize;
    // Only whole seconds count, so during the first second the speed keeps its old value; for
    // example 5000 bytes after 2500 ms gives 5000 / 2 = 2500 per second.
    const quint32 seconds = (GetTickCount() - FTickCount) / 1000;
    if (seconds != 0)
        FDataSpeed = int(FDataSize / qint64(seconds));
}

#pragma once

#include "untPages.h"

#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class TNotifyThread;

// "Проверка связи": repeats one status command on a worker until stopped, counting cycles and
// errors, and times the printing of 100 lines.
class TfmConnectionTest : public TPage
{
    Q_OBJECT
public:
    explicit TfmConnectionTest(QWidget *AOwner = nullptr);
    ~TfmConnectionTest() override;

    QLabel *lblRepCount = nullptr;
    QLabel *lblErrCount = nullptr;
    QLabel *lblTxSpeed = nullptr;
    QLabel *lblErrRate = nullptr;
    QLabel *lblTimeLeft = nullptr;
    QLabel *lblCommandTime = nullptr;
    QCheckBox *chkCheckFM = nullptr;
    QCheckBox *chkUseShortStatus = nullptr;
    QCheckBox *chbStopOnError = nullptr;
    QPushButton *btnStart = nullptr;
    QPushButton *btnStop = nullptr;
    QPushButton *btnConnectionTest = nullptr;
    QLineEdit *edtTestTime = nullptr;
    QTimer *Timer = nullptr;

    void btnStartClick();
    void btnStopClick();
    void btnConnectionTestClick();
    void TimerTimer();

    void StopWork() override;
    bool WorkRunning() const override;

    // The millisecond tick count the tests measure with (read on the worker too); a monotonic
    // clock unless a test puts its own in before the start.
    std::function<qint64()> TickCount;

    // The six counters as shown: repeats, errors, commands per second, error percentage, test
    // time in seconds, command time in milliseconds; zeros for what cannot be measured yet.
    static QStringList StatTexts(int RepCount, int ErrCount, quint32 TimeLeft);

    static constexpr int PrintLineCount = 100;
    static constexpr int TimerInterval = 300;

private:
    void Execute();
    void Finish();

    std::unique_ptr<TNotifyThread> FThread;
    std::atomic<int> FRepCount{0};
    std::atomic<int> FErrCount{0};
    std::atomic<int> FResultCode{0};
    qint64 FTickCount = 0;
    std::atomic<quint32> FTimeLeft{0};
    std::atomic<bool> FStopFlag{false};
    bool FStopOnError = false;
    bool FRunning = false;
    // The two option boxes, as the user interface last set them; the worker reads these.
    std::atomic<bool> FCheckFM{false};
    std::atomic<bool> FUseShortStatus{false};
};

#pragma once

#include "untPages.h"

#include <QMutex>

#include <atomic>
#include <memory>
#include <random>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class TNotifyThread;

// "Тест": loads the cash register with printing, cutting, register reads and a receipt opened
// and cancelled, cycle after cycle on a worker thread, counting cycles and errors.
class TfmTest : public TPage
{
    Q_OBJECT
public:
    explicit TfmTest(QWidget *AOwner = nullptr);
    ~TfmTest() override;

    QLineEdit *edtCount = nullptr;
    QCheckBox *chbStopOnError = nullptr;
    QPushButton *btnStart = nullptr;
    QPushButton *btnStop = nullptr;
    QLabel *lblRepCount = nullptr;
    QLabel *lblErrorCount = nullptr;
    QLabel *lblError = nullptr;
    QTimer *Timer = nullptr;

    void btnStartClick();
    void btnStopClick();

    void StopWork() override;
    bool WorkRunning() const override;

    // Makes the random texts repeatable.
    void SetRandomSeed(quint32 Seed) { FRandom.seed(Seed); }
    // Random(40) characters, each of the codes 192 + Random(20) of the Cyrillic code page.
    QString GetRandomStr();

protected:
    void closeEvent(QCloseEvent *Event) override;

private:
    void ThreadProc();
    void ThreadFinished();
    void UpdateInfo();
    // Keeps the result of a worker's call; false on a failure.
    bool Succeeded(int ResultCode);

    // Written by the worker, read by the timer and the finish on the user-interface thread.
    std::atomic<int> FRepCount{0};
    std::atomic<int> FErrCount{0};
    std::atomic<int> FResultCode{0};
    QMutex FResultLock;
    QString FResultDescription; // guarded by FResultLock
    // Set by "Прервать", by closing the window and at destruction; read by the worker.
    std::atomic<bool> FStopFlag{false};
    int FTotalCount = 0;
    bool FStopOnError = false;
    bool FRunning = false;
    std::mt19937 FRandom{std::random_device{}()};
    std::unique_ptr<TNotifyThread> FThread;
};

#pragma once

#include "untPages.h"

#include <QStringList>

#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;
class QSpinBox;
class TLongWork;

// "Тесты": load on the printer. A print job repeated with the device's port locked for each
// pass (for a device several programs share through the cash-register server), a print of every
// device font, and a print-speed measurement.
class TfmPrintTest : public TPage
{
    Q_OBJECT
public:
    explicit TfmPrintTest(QWidget *AOwner = nullptr);

    QPushButton *btnStartPrintWithLock = nullptr;
    QPushButton *btnStopPrintWithLock = nullptr;
    QCheckBox *chbStopOnError = nullptr;
    QLabel *lblRepCount = nullptr;
    QLabel *lblErrCount = nullptr;
    QLabel *lblTxSpeed = nullptr;
    QLabel *lblErrRate = nullptr;
    QLabel *lblTimeLeft = nullptr;
    QLabel *lblCommandTime = nullptr;
    QSpinBox *sePrintCount = nullptr;
    QLabel *lblSpeedPrinting = nullptr;
    QPushButton *btnStartSpeedPrintTest = nullptr;
    QPushButton *btnStopSpeedPrintTest = nullptr;
    QPushButton *btnFonts = nullptr;

    void btnStartPrintWithLockClick();
    void btnFontsClick();
    void btnStartSpeedPrintTestClick();


    // The millisecond tick count the tests measure with; a monotonic clock unless a test puts
    // its own in.
    std::function<qint64()> TickCount;

    // The six statistics of the lock test: repeats, errors, commands per second, error
    // percentage, test time in seconds and command time in milliseconds. Elapsed > 0, Repeats > 0.
    static QStringList LockTestTexts(int Repeats, int Errors, qint64 Elapsed);
    // The sample line of the fonts test: the ten digits eleven times.
    static QString FontSample();
    // A line of one lock-test pass.
    static QString LockTestLine(int Number, qint64 ProcessId);
    // A line of the speed test.
    static QString SpeedTestLine(int Number);

    static constexpr int LockRefusedWaitMs = 100;
    static constexpr int UnlockWaitMs = 500;
    static constexpr int LinesPerPass = 10;

private:
    // Runs the pending events until more than Ms milliseconds have passed on TickCount.
    void Wait(TLongWork &Work, int Ms);
};

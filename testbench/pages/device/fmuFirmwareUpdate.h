#pragma once

#include "untPageHelpers.h"
#include "untPages.h"

#include <QElapsedTimer>

class QComboBox;
class QFileDialog;
class QLineEdit;
class QPushButton;
class QTimer;

// An open dialog for a firmware or loader file (".bin" by default, or any file).
QFileDialog *NewFirmwareOpenDialog(QWidget *Owner);

// "Прошивка": a chain of safety checks with warnings, then the driver's own firmware update over
// USB (DFU) or RS-232 (XMODEM), followed by a timer until the driver reports its end.
class TfmFirmwareUpdate : public TPage
{
    Q_OBJECT
public:
    explicit TfmFirmwareUpdate(QWidget *AOwner = nullptr);

    QComboBox *cbUpdateMethod = nullptr;
    QLineEdit *edtFileName = nullptr;
    QPushButton *btnOpenFile = nullptr;
    QLineEdit *edtFWUpdateStatus = nullptr;
    QPushButton *btnStart = nullptr;
    QPushButton *btnCancel = nullptr;
    TLazyDialog<QFileDialog> OpenDialog;
    QTimer *Timer = nullptr;

    void btnOpenFileClick();
    void btnStartClick();
    void btnCancelClick();
    // One tick of the progress timer.
    void TimerTimer();

    // Whether the fiscal storage's software version suits firmware for format version 1.2.
    static bool IsFNCompatibleToFFD12(const QString &Version);

    static constexpr int TimerIntervalMs = 300;
    // The driver reports the end of an update well within this; past it the page stops asking,
    // so that a driver that never ends does not keep the timer going.
    static inline int UpdateTimeoutMs = 20 * 60 * 1000;

private:
    // A warning with OK and Cancel (Cancel preselected); true for OK.
    bool Confirm(const QString &Text);
    QElapsedTimer FSinceStart;
};

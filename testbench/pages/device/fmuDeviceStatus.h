#pragma once

#include "untMemoLines.h"
#include "untPages.h"

class QPlainTextEdit;
class QPushButton;

// "Запросы": the device's long and short status, metrics, model parameters and error texts as
// lines in a read-only memo; the driver's version, reset, the driver's table dialog, the serial
// number and the beeper.
class TfmDeviceStatus : public TPage
{
    Q_OBJECT
public:
    explicit TfmDeviceStatus(QWidget *AOwner = nullptr);

    QPlainTextEdit *Memo = nullptr;
    QPushButton *btnEcrStatus = nullptr;
    QPushButton *btnShortEcrStatus = nullptr;
    QPushButton *btnDeviceMetrics = nullptr;
    QPushButton *btnGetModelParams = nullptr;
    QPushButton *btnErrorList = nullptr;
    QPushButton *btnDriverVersion = nullptr;
    QPushButton *btnResetPrinter = nullptr;
    QPushButton *btnTables = nullptr;
    QPushButton *btnSerial = nullptr;
    QPushButton *btnBeep = nullptr;

    void btnEcrStatusClick();
    void btnShortEcrStatusClick();
    void btnDeviceMetricsClick();
    void btnGetModelParamsClick();
    void btnErrorListClick();
    void btnDriverVersionClick();
    void btnResetPrinterClick();
    void btnTablesClick();
    void btnSerialClick();
    void btnBeepClick();

    // Widths of the page's memo lines.
    static constexpr int NameWidth = 26;
    static constexpr int BoolWidth = 33;
    static constexpr int SeparatorWidth = 40;

private:
    // One framed handler: buttons off, memo cleared (and, with Batch, its repainting held until the
    // report is whole), Body, caret to the start, buttons back in every case.
    template<class F> void Report(bool Batch, F &&Body);

    TMemoLines Lines;
};

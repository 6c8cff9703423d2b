/*
 * Builds the requests page: a memo on the left and a column of buttons on the right, each wired to
 * a handler that queries the driver. Handlers that write text run through Report, which frames the
 * call against the memo, can hold repainting, runs the body and puts the caret at the start. The
 * body calls a driver query, passes its result to Check, then has a DeviceStatus helper write
 * lines into Lines. Lines is built with the page's column widths and only reaches the memo through
 * setMemo in the constructor.
 */
#include "fmuDeviceStatus.h"

#include "ExceptionGuard.h"
#include "LangUtils.h"
#include "untDeviceStatus.h"
#include "untDriver.h"
#include "untPageHelpers.h"
#include "untUtil.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace DeviceStatus;

// Lines is built in the initializer list before the memo exists; setMemo below attaches it once
// the memo has been made.
TfmDeviceStatus::TfmDeviceStatus(QWidget *AOwner)
    : TPage(AOwner), Lines(NameWidth, BoolWidth, SeparatorWidth)
{
    setObjectName(QStringLiteral("fmDeviceStatus"));
    setWindowTitle(GetRes("Запросы"));

    auto *layout = new QHBoxLayout(this);
    Memo = NewResultMemo(this);
    Lines.setMemo(Memo);
    layout->addWidget(Memo, 1);

    auto *buttons = new QVBoxLayout;
    layout->addLayout(buttons);
    // Local factory for the button column: a null hint leaves the button without a tooltip, and
    // buttons are appended in call order, which is their order on screen.
    auto makeButton = [&](const char *objectName, const QString &caption, const char *hint,
                          void (TfmDeviceStatus::*handler)()) {
        auto *button = new QPushButton(caption, this);
        button->setObjectName(QLatin1String(objectName));
        if (hint)
            button->setToolTip(QLatin1String(hint));
        connect(button, &QPushButton::clicked, this, guarded(this, handler));
        buttons->addWidget(button);
        return button;
    };
    btnEcrStatus = makeButton("btnEcrStatus", GetRes("Длинный запрос"), "GetECRStatus",
                              &TfmDeviceStatus::btnEcrStatusClick);
    btnShortEcrStatus = makeButton("btnShortEcrStatus", GetRes("Краткий запрос"), "GetShortECRStatus",
                                   &TfmDeviceStatus::btnShortEcrStatusClick);
    btnDeviceMetrics = makeButton("btnDeviceMetrics", GetRes("Параметры устройства"), "GetDeviceMetrics",
                                  &TfmDeviceStatus::btnDeviceMetricsClick);
    btnGetModelParams = makeButton("btnGetModelParams", GetRes("Параметры модели"), nullptr,
                                   &TfmDeviceStatus::btnGetModelParamsClick);
    btnErrorList = makeButton("btnErrorList", GetRes("Описания ошибок"), nullptr, &TfmDeviceStatus::btnErrorListClick);
    btnDriverVersion = makeButton("btnDriverVersion", GetRes("Версия драйвера"), nullptr,
                                  &TfmDeviceStatus::btnDriverVersionClick);
    btnResetPrinter = makeButton("btnResetPrinter", GetRes("Сбросить состояние"), "ResetECR",
                                 &TfmDeviceStatus::btnResetPrinterClick);
    btnTables = makeButton("btnTables", GetRes("Таблицы..."), "ShowTablesDlg", &TfmDeviceStatus::btnTablesClick);
    btnSerial = makeButton("btnSerial", GetRes("Заводской номер"), "ReadSerialNumber",
                           &TfmDeviceStatus::btnSerialClick);
    btnBeep = makeButton("btnBeep", GetRes("Гудок"), "Beep", &TfmDeviceStatus::btnBeepClick);
    buttons->addStretch(1);
}

template<class F> void TfmDeviceStatus::Report(bool Batch, F &&Body)
{
    Framed(Memo, [&] {
        // A report of many lines is painted once, when whole.
        Memo->setUpdatesEnabled(!Batch);
        // The scope guard re-enables updates on every exit from this lambda, so a failing Body
        // cannot leave the memo frozen.
        auto paint = finally([this] { Memo->setUpdatesEnabled(true); });
        Body();
        // The caret goes to the start, so the top of a long report is what the user sees first.
        Memo->moveCursor(QTextCursor::Start);
    });
}

void TfmDeviceStatus::btnEcrStatusClick()
{
    Report(true, [this] {
        Check(Driver().GetECRStatus());
        AddLongStatus(Driver(), Lines);
    });
}

void TfmDeviceStatus::btnShortEcrStatusClick()
{
    Report(true, [this] {
        Check(Driver().GetShortECRStatus());
        AddShortStatus(Driver(), Lines);
    });
}

void TfmDeviceStatus::btnDeviceMetricsClick()
{
    // Batch is false here and in the serial-number report, so the memo repaints as lines arrive.
    Report(false, [this] {
        Check(Driver().GetDeviceMetrics());
        AddDeviceMetrics(Driver(), Lines, true);
    });
}

void TfmDeviceStatus::btnGetModelParamsClick()
{
    Report(true, [this] {
        // Model parameters and error texts both run GetDeviceMetrics before their helper writes
        // lines.
        Check(Driver().GetDeviceMetrics());
        AddModelParams(Driver(), Lines);
    });
}

void TfmDeviceStatus::btnErrorListClick()
{
    Report(true, [this] {
        Check(Driver().GetDeviceMetrics());
        AddErrorTexts(Driver(), Lines);
    });
}

void TfmDeviceStatus::btnDriverVersionClick()
{
    // No device query is made, so there is no Check; the version comes from the driver alone.
    Report(true, [this] { AddDriverVersion(Driver(), Lines); });
}

void TfmDeviceStatus::btnResetPrinterClick()
{
    Framed([] { Driver().ResetECR(); });
}

void TfmDeviceStatus::btnTablesClick()
{
    Framed([this] {
        // The dialog is modal to the window the page is on.
        Driver().setParentWnd(int(window()->winId()));
        Driver().ShowTablesDlg();
    });
}

void TfmDeviceStatus::btnSerialClick()
{
    Report(false, [this] {
        // The line is written whatever the read answered.
        Driver().ReadSerialNumber();
        Lines.AddLine(GetRes("Заводской номер"), GetSerialNumber(Driver().SerialNumber()));
    });
}

void TfmDeviceStatus::btnBeepClick()
{
    Framed([] { Driver().Beep(); });
}

/*
 * Builds the presenter page and drives it through the driver's presenter commands. Three buttons
 * share OutputReceipt and differ only in the output type they pass. The shutter buttons call
 * OpenScreen and CloseScreen directly. The status button queries GetECRStatus and then writes the
 * two presenter paper flags into Memo as yes/no lines.
 */
#include "fmuPresenter.h"

#include "LangUtils.h"
#include "untDriver.h"
#include "untPageHelpers.h"
#include "untTypes.h"

#include <QGridLayout>
#include <QPlainTextEdit>
#include <QVBoxLayout>

TfmPresenter::TfmPresenter(QWidget *AOwner) : TPage(AOwner)
{
    setObjectName(QStringLiteral("fmPresenter"));
    setWindowTitle(GetRes("Презентер"));

    auto *layout = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    // Buttons are placed in the order of the Add calls that follow.
    TButtonGrid buttons(this, grid, 3);
    // All three output buttons carry the hint "OutputReceipt" because each one ends in the same
    // driver call.
    btnOutputReceipt = buttons.Add("btnOutputReceipt", GetRes("Выдать чек"), QStringLiteral("OutputReceipt"),
                                   &TfmPresenter::btnOutputReceiptClick);
    btnRetainReceipt = buttons.Add("btnRetainReceipt", GetRes("Фиксировать чек"), QStringLiteral("OutputReceipt"),
                                   &TfmPresenter::btnRetainReceiptClick);
    btnOutputRetained = buttons.Add("btnOutputRetained", GetRes("Выдать чек с фиксацией"),
                                    QStringLiteral("OutputReceipt"), &TfmPresenter::btnOutputRetainedClick);
    btnOpenScreen = buttons.Add("btnOpenScreen", GetRes("Открыть заслонку"), QStringLiteral("OpenScreen"),
                                &TfmPresenter::btnOpenScreenClick);
    btnCloseScreen = buttons.Add("btnCloseScreen", GetRes("Закрыть заслонку"), QStringLiteral("CloseScreen"),
                                 &TfmPresenter::btnCloseScreenClick);
    btnGetStatus = buttons.Add("btnGetStatus", GetRes("Получить состояние"), QStringLiteral("GetECRStatus"),
                               &TfmPresenter::btnGetStatusClick);
    layout->addLayout(grid);
    Memo = NewResultMemo(this);
    layout->addWidget(Memo, 1);
}

// The type has to be set before OutputReceipt, since that call takes the mode from the driver
// property.
void TfmPresenter::OutputReceipt(int Type)
{
    // Type is captured by value, so the lambda does not depend on the caller's frame.
    Framed([Type] {
        TDriver &d = Driver();
        d.setReceiptOutputType(Type);
        d.OutputReceipt();
    });
}

void TfmPresenter::btnOutputReceiptClick()
{
    // Type 0 belongs to the "Выдать чек" button; 1 to "Фиксировать чек" and 2 to "Выдать чек с
    // фиксацией", as the next two handlers show.
    OutputReceipt(0);
}

void TfmPresenter::btnRetainReceiptClick()
{
    OutputReceipt(1);
}

void TfmPresenter::btnOutputRetainedClick()
{
    OutputReceipt(2);
}

void TfmPresenter::btnOpenScreenClick()
{
    Framed([] { Driver().OpenScreen(); });
}

void TfmPresenter::btnCloseScreenClick()
{
    Framed([] { Driver().CloseScreen(); });
}

void TfmPresenter::btnGetStatusClick()
{
    Framed(Memo, [this] {
        TDriver &d = Driver();
        // PresenterIn and PresenterOut are read only after this query, so they report the state it
        // returned.
        Check(d.GetECRStatus());
        Memo->appendPlainText(GetRes("Бумага на входе в накопитель") + QLatin1Char(' ') + BoolToYesNo(d.PresenterIn()));
        Memo->appendPlainText(GetRes("Бумага на выходе из накопителя") + QLatin1Char(' ')
                              + BoolToYesNo(d.PresenterOut()));
    });
}

/*
 * Shows the registration parameters gathered so far as an 80-column text, with the serial numbers
 * of the cash register and its fiscal storage freshly read from the device, and on Next registers
 * the device with them. FormShow stores both serials in RegParams before laying out the slip, so
 * the text shows what Fiscalize will use. Next names the result page only once Fiscalize returns;
 * if Fiscalize raises, the page is left as it is.
 */
#include "fmuFiscalizationBefore.h"

#include "ExceptionGuard.h"
#include "LangUtils.h"
#include "fmuFiscalizationInfo.h"
#include "untController.h"
#include "untRegParams.h"
#include "untWizardDriver.h"

#include <QFontDatabase>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

TfmFiscalizationBefore::TfmFiscalizationBefore(QWidget *AOwner) : TParamPage(AOwner)
{
    setObjectName(QStringLiteral("fmFiscalizationBefore"));
    SetDesign(GetRes("Регистрация ККТ"), 647, 458);
    lbl1 = new QLabel(this);
    lbl1->setObjectName(QStringLiteral("lbl1"));
    Memo = new QPlainTextEdit(this);
    Memo->setObjectName(QStringLiteral("Memo"));
    Memo->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    Memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(lbl1);
    layout->addWidget(Memo, 1);
}

void TfmFiscalizationBefore::FormShow()
{
    TRegParams &P = Controller().RegParams;
    lbl1->setText(P.FirstTime ? GetRes("Будет произведена регистрация ККТ со следующими параметрами:")
                              : GetRes("Будет произведена перерегистрация ККТ со следующими параметрами:"));
    TDriver &d = Driver();
    // Disconnects on every way out, including a CheckResult that raises.
    auto disconnect = finally([&d] { d.Disconnect(); });
    CheckResult(d.ReadSerialNumber());
    // SerialNumber holds only the last number read, so it is copied before FNGetSerial overwrites
    // it with the storage's.
    P.KKTSerial = d.SerialNumber();
    CheckResult(d.FNGetSerial());
    P.FNSerial = d.SerialNumber();
    FSlip.SetWidth(80);
    FSlip.SetWidth2(24);
    FSlip.SetRightAligned(false);
    // Cleared first, so lines from an earlier showing of the page do not pile up.
    FSlip.Clear();
    RegParamsToSlip(FSlip, false);
    Memo->setPlainText(FSlip.Lines().join(QLatin1Char('\n')));
}

void TfmFiscalizationBefore::Next()
{
    {
        // The braces close the connection before the next page is named.
        auto disconnect = finally([] { Driver().Disconnect(); });
        Fiscalize(Controller().RegParams);
    }
    Controller().NextPageClass = &TfmFiscalizationInfo::staticMetaObject;
}

/*
 * Takes the INN and RNM, checks them, and stores them before the work mode page. Both fields
 * accept only ASCII digits: the RNM up to 20, the INN up to a length that FormShow sets from the
 * controller's Yur. FormShow allows editing only on a first registration or with a new fiscal
 * storage, and on a re-registration fills both fields from the device's table. Next rejects a bad
 * INN or an RNM the device cannot take, and warns when the RNM fails its check against the INN and
 * the device serial.
 */
#include "fmuINN.h"

#include "BaseForm.h"
#include "ExceptionGuard.h"
#include "Exceptions.h"
#include "LangUtils.h"
#include "RNMUtil.h"
#include "fmuWorkMode.h"
#include "untController.h"
#include "untPageControls.h"
#include "untUtils2.h"
#include "untWizardDriver.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

namespace {

// Only '0' to '9' pass; digits from other scripts are refused.
bool IsDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

} // namespace

TfmINN::TfmINN(QWidget *AOwner) : TParamPage(AOwner)
{
    setObjectName(QStringLiteral("fmINN"));
    SetDesign(GetRes("Введите ИНН и РНМ ККТ"), 612, 304);
    edtINN = new QLineEdit(this);
    edtINN->setObjectName(QStringLiteral("edtINN"));
    edtINN->setFixedWidth(200);
    // A number read from the device is shown whole; only typing is held to the owner's length.
    FilterTyping(edtINN, IsDigit, [length = FINNLength] { return *length; });
    edtRNM = new QLineEdit(this);
    edtRNM->setObjectName(QStringLiteral("edtRNM"));
    edtRNM->setFixedWidth(200);
    FilterTyping(edtRNM, IsDigit, [] { return 20; });
    auto *lblINN = new QLabel(GetRes("ИНН:"), this);
    lblINN->setBuddy(edtINN);
    auto *lblRNM = new QLabel(GetRes("РНМ:"), this);
    lblRNM->setBuddy(edtRNM);
    lblPrompt = new QLabel(GetRes("Нажмите \"Далее\" для продолжения"), this);
    lblPrompt->setObjectName(QStringLiteral("lblPrompt"));
    lblInfo = NewWarningLabel(this, "lblInfo", GetRes("Внимание! Менять ИНН и РНМ при перерегистрации без замены ФН нельзя!"));

    auto *layout = new QGridLayout(this);
    layout->setContentsMargins(40, 40, 40, 20);
    layout->setHorizontalSpacing(10);
    layout->setVerticalSpacing(10);
    layout->addWidget(lblINN, 0, 0);
    layout->addWidget(edtINN, 0, 1);
    layout->addWidget(lblRNM, 1, 0);
    layout->addWidget(edtRNM, 1, 1);
    layout->addWidget(lblPrompt, 2, 0, 1, 3);
    layout->addWidget(lblInfo, 3, 0, 1, 3);
    layout->setColumnStretch(2, 1);
    layout->setRowStretch(4, 1);
    layout->setRowMinimumHeight(2, 40);
}

void TfmINN::FormShow()
{
    const TController &c = Controller();
    // Editing is allowed on a first registration or with a new fiscal storage; otherwise the
    // warning shows and the fields stay as read.
    const bool editable = c.RegParams.FirstTime || c.RegParams.NewFN;
    lblInfo->setVisible(!editable);
    SetEditEnabled(edtINN, editable);
    SetEditEnabled(edtRNM, editable);
    // Both fields are cleared so a first registration starts empty. The next line sets the length
    // that the INN's typing rule reads through its shared copy: 10 digits when Yur is set, else
    // 12.
    edtINN->clear();
    edtRNM->clear();
    *FINNLength = c.Yur ? 10 : 12;
    if (!c.RegParams.FirstTime) {
        auto disconnect = finally([] { Driver().Disconnect(); });
        // Table 18, row 1: field 2 fills the INN and field 3 the RNM.
        edtINN->setText(ReadTableStr(18, 1, 2).trimmed());
        edtRNM->setText(ReadTableStr(18, 1, 3).trimmed());
    }
    if (editable) {
        // The cursor goes to the start with nothing selected, and only when the field can be typed
        // into.
        edtINN->setFocus();
        edtINN->deselect();
        edtINN->setCursorPosition(0);
    }
}

void TfmINN::Next()
{
    const QString inn = edtINN->text();
    const QString rnm = edtRNM->text();
    bool valid = false;
    try {
        valid = ValidINN(inn);
    } catch (const EConvertError &) {
        // Not a number at all: as wrong as a bad check digit.
    }
    if (!valid)
        throw Exception(GetRes("Введен некорректный ИНН!"));
    if (rnm.isEmpty())
        throw Exception(GetRes("Введите РНМ!"));
    // The question below is about check digits; a number the device cannot take is no choice.
    if (const QString problem = RNMProblem(rnm); !problem.isEmpty())
        throw Exception(problem);
    QString serial;
    {
        TDriver &d = Driver();
        auto disconnect = finally([&d] { d.Disconnect(); });
        CheckResult(d.ReadSerialNumber());
        serial = d.SerialNumber();
    }
    // Refusing the warning raises EAbort, so nothing is stored and the page stays; the serial used
    // in the check was read over its own connection just above.
    if (!ValidRNM(rnm.trimmed(), inn.trimmed(), serial.trimmed())
        && !AskWarning(this, GetRes("Внимание!"), GetRes("Введен некорректный РНМ для данной ККТ\nВсе равно продолжить?")))
        throw EAbort();
    // The numbers are stored as typed, without trimming; only the RNM check used trimmed copies.
    Controller().RegParams.INN = inn;
    Controller().RegParams.RNM = rnm;
    Controller().NextPageClass = &TfmWorkMode::staticMetaObject;
}

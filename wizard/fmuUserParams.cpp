/*
 * Fills the registration's organisation, operator, address, payment place, sender e-mail and
 * cashier taxpayer-number fields, checks them and stores them in the controller's registration
 * parameters. On show, each of the first four fields takes the value already held in the
 * parameters and reads a string from the device's table only where that value is empty; the e-mail
 * comes only from the parameters, and the cashier field is left as it stands. Next runs every
 * check first, so nothing is stored when one throws, then writes all six fields back, drops the
 * device connection and names the taxpayer-number page as the one that follows.
 */
#include "fmuUserParams.h"

#include "ExceptionGuard.h"
#include "Exceptions.h"
#include "LangUtils.h"
#include "fmuINN.h"
#include "untController.h"
#include "untPageControls.h"
#include "untUtils.h"
#include "untUtils2.h"
#include "untWizardDriver.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

TfmUserParams::TfmUserParams(QWidget *AOwner) : TParamPage(AOwner)
{
    setObjectName(QStringLiteral("fmUserParams"));
    SetDesign(GetRes("Настройки места установки ККТ"), 613, 330);
    edtUser = NewEdit(this, "edtUser");
    edtOperator = NewEdit(this, "edtOperator");
    edtAddress = NewEdit(this, "edtAddress");
    edtPaymentPlace = NewEdit(this, "edtPaymentPlace", 256);
    edtSenderEmail = NewEdit(this, "edtSenderEmail", 64);
    edtCashierINN = NewEdit(this, "edtCashierINN", 64);
    lblPrompt = new QLabel(GetRes("Укажите нужные настройки и нажмите  \"Далее\""), this);
    lblPrompt->setObjectName(QStringLiteral("lblPrompt"));
    lblCashierINNNote = new QLabel(GetRes("* Если нет необходимости передавать ИНН кассира, поле можно оставить пустым"), this);
    lblCashierINNNote->setObjectName(QStringLiteral("lblCashierINNNote"));
    lblCashierINNNote->setWordWrap(true);

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(6);
    // The captions stay marked source strings in the table and are translated only when each row
    // is added.
    const std::pair<const char *, QLineEdit *> rows[] = {
        {N_("Наименование организации:"), edtUser}, {N_("Имя оператора:"), edtOperator},
        {N_("Адрес расчетов:"), edtAddress},         {N_("Место расчетов:"), edtPaymentPlace},
        {N_("E-mail отправителя:"), edtSenderEmail}, {N_("ИНН кассира*:"), edtCashierINN},
    };
    for (const auto &[caption, edit] : rows)
        AddCaptionedRow(grid, GetRes(caption), edit);
    grid->setColumnStretch(1, 1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 20, 12);
    layout->setSpacing(12);
    layout->addLayout(grid);
    layout->addWidget(lblCashierINNNote);
    layout->addWidget(lblPrompt);
    layout->addStretch(1);
}

void TfmUserParams::FormShow()
{
    const TRegParams &P = Controller().RegParams;
    // The guard disconnects on every exit from FormShow, a throwing table read included, so the
    // connection the reads below use is never left open.
    auto disconnect = finally([] { Driver().Disconnect(); });
    // A value already in the parameters, for instance from an earlier visit to this page, wins
    // over the device's; only an empty one triggers the read.
    edtUser->setText(!P.User.isEmpty() ? P.User : ReadTableStr(18, 1, 7));
    edtOperator->setText(!P.Cashier.isEmpty() ? P.Cashier : ReadTableStr(18, 1, 8));
    edtAddress->setText(!P.Address.isEmpty() ? P.Address : ReadTableStr(18, 1, 9));
    edtPaymentPlace->setText(!P.PayPlace.isEmpty() ? P.PayPlace : ReadTableStrOpt(18, 1, 14));
    edtSenderEmail->setText(P.SenderEmail);
}

void TfmUserParams::CheckUserFields()
{
    // Taken before any check: with both address and place empty, neither is demanded; with either
    // of them filled, the address becomes required.
    const bool noPlace = edtAddress->text().isEmpty() && edtPaymentPlace->text().isEmpty();
    CheckRequired(edtUser->text(), N_("Наименование организации"));
    CheckRequired(edtOperator->text(), N_("Имя оператора"));
    if (!noPlace)
        CheckRequired(edtAddress->text(), N_("Адрес организации"));
    // From FFD value 2 on, the sender e-mail is required and must also pass ValidSenderEmail.
    if (Controller().RegParams.FFD >= 2) {
        // An empty place beside a filled address only warns; declining the warning sends the empty
        // place to CheckRequired, while accepting skips that check.
        if (!noPlace && edtPaymentPlace->text().isEmpty()
            && !AskWarning(this, GetRes("Внимание"), GetRes("Не введено место расчета\nПродолжить?\n")))
            CheckRequired(edtPaymentPlace->text(), N_("Место расчетов"));
        CheckRequired(edtSenderEmail->text(), N_("E-mail отправителя"));
        if (!ValidSenderEmail(edtSenderEmail->text()))
            throw Exception(GetRes("Введен некорректный E-mail отправителя"));
    }
    const QString cashierINN = edtCashierINN->text();
    // An empty cashier number is accepted, as the note under the field tells the user.
    if (cashierINN.isEmpty())
        return;
    bool valid = false;
    // A conversion error and a number that fails the check both end with valid false, so the user
    // sees one message for either.
    try {
        valid = ValidINN(cashierINN);
    } catch (const EConvertError &) {
        // Letters make no valid number either; say so in the field's own words.
    }
    if (!valid)
        throw Exception(GetRes("Введен невалидный \"ИНН кассира\" !"));
}

void TfmUserParams::Next()
{
    // The checks come first, so a throw leaves RegParams exactly as it was.
    CheckUserFields();
    TRegParams &P = Controller().RegParams;
    P.User = edtUser->text();
    P.Cashier = edtOperator->text();
    P.Address = edtAddress->text();
    P.PayPlace = edtPaymentPlace->text();
    P.SenderEmail = edtSenderEmail->text();
    P.CashierINN = edtCashierINN->text();
    Driver().Disconnect();
    // Setting NextPageClass names the page the wizard moves to after Next returns.
    Controller().NextPageClass = &TfmINN::staticMetaObject;
}

/*
 * Builds the Q8 registration page as a captioned grid of edits and two lists. FormShow shows the
 * reason list only for a re-registration without a new FN. Next checks the cashier's fields,
 * copies every value into the controller's RegParams and then names the pre-fiscalization page.
 * FormShow has to run before Next, so that a hidden reason list is back at its first row when Next
 * reads it.
 */
#include "fmuRegParamsQ8.h"

#include "Exceptions.h"
#include "LangUtils.h"
#include "fmuFiscalizationBefore.h"
#include "untController.h"
#include "untPageControls.h"
#include "untQ8Files.h"
#include "untUtils2.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

TfmRegParamsQ8::TfmRegParamsQ8(QWidget *AOwner) : TParamPage(AOwner)
{
    setObjectName(QStringLiteral("fmRegParamsQ8"));
    SetDesign(GetRes("Параметры регистрации (Q8)"), 612, 304);
    edtCashierName = NewEdit(this, "edtCashierName");
    edtCashierPosition = NewEdit(this, "edtCashierPosition");
    edtCashierINN = NewEdit(this, "edtCashierINN", 12);
    edtFNSSite = NewEdit(this, "edtFNSSite");
    // The site and the sender address start from the Q8 defaults and can be edited; Next stores
    // whatever the edits hold.
    edtFNSSite->setText(Q8TaxOfficeURL);
    edtSenderEmail = NewEdit(this, "edtSenderEmail");
    edtSenderEmail->setText(Q8SenderEmail);
    // The row is the format version code.
    cbbFFD = new QComboBox(this);
    cbbFFD->setObjectName(QStringLiteral("cbbFFD"));
    cbbFFD->addItems({QStringLiteral("1.0"), QStringLiteral("1.0 beta"), QStringLiteral("1.05"), QStringLiteral("1.1")});
    cbbFFD->setCurrentIndex(0);
    // The row is the reason code less 2.
    cbbReasonCode = new QComboBox(this);
    cbbReasonCode->setObjectName(QStringLiteral("cbbReasonCode"));
    cbbReasonCode->addItems({GetRes("Замена ОФД"), GetRes("Изменение реквизитов"), GetRes("Изменение настроек ККТ")});
    cbbReasonCode->setCurrentIndex(0);
    lblPrompt = new QLabel(GetRes("Нажмите \"Далее\""), this);
    lblPrompt->setObjectName(QStringLiteral("lblPrompt"));

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(6);
    const std::pair<const char *, QWidget *> rows[] = {
        {N_("ФИО кассира:"), edtCashierName},   {N_("Должность кассира:"), edtCashierPosition},
        {N_("ИНН кассира:"), edtCashierINN},    {N_("Сайт ФНС:"), edtFNSSite},
        {N_("Адрес отправителя:"), edtSenderEmail}, {N_("Версия ФФД:"), cbbFFD},
    };
    // Each pair becomes one caption-and-field row, in this order. The reason row is added after
    // them so that its label can be kept for FormShow to hide.
    for (const auto &[caption, field] : rows)
        AddCaptionedRow(grid, GetRes(caption), field);
    lblReasonCode = AddCaptionedRow(grid, GetRes("Причина перерегистрации:"), cbbReasonCode);
    lblReasonCode->setObjectName(QStringLiteral("lblReasonCode"));
    grid->setColumnStretch(1, 1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 20, 12);
    layout->setSpacing(12);
    layout->addLayout(grid);
    layout->addWidget(lblPrompt);
    layout->addStretch(1);
}

void TfmRegParamsQ8::FormShow()
{
    const TRegParams &P = Controller().RegParams;
    // For example, FirstTime false with NewFN true gives false: the list is hidden, as it is for a
    // first registration.
    const bool reregistration = !P.FirstTime && !P.NewFN;
    lblReasonCode->setVisible(reregistration);
    cbbReasonCode->setVisible(reregistration);
    // A hidden list gives its default reason, not one picked in an earlier job.
    if (!reregistration)
        cbbReasonCode->setCurrentIndex(0);
}

void TfmRegParamsQ8::Next()
{
    if (edtCashierName->text().isEmpty())
        throw Exception(GetRes("Введите ФИО кассира!"));
    if (edtCashierPosition->text().isEmpty())
        throw Exception(GetRes("Введите должность кассира!"));
    // An empty INN skips ValidINN and is stored empty. A non-empty one must pass the check before
    // anything is written to RegParams.
    const QString cashierINN = edtCashierINN->text();
    // A letter among the digits the check reads raises the conversion's own message.
    if (!cashierINN.isEmpty() && !ValidINN(cashierINN))
        throw Exception(GetRes("Некорректный ИНН кассира!"));
    TRegParams &P = Controller().RegParams;
    // The position comes first, then the name, joined by one space: position "Cashier" and name
    // "N" give "Cashier N".
    P.Cashier = edtCashierPosition->text() + QLatin1Char(' ') + edtCashierName->text();
    P.CashierINN = cashierINN;
    P.TaxOfficeURL = edtFNSSite->text();
    P.SenderEmail = edtSenderEmail->text();
    // The format value is the list's row, so "1.0" stores 0 and "1.05" stores 2. The reason is the
    // row plus 2, so the first reason stores 2 and the last stores 4.
    P.FFD = cbbFFD->currentIndex();
    // A new fiscal storage is registered with reason 1 whatever is stored here.
    P.ReasonCode = cbbReasonCode->currentIndex() + 2;
    // The next page is named only after every check above has passed, so a thrown message leaves
    // RegParams unchanged.
    Controller().NextPageClass = &TfmFiscalizationBefore::staticMetaObject;
}

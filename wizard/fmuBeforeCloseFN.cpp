/*
 * Wizard page that asks for the cashier's name and position before the archive is closed. Next
 * writes the text into the cashier table's system administrator row and names the closing page as
 * the one that follows.
 */
#include "fmuBeforeCloseFN.h"

#include "Exceptions.h"
#include "LangUtils.h"
#include "fmuCloseFN.h"
#include "untController.h"
#include "untWizardDriver.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

// The system administrator's row of the cashier table and its name field.
constexpr int CashierTable = 2;
constexpr int SysAdminRow = 30;
constexpr int NameField = 2;

} // namespace

TfmBeforeCloseFN::TfmBeforeCloseFN(QWidget *AOwner) : TParamPage(AOwner)
{
    setObjectName(QStringLiteral("fmBeforeCloseFN"));
    SetDesign(GetRes("Закрытие архива ФН"), 516, 215);
    lblPrompt = new QLabel(GetRes("Введите имя и должность кассира и нажмите \"Далее\", \nчтобы закрыть архив ФН"), this);
    lblPrompt->setObjectName(QStringLiteral("lblPrompt"));
    lblPrompt->setWordWrap(true);
    lblCashier = new QLabel(GetRes("Имя и должность кассира:"), this);
    lblCashier->setObjectName(QStringLiteral("lblCashier"));
    edtCashier = new QLineEdit(this);
    edtCashier->setObjectName(QStringLiteral("edtCashier"));
    edtCashier->setMaxLength(64);
    edtCashier->setFixedWidth(400);
    lblCashier->setBuddy(edtCashier);

    auto *column = new QVBoxLayout;
    column->setSpacing(10);
    column->addWidget(lblPrompt);
    column->addSpacing(10);
    column->addWidget(lblCashier);
    column->addWidget(edtCashier);
    // Stretching columns 0 and 2 centres the input column, and stretching row 1 keeps it at the
    // top.
    auto *layout = new QGridLayout(this);
    layout->setContentsMargins(20, 30, 20, 20);
    layout->addLayout(column, 0, 1);
    layout->setColumnStretch(0, 1);
    layout->setColumnStretch(2, 1);
    layout->setRowStretch(1, 1);
}

void TfmBeforeCloseFN::Next()
{
    const QString cashier = edtCashier->text();
    // An empty entry raises, which keeps the wizard on this page; text made only of blanks is
    // accepted.
    if (cashier.isEmpty())
        throw Exception(GetRes("Введите имя и должность кассира"));
    // The write comes before the next page is named, so if it raises, the wizard stays here and
    // nothing moves on.
    WriteTableStr(CashierTable, SysAdminRow, NameField, cashier);
    Controller().NextPageClass = &TfmCloseFN::staticMetaObject;
}

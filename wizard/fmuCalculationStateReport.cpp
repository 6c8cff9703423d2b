/*
 * Prints the fiscal storage's settlement-state report when the user presses Next, and then returns
 * the wizard to the work-type choice.
 */
#include "fmuCalculationStateReport.h"

#include "LangUtils.h"
#include "fmuSelectWorkType.h"
#include "untController.h"
#include "untWizardDriver.h"

#include <QLabel>
#include <QVBoxLayout>

TfmCalculationStateReport::TfmCalculationStateReport(QWidget *AOwner) : TParamPage(AOwner)
{
    setObjectName(QStringLiteral("fmCalculationStateReport"));
    SetDesign(GetRes("Отчет о текущем состоянии расчетов"), 516, 215);
    lblPrompt = new QLabel(GetRes("Нажмите \"Далее\" чтобы распечатать отчет о состоянии расчетов"), this);
    lblPrompt->setObjectName(QStringLiteral("lblPrompt"));
    lblPrompt->setWordWrap(true);
    lblPrompt->setAlignment(Qt::AlignCenter);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 30, 20, 20);
    layout->addWidget(lblPrompt);
    layout->addStretch(1);
}

void TfmCalculationStateReport::Next()
{
    // The next page is named before printing. The success message comes after CheckResult, so it
    // appears only if that call returns.
    Controller().NextPageClass = &TfmSelectWorkType::staticMetaObject;
    CheckResult(Driver().FNBuildCalculationStateReport());
    ShowInformation(this, GetRes("Отчет успешно распечатан"));
}

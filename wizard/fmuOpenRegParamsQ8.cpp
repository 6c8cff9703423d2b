/*
 * On Next, asks for a registration parameter file and loads it into the controller's registration
 * parameters. It then adds the FN and device serial numbers read from the device and leads to the
 * Q8 parameters page. A cancelled dialog throws EAbort and keeps the wizard here.
 */
#include "fmuOpenRegParamsQ8.h"

#include "Exceptions.h"
#include "LangUtils.h"
#include "fmuRegParamsQ8.h"
#include "untController.h"
#include "untPageControls.h"
#include "untQ8Files.h"
#include "untWizardDriver.h"

#include <QFileDialog>
#include <QLabel>
#include <QVBoxLayout>

TfmOpenRegParamsQ8::TfmOpenRegParamsQ8(QWidget *AOwner) : TParamPage(AOwner)
{
    setObjectName(QStringLiteral("fmOpenRegParamsQ8"));
    SetDesign(GetRes("Открыть файл с парметрами (Q8)"), 516, 215);
    lblPrompt = new QLabel(GetRes("Нажмите \"Далее\", чтобы выбрать файл с параметрами регистрации"), this);
    lblPrompt->setObjectName(QStringLiteral("lblPrompt"));
    lblPrompt->setWordWrap(true);
    dlgOpen = NewTextFileDialog(this, "dlgOpen", false);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(40, 40, 40, 20);
    layout->addWidget(lblPrompt);
    layout->addStretch(1);
}

void TfmOpenRegParamsQ8::Next()
{
    // No file chosen: stay here, whatever page was named before.
    if (dlgOpen->exec() != QDialog::Accepted || dlgOpen->selectedFiles().isEmpty())
        throw EAbort();
    TRegParams &P = Controller().RegParams;
    // The serial numbers are set after loading, so the device's values are the ones kept.
    LoadRegParamsQ8(P, dlgOpen->selectedFiles().constFirst());
    TDriver &d = Driver();
    // Both serials come through the same SerialNumber accessor, so each is read right after its
    // own query.
    CheckResult(d.FNGetSerial());
    P.FNSerial = d.SerialNumber();
    CheckResult(d.ReadSerialNumber());
    P.KKTSerial = d.SerialNumber();
    Controller().NextPageClass = &TfmRegParamsQ8::staticMetaObject;
}

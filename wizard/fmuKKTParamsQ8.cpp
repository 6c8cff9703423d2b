/*
 * Collects the factory code, automat number and fiscal storage model, and reads the serial numbers
 * and model from the device. It writes them as a Q8 device-parameter file that the user names,
 * then moves on to the page that opens the registration parameters. FNModelText turns the model
 * list's row into the storage description written to the file.
 */
#include "fmuKKTParamsQ8.h"

#include "Exceptions.h"
#include "LangUtils.h"
#include "fmuOpenRegParamsQ8.h"
#include "untController.h"
#include "untPageControls.h"
#include "untQ8Files.h"
#include "untWizardDriver.h"

#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

constexpr int Q8DeviceParams = 4; // the document type of the device-parameter file

const char *const FNModels[] = {"1", "1.05", "1.1"};

} // namespace

QString FNModelText(int Row)
{
    // Rows outside the list are clamped: -1, which QComboBox reports when nothing is chosen, gives
    // row 0, and 5 gives row 2.
    const int row = qBound(0, Row, int(std::size(FNModels)) - 1);
    return QStringLiteral("ФН Шифровальное (криптографическое) средство защиты фискальных данных фискальный накопитель ФН-")
        + QLatin1String(FNModels[row]);
}

TfmKKTParamsQ8::TfmKKTParamsQ8(QWidget *AOwner) : TParamPage(AOwner)
{
    setObjectName(QStringLiteral("fmKKTParamsQ8"));
    SetDesign(GetRes("Сохранить параметры ФР (Q8)"), 612, 304);
    edtFactoryCode = NewEdit(this, "edtFactoryCode");
    edtAutomatNumber = NewEdit(this, "edtAutomatNumber");
    cbbModelFN = new QComboBox(this);
    cbbModelFN->setObjectName(QStringLiteral("cbbModelFN"));
    cbbModelFN->addItems({QStringLiteral("1.0"), QStringLiteral("1.05"), QStringLiteral("1.1")});
    cbbModelFN->setCurrentIndex(0);
    lblPrompt = new QLabel(GetRes("Нажмите \"Далее\", чтобы сохранить параметры ФР"), this);
    lblPrompt->setObjectName(QStringLiteral("lblPrompt"));
    dlgSave = NewTextFileDialog(this, "dlgSave", true);

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(10);
    AddCaptionedRow(grid, GetRes("Код завода:"), edtFactoryCode);
    AddCaptionedRow(grid, GetRes("Номер автомата:"), edtAutomatNumber);
    AddCaptionedRow(grid, GetRes("Модель ФН:"), cbbModelFN);
    grid->setColumnMinimumWidth(1, 250);
    grid->setColumnStretch(2, 1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(40, 40, 40, 20);
    layout->setSpacing(30);
    layout->addLayout(grid);
    layout->addWidget(lblPrompt);
    layout->addStretch(1);
}

void TfmKKTParamsQ8::Next()
{
    TRegParams &P = Controller().RegParams;
    TQ8KKTParamsRec R;
    R.FactoryCode = edtFactoryCode->text();
    R.AutomatNumber = edtAutomatNumber->text();
    // The automat number and factory code go into RegParams before the dialog, so they stay there
    // even when the save is cancelled.
    P.AutomatNumber = R.AutomatNumber;
    TDriver &d = Driver();
    CheckResult(d.ReadSerialNumber());
    // SerialNumber holds only the last number read, so it is copied here before FNGetSerial
    // replaces it with the storage's.
    R.KKTSerial = d.SerialNumber();
    CheckResult(d.GetDeviceMetrics());
    // GetDeviceMetrics supplies the model's description and number.
    R.KKTModel = d.UDescription();
    R.KKTModelNumber = QString::number(d.UModel());
    CheckResult(d.FNGetSerial());
    R.FNSerial = d.SerialNumber();
    P.Q8FactoryCode = edtFactoryCode->text();
    R.FNModel = FNModelText(cbbModelFN->currentIndex());

    // Proposes a name from document type Q8DeviceParams, the device serial, the current time and
    // the factory code.
    dlgSave->selectFile(Q8FileName(Q8DeviceParams, R.KKTSerial, QDateTime::currentDateTime(), P.Q8FactoryCode));
    // Without a file the customer has nothing to prepare the registration from: stay here,
    // whatever page was named before.
    if (dlgSave->exec() != QDialog::Accepted || dlgSave->selectedFiles().isEmpty())
        throw EAbort();
    SaveKKTParamsQ8(R, dlgSave->selectedFiles().constFirst());
    // The next page is named only after SaveKKTParamsQ8 returns.
    Controller().NextPageClass = &TfmOpenRegParamsQ8::staticMetaObject;
}

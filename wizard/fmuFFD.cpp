/*
 * Lets the user choose the fiscal document format version for registration and stores the chosen
 * code in the controller's RegParams. FormShow selects the version the device currently reports.
 * For models other than the one that accepts any version, and for non-Dervalis models, Next warns
 * before 1.2 is used with firmware outside the listed versions. If the user declines, Next aborts
 * and the page stays as it is.
 */
#include "fmuFFD.h"

#include "ExceptionGuard.h"
#include "Exceptions.h"
#include "LangUtils.h"
#include "fmuOFDParams.h"
#include "untController.h"
#include "untWizardDriver.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>

namespace {

// The model that takes any format version.
constexpr int AnyFFDModel = 152;

// Firmware of these versions is known to write format version 1.2.
bool IsFFD12Firmware(const QString &Version)
{
    return Version.startsWith(QLatin1Char('D')) || Version == QLatin1String("C.3") || Version == QLatin1String("E.3")
        || Version == QLatin1String("T.3");
}

} // namespace

TfmFFD::TfmFFD(QWidget *AOwner) : TParamPage(AOwner)
{
    setObjectName(QStringLiteral("fmFFD"));
    SetDesign(GetRes("Версия ФФД"), 612, 304);
    lblFFD = new QLabel(GetRes("Версия ФФД:"), this);
    lblFFD->setObjectName(QStringLiteral("lblFFD"));
    cbbFFD = new QComboBox(this);
    cbbFFD->setObjectName(QStringLiteral("cbbFFD"));
    cbbFFD->setFixedWidth(200);
    lblFFD->setBuddy(cbbFFD);
    lblPrompt = new QLabel(GetRes("Укажите нужные параметры и нажмите \"Далее\""), this);
    lblPrompt->setObjectName(QStringLiteral("lblPrompt"));
    cbbFFD->clear();
    // The item data holds the codes that are stored, 2 and 4. Next treats 4 as version 1.2.
    cbbFFD->addItem(GetRes("ФФД 1.05"), 2);
    cbbFFD->addItem(GetRes("ФФД 1.2"), 4);

    auto *layout = new QGridLayout(this);
    layout->setContentsMargins(40, 40, 40, 20);
    layout->setHorizontalSpacing(10);
    layout->setVerticalSpacing(30);
    layout->addWidget(lblFFD, 0, 0);
    layout->addWidget(cbbFFD, 0, 1);
    layout->addWidget(lblPrompt, 1, 0, 1, 3);
    layout->setColumnStretch(2, 1);
    layout->setRowStretch(2, 1);
}

void TfmFFD::FormShow()
{
    const int code = ReadFFDVersion();
    // If the device's code is not in the list, findData returns -1 and qMax selects the first
    // item. For example, a code of 3 selects 1.05.
    cbbFFD->setCurrentIndex(qMax(0, cbbFFD->findData(code)));
}

void TfmFFD::Next()
{
    const int code = cbbFFD->currentData().toInt();
    TDriver &d = Driver();
    CheckResult(d.GetDeviceMetrics());
    // The firmware check is skipped for the model that accepts any version and for Dervalis
    // models.
    if (d.UModel() != AnyFFDModel && !IsDervalisModel()) {
        CheckResult(d.GetECRStatus());
        // The warning appears only when 1.2 is chosen. Declining throws EAbort, so the code is not
        // stored and no next page is named.
        if (code == 4 && !IsFFD12Firmware(d.ECRSoftVersion())
            && !AskWarning(this, GetRes("Внимание!"),
                           GetRes("Установленная в ККТ версия прошивки\nскорее всего несовместима ФФД 1.2\n"
                                  "Вы уверены, что хотите продолжить?")))
            throw EAbort();
    }
    Controller().RegParams.FFD = code;
    Controller().NextPageClass = &TfmOFDParams::staticMetaObject;
}

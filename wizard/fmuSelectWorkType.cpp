/*
 * Shows the connected device and the jobs the wizard can run on it. Each time the page is shown it
 * reads the device's OFD table parameter to decide whether the OFD row is offered. FormShow clears
 * the registration parameters and rebuilds the list, so Next always sees the five jobs first and
 * the optional OFD row as row 5. Next sets the flags the later pages read and names the page for
 * the chosen job.
 */
#include "fmuSelectWorkType.h"

#include "ExceptionGuard.h"
#include "LangUtils.h"
#include "fmuCalculationStateReport.h"
#include "fmuCheckStatus.h"
#include "fmuConnectDevice.h"
#include "fmuKKTParamsQ8.h"
#include "fmuOFDParams.h"
#include "untController.h"
#include "untWizardDriver.h"

#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

TfmSelectWorkType::TfmSelectWorkType(QWidget *AOwner) : TParamPage(AOwner)
{
    setObjectName(QStringLiteral("fmSelectWorkType"));
    SetDesign(GetRes("Выберите тип работы"), 612, 304);
    lblDevice = new QLabel(this);
    lblDevice->setObjectName(QStringLiteral("lblDevice"));
    listBox = new QListWidget(this);
    listBox->setObjectName(QStringLiteral("listBox"));
    listBox->setFixedSize(380, 150);
    // The list in the middle, the device's line aligned with its left edge.
    auto *column = new QVBoxLayout;
    column->setSpacing(10);
    column->addWidget(lblDevice);
    column->addWidget(listBox);
    auto *layout = new QGridLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->addLayout(column, 0, 1);
    layout->setColumnStretch(0, 1);
    layout->setColumnStretch(2, 1);
    layout->setRowStretch(1, 1);
    connect(listBox, &QListWidget::itemDoubleClicked, this, guarded([] { Controller().Next(); }));
}

void TfmSelectWorkType::FormShow()
{
    // PrevPage is set to the connect-device page each time this page is shown, whichever page led
    // here.
    PrevPage = Controller().FindPageByClass(&TfmConnectDevice::staticMetaObject);
    Controller().ClearRegParams();
    listBox->clear();
    listBox->addItems({GetRes("Регистрация новой ККТ"), GetRes("Перерегистрация ККТ без замены ФН"),
                       GetRes("Перерегистрация ККТ с заменой ФН"), GetRes("Отчет о текущем состоянии расчетов"),
                       GetRes("Закрытие архива ФН")});
    TDriver &d = Driver();
    {
        // The driver is disconnected when this block ends, even when CheckResult throws.
        auto disconnect = finally([&d] { d.Disconnect(); });
        d.setModelParamNumber(ModelParam::OFDTableNumber);
        CheckResult(d.ReadModelParamValue());
        Controller().RegParams.OFDEnabled = false;
        // A table number of 0 or less leaves the OFD row out and OFDEnabled false.
        if (d.ModelParamValue().toInt() > 0) {
            listBox->addItem(GetRes("Настройка связи с ОФД"));
            Controller().RegParams.OFDEnabled = true;
        }
    }
    listBox->setCurrentRow(0);
    listBox->setFocus();
    lblDevice->setText(Controller().KKTName + GetRes(", зав. номер ") + Controller().KKTSN);
}

void TfmSelectWorkType::Next()
{
    TController &c = Controller();
    // The flag is cleared first, so only row 5 leaves the OFD setting mode on.
    c.IsOFDSettingMode = false;
    switch (listBox->currentRow()) {
    case 0:
        c.RegParams.FirstTime = true;
        c.NextPageClass = &TFmCheckStatusBeforeRegistration::staticMetaObject;
        break;
    case 1:
    case 2:
        c.RegParams.FirstTime = false;
        // Row 1 keeps the FN (NewFN false) and row 2 replaces it. In Q8 mode both go to the Q8
        // device page instead of the status check.
        c.RegParams.NewFN = listBox->currentRow() == 2;
        c.NextPageClass = c.Q8Mode ? &TfmKKTParamsQ8::staticMetaObject
                                   : &TFmCheckStatusBeforeReRegistration::staticMetaObject;
        break;
    case 3:
        c.NextPageClass = &TfmCalculationStateReport::staticMetaObject;
        break;
    case 4:
        c.NextPageClass = &TFmCheckStatusBeforeCloseFN::staticMetaObject;
        break;
    case 5:
        c.IsOFDSettingMode = true;
        c.NextPageClass = &TfmOFDParams::staticMetaObject;
        break;
    default:
        break; // no row: the next page stays as it was
    }
}

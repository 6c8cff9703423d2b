/*
 * The first page of the wizard. It shows connection instructions and checks the driver when shown.
 * If GetDriver throws, the page reports that the driver is missing and disables both Next and
 * Settings. If the installed driver's version compares below the minimum in the header, it warns
 * and disables Next only. Otherwise Next is enabled and leads to the port type choice.
 */
#include "fmuConnectDevice.h"

#include "LangUtils.h"
#include "fmuSelectPortType.h"
#include "untController.h"
#include "untPageControls.h"
#include "untUtils2.h"
#include "untWizardDriver.h"

#include <QLabel>
#include <QVBoxLayout>

TfmConnectDevice::TfmConnectDevice(QWidget *AOwner) : TParamPage(AOwner)
{
    setObjectName(QStringLiteral("fmConnectDevice"));
    SetDesign(GetRes("Подключите устройство"), 584, 263);
    lbl1 = new QLabel(this);
    lbl1->setObjectName(QStringLiteral("lbl1"));
    lbl1->setText(GetRes("1. Подключите устройство к  ПК") + QLatin1Char('\n')
                  + GetRes("2. Включите устройство, дождитесь звукового сигнала") + QLatin1Char('\n')
                  + GetRes("3. Нажмите \"Далее\""));
    QFont font = lbl1->font();
    // The instructions are drawn 15% larger than the default font.
    font.setPointSizeF(font.pointSizeF() * 1.15);
    lbl1->setFont(font);
    lblInfo = NewWarningLabel(this, "lblInfo");
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(40, 30, 40, 20);
    layout->setSpacing(20);
    layout->addWidget(lbl1);
    layout->addWidget(lblInfo);
    layout->addStretch(1);
}

QString TfmConnectDevice::MinVersionText()
{
    return QStringLiteral("%1.%2.%3.%4").arg(MinMajor).arg(MinMinor).arg(MinRelease).arg(MinBuild);
}

void TfmConnectDevice::FormShow()
{
    lblInfo->hide();
    try {
        // This is called only to see whether it throws; the driver is then used through Driver().
        GetDriver();
    } catch (...) {
        // Without the driver control nothing else can work; the page says so itself.
        lblInfo->setText(GetRes("Внимание! Не установлен драйвер ФР\nДля корректной работы установите драйвер "
                                "версии не ниже %1 и перезапустите приложение")
                             .arg(MinVersionText()));
        Controller().EnableNext(false);
        // Settings are disabled only when the driver is missing; an outdated version leaves them
        // as they are.
        Controller().EnableSettings(false);
        lblInfo->show();
        return;
    }
    TDriver &d = Driver();
    if (CompareVersion(unsigned(d.DriverMajorVersion()), unsigned(d.DriverMinorVersion()), unsigned(d.DriverRelease()),
                       unsigned(d.DriverBuild()), MinMajor, MinMinor, MinRelease, MinBuild)
        < 0) {
        lblInfo->setText(GetRes("Внимание! Установленная версия драйвера ФР меньше минимальной\nДля корректной "
                                "работы необходима версия не ниже %1")
                             .arg(MinVersionText()));
        lblInfo->show();
        Controller().EnableNext(false);
    } else {
        // The page hides the warning and enables Next again, so a later show after an update
        // clears an earlier failure.
        lblInfo->hide();
        Controller().EnableNext(true);
    }
}

void TfmConnectDevice::Next()
{
    Controller().NextPageClass = &TfmSelectPortType::staticMetaObject;
}

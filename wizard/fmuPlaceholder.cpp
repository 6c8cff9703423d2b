#include "fmuPlaceholder.h"

#include "LangUtils.h"
#include "fmuConnectDevice.h"
#include "fmuINN.h"
#include "fmuSelectClientType.h"
#include "fmuSerial.h"
#include "fmuSelectWorkType.h"
#include "untController.h"

#include <QLabel>
#include <QVBoxLayout>

TfmPlaceholderPage::TfmPlaceholderPage(const char *Caption, TParamPageClass NextClass, QWidget *AOwner)
    : TParamPage(AOwner), FNextClass(NextClass)
{
    SetDesign(GetRes(Caption), 500, 200);
    lblMessage = new QLabel(this);
    lblMessage->setObjectName(QStringLiteral("lblMessage"));
    lblMessage->setAlignment(Qt::AlignCenter);
    lblMessage->setWordWrap(true);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lblMessage);
}

void TfmPlaceholderPage::FormShow()
{
    const TParamPage *next = Controller().FindPageByClass(NextClass());
    lblMessage->setText(GetRes("Эта страница мастера ещё не построена.") + QLatin1Char('\n')
                        + GetRes("Кнопка \"Далее >\" ведет на страницу \"%1\".")
                              .arg(next ? next->windowTitle() : QString()));
}

void TfmPlaceholderPage::Next()
{
    Controller().NextPageClass = NextClass();
}

TfmWorkMode::TfmWorkMode(QWidget *AOwner) : TfmPlaceholderPage(N_("Тип налогообложения и режим работы ККТ"), &TfmFiscalizationBefore::staticMetaObject, AOwner)
{
    setObjectName(QStringLiteral("fmWorkMode"));
}

TfmFiscalizationBefore::TfmFiscalizationBefore(QWidget *AOwner) : TfmPlaceholderPage(N_("Регистрация ККТ"), &TfmFiscalizationInfo::staticMetaObject, AOwner)
{
    setObjectName(QStringLiteral("fmFiscalizationBefore"));
}

TfmFiscalizationInfo::TfmFiscalizationInfo(QWidget *AOwner) : TfmPlaceholderPage(N_("Печать чека о фискализации"), &TfmFinalMessage::staticMetaObject, AOwner)
{
    setObjectName(QStringLiteral("fmFiscalizationInfo"));
}

TfmSelectNetType::TfmSelectNetType(QWidget *AOwner) : TfmPlaceholderPage(N_("Выберите тип подключения к ОФД"), &TfmEthernetParams::staticMetaObject, AOwner)
{
    setObjectName(QStringLiteral("fmSelectNetType"));
}

TfmEthernetParams::TfmEthernetParams(QWidget *AOwner) : TfmPlaceholderPage(N_("Параметры Ethernet"), &TfmCheckEthernet::staticMetaObject, AOwner)
{
    setObjectName(QStringLiteral("fmEthernetParams"));
}

TfmRNDISParams::TfmRNDISParams(QWidget *AOwner) : TfmPlaceholderPage(N_("Настройки подключения RNDIS"), &TfmCheckRNDIS::staticMetaObject, AOwner)
{
    setObjectName(QStringLiteral("fmRNDISParams"));
}

TfmWiFiParams::TfmWiFiParams(QWidget *AOwner) : TfmPlaceholderPage(N_("Настройки подключения WiFi"), &TfmOFDExchangeState::staticMetaObject, AOwner)
{
    setObjectName(QStringLiteral("fmWiFiParams"));
}

TfmCheckRNDIS::TfmCheckRNDIS(QWidget *AOwner) : TfmPlaceholderPage(N_("Проверка связи по RNDIS"), &TfmOFDExchangeState::staticMetaObject, AOwner)
{
    setObjectName(QStringLiteral("fmCheckRNDIS"));
}

TfmOFDExchangeState::TfmOFDExchangeState(QWidget *AOwner) : TfmPlaceholderPage(N_("Проверка отправки данных в ОФД"), &TfmFinalMessage::staticMetaObject, AOwner)
{
    setObjectName(QStringLiteral("fmOFDExchangeState"));
}

TfmFinalMessage::TfmFinalMessage(QWidget *AOwner) : TfmPlaceholderPage(N_("Завершение"), &TfmConnectDevice::staticMetaObject, AOwner)
{
    setObjectName(QStringLiteral("fmFinalMessage"));
}

TfmCheckEthernet::TfmCheckEthernet(QWidget *AOwner) : TfmPlaceholderPage(N_("Проверка связи по Ethernet"), &TfmOFDExchangeState::staticMetaObject, AOwner)
{
    setObjectName(QStringLiteral("fmCheckEthernet"));
}

TfmKKTParamsQ8::TfmKKTParamsQ8(QWidget *AOwner) : TfmPlaceholderPage(N_("Сохранить параметры ФР (Q8)"), &TfmOpenRegParamsQ8::staticMetaObject, AOwner)
{
    setObjectName(QStringLiteral("fmKKTParamsQ8"));
}

TfmOpenRegParamsQ8::TfmOpenRegParamsQ8(QWidget *AOwner) : TfmPlaceholderPage(N_("Открыть файл с парметрами (Q8)"), &TfmRegParamsQ8::staticMetaObject, AOwner)
{
    setObjectName(QStringLiteral("fmOpenRegParamsQ8"));
}

TfmRegParamsQ8::TfmRegParamsQ8(QWidget *AOwner) : TfmPlaceholderPage(N_("Параметры регистрации (Q8)"), &TfmFiscalizationBefore::staticMetaObject, AOwner)
{
    setObjectName(QStringLiteral("fmRegParamsQ8"));
}


#include "fmuPlaceholder.h"

#include "LangUtils.h"
#include "fmuConnectDevice.h"
#include "fmuFinalMessage.h"
#include "fmuFiscalizationBefore.h"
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


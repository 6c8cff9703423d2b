/*
 * The closing page of the wizard: it tells the user that every step is done, and Next leads back
 * to the start.
 */
#include "fmuFinalMessage.h"

#include "LangUtils.h"
#include "fmuConnectDevice.h"
#include "untController.h"

#include <QLabel>
#include <QVBoxLayout>

TfmFinalMessage::TfmFinalMessage(QWidget *AOwner) : TParamPage(AOwner)
{
    setObjectName(QStringLiteral("fmFinalMessage"));
    SetDesign(GetRes("Завершение"), 500, 200);
    lblInfo = new QLabel(GetRes("Все шаги выполнены. \nНажмите \"Далее\" для возврата в начало"), this);
    lblInfo->setObjectName(QStringLiteral("lblInfo"));
    lblInfo->setAlignment(Qt::AlignCenter);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lblInfo);
}

void TfmFinalMessage::Next()
{
    // Naming the connect-device page lets the wizard run again from its first step.
    Controller().NextPageClass = &TfmConnectDevice::staticMetaObject;
}

/*
 * Shows how many documents the device still has to send to the OFD, querying the device each time
 * the page is shown and on each click of the refresh button. Each query disconnects the driver
 * when it ends, and Next leads to the final message page whatever the count.
 */
#include "fmuOFDExchangeState.h"

#include "ExceptionGuard.h"
#include "LangUtils.h"
#include "fmuFinalMessage.h"
#include "untController.h"
#include "untWizardDriver.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TfmOFDExchangeState::TfmOFDExchangeState(QWidget *AOwner) : TParamPage(AOwner)
{
    setObjectName(QStringLiteral("fmOFDExchangeState"));
    SetDesign(GetRes("Проверка отправки данных в ОФД"), 516, 215);
    lblWait = new QLabel(GetRes("Дождитесь отправки всех документов в ОФД"), this);
    lblWait->setObjectName(QStringLiteral("lblWait"));
    lblWait->hide();
    lblInfo = new QLabel(this);
    lblInfo->setObjectName(QStringLiteral("lblInfo"));
    lblInfo->setWordWrap(true);
    lblInfo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Room for both lines of the text, so that the button below stays put.
    lblInfo->setMinimumHeight(lblInfo->fontMetrics().lineSpacing() * 2);
    btnRefresh = new QPushButton(GetRes("Обновить состояние"), this);
    btnRefresh->setObjectName(QStringLiteral("btnRefresh"));

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btnRefresh);
    buttons->addStretch(1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(30, 30, 30, 20);
    layout->setSpacing(16);
    layout->addWidget(lblWait);
    layout->addWidget(lblInfo);
    layout->addLayout(buttons);
    layout->addStretch(1);

    connect(btnRefresh, &QPushButton::clicked, this, guarded(this, &TfmOFDExchangeState::UpdateExchangeState));
}

void TfmOFDExchangeState::FormShow()
{
    UpdateExchangeState();
}

void TfmOFDExchangeState::UpdateExchangeState()
{
    TDriver &d = Driver();
    // Disconnect runs when the method is left, also when CheckResult throws, so a failed query
    // does not leave the device connected.
    auto disconnect = finally([&d] { d.Disconnect(); });
    CheckResult(d.FNGetInfoExchangeStatus());
    // MessageCount is read only after the status query has passed CheckResult.
    const int count = d.MessageCount();
    // Any nonzero count shows the number and a hint about the Internet connection; zero shows the
    // go-ahead.
    if (count != 0)
        lblInfo->setText(GetRes("Кол-во неотправленных документов в ОФД: ") + QString::number(count) + QLatin1Char('\n')
                         + GetRes("Проверьте настройки соединения с Интернет"));
    else
        lblInfo->setText(GetRes("Все документы успешно отправлены в ОФД\nНажмите \"Далее\""));
}

void TfmOFDExchangeState::Next()
{
    // The count is not checked here, so the user may go on while documents are still unsent.
    Controller().NextPageClass = &TfmFinalMessage::staticMetaObject;
}

/*
 * Stands in for a page that is not built yet: its message names the page that NextClass leads to,
 * and Next sets that class as the next page.
 */
#include "fmuPlaceholder.h"

#include "LangUtils.h"
#include "fmuConnectDevice.h"
#include "fmuFinalMessage.h"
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
    // The target's title is looked up on each showing; when the controller finds no such page, the
    // title part of the message is empty.
    const TParamPage *next = Controller().FindPageByClass(NextClass());
    lblMessage->setText(GetRes("Эта страница мастера ещё не построена.") + QLatin1Char('\n')
                        + GetRes("Кнопка \"Далее >\" ведет на страницу \"%1\".")
                              .arg(next ? next->windowTitle() : QString()));
}

void TfmPlaceholderPage::Next()
{
    Controller().NextPageClass = NextClass();
}

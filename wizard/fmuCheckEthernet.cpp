/*
 * Gives the shared connection-check page its Ethernet title and object name; all the behaviour is
 * inherited.
 */
#include "fmuCheckEthernet.h"

#include "LangUtils.h"

TfmCheckEthernet::TfmCheckEthernet(QWidget *AOwner) : TCheckConnectionPage(AOwner)
{
    setObjectName(QStringLiteral("fmCheckEthernet"));
    SetDesign(GetRes("Проверка связи по Ethernet"), 516, 215);
}

/*
 * Gives the shared connection-check page its RNDIS title and object name; all the behaviour is
 * inherited.
 */
#include "fmuCheckRNDIS.h"

#include "LangUtils.h"

TfmCheckRNDIS::TfmCheckRNDIS(QWidget *AOwner) : TCheckConnectionPage(AOwner)
{
    setObjectName(QStringLiteral("fmCheckRNDIS"));
    SetDesign(GetRes("Проверка связи по RNDIS"), 516, 215);
}

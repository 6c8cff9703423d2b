/*
 * Asks whether the owner is an organisation or an individual entrepreneur, starting at the first
 * row each time the page is shown. Yur is true only for row 0, and the FFD page comes next either
 * way.
 */
#include "fmuSelectClientType.h"

#include "LangUtils.h"
#include "fmuFFD.h"
#include "untController.h"
#include "untPageControls.h"

#include <QListWidget>

TfmSelectClientType::TfmSelectClientType(QWidget *AOwner) : TParamPage(AOwner)
{
    setObjectName(QStringLiteral("fmSelectClientType"));
    SetDesign(GetRes("Выберите тип работы"), 612, 304);
    listBox = NewChoiceList(this, {GetRes("Юридическое лицо"), GetRes("Индивидуальный предприниматель")}, QSize(380, 80));
}

void TfmSelectClientType::FormShow()
{
    listBox->setCurrentRow(0);
    listBox->setFocus();
}

void TfmSelectClientType::Next()
{
    Controller().Yur = listBox->currentRow() == 0;
    Controller().NextPageClass = &TfmFFD::staticMetaObject;
}

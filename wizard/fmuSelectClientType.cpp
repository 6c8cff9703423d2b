#include "fmuSelectClientType.h"

#include "ExceptionGuard.h"
#include "LangUtils.h"
#include "fmuFFD.h"
#include "untController.h"

#include <QGridLayout>
#include <QListWidget>

TfmSelectClientType::TfmSelectClientType(QWidget *AOwner) : TParamPage(AOwner)
{
    setObjectName(QStringLiteral("fmSelectClientType"));
    SetDesign(GetRes("Выберите тип работы"), 612, 304);
    listBox = new QListWidget(this);
    listBox->setObjectName(QStringLiteral("listBox"));
    listBox->addItems({GetRes("Юридическое лицо"), GetRes("Индивидуальный предприниматель")});
    listBox->setUniformItemSizes(true);
    listBox->setFixedSize(380, 80);
    // The list centred across the page.
    auto *layout = new QGridLayout(this);
    layout->setContentsMargins(20, 30, 20, 20);
    layout->addWidget(listBox, 0, 1);
    layout->setColumnStretch(0, 1);
    layout->setColumnStretch(2, 1);
    layout->setRowStretch(1, 1);
    connect(listBox, &QListWidget::itemDoubleClicked, this, guarded([] { Controller().Next(); }));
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

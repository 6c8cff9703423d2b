#include "fmuSelectNetType.h"

#include "ExceptionGuard.h"
#include "LangUtils.h"
#include "fmuEthernetParams.h"
#include "fmuRNDISParams.h"
#include "fmuWiFiParams.h"
#include "untController.h"

#include <QGridLayout>
#include <QListWidget>

TfmSelectNetType::TfmSelectNetType(QWidget *AOwner) : TParamPage(AOwner)
{
    setObjectName(QStringLiteral("fmSelectNetType"));
    SetDesign(GetRes("Выберите тип подключения к ОФД"), 516, 215);
    listBox = new QListWidget(this);
    listBox->setObjectName(QStringLiteral("listBox"));
    listBox->setUniformItemSizes(true);
    listBox->addItems({QStringLiteral("Ethernet"), QStringLiteral("WiFi"), QStringLiteral("RNDIS")});
    listBox->setFixedSize(300, 80);
    // The list stays in the middle whatever the page's size.
    auto *layout = new QGridLayout(this);
    layout->setContentsMargins(20, 30, 20, 20);
    layout->addWidget(listBox, 0, 1);
    layout->setColumnStretch(0, 1);
    layout->setColumnStretch(2, 1);
    layout->setRowStretch(1, 1);
    connect(listBox, &QListWidget::itemDoubleClicked, this, guarded([] { Controller().Next(); }));
}

void TfmSelectNetType::FormShow()
{
    listBox->setCurrentRow(0);
    listBox->setFocus();
}

void TfmSelectNetType::Next()
{
    TController &c = Controller();
    const int row = listBox->currentRow();
    c.NetType = row;
    c.IsRNDIS = false;
    switch (row) {
    case 0:
        c.NextPageClass = &TfmEthernetParams::staticMetaObject;
        break;
    case 1:
        c.NextPageClass = &TfmWiFiParams::staticMetaObject;
        break;
    case 2:
        c.NextPageClass = &TfmRNDISParams::staticMetaObject;
        c.IsRNDIS = true;
        break;
    default:
        break; // no row: the next page stays as it was
    }
}

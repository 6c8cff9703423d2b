/*
 * Lists the three ways the device reaches the OFD, starting at the first each time the page is
 * shown, and names the matching settings page on Next.
 */
#include "fmuSelectNetType.h"

#include "LangUtils.h"
#include "fmuEthernetParams.h"
#include "fmuRNDISParams.h"
#include "fmuWiFiParams.h"
#include "untController.h"
#include "untPageControls.h"

#include <QListWidget>

TfmSelectNetType::TfmSelectNetType(QWidget *AOwner) : TParamPage(AOwner)
{
    setObjectName(QStringLiteral("fmSelectNetType"));
    SetDesign(GetRes("Выберите тип подключения к ОФД"), 516, 215);
    listBox = NewChoiceList(this, {QStringLiteral("Ethernet"), QStringLiteral("WiFi"), QStringLiteral("RNDIS")},
                            QSize(300, 80));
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
    // NetType is stored even when no row is selected (-1). IsRNDIS is cleared first, so only the
    // RNDIS row leaves it set.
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

/*
 * A page with a drawer-number field and one button whose click hands the chosen number to the
 * driver and asks it to open that drawer, inside Framed.
 */
#include "fmuCashDrawer.h"

#include "LangUtils.h"
#include "untDriver.h"
#include "untServicePages.h"

#include <QGridLayout>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

TfmCashDrawer::TfmCashDrawer(QWidget *AOwner) : TPage(AOwner)
{
    setObjectName(QStringLiteral("fmCashDrawer"));
    setWindowTitle(GetRes("Денежный ящик"));

    auto *layout = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    layout->addLayout(grid);
    layout->addStretch(1);

    seDrawerNumber = new QSpinBox(this);
    seDrawerNumber->setObjectName(QStringLiteral("seDrawerNumber"));
    seDrawerNumber->setRange(0, 255); // the drawer's number is one byte
    seDrawerNumber->setValue(0);
    AddCaptioned(grid, GetRes("Номер денежного ящика:"), seDrawerNumber);
    btnOpenDrawer = CreateButton(this, "btnOpenDrawer", GetRes("Открыть денежный ящик"), QStringLiteral("OpenDrawer"),
                                 &TfmCashDrawer::btnOpenDrawerClick);
    grid->addWidget(btnOpenDrawer, 1, 0, 1, 2, Qt::AlignLeft);
    grid->setColumnStretch(2, 1);
}

void TfmCashDrawer::btnOpenDrawerClick()
{
    Framed([this] {
        TDriver &d = Driver();
        // OpenDrawer takes no argument, so the drawer number has to be on the driver before the
        // call.
        d.setDrawerNumber(seDrawerNumber->value());
        d.OpenDrawer();
    });
}

/*
 * Builds a page that prints document attributes. One button sends the number from the spin box and
 * the text from the memo. The other sweeps every number from 0 to LastAttributeNumber, which is
 * 256 calls, each with a single space as its value. Both set the driver's attribute number and
 * value before each PrintAttribute call, because that call takes its input from those properties.
 */
#include "fmuPrintAttribute.h"

#include "ExceptionGuard.h"
#include "LangUtils.h"
#include "untDriver.h"
#include "untPrintPages.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

TfmPrintAttribute::TfmPrintAttribute(QWidget *AOwner) : TPage(AOwner)
{
    setObjectName(QStringLiteral("fmPrintAttribute"));
    setWindowTitle(GetRes("Реквизиты"));

    auto *layout = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    layout->addLayout(grid, 1);
    seAttributeNumber = CreateUnboundedSpin(this, "seAttributeNumber", 1);
    auto *lblNumber = new QLabel(GetRes("Номер реквизита, 0..255:"), this);
    lblNumber->setBuddy(seAttributeNumber);
    memAttribute = new TTextMemo(this);
    memAttribute->setObjectName(QStringLiteral("memAttribute"));
    // Gives the memo sample text, so a print works without any typing.
    memAttribute->setPlainText(QStringLiteral("test1"));
    auto *lblValue = new QLabel(GetRes("Значение реквизита:"), this);
    lblValue->setBuddy(memAttribute);
    grid->addWidget(lblNumber, 0, 0);
    grid->addWidget(seAttributeNumber, 0, 1);
    grid->addWidget(lblValue, 1, 0, Qt::AlignTop);
    grid->addWidget(memAttribute, 1, 1);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(1, 1);

    btnPrintAttribute = CreateButton(this, "btnPrintAttribute", GetRes("Печать реквизита"),
                                     QStringLiteral("PrintAttribute"), &TfmPrintAttribute::btnPrintAttributeClick);
    btnPrintAttributes = CreateButton(this, "btnPrintAttributes", GetRes("Печать реквизитов"),
                                      QStringLiteral("PrintAttribute"), &TfmPrintAttribute::btnPrintAttributesClick);
    auto *buttons = new QHBoxLayout;
    layout->addLayout(buttons);
    buttons->addStretch(1);
    buttons->addWidget(btnPrintAttribute);
    buttons->addWidget(btnPrintAttributes);
}

void TfmPrintAttribute::btnPrintAttributeClick()
{
    Framed([this] {
        TDriver &d = Driver();
        // Number and value must both be set before PrintAttribute; the call reads them from the
        // driver.
        d.setAttributeNumber(seAttributeNumber->value());
        d.setAttributeValue(memAttribute->toPlainText());
        d.PrintAttribute();
    });
}

void TfmPrintAttribute::btnPrintAttributesClick()
{
    // The lambda captures nothing because the sweep uses no control on the page.
    Framed([] {
        TDriver &d = Driver();
        // Every number is tried: a device knows only some of them and refuses the others.
        for (int number = 0; number <= LastAttributeNumber; ++number) {
            d.setAttributeNumber(number);
            // A single space is the value for every number in the sweep; the memo text is not
            // used.
            d.setAttributeValue(QStringLiteral(" "));
            d.PrintAttribute();
        }
    });
}

/*
 * Builds a page that shows one settings field as a read-only number over a column of check boxes,
 * one per listed bit. Each box carries its bit number as a dynamic property. Clicking a box
 * recomputes the number from the boxes, reading fills both the number and the boxes from the
 * device, and writing sends the recomputed number. FKnownBits marks the bits that have boxes, and
 * FLastValue supplies every other bit.
 */
#include "untBitFieldPage.h"

#include "LangUtils.h"
#include "untDriver.h"
#include "untPrintPages.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

// The name of the dynamic property that ties each check box to its bit number.
const char *const BitProperty = "bit";

} // namespace

TBitFieldPage::TBitFieldPage(QWidget *AOwner, int Field, const QString &ValueCaption,
                             const QList<TBitFieldBit> &Bits)
    : TPage(AOwner), FField(Field)
{
    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    edtValue = new QLineEdit(QStringLiteral("0"), this);
    edtValue->setObjectName(QStringLiteral("edtValue"));
    edtValue->setReadOnly(true);
    // Room for eleven digits plus a margin; any quint32 shown in decimal has at most ten.
    edtValue->setMaximumWidth(edtValue->fontMetrics().horizontalAdvance(QStringLiteral("00000000000")) + 16);
    auto *caption = new QLabel(ValueCaption, this);
    caption->setBuddy(edtValue);
    btnRead = CreateButton(this, "btnRead", GetRes("Прочитать"), QStringLiteral("ReadTable"),
                           &TBitFieldPage::btnReadClick);
    btnWrite = CreateButton(this, "btnWrite", GetRes("Записать"), QStringLiteral("WriteTable"),
                            &TBitFieldPage::btnWriteClick);
    top->addWidget(caption);
    top->addWidget(edtValue);
    top->addWidget(btnRead);
    top->addWidget(btnWrite);
    top->addStretch(1);
    layout->addLayout(top);

    // Many boxes: kept close together so that most show without scrolling.
    auto *boxes = new QVBoxLayout;
    boxes->setSpacing(2);
    layout->addLayout(boxes);
    for (const TBitFieldBit &bit : Bits) {
        auto *box = new QCheckBox(GetRes(bit.Caption), this);
        box->setObjectName(QStringLiteral("chkBit%1").arg(bit.Bit));
        box->setToolTip(GetRes(bit.Hint));
        box->setProperty(BitProperty, bit.Bit);
        connect(box, &QCheckBox::clicked, this, &TBitFieldPage::CheckBoxClick);
        boxes->addWidget(box);
        CheckBoxes << box;
        // Bit must be within 0..31, because shifting a 32-bit value by 32 or more is undefined.
        FKnownBits |= 1u << bit.Bit;
    }
    layout->addStretch(1);
}

quint32 TBitFieldPage::GetValue() const
{
    // For example, last read 0b1011, known bits 0b0011, bit 0 checked and bit 1 clear: 0b1000 |
    // 0b0001 = 9.
    quint32 value = FLastValue & ~FKnownBits;
    for (const QCheckBox *box : CheckBoxes)
        if (box->isChecked())
            value |= 1u << box->property(BitProperty).toInt();
    return value;
}

void TBitFieldPage::SetValue(quint32 Value)
{
    // Stored first, so that later box clicks keep the bits of this value that have no box.
    FLastValue = Value;
    edtValue->setText(QString::number(Value));
    for (QCheckBox *box : std::as_const(CheckBoxes)) {
        // Setting a box must not recompute the edit on the way.
        const QSignalBlocker blocker(box);
        box->setChecked((Value >> box->property(BitProperty).toInt()) & 1u);
    }
}

void TBitFieldPage::CheckBoxClick()
{
    edtValue->setText(QString::number(GetValue()));
}

void TBitFieldPage::btnReadClick()
{
    // The cast keeps the bit pattern, so a negative int from the driver shows as a large unsigned
    // number.
    Framed([this] { SetValue(quint32(Driver().ReadTableInt(SettingsTable, SettingsRow, FField))); });
}

void TBitFieldPage::btnWriteClick()
{
    // Converted back to int with the same bits, the reverse of the read.
    Framed([this] { Driver().WriteTableInt(SettingsTable, SettingsRow, FField, int(GetValue())); });
}

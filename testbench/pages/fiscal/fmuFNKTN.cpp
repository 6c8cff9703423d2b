/*
 * Builds the item-code page: a combo of marking types, a GTIN edit, a multi-line code entry, an
 * ASCII or HEX choice and one send button. Changing the marking type enables the GTIN edit only
 * for the GS1 Data Matrix code and shows that type's hint from the same table row. UpdatePage
 * repeats that refresh. Sending joins the entry's lines into one string and sets the marking type
 * on the shared driver. It then routes the text to the serial number and GTIN (GS1) or to the
 * barcode as hex or as text, and calls FNSendItemCodeData.
 */
#include "fmuFNKTN.h"

#include "BinUtils.h"
#include "Cp1251.h"
#include "ExceptionGuard.h"
#include "LangUtils.h"
#include "untDriver.h"
#include "untPageHelpers.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// One row of the marking-type list: the driver's code, the combo caption and the hint shown under
// the code label. Both strings are marked with N_ and pass through GetRes when used.
struct TMarkingTypeItem
{
    int Code;
    const char *Text;
    const char *Info;
};

// The combo is filled in this order, and cbMarkingTypeChange indexes this array with the combo's
// current index, so the combo items and these rows must stay in step.
const TMarkingTypeItem MarkingTypes[] = {
    {0, N_("Нераспознанный код (0)"), N_("Массив информации шк товара. Длина до 30 байт")},
    {17672, N_("Код EAN-8, UPC-E (17672)"), N_("Код товара в кодировке EAN-8 в формате ASCII. 8 цифр")},
    {17677, N_("Код EAN-13, UPC-A (17677)"), N_("Код товара в кодировке EAN-13 в формате ASCII. 13 цифр")},
    {18702, N_("Код ITF-14 (18702)"), N_("Код товара в кодировке ITF-14 в формате ASCII. 14 цифр")},
    {17485, N_("Код GS1 Data Matrix (17485)"), N_("Серийный номер (и GTIN)")},
    {21062, N_("Код мехового изделия (21062)"), N_("Код мехового изделия. 20 символов (СС-ЦЦЦЦЦЦ-СССССССССС)")},
    {50452, N_("Код EGAIS 2.0 PDF14 (50452)"), N_("Код EGAIS 2.0 в кодировке ASCII. 23 символа (с 9 по 31 из 68)")},
    {50462, N_("Код EGAIS 3.0 Data Matrix (50462)"), N_("Код EGAIS 3.0 в кодировке ASCII. Первые 14 символов из 150")},
};

} // namespace

TfmFNKTN::TfmFNKTN(QWidget *AOwner) : TPage(AOwner)
{
    setObjectName(QStringLiteral("fmFNKTN"));
    setWindowTitle(GetRes("КТ"));

    auto *layout = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    layout->addLayout(grid);

    cbMarkingType = new QComboBox(this);
    cbMarkingType->setObjectName(QStringLiteral("cbMarkingType"));
    cbMarkingType->setToolTip(QStringLiteral("MarkingType"));
    // Each item keeps the driver code as its data, and that code, not the index, is what the GS1
    // test and the send handler read.
    for (const TMarkingTypeItem &item : MarkingTypes)
        cbMarkingType->addItem(GetRes(item.Text), item.Code);
    cbMarkingType->setCurrentIndex(0);
    auto *typeLabel = new QLabel(GetRes("Тип маркировки:"), this);
    typeLabel->setBuddy(cbMarkingType);
    grid->addWidget(typeLabel, 0, 0);
    grid->addWidget(cbMarkingType, 0, 1);

    edtGTIN = new QLineEdit(this);
    edtGTIN->setObjectName(QStringLiteral("edtGTIN"));
    edtGTIN->setToolTip(QStringLiteral("GTIN"));
    auto *gtinLabel = new QLabel(GetRes("GTIN:"), this);
    gtinLabel->setBuddy(edtGTIN);
    grid->addWidget(gtinLabel, 1, 0);
    grid->addWidget(edtGTIN, 1, 1);
    grid->setColumnStretch(1, 1);

    auto *codeLabel = new QLabel(GetRes("Код товара"), this);
    layout->addWidget(codeLabel);
    lblDataInfo = new QLabel(QStringLiteral("Serial:"), this);
    lblDataInfo->setObjectName(QStringLiteral("lblDataInfo"));
    lblDataInfo->setWordWrap(true);
    layout->addWidget(lblDataInfo);
    memBarcode = new QPlainTextEdit(this);
    memBarcode->setObjectName(QStringLiteral("memBarcode"));
    memBarcode->setToolTip(QStringLiteral("BarCode"));
    codeLabel->setBuddy(memBarcode);
    layout->addWidget(memBarcode, 1);

    auto *forms = new QHBoxLayout;
    layout->addLayout(forms);
    rbASCII = new QRadioButton(GetRes("Интерпретировать как ASCII"), this);
    rbASCII->setObjectName(QStringLiteral("rbASCII"));
    rbASCII->setChecked(true);
    rbHEX = new QRadioButton(GetRes("Интерпретировать как HEX"), this);
    rbHEX->setObjectName(QStringLiteral("rbHEX"));
    forms->addWidget(rbASCII);
    forms->addWidget(rbHEX);
    forms->addStretch(1);

    auto *buttons = new QHBoxLayout;
    layout->addLayout(buttons);
    btnFNSendItemCodeData = new QPushButton(GetRes("Передать КТ"), this);
    btnFNSendItemCodeData->setObjectName(QStringLiteral("btnFNSendItemCodeData"));
    btnFNSendItemCodeData->setToolTip(QStringLiteral("FNSendItemCodeData"));
    connect(btnFNSendItemCodeData, &QPushButton::clicked, this, guarded(this, &TfmFNKTN::btnFNSendItemCodeDataClick));
    buttons->addWidget(btnFNSendItemCodeData);
    buttons->addStretch(1);

    // Connected only after the items are added, so filling the combo does not run the handler. The
    // direct call below then sets the first state.
    connect(cbMarkingType, &QComboBox::currentIndexChanged, this, guarded([this] { cbMarkingTypeChange(); }));
    cbMarkingTypeChange();
}

// Re-applies the GTIN enabled state and the hint whenever the page is refreshed.
void TfmFNKTN::UpdatePage()
{
    cbMarkingTypeChange();
}

void TfmFNKTN::cbMarkingTypeChange()
{
    const int index = cbMarkingType->currentIndex();
    // An empty combo reports -1, and returning here keeps MarkingTypes from being indexed out of
    // range.
    if (index < 0)
        return;
    // Compares the item's code, so only 17485 enables the GTIN edit.
    const bool gs1 = cbMarkingType->currentData().toInt() == MarkingTypeGS1;
    edtGTIN->setEnabled(gs1);
    // A disabled edit on the button face, an enabled one on the window colour.
    QPalette palette = edtGTIN->palette();
    // Only the Disabled group's base colour changes, so setting the palette again on every change
    // gives the same result.
    palette.setColor(QPalette::Disabled, QPalette::Base, palette.color(QPalette::Button));
    edtGTIN->setPalette(palette);
    // The index is valid for MarkingTypes because the combo rows mirror the array one to one.
    lblDataInfo->setText(GetRes(MarkingTypes[index].Info));
}

void TfmFNKTN::btnFNSendItemCodeDataClick()
{
    Framed([this] {
        TDriver &d = Driver();
        // The lines of the entry make one code.
        QString text = memBarcode->toPlainText();
        // CR LF pairs go first, then any lone LF. For example, "0104\r\n6501" becomes "01046501".
        text.remove(QLatin1String("\r\n"));
        text.remove(QLatin1Char('\n'));
        // The type is set first because the branch below reads it back through d.MarkingType().
        d.setMarkingType(cbMarkingType->currentData().toInt());
        if (d.MarkingType() == MarkingTypeGS1) {
            // In HEX mode the hex text becomes raw bytes through HexToStr, and those bytes are
            // decoded as Windows-1251 text before they become the serial number.
            if (rbHEX->isChecked())
                d.setSerialNumber(Cp1251::toUnicode(HexToStr(text)));
            else
                d.setSerialNumber(text);
            // The GTIN is sent exactly as typed, in either mode.
            d.setGTIN(edtGTIN->text());
        } else if (rbHEX->isChecked()) {
            // Other marking types hand the hex text straight to the driver's hex setter, with no
            // conversion here.
            d.setBarcodeHex(text);
        } else {
            d.setBarCode(text);
        }
        // The information panel shows the result.
        d.FNSendItemCodeData();
    });
}

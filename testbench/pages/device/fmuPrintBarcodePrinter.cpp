/*
 * Builds a page where the printer draws the barcode itself. The type combo stores each type's code
 * as item data. btnPrintBarcode sends the chosen code and text. btnPrintAll walks BarcodeSamples
 * and, for each one, prints a separator line, its caption and its barcode. Both apply
 * SetCommonParams first and Finish last, so one optional cut and one optional full-width line
 * close the whole run.
 */
#include "fmuPrintBarcodePrinter.h"

#include "ExceptionGuard.h"
#include "LangUtils.h"
#include "untDriver.h"
#include "untGraphicsForm.h"
#include "untPrintGraphics.h"
#include "untPrintPages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

// The printer needs a moment after the cut before it takes the next line.
static constexpr int PauseAfterCutMs = 100;

TfmPrintBarcodePrinter::TfmPrintBarcodePrinter(QWidget *AOwner) : TPage(AOwner)
{
    setObjectName(QStringLiteral("fmPrintBarcodePrinter"));
    setWindowTitle(GetRes("Штрихкод 2"));

    auto *layout = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    layout->addLayout(grid);
    AddBarcodeFields(grid, edtBarcode, seBarWidth, seLineNumber);
    // Rows 3 and 4 follow the three fields placed by AddBarcodeFields.
    seFontType = AddSpin(grid, 3, "seFontType", GetRes("Шрифт HRI"), 0, 0, 255);
    seHRIPosition = AddSpin(grid, 4, "seHRIPosition", GetRes("Позиция HRI:"), 0, 0, 255);
    cbBarcodeType = AddCombo(grid, 5, "cbBarcodeType", GetRes("Тип штрихкода:"));
    for (const TBarcode &type : BarcodePrinterTypes())
        cbBarcodeType->addItem(QLatin1String(type.Name), type.Code);
    cbBarcodeType->setCurrentIndex(0);
    grid->setColumnStretch(1, 1);

    chbCutPaper = CreateCheckBox(this, "chbCutPaper", GetRes("Выполнять отрезку"), true);
    // Checked by default here, while the graphics barcode page leaves its full-width box
    // unchecked.
    chbPrintMaxWidth = CreateCheckBox(this, "chbPrintMaxWidth", GetRes("Печатать максимальную ширину"), true);
    auto *bottom = new QHBoxLayout;
    layout->addLayout(bottom);
    auto *checks = new QVBoxLayout;
    bottom->addLayout(checks);
    checks->addWidget(chbCutPaper);
    checks->addWidget(chbPrintMaxWidth);
    checks->addStretch(1);
    bottom->addStretch(1);
    auto *buttons = new QVBoxLayout;
    bottom->addLayout(buttons);
    btnPrintBarcode = CreateButton(this, "btnPrintBarcode", GetRes("Печать штрихкода средствами принтера"), QStringLiteral("PrintBarcodeUsingPrinter"), &TfmPrintBarcodePrinter::btnPrintBarcodeClick);
    btnPrintAll = CreateButton(this, "btnPrintAll", GetRes("Печатать все штрих-коды"), QString(), &TfmPrintBarcodePrinter::btnPrintAllClick);
    buttons->addWidget(btnPrintBarcode);
    buttons->addWidget(btnPrintAll);
    buttons->addStretch(1);
    layout->addStretch(1);
}

// Called once before printing, so in the print-all loop every sample shares the same line number,
// bar width, HRI position and font.
void TfmPrintBarcodePrinter::SetCommonParams()
{
    TDriver &d = Driver();
    d.setLineNumber(seLineNumber->value());
    d.setBarWidth(seBarWidth->value());
    d.setHRIPosition(seHRIPosition->value());
    d.setFontType(seFontType->value());
}

// The cut first, then the full-width line, which shows how wide the printer really prints.
void TfmPrintBarcodePrinter::Finish()
{
    if (chbCutPaper->isChecked())
        CutReceipt(Driver(), 0, PauseAfterCutMs);
    if (chbPrintMaxWidth->isChecked())
        PrintMaxWidthLine(Driver(), 0);
}

void TfmPrintBarcodePrinter::btnPrintBarcodeClick()
{
    Framed([&] {
        TDriver &d = Driver();
        SetCommonParams();
        d.setBarcodeType(cbBarcodeType->currentData().toInt());
        d.setBarCode(edtBarcode->text());
        Check(d.PrintBarcodeUsingPrinter());
        Finish();
    });
}

void TfmPrintBarcodePrinter::btnPrintAllClick()
{
    Framed([&] {
        TDriver &d = Driver();
        SetCommonParams();
        for (const TBarcodeParams &sample : BarcodeSamples()) {
            // A separator of 35 dashes goes before each sample.
            d.setStringForPrinting(QString(35, QLatin1Char('-')));
            Check(d.PrintString());
            d.setStringForPrinting(QLatin1String(sample.Caption));
            Check(d.PrintString());
            // Each sample supplies its own type and data and overwrites the previous sample's
            // values.
            d.setBarcodeType(sample.BarcodeType);
            d.setBarCode(QLatin1String(sample.Data));
            Check(d.PrintBarcodeUsingPrinter());
        }
        // Called after the loop, so the whole set gets a single cut and line.
        Finish();
    });
}

/*
 * Builds a page with three ways to print a barcode. The graphics and line buttons share
 * SetBarcodeParams, which copies the common controls into the driver. The graphics path then adds
 * the first line number and, if chosen, a full-width graphic. The line path adds byte swapping
 * and, if chosen, a full-width line. The EAN-13 button sets only the barcode text. All three end
 * with Cut, which cuts only when its box is checked, and the pauses on both sides come from
 * PrintPauseMs.
 */
#include "fmuPrintBarcode.h"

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

// This page pauses around the cut and after the full-width line, so that the printer has
// finished the graphics before the next command.
static constexpr int PrintPauseMs = 100;

TfmPrintBarcode::TfmPrintBarcode(QWidget *AOwner) : TPage(AOwner)
{
    setObjectName(QStringLiteral("fmPrintBarcode"));
    setWindowTitle(GetRes("Штрихкод"));

    auto *layout = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    layout->addLayout(grid);
    // AddBarcodeFields fills edtBarcode, seBarWidth and seLineNumber, which are used later, so the
    // fields of this page start at row 3.
    AddBarcodeFields(grid, edtBarcode, seBarWidth, seLineNumber);
    seFirstLineNumber = AddSpin(grid, 3, "seFirstLineNumber", GetRes("Номер первой линии:"), 1, 0, 1199);
    cbBarcodeType = AddCombo(grid, 4, "cbBarcodeType", GetRes("Тип штрихкода:"));
    cbBarcodeType->addItems(BarcodeGraphTypeNames());
    cbBarcodeType->setCurrentIndex(0);
    cbBarcodeAlignment = AddCombo(grid, 5, "cbBarcodeAlignment", GetRes("Выравнивание:"));
    // One translated string split on newlines gives the items; index 0 is centre, 1 is left and 2
    // is right.
    cbBarcodeAlignment->addItems(GetRes("По центру\nВлево\nВправо").split(QLatin1Char('\n')));
    cbBarcodeAlignment->setCurrentIndex(0);
    cbPrintBarcodeText = AddCombo(grid, 6, "cbPrintBarcodeText", GetRes("Печать текста:"));
    cbPrintBarcodeText->addItems({GetRes("не печатать"), GetRes("под штрихкодом"), GetRes("над штрихкодом"),
                                  GetRes("под и над штрихкодом")});
    cbPrintBarcodeText->setCurrentIndex(0);
    grid->setColumnStretch(1, 1);

    chbLineSwapBytes = CreateCheckBox(this, "chbLineSwapBytes", GetRes("Переворачивать байты"), false);
    chbCutPaper = CreateCheckBox(this, "chbCutPaper", GetRes("Выполнять отрезку"), true);
    chbPrintMaxWidth = CreateCheckBox(this, "chbPrintMaxWidth", GetRes("Печатать максимальную ширину"), false);
    auto *bottom = new QHBoxLayout;
    layout->addLayout(bottom);
    auto *checks = new QVBoxLayout;
    bottom->addLayout(checks);
    for (QCheckBox *check : {chbLineSwapBytes, chbCutPaper, chbPrintMaxWidth})
        checks->addWidget(check);
    checks->addStretch(1);
    bottom->addStretch(1);
    auto *buttons = new QVBoxLayout;
    bottom->addLayout(buttons);
    // Creates each button with its handler and stacks it in the right-hand column in call order.
    auto add = [&](QPushButton *&button, const char *name, const QString &caption, const char *hint,
                   void (TfmPrintBarcode::*handler)()) {
        button = CreateButton(this, name, caption, QLatin1String(hint), handler);
        buttons->addWidget(button);
    };
    add(btnPrintBarcodeGraph, "btnPrintBarcodeGraph", GetRes("Печать штрихкода графикой"), "PrintBarcodeGraph",
        &TfmPrintBarcode::btnPrintBarcodeGraphClick);
    add(btnPrintBarcodeLine, "btnPrintBarcodeLine", GetRes("Печать штрихкода линией"), "PrintBarcodeLine",
        &TfmPrintBarcode::btnPrintBarcodeLineClick);
    add(btnPrintBarCode, "btnPrintBarCode", GetRes("Печать штрихкода (EAN13)"), "PrintBarCode",
        &TfmPrintBarcode::btnPrintBarCodeClick);
    buttons->addStretch(1);
    layout->addStretch(1);
}

// Used by the graphics and line handlers only; it also switches printing to the receipt ribbon.
void TfmPrintBarcode::SetBarcodeParams()
{
    TDriver &d = Driver();
    d.setUseReceiptRibbon(true);
    d.setLineNumber(seLineNumber->value());
    d.setBarCode(edtBarcode->text());
    d.setBarcodeType(cbBarcodeType->currentIndex());
    d.setBarWidth(seBarWidth->value());
    d.setBarcodeAlignment(cbBarcodeAlignment->currentIndex());
    d.setPrintBarcodeText(cbPrintBarcodeText->currentIndex());
}

void TfmPrintBarcode::MaxWidthLine()
{
    if (chbPrintMaxWidth->isChecked())
        PrintMaxWidthLine(Driver(), PrintPauseMs);
}

// PrintPauseMs is passed as both pauses of the cut.
void TfmPrintBarcode::Cut()
{
    if (chbCutPaper->isChecked())
        CutReceipt(Driver(), PrintPauseMs, PrintPauseMs);
}

void TfmPrintBarcode::btnPrintBarcodeGraphClick()
{
    Framed([&] {
        TDriver &d = Driver();
        SetBarcodeParams();
        d.setFirstLineNumber(seFirstLineNumber->value());
        Check(d.PrintBarcodeGraph());
        // The graphics path adds a full-width graphic rather than the full-width line that
        // MaxWidthLine prints.
        if (chbPrintMaxWidth->isChecked())
            PrintMaxWidthGraph(d);
        Cut();
    });
}

void TfmPrintBarcode::btnPrintBarcodeLineClick()
{
    Framed([&] {
        TDriver &d = Driver();
        SetBarcodeParams();
        // Byte swapping is set only for line printing; the graphics and EAN-13 paths leave it
        // alone.
        d.setLineSwapBytes(chbLineSwapBytes->isChecked());
        Check(d.PrintBarcodeLine());
        MaxWidthLine();
        Cut();
    });
}

void TfmPrintBarcode::btnPrintBarCodeClick()
{
    Framed([&] {
        TDriver &d = Driver();
        // Only the barcode text is set for this command; the type, width, alignment and text mode
        // controls are not applied here.
        d.setBarCode(edtBarcode->text());
        Check(d.PrintBarCode());
        MaxWidthLine();
        Cut();
    });
}

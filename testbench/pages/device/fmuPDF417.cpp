/*
 * Builds the page that sends the bytes of one chosen file to the device as a single PDF417
 * barcode, and can also cut the receipt on its own. The constructor lays out controls whose
 * indices map directly onto the driver's barcode parameters. btnOpenClick and OpenFile load the
 * file into FData and show its size. btnPrintClick turns FData into hex, copies every control into
 * the driver, calls LoadAndPrint2DBarcode and may then cut. Printing before any file is opened
 * uses FData as it starts, which is empty.
 */
#include "fmuPDF417.h"

#include "ExceptionGuard.h"
#include "FileUtils.h"
#include "LangUtils.h"
#include "untDriver.h"
#include "untGraphicsForm.h"
#include "untPrintGraphics.h"
#include "untPrintPages.h"
#include "untUtil.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

TfmPDF417::TfmPDF417(QWidget *AOwner) : TPage(AOwner)
{
    setObjectName(QStringLiteral("fmPDF417"));
    setWindowTitle(GetRes("PDF417"));

    auto *layout = new QVBoxLayout(this);
    auto *heading = new QLabel(GetRes("Печать штрих-кода PDF417 на принтере VKP80"), this);
    heading->setObjectName(QStringLiteral("lblHeading"));
    layout->addWidget(heading);

    auto *group = new QGroupBox(GetRes("PDF417"), this);
    group->setObjectName(QStringLiteral("gbPDF417"));
    layout->addWidget(group);
    auto *grid = new QGridLayout(group);
    cbColumnCount = AddCombo(grid, 0, "cbColumnCount", GetRes("Количество колонок, 0..30:"));
    cbColumnCount->addItem(GetRes("0, autoselect"));
    for (int i = 1; i <= 30; ++i)
        cbColumnCount->addItem(QString::number(i));
    cbColumnCount->setCurrentIndex(0);
    seRowCount = AddSpin(grid, 1, "seRowCount", GetRes("Количество рядов, 0, 3..90:"), 0, 0, 255);
    cbModuleWidth = AddCombo(grid, 2, "cbModuleWidth", GetRes("Ширина модуля, 2..8:"));
    cbSymbolHeight = AddCombo(grid, 3, "cbSymbolHeight", GetRes("Высота символа, 2..8:"));
    // Both combos list 2..8, so a value is always the index plus 2; the default index 1 selects 3.
    for (QComboBox *combo : {cbModuleWidth, cbSymbolHeight}) {
        for (int i = 2; i <= 8; ++i)
            combo->addItem(QString::number(i));
        combo->setCurrentIndex(1);
    }
    seErrorCorrectionLevel = AddSpin(grid, 4, "seErrorCorrectionLevel", GetRes("Уровень коррекции ошибок:"), 0, 0, 255);
    cbBarcodeAlignment = AddCombo(grid, 5, "cbBarcodeAlignment", GetRes("Выравнивание:"));
    cbBarcodeAlignment->addItems({GetRes("по центру"), GetRes("влево"), GetRes("вправо")});
    cbBarcodeAlignment->setCurrentIndex(0);
    chbCutPaper = CreateCheckBox(group, "chbCutPaper", GetRes("Выполнять отрезку"), true);
    grid->addWidget(chbCutPaper, 6, 0, 1, 2);
    btnPrint = CreateButton(this, "btnPrint", GetRes("Напечатать"), QStringLiteral("LoadAndPrint2DBarcode"), &TfmPDF417::btnPrintClick);
    grid->addWidget(btnPrint, 7, 0, Qt::AlignLeft);
    grid->setColumnStretch(2, 1);

    btnCut = CreateButton(this, "btnCut", GetRes("Выполнить отрезку"), QStringLiteral("CutCheck"), &TfmPDF417::btnCutClick);
    auto *bottom = new QHBoxLayout;
    layout->addLayout(bottom);
    bottom->addWidget(btnCut, 0, Qt::AlignBottom);

    auto *dataGroup = new QGroupBox(GetRes("Данные"), this);
    dataGroup->setObjectName(QStringLiteral("gbData"));
    bottom->addWidget(dataGroup, 1);
    auto *dataLayout = new QHBoxLayout(dataGroup);
    btnOpen = CreateButton(this, "btnOpen", GetRes("Открыть файл"), QString(), &TfmPDF417::btnOpenClick);
    edtStatus = new QLineEdit(GetRes("Файл не открыт"), dataGroup);
    edtStatus->setObjectName(QStringLiteral("edtStatus"));
    edtStatus->setReadOnly(true);
    dataLayout->addWidget(btnOpen);
    dataLayout->addWidget(edtStatus, 1);
    layout->addStretch(1);

    // OpenDialog is given a factory lambda rather than a dialog; the lambda calls NewOpenDialog
    // with this page.
    OpenDialog = [this] { return NewOpenDialog(this, "OpenDialog"); };
}

void TfmPDF417::btnOpenClick()
{
    // An empty name, for example when no file is chosen, leaves FData and the status text as they
    // were.
    const QString name = ChooseTextFile(OpenDialog);
    if (!name.isEmpty())
        OpenFile(name);
}

void TfmPDF417::OpenFile(const QString &FileName)
{
    // The new file replaces any earlier data as a whole; the status then reports the new byte
    // count.
    FData = ReadFileData(FileName);
    edtStatus->setText(FileOpenedText(FData.size()));
}

void TfmPDF417::btnPrintClick()
{
    Framed([&] {
        TDriver &d = Driver();
        d.setBarcodeType(0);
        // The barcode data goes to the driver as a hex string built from FData, not as raw bytes.
        d.setBlockDataHex(StrToHex(FData, true));
        // Index equals column count, so index 0 sends 0, the autoselect entry.
        d.setBarcodeParameter1(cbColumnCount->currentIndex());
        d.setBarcodeParameter2(seRowCount->value());
        // Index to value: index 4 is the item "6", and 4 + 2 sends 6; the same holds for symbol
        // height on the next line.
        d.setBarcodeParameter3(cbModuleWidth->currentIndex() + 2);
        d.setBarcodeParameter4(cbSymbolHeight->currentIndex() + 2);
        d.setBarcodeParameter5(seErrorCorrectionLevel->value());
        d.setBarcodeAlignment(cbBarcodeAlignment->currentIndex());
        Check(d.LoadAndPrint2DBarcode());
        // The cut runs inside the same Framed call, after LoadAndPrint2DBarcode and its Check.
        if (chbCutPaper->isChecked())
            CutReceipt(d, 0, 0);
    });
}

void TfmPDF417::btnCutClick()
{
    // Both pause arguments are 0 here, whereas the barcode pages pass non-zero pauses to
    // CutReceipt.
    Framed([&] { CutReceipt(Driver(), 0, 0); });
}

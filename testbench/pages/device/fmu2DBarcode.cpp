/*
 * Lets the user print a two-dimensional barcode through the driver, either from a file or from a
 * typed string. The left group holds the type, data length, start block, five numeric parameters
 * whose captions follow the chosen type through ParameterCaptions, alignment, cutting and delayed
 * printing. For a file, OpenFile keeps its bytes in FData, btnLoadDataClick loads them into the
 * device as numbered blocks and fills in start block and length, and btnPrintFileClick prints from
 * those blocks. btnPrintStringClick hands the edit's text to the driver to load and print in one
 * call; every driver action runs inside Framed.
 */
#include "fmu2DBarcode.h"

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

namespace {

// The parameter captions of each type item, in item order ("ЕГАИС" prints a QR code).
const char *const ParameterCaptions[5][5] = {
    {N_("Количество столбцов:"), N_("Количество рядов:"), N_("Ширина:"), N_("Высота:"), N_("Ур. коррекц. ошибок:")},
    {N_("Схема кодирования:"), N_("Поворот:"), N_("Размер точки:"), N_("Размер символа:"), N_("Не используется")},
    {N_("Схема кодирования:"), N_("Не используется"), N_("Размер точки:"), N_("Размер символа:"), N_("Ур. коррекц. ошибок:")},
    {N_("Версия, 0=авто:"), N_("Маска, 0=авто:"), N_("Размер точки, 3-8:"), N_("Не используется"), N_("Ур. коррекц. ошибок, 0-3:")},
    {N_("Версия, 0=авто:"), N_("Маска, 0=авто:"), N_("Размер точки, 3-8:"), N_("Не используется"), N_("Ур. коррекц. ошибок, 0-3:")},
};

} // namespace

Tfm2DBarcode::Tfm2DBarcode(QWidget *AOwner) : TPage(AOwner)
{
    setObjectName(QStringLiteral("fm2DBarcode"));
    setWindowTitle(GetRes("2D штрихкод"));

    auto *layout = new QHBoxLayout(this);
    auto *params = new QGroupBox(GetRes("Параметры"), this);
    params->setObjectName(QStringLiteral("gbParams"));
    layout->addWidget(params);
    auto *grid = new QGridLayout(params);
    cbBarcodeType = AddCombo(grid, 0, "cbBarcodeType", GetRes("Тип штрихкода:"));
    cbBarcodeType->addItem(QStringLiteral("PDF 417"), 0);
    cbBarcodeType->addItem(QStringLiteral("DATAMATRIX"), 1);
    cbBarcodeType->addItem(QStringLiteral("AZTEC"), 2);
    cbBarcodeType->addItem(QStringLiteral("QR Code"), 3);
    // This item carries type code 131 rather than 4; captions use the item index, the driver gets
    // the code.
    cbBarcodeType->addItem(GetRes("ЕГАИС"), 131);
    cbBarcodeType->setCurrentIndex(0);
    // Length 0–65535, start block 0–255, each starting at 0.
    seBarcodeDataLength = AddSpin(grid, 1, "seBarcodeDataLength", GetRes("Длина данных:"), 0, 0, 65535);
    seStartBlockNumber = AddSpin(grid, 2, "seStartBlockNumber", GetRes("Начальный блок:"), 0, 0, 255);
    // Initial values of parameters 1 to 5: parameter 3 starts at 6 and parameter 5 at 2, the rest
    // at 0.
    const int defaults[5] = {0, 0, 6, 0, 2};
    for (int i = 0; i < 5; ++i) {
        const QByteArray name = "seBarcodeParameter" + QByteArray::number(i + 1);
        seBarcodeParameter[i] = AddSpin(grid, 3 + i, name.constData(), GetRes("Параметр %1:").arg(i + 1), defaults[i], 0, 255);
        // The spin's label sits in column 0 of the same row; it is kept so that its text can
        // follow the barcode type.
        lblBarcodeParameter[i] = qobject_cast<QLabel *>(grid->itemAtPosition(3 + i, 0)->widget());
        lblBarcodeParameter[i]->setObjectName(QStringLiteral("lblBarcodeParameter%1").arg(i + 1));
    }
    cbBarcodeAlignment = AddCombo(grid, 8, "cbBarcodeAlignment", GetRes("Выравнивание:"));
    cbBarcodeAlignment->addItems({GetRes("по центру"), GetRes("влево"), GetRes("вправо")});
    cbBarcodeAlignment->setCurrentIndex(0);
    chbCutPaper = CreateCheckBox(params, "chbCutPaper", GetRes("Выполнять отрезку"), false);
    chkDelayedPrint = CreateCheckBox(params, "chkDelayedPrint", GetRes("Отложенная печать"), false);
    grid->addWidget(chbCutPaper, 9, 0, 1, 2);
    grid->addWidget(chkDelayedPrint, 10, 0, 1, 2);
    grid->setRowStretch(11, 1);
    // Captions change with the type.
    connect(cbBarcodeType, &QComboBox::currentIndexChanged, this, [this] { UpdateCaptions(); });

    auto *right = new QVBoxLayout;
    layout->addLayout(right, 1);
    auto *fileGroup = new QGroupBox(GetRes("Печать штрихкода из файла"), this);
    fileGroup->setObjectName(QStringLiteral("gbFile"));
    right->addWidget(fileGroup);
    auto *fileLayout = new QVBoxLayout(fileGroup);
    btnOpen = CreateButton(this, "btnOpen", GetRes("Открыть файл"), QString(), &Tfm2DBarcode::btnOpenClick);
    edtStatus = new QLineEdit(GetRes("Файл не открыт"), fileGroup);
    edtStatus->setObjectName(QStringLiteral("edtStatus"));
    edtStatus->setReadOnly(true);
    btnLoadData = CreateButton(this, "btnLoadData", GetRes("Загрузить данные"), QStringLiteral("LoadBlockData"), &Tfm2DBarcode::btnLoadDataClick);
    btnPrintFile = CreateButton(this, "btnPrintFile", GetRes("Распечатать ШК"), QStringLiteral("Print2DBarcode"), &Tfm2DBarcode::btnPrintFileClick);
    fileLayout->addWidget(btnOpen, 0, Qt::AlignLeft);
    fileLayout->addWidget(edtStatus);
    fileLayout->addWidget(btnLoadData, 0, Qt::AlignLeft);
    fileLayout->addWidget(btnPrintFile, 0, Qt::AlignLeft);

    auto *stringGroup = new QGroupBox(GetRes("Печать штрихкода из строки"), this);
    stringGroup->setObjectName(QStringLiteral("gbString"));
    right->addWidget(stringGroup);
    auto *stringLayout = new QVBoxLayout(stringGroup);
    auto *barcodeLabel = new QLabel(GetRes("Штрихкод:"), stringGroup);
    edtBarcode = new QLineEdit(stringGroup);
    edtBarcode->setObjectName(QStringLiteral("edtBarcode"));
    barcodeLabel->setBuddy(edtBarcode);
    btnPrintString = CreateButton(this, "btnPrintString", GetRes("Распечатать ШК"), QStringLiteral("LoadAndPrint2DBarcode"), &Tfm2DBarcode::btnPrintStringClick);
    stringLayout->addWidget(barcodeLabel);
    stringLayout->addWidget(edtBarcode);
    stringLayout->addWidget(btnPrintString, 0, Qt::AlignLeft);
    right->addStretch(1);

    // OpenDialog gets a factory that makes the file dialog with this page as parent.
    OpenDialog = [this] { return NewOpenDialog(this, "OpenDialog"); };

    UpdateCaptions();
}

void Tfm2DBarcode::UpdatePage()
{
    UpdateCaptions();
}

void Tfm2DBarcode::UpdateCaptions()
{
    const int item = cbBarcodeType->currentIndex();
    // Index -1 (no item) or any index without a caption row leaves the labels as they are.
    if (item < 0 || item > 4)
        return;
    for (int i = 0; i < 5; ++i)
        lblBarcodeParameter[i]->setText(GetRes(ParameterCaptions[item][i]));
}

void Tfm2DBarcode::btnOpenClick()
{
    // An empty name means the user cancelled; FData stays as it was.
    const QString name = ChooseTextFile(OpenDialog);
    if (!name.isEmpty())
        OpenFile(name);
}

void Tfm2DBarcode::OpenFile(const QString &FileName)
{
    // The whole file replaces FData, and the status line shows its size.
    FData = ReadFileData(FileName);
    edtStatus->setText(FileOpenedText(FData.size()));
}

void Tfm2DBarcode::btnLoadDataClick()
{
    // Each block goes as type 0, numbered from 0, in hex; the start block and length fields are
    // set only after the loop has loaded every block.
    Framed([&] {
        // Refused whole before the first block when the numbering cannot hold it.
        const QList<QByteArray> blocks = SplitBarcodeBlocks(FData);
        TDriver &d = Driver();
        for (int i = 0; i < blocks.size(); ++i) {
            d.setBlockType(0);
            d.setBlockNumber(i);
            d.setBlockDataHex(StrToHex(blocks[i], true));
            Check(d.LoadBlockData());
        }
        // Start block 0 and the file's size describe what was just loaded, so a print from file
        // uses them as is.
        seStartBlockNumber->setValue(0);
        seBarcodeDataLength->setValue(int(FData.size()));
    });
}

void Tfm2DBarcode::SetBarcodeParams()
{
    TDriver &d = Driver();
    // The item's code is sent, for example 131 for "ЕГАИС".
    d.setBarcodeType(cbBarcodeType->currentData().toInt());
    d.setBarcodeStartBlockNumber(seStartBlockNumber->value());
    d.setBarcodeParameter1(seBarcodeParameter[0]->value());
    d.setBarcodeParameter2(seBarcodeParameter[1]->value());
    d.setBarcodeParameter3(seBarcodeParameter[2]->value());
    d.setBarcodeParameter4(seBarcodeParameter[3]->value());
    d.setBarcodeParameter5(seBarcodeParameter[4]->value());
    // Alignment index 0 is centre, 1 left, 2 right, in the combo's item order.
    d.setBarcodeAlignment(cbBarcodeAlignment->currentIndex());
    d.setDelayedPrint(chkDelayedPrint->isChecked());
}

void Tfm2DBarcode::Cut()
{
    // Cutting follows printing, only when the box is checked.
    if (chbCutPaper->isChecked())
        CutReceipt(Driver(), 0, 0);
}

void Tfm2DBarcode::btnPrintFileClick()
{
    Framed([&] {
        TDriver &d = Driver();
        d.setBarcodeType(cbBarcodeType->currentData().toInt());
        // The data length is set here only: printing from the string gives the data itself.
        d.setBarcodeDataLength(seBarcodeDataLength->value());
        SetBarcodeParams();
        Check(d.Print2DBarcode());
        Cut();
    });
}

void Tfm2DBarcode::btnPrintStringClick()
{
    Framed([&] {
        TDriver &d = Driver();
        // The typed string itself is the barcode data; no blocks are loaded first.
        d.setBarCode(edtBarcode->text());
        SetBarcodeParams();
        d.LoadAndPrint2DBarcode();
        Cut();
    });
}

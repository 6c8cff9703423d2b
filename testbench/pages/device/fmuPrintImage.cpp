/*
 * A form that opens a bitmap, can turn it black and white with one of two methods, turns it into
 * raster loads and sends them to the device's graphics memory, then prints a range of lines.
 * FPicture holds the full-size image. SetPicture replaces it and refreshes a scaled preview, and
 * every load and monochrome button does nothing while it is null. The planning functions split
 * FPicture into items, and SendAll sends them in order while moving a progress bar. After any
 * non-zero result it asks the user whether to go on. The print buttons copy the line range, and
 * for some of them the flags and scales, into the driver before calling the print method.
 */
#include "fmuPrintImage.h"

#include "ExceptionGuard.h"
#include "LangUtils.h"
#include "untDriver.h"
#include "untPrintGraphics.h"
#include "untPrintPages.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <limits>

TfmPrintImage::TfmPrintImage(QWidget *AOwner) : TPage(AOwner)
{
    setObjectName(QStringLiteral("fmPrintImage"));
    setWindowTitle(GetRes("Изображение"));

    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    layout->addLayout(top);
    auto *grid = new QGridLayout;
    top->addLayout(grid);
    // The two line-number spins accept any int. Only the two scale spins are limited to 1..255.
    constexpr int Min = std::numeric_limits<int>::min();
    constexpr int Max = std::numeric_limits<int>::max();
    seFirstLineNumber = AddSpin(grid, 0, "seFirstLineNumber", GetRes("№ первой строки:"), 1, Min, Max);
    seLastLineNumber = AddSpin(grid, 1, "seLastLineNumber", GetRes("№ посл. строки:"), 200, Min, Max);
    edtVertScale = AddSpin(grid, 2, "edtVertScale", GetRes("Коэф. верт. масшт.:"), 1, 1, 255);
    edtHorizScale = AddSpin(grid, 3, "edtHorizScale", GetRes("Коэф. гориз. масшт.:"), 1, 1, 255);
    cbGraphBufferType = AddCombo(grid, 4, "cbGraphBufferType", GetRes("Графический буфер:"));
    // Index 1, "Буфер графики 512", makes WideLines() true. The raw index is also passed as
    // GraphBufferType when loading 512 graphics.
    cbGraphBufferType->addItems({GetRes("Буфер расшир. графики"), GetRes("Буфер графики 512")});
    cbGraphBufferType->setCurrentIndex(0);
    grid->addWidget(new QLabel(GetRes("Размер изображения:"), this), 5, 0);
    lblImageSize = new QLabel(this);
    lblImageSize->setObjectName(QStringLiteral("lblImageSize"));
    grid->addWidget(lblImageSize, 5, 1);
    // Flags.Create builds the flag widgets. Flags.Apply later copies them into the driver for
    // DrawEx, DrawScale and PrintGraphics512, but not for Draw.
    top->addWidget(Flags.Create(this));
    top->addStretch(1);

    auto *middle = new QHBoxLayout;
    layout->addLayout(middle, 1);
    auto *panel = new QGroupBox(this);
    panel->setObjectName(QStringLiteral("pnlImage"));
    // The panel is fixed at 170x170. SetPicture shrinks larger previews to fit inside 150x140.
    panel->setFixedSize(170, 170);
    auto *panelLayout = new QVBoxLayout(panel);
    Image = new QLabel(panel);
    Image->setObjectName(QStringLiteral("Image"));
    Image->setAlignment(Qt::AlignCenter);
    panelLayout->addWidget(Image);
    middle->addWidget(panel, 0, Qt::AlignTop);

    auto *buttons = new QGridLayout;
    middle->addLayout(buttons);
    auto add = [&](QPushButton *&button, const char *name, const QString &caption, const char *hint,
                   void (TfmPrintImage::*handler)(), int row, int column) {
        button = CreateButton(this, name, caption, QLatin1String(hint), handler);
        buttons->addWidget(button, row, column);
    };
    // The open and monochrome buttons pass a null hint because they call no single driver method.
    add(btnOpen, "btnOpen", GetRes("Открыть файл"), nullptr, &TfmPrintImage::btnOpenClick, 0, 0);
    add(btnMonochrome, "btnMonochrome", GetRes("Монохромизировать1"), nullptr, &TfmPrintImage::btnMonochromeClick, 1, 0);
    add(btnMonochrome2, "btnMonochrome2", GetRes("Монохромизировать2"), nullptr, &TfmPrintImage::btnMonochrome2Click, 2, 0);
    add(btnLoadImage, "btnLoadImage", GetRes("Загрузка изображения"), "LoadLineData", &TfmPrintImage::btnLoadImageClick, 3, 0);
    add(btnLoadImageEx, "btnLoadImageEx", GetRes("Расширенная загрузка"), "LoadLineDataEx", &TfmPrintImage::btnLoadImageExClick, 4, 0);
    add(btnWideLoad, "btnWideLoad", GetRes("Загрузка одной командой"), "WideLoadLineData", &TfmPrintImage::btnWideLoadClick, 5, 0);
    add(btnLoadGraphics512, "btnLoadGraphics512", GetRes("Загрузка графики 512"), "LoadGraphics512", &TfmPrintImage::btnLoadGraphics512Click, 0, 1);
    add(btnDraw, "btnDraw", GetRes("Печать изображения"), "Draw", &TfmPrintImage::btnDrawClick, 2, 1);
    add(btnDrawEx, "btnDrawEx", GetRes("Расширенная печать"), "DrawEx", &TfmPrintImage::btnDrawExClick, 3, 1);
    add(btnDrawScale, "btnDrawScale", GetRes("Печать с масштабир."), "DrawScale", &TfmPrintImage::btnDrawScaleClick, 4, 1);
    add(btnPrintGraphics512, "btnPrintGraphics512", GetRes("Печать графики 512"), "PrintGraphics512", &TfmPrintImage::btnPrintGraphics512Click, 5, 1);
    buttons->setRowStretch(6, 1);
    middle->addStretch(1);

    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    // The bar stays hidden until a monochrome or load operation shows it. Those operations hide it
    // again through finally.
    ProgressBar->hide();
    layout->addWidget(ProgressBar);

    OpenPictureDialog = [this] { return NewOpenDialog(this, "OpenPictureDialog", QStringLiteral("Bitmaps (*.bmp)")); };
}

void TfmPrintImage::SetPicture(const QImage &Picture)
{
    // FPicture keeps the full image, and only the preview is scaled. For example, a 400x280 bitmap
    // is shown at 150x105, while the size label still reads "400x280". A null picture clears the
    // label.
    FPicture = Picture;
    QPixmap pixmap = QPixmap::fromImage(Picture);
    if (!pixmap.isNull() && (pixmap.width() > 150 || pixmap.height() > 140))
        pixmap = pixmap.scaled(150, 140, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    Image->setPixmap(pixmap);
    lblImageSize->setText(Picture.isNull() ? QString() : QStringLiteral("%1x%2").arg(Picture.width()).arg(Picture.height()));
}

bool TfmPrintImage::WideLines() const
{
    return cbGraphBufferType->currentIndex() == 1;
}

void TfmPrintImage::btnOpenClick()
{
    // An empty name, for example when the dialog is cancelled, leaves the picture unchanged.
    const QString name = ChooseTextFile(OpenPictureDialog);
    if (!name.isEmpty())
        OpenFile(name);
}

void TfmPrintImage::OpenFile(const QString &FileName)
{
    Framed([&] {
        // The picture is replaced before the model parameter is read. If that read returns
        // non-zero, the new picture stays but the line spins keep their old values.
        SetPicture(LoadPicture(FileName));
        TDriver &d = Driver();
        d.setModelParamNumber(ModelParam::FirstDrawLine);
        if (d.ReadModelParamValue() != 0)
            return;
        const int first = d.ModelParamValue().toInt();
        seFirstLineNumber->setValue(first);
        // The last line number is first + height - 1. For example, FirstDrawLine 1 with a 200-row
        // image gives 1..200, and 10 with 50 rows gives 10..59.
        seLastLineNumber->setValue(FPicture.height() + first - 1);
    });
}

bool TfmPrintImage::ContinueExecution()
{
    TDriver &d = Driver();
    // The placeholders are replaced textually with the driver's current ResultCode and
    // ResultCodeDescription, not filled in by a printf-style format.
    const QString text = GetRes("Error %d: %s\n\rContinue?");
    QMessageBox box(QMessageBox::Question, QGuiApplication::applicationDisplayName(),
                    QString(text).replace(QLatin1String("%d"), QString::number(d.ResultCode()))
                        .replace(QLatin1String("%s"), d.ResultCodeDescription()),
                    QMessageBox::Yes | QMessageBox::No, this);
    box.setObjectName(QStringLiteral("msgContinue"));
    return box.exec() == QMessageBox::Yes;
}

template<class Item, class Send, class Step>
void TfmPrintImage::SendAll(const QList<Item> &Items, bool RetrySame, int Range, Send SendItem, Step ProgressOf)
{
    // The bar shows progress over Range, not over the item count. Callers pass either the number
    // of loads or the picture height.
    ProgressBar->setRange(0, Range);
    ProgressBar->setValue(0);
    ProgressBar->show();
    // The bar is hidden on every exit: completion, "Нет", or an exception thrown out of SendItem.
    auto hide = finally([this] { ProgressBar->hide(); });
    // The index moves on only after a result of 0, or after "Да" when RetrySame is false. With
    // RetrySame true, a failing item is sent again each time the user answers "Да".
    for (qsizetype i = 0; i < Items.size();) {
        ProgressBar->setValue(ProgressOf(Items[i]));
        if (SendItem(Items[i]) == 0) {
            ++i;
            continue;
        }
        if (!ContinueExecution())
            return;
        if (!RetrySame)
            ++i;
    }
}

int TfmPrintImage::SendLines(const TLineLoad &Load, int (TVelmo::*Method)())
{
    TDriver &d = Driver();
    d.setLineNumber(Load.LineNumber);
    d.setLineData(Load.LineData);
    // The member pointer is called on the TDriver object, so each Method must be a TVelmo member
    // that TDriver has.
    return (d.*Method)();
}

void TfmPrintImage::LoadLines(const QList<TLineLoad> &Loads, bool RetrySame, int Range, int (TVelmo::*Method)())
{
    // The progress step of each load is its Row value.
    SendAll(
        Loads, RetrySame, Range, [Method](const TLineLoad &load) { return SendLines(load, Method); },
        [](const TLineLoad &load) { return load.Row; });
}

void TfmPrintImage::btnMonochromeClick()
{
    if (FPicture.isNull())
        return;
    Framed([&] {
        // MonochromeImage reports steps up to the image width. The monochrome result replaces
        // FPicture.
        ProgressBar->setRange(0, FPicture.width());
        ProgressBar->show();
        auto hide = finally([this] { ProgressBar->hide(); });
        SetPicture(MonochromeImage(FPicture, [this](int Step) { ProgressBar->setValue(Step); }));
    });
}

void TfmPrintImage::btnMonochrome2Click()
{
    if (FPicture.isNull())
        return;
    Framed([&] {
        // The range is twice the width, and MonochromeImage2's steps run over that doubled range.
        ProgressBar->setRange(0, 2 * FPicture.width());
        ProgressBar->show();
        auto hide = finally([this] { ProgressBar->hide(); });
        SetPicture(MonochromeImage2(FPicture, [this](int Step) { ProgressBar->setValue(Step); }));
    });
}

void TfmPrintImage::btnLoadImageClick()
{
    if (FPicture.isNull())
        return;
    Framed([&] {
        // Here Range is the number of loads while progress comes from each load's Row. A failed
        // line is retried after "Да".
        const QList<TLineLoad> loads = PlanLineLoad(FPicture, WideLines());
        LoadLines(loads, true, int(loads.size()), &TVelmo::LoadLineData);
    });
}

void TfmPrintImage::btnLoadImageExClick()
{
    if (FPicture.isNull())
        return;
    Framed([&] {
        // A device that reports CapLoadBlockGraphics takes the block plan instead, and the line
        // spin is then not used.
        if (Driver().CapLoadBlockGraphics()) {
            LoadBlockGraphics();
            return;
        }
        // The range is the picture height, starting at the first line number in the spin.
        LoadLines(PlanLineLoadEx(FPicture, seFirstLineNumber->value()), true, FPicture.height(), &TVelmo::LoadLineDataEx);
    });
}

void TfmPrintImage::LoadBlockGraphics()
{
    TDriver &d = Driver();
    // Failed rows are not sent again: "Да" goes on with the next block.
    LoadLines(PlanBlockLoad(FPicture, d.MaxCmdLength(), d.FirstDrawLine()), false, FPicture.height(),
              &TVelmo::LoadLineDataEx);
}

void TfmPrintImage::btnWideLoadClick()
{
    if (FPicture.isNull())
        return;
    Framed([&] {
        // The whole picture goes in one WideLoadLineData call. Its result is not checked, so no
        // retry prompt appears.
        SendLines(PlanOneCommandLoad(FPicture, seFirstLineNumber->value()), &TVelmo::WideLoadLineData);
    });
}

void TfmPrintImage::btnLoadGraphics512Click()
{
    if (FPicture.isNull())
        return;
    Framed([&] {
        TDriver &d = Driver();
        const int first = seFirstLineNumber->value();
        // The buffer index is read once, before the blocks are sent, so every block uses the same
        // buffer type.
        const int buffer = cbGraphBufferType->currentIndex();
        SendAll(
            PlanGraphics512Load(FPicture, WideLines(), first, d.MaxCmdLength()), true, FPicture.height(),
            [&](const TGraphics512Block &block) {
                d.setFirstLineNumber(block.FirstLineNumber);
                d.setLineLength(block.LineLength);
                d.setLineData(block.LineData);
                // LineNumber carries the block's row count for LoadGraphics512.
                d.setLineNumber(block.LineCount);
                d.setGraphBufferType(buffer);
                return d.LoadGraphics512();
            },
            [first](const TGraphics512Block &block) { return block.FirstLineNumber - first; });
    });
}

void TfmPrintImage::SetLineRange()
{
    TDriver &d = Driver();
    // Draw, DrawEx, DrawScale and PrintGraphics512 all take their range from the two spins through
    // this method.
    d.setFirstLineNumber(seFirstLineNumber->value());
    d.setLastLineNumber(seLastLineNumber->value());
}

void TfmPrintImage::ApplyScale()
{
    // The order is flags, then line range, then the vertical and horizontal scales, and all of it
    // happens before the print call.
    Flags.Apply(Driver());
    SetLineRange();
    Driver().setVertScale(edtVertScale->value());
    Driver().setHorizScale(edtHorizScale->value());
}

void TfmPrintImage::btnDrawClick()
{
    Framed([&] {
        SetLineRange();
        // Draw gets only the line range, and no flags.
        Driver().Draw();
    });
}

void TfmPrintImage::btnDrawExClick()
{
    Framed([&] {
        // DrawEx gets the flags and the range, but no scales.
        Flags.Apply(Driver());
        SetLineRange();
        Driver().DrawEx();
    });
}

void TfmPrintImage::btnDrawScaleClick()
{
    Framed([&] {
        ApplyScale();
        Driver().DrawScale();
    });
}

void TfmPrintImage::btnPrintGraphics512Click()
{
    Framed([&] {
        ApplyScale();
        // PrintGraphics512 is set up the same way as DrawScale.
        Driver().PrintGraphics512();
    });
}

/*
 * A form where the driver itself reads a bitmap file and loads it into graphics memory. Opening a
 * file only shows a preview and records its name in the file field. LoadImage sends the name in
 * that field, which may have been edited since, together with the centering and progress options.
 * It then copies the first and last line numbers the driver reports into the spins. Draw and
 * DrawEx print the spin range, and DrawEx also applies the print flags first.
 */
#include "fmuPrintImage2.h"

#include "ExceptionGuard.h"
#include "LangUtils.h"
#include "untDriver.h"
#include "untPrintGraphics.h"
#include "untPrintPages.h"

#include <QCheckBox>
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

#include <limits>

TfmPrintImage2::TfmPrintImage2(QWidget *AOwner) : TPage(AOwner)
{
    setObjectName(QStringLiteral("fmPrintImage2"));
    setWindowTitle(GetRes("Изображение из файла"));

    auto *layout = new QVBoxLayout(this);
    auto *fileRow = new QHBoxLayout;
    layout->addLayout(fileRow);
    fileRow->addWidget(new QLabel(GetRes("Файл:"), this));
    edtFileName = new QLineEdit(this);
    edtFileName->setObjectName(QStringLiteral("edtFileName"));
    // The field accepts paths of up to 4096 characters.
    edtFileName->setMaxLength(4096);
    fileRow->addWidget(edtFileName, 1);
    btnOpen = CreateButton(this, "btnOpen", GetRes("Открыть"), QString(), &TfmPrintImage2::btnOpenClick);
    fileRow->addWidget(btnOpen);

    auto *top = new QHBoxLayout;
    layout->addLayout(top);
    auto *grid = new QGridLayout;
    top->addLayout(grid);
    constexpr int Min = std::numeric_limits<int>::min();
    constexpr int Max = std::numeric_limits<int>::max();
    seFirstLineNumber = AddSpin(grid, 0, "seFirstLineNumber", GetRes("Номер первой строки:"), 1, Min, Max);
    seLastLineNumber = AddSpin(grid, 1, "seLastLineNumber", GetRes("Номер последней строки:"), 200, Min, Max);
    // Centering is on by default and the progress option is off.
    chbCenterImage = CreateCheckBox(this, "chbCenterImage", GetRes("Центрировать"), true);
    chbShowProgress = CreateCheckBox(this, "chbShowProgress", GetRes("Прогресс"), false);
    grid->addWidget(chbCenterImage, 2, 0, 1, 2);
    grid->addWidget(chbShowProgress, 3, 0, 1, 2);
    grid->setRowStretch(4, 1);
    top->addWidget(Flags.Create(this));
    top->addStretch(1);
    auto *buttons = new QHBoxLayout;
    layout->addLayout(buttons);
    auto add = [&](QPushButton *&button, const char *name, const QString &caption, const char *hint,
                   void (TfmPrintImage2::*handler)()) {
        button = CreateButton(this, name, caption, QLatin1String(hint), handler);
        buttons->addWidget(button);
    };
    add(btnLoadImage, "btnLoadImage", GetRes("Загрузить из файла"), "LoadImage", &TfmPrintImage2::btnLoadImageClick);
    add(btnDraw, "btnDraw", GetRes("Печать"), "Draw", &TfmPrintImage2::btnDrawClick);
    add(btnDrawEx, "btnDrawEx", GetRes("Расширенная печать"), "DrawEx", &TfmPrintImage2::btnDrawExClick);
    buttons->addStretch(1);

    auto *panel = new QGroupBox(this);
    panel->setObjectName(QStringLiteral("pnlImage"));
    auto *panelLayout = new QVBoxLayout(panel);
    Image = new QLabel(panel);
    Image->setObjectName(QStringLiteral("Image"));
    Image->setAlignment(Qt::AlignCenter);
    Image->setMinimumSize(200, 120);
    panelLayout->addWidget(Image);
    layout->addWidget(panel, 1);

    OpenPictureDialog = [this] { return NewOpenDialog(this, "OpenPictureDialog", QStringLiteral("Bitmaps (*.bmp)")); };
}

void TfmPrintImage2::btnOpenClick()
{
    // A name already typed in the field is preselected in the dialog.
    if (!edtFileName->text().isEmpty())
        OpenPictureDialog->selectFile(edtFileName->text());
    const QString name = ChooseTextFile(OpenPictureDialog);
    if (!name.isEmpty())
        OpenFile(name);
}

void TfmPrintImage2::OpenFile(const QString &FileName)
{
    // The picture is loaded before anything on the page changes. A preview larger than 400x200 is
    // shrunk keeping its aspect ratio, so 800x300 becomes 400x150.
    QPixmap pixmap = QPixmap::fromImage(LoadPicture(FileName));
    if (pixmap.width() > 400 || pixmap.height() > 200)
        pixmap = pixmap.scaled(400, 200, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    Image->setPixmap(pixmap);
    // The name is stored only after the preview is set.
    edtFileName->setText(FileName);
}

void TfmPrintImage2::btnLoadImageClick()
{
    Framed([&] {
        TDriver &d = Driver();
        d.setLineNumber(1);
        // The options are read from the check boxes on each click, before LoadImage.
        d.setShowProgress(chbShowProgress->isChecked());
        d.setCenterImage(chbCenterImage->isChecked());
        d.setFileName(edtFileName->text());
        // The result of LoadImage is not checked. The spins are refilled from the driver's
        // FirstLineNumber and LastLineNumber either way.
        d.LoadImage();
        seFirstLineNumber->setValue(d.FirstLineNumber());
        seLastLineNumber->setValue(d.LastLineNumber());
    });
}

void TfmPrintImage2::btnDrawClick()
{
    Framed([&] {
        TDriver &d = Driver();
        // The range is copied before Draw, which uses only these two values.
        d.setFirstLineNumber(seFirstLineNumber->value());
        d.setLastLineNumber(seLastLineNumber->value());
        d.Draw();
    });
}

void TfmPrintImage2::btnDrawExClick()
{
    Framed([&] {
        TDriver &d = Driver();
        // Flags are applied before the range and before DrawEx.
        Flags.Apply(d);
        d.setFirstLineNumber(seFirstLineNumber->value());
        d.setLastLineNumber(seLastLineNumber->value());
        d.DrawEx();
    });
}

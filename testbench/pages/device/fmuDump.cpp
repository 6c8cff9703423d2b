#include "fmuDump.h"

#include "ExceptionGuard.h"
#include "FileUtils.h"
#include "LangUtils.h"

#include <QApplication>
#include <QFileDialog>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

QString AnyFileFilter()
{
    return GetRes("Все файлы(*.*)");
}

void SetCell(QTableWidget *Grid, int Row, int Column, const QString &Text)
{
    QTableWidgetItem *item = Grid->item(Row, Column);
    if (!item) {
        item = new QTableWidgetItem;
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        Grid->setItem(Row, Column, item);
    }
    item->setText(Text);
}

} // namespace

QFileDialog *NewDumpSaveDialog(QWidget *Owner)
{
    auto *dialog = new QFileDialog(Owner);
    dialog->setObjectName(QStringLiteral("SaveDialog"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilter(AnyFileFilter());
    return dialog;
}

void SaveDump(QFileDialog *Dialog, const QByteArray &Dump)
{
    if (Dialog->exec() == QDialog::Accepted && !Dialog->selectedFiles().isEmpty())
        WriteFileData(Dialog->selectedFiles().constFirst(), Dump);
}

TfmDump::TfmDump(QWidget *AOwner) : TBaseForm(AOwner)
{
    setObjectName(QStringLiteral("fmDump"));
    setWindowTitle(GetRes("Дамп"));

    auto *layout = new QVBoxLayout(this);
    Grid = new QTableWidget(1, BytesPerRow + 1, this);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->horizontalHeader()->hide();
    Grid->verticalHeader()->hide();
    Grid->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    Grid->setColumnWidth(0, 60);
    for (int c = 1; c <= BytesPerRow; ++c) {
        SetCell(Grid, 0, c, QStringLiteral("%1").arg(c - 1, 2, 16, QLatin1Char('0')).toUpper());
        Grid->setColumnWidth(c, 28);
    }
    layout->addWidget(Grid, 1);

    btnSave = new QPushButton(GetRes("Сохранить"), this);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    connect(btnSave, &QPushButton::clicked, this, guarded(this, &TfmDump::btnSaveClick));
    btnCompare = new QPushButton(GetRes("Сравнить с эталоном"), this);
    btnCompare->setObjectName(QStringLiteral("btnCompare"));
    connect(btnCompare, &QPushButton::clicked, this, guarded(this, &TfmDump::btnCompareClick));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnSave);
    buttons->addWidget(btnCompare);
    layout->addLayout(buttons);

    SaveDialog = NewDumpSaveDialog(this);
    OpenDialog = new QFileDialog(this, GetRes("Выбрать эталонный файл"));
    OpenDialog->setObjectName(QStringLiteral("OpenDialog"));
    OpenDialog->setAcceptMode(QFileDialog::AcceptOpen);
    OpenDialog->setFileMode(QFileDialog::ExistingFile);
    OpenDialog->setNameFilter(AnyFileFilter());
    resize(620, 420);
}

QString TfmDump::OffsetText(int Offset)
{
    return QStringLiteral("%1").arg(Offset, 6, 16, QLatin1Char('0')).toUpper();
}

void TfmDump::SetDump(const QByteArray &Dump, const TDeviceRec &Device)
{
    FDump = Dump;
    FDevice = Device;
    if (!Device.Name.isEmpty())
        setWindowTitle(GetRes("Дамп") + QStringLiteral(": ") + Device.Name);
}

void TfmDump::UpdatePage()
{
    const int rows = std::max<qsizetype>(1, (FDump.size() + BytesPerRow - 1) / BytesPerRow);
    Grid->setRowCount(rows + 1);
    for (int r = 1; r <= rows; ++r) {
        const int offset = BytesPerRow * (r - 1);
        SetCell(Grid, r, 0, OffsetText(offset));
        for (int c = 1; c <= BytesPerRow; ++c) {
            const int index = offset + c - 1;
            SetCell(Grid, r, c, index < FDump.size() ? QString::fromLatin1(FDump.mid(index, 1).toHex().toUpper()) : QString());
        }
    }
}

void TfmDump::btnSaveClick()
{
    SaveDump(SaveDialog, FDump);
}

void TfmDump::btnCompareClick()
{
    if (OpenDialog->exec() != QDialog::Accepted || OpenDialog->selectedFiles().isEmpty())
        return;
    const QByteArray reference = ReadFileData(OpenDialog->selectedFiles().constFirst());
    const QString text = reference == FDump ? GetRes("Прошивка совпадает с эталонной.")
                                            : GetRes("Прошивка не совпадает с эталонной.");
    QMessageBox box(QMessageBox::NoIcon, QApplication::applicationDisplayName(), text, QMessageBox::Ok, this);
    box.exec();
}

void ShowDumpDlg(QWidget *Owner, const QByteArray &Dump, const TDeviceRec &Device)
{
    TfmDump dialog(Owner);
    dialog.SetDump(Dump, Device);
    dialog.UpdatePage();
    if (Owner)
        dialog.move(Owner->window()->geometry().center() - dialog.rect().center());
    dialog.exec();
}

/*
 * Shows a byte dump as a hex grid in a modal dialog and lets the user save it to a file or compare
 * it with a reference file. TDumpModel is a read-only table model over its own copy of the bytes,
 * with BytesPerRow cells per row and offsets in the row headers. TfmDump keeps the bytes and the
 * device record, and UpdatePage pushes the bytes into the model. ShowDumpDlg is the entry point:
 * it calls SetDump, then UpdatePage, centres the dialog and runs it modally.
 */
#include "fmuDump.h"

#include "ExceptionGuard.h"
#include "FileUtils.h"
#include "LangUtils.h"

#include <QApplication>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace {

QString AnyFileFilter()
{
    return GetRes("Все файлы(*.*)");
}

QString ByteText(int Value)
{
    static const char Digits[] = "0123456789ABCDEF";
    // Two uppercase hex digits from the low byte: 171 gives (171>>4)&15 = 10 and 171&15 = 11, so
    // "AB"; the masks keep any higher bits out.
    const QChar text[2] = {QLatin1Char(Digits[(Value >> 4) & 15]), QLatin1Char(Digits[Value & 15])};
    return QString(text, 2);
}

} // namespace

void TDumpModel::SetDump(const QByteArray &Dump)
{
    // Resetting the model makes the view drop its rows and ask for the counts and cells again.
    beginResetModel();
    FDump = Dump;
    endResetModel();
}

int TDumpModel::rowCount(const QModelIndex &Parent) const
{
    if (Parent.isValid())
        return 0;
    // Ceiling division with at least one row: an empty dump still shows one blank row, and
    // BytesPerRow + 1 bytes give two rows.
    return int(std::max<qsizetype>(1, (FDump.size() + TfmDump::BytesPerRow - 1) / TfmDump::BytesPerRow));
}

int TDumpModel::columnCount(const QModelIndex &Parent) const
{
    return Parent.isValid() ? 0 : TfmDump::BytesPerRow;
}

QVariant TDumpModel::data(const QModelIndex &Index, int Role) const
{
    if (!Index.isValid())
        return {};
    // Every cell, blank or not, is centred.
    if (Role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    if (Role != Qt::DisplayRole)
        return {};
    const qsizetype offset = qsizetype(Index.row()) * TfmDump::BytesPerRow + Index.column();
    // Cells past the end of the last, partial row show as blank.
    if (offset >= FDump.size())
        return QString();
    // The cast to quint8 turns a negative char into 0..255 before ByteText.
    return ByteText(quint8(FDump.at(offset)));
}

QVariant TDumpModel::headerData(int Section, Qt::Orientation Orientation, int Role) const
{
    if (Role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(Section, Orientation, Role);
    // Column headers show the column index in hex; row headers show the offset of the row's first
    // byte.
    if (Orientation == Qt::Horizontal)
        return ByteText(Section);
    return TfmDump::OffsetText(Section * TfmDump::BytesPerRow);
}

QFileDialog *NewDumpSaveDialog(QWidget *Owner)
{
    // The page creates this dialog once and owns it, so the same dialog is reused on every save.
    auto *dialog = new QFileDialog(Owner);
    dialog->setObjectName(QStringLiteral("SaveDialog"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilter(AnyFileFilter());
    return dialog;
}

void SaveDump(QFileDialog *Dialog, const QByteArray &Dump)
{
    // Nothing is written when the dialog is cancelled or no file was chosen.
    if (Dialog->exec() == QDialog::Accepted && !Dialog->selectedFiles().isEmpty())
        WriteFileData(Dialog->selectedFiles().constFirst(), Dump);
}

TfmDump::TfmDump(QWidget *AOwner) : TBaseForm(AOwner)
{
    setObjectName(QStringLiteral("fmDump"));
    setWindowTitle(GetRes("Дамп"));

    auto *layout = new QVBoxLayout(this);
    Grid = new QTableView(this);
    Grid->setObjectName(QStringLiteral("Grid"));
    Model = new TDumpModel(this);
    Grid->setModel(Model);
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    Grid->setFont(fixed);
    Grid->horizontalHeader()->setFont(fixed);
    Grid->verticalHeader()->setFont(fixed);
    // Fixed sizes: the view then never measures the rows, however many there are.
    Grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    Grid->horizontalHeader()->setDefaultSectionSize(28);
    Grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Six pixels above the font's height, also set as the minimum so rows cannot shrink below it.
    const int rowHeight = QFontMetrics(fixed).height() + 6;
    Grid->verticalHeader()->setMinimumSectionSize(rowHeight);
    Grid->verticalHeader()->setDefaultSectionSize(rowHeight);
    Grid->verticalHeader()->setFixedWidth(60);
    Grid->verticalHeader()->setDefaultAlignment(Qt::AlignCenter);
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
    // Six uppercase hex digits, zero-padded: 4096 gives "001000".
    return QStringLiteral("%1").arg(Offset, 6, 16, QLatin1Char('0')).toUpper();
}

void TfmDump::SetDump(const QByteArray &Dump, const TDeviceRec &Device)
{
    // Only stores the data; the grid shows nothing new until UpdatePage runs.
    FDump = Dump;
    FDevice = Device;
}

void TfmDump::UpdatePage()
{
    Model->SetDump(FDump);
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
    // The whole file is compared byte for byte with the dump, so any difference in size or content
    // gives the mismatch text.
    const QString text = reference == FDump ? GetRes("Прошивка совпадает с эталонной.")
                                            : GetRes("Прошивка не совпадает с эталонной.");
    QMessageBox box(QMessageBox::NoIcon, QApplication::applicationDisplayName(), text, QMessageBox::Ok, this);
    box.exec();
}

void ShowDumpDlg(QWidget *Owner, const QByteArray &Dump, const TDeviceRec &Device)
{
    // The dialog lives on the stack and is destroyed when exec() returns.
    TfmDump dialog(Owner);
    dialog.SetDump(Dump, Device);
    dialog.UpdatePage();
    // Centred over the owner's top-level window; without an owner, the default position is kept.
    if (Owner)
        dialog.move(Owner->window()->geometry().center() - dialog.rect().center());
    dialog.exec();
}

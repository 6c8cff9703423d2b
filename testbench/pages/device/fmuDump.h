#pragma once

#include "BaseForm.h"

#include <QAbstractTableModel>
#include <QByteArray>
#include <QString>

class QFileDialog;
class QPushButton;
class QTableView;

// A device code and the driver's description of it, shown with a dump.
struct TDeviceRec
{
    int Code = 0;
    QString Name;
};

// The bytes of a dump as rows of 16 two-digit hexadecimal cells, computed when the view asks for
// them, so that a dump of many megabytes costs no more than its bytes. The column headers are
// "00".."0F", the row headers the row's offset; an empty dump is one empty row at "000000".
class TDumpModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    void SetDump(const QByteArray &Dump);

    int rowCount(const QModelIndex &Parent = {}) const override;
    int columnCount(const QModelIndex &Parent = {}) const override;
    QVariant data(const QModelIndex &Index, int Role = Qt::DisplayRole) const override;
    QVariant headerData(int Section, Qt::Orientation Orientation, int Role = Qt::DisplayRole) const override;

private:
    QByteArray FDump;
};

// "Дамп": the bytes of a memory dump as a hexadecimal grid of 16 bytes a row under fixed column
// and offset headers, which can be saved and compared with a reference file.
class TfmDump : public TBaseForm
{
    Q_OBJECT
public:
    explicit TfmDump(QWidget *AOwner = nullptr);

    QTableView *Grid = nullptr;
    TDumpModel *Model = nullptr;
    QPushButton *btnSave = nullptr;
    QPushButton *btnCompare = nullptr;
    QFileDialog *SaveDialog = nullptr;
    QFileDialog *OpenDialog = nullptr;

    void SetDump(const QByteArray &Dump, const TDeviceRec &Device);
    // Shows the dump in the grid.
    void UpdatePage();

    void btnSaveClick();
    void btnCompareClick();

    static constexpr int BytesPerRow = 16;
    // The offset of a row as its header shows it.
    static QString OffsetText(int Offset);

private:
    QByteArray FDump;
    TDeviceRec FDevice;
};

// Shows Dump of Device in the viewer, modal, owned by Owner.
void ShowDumpDlg(QWidget *Owner, const QByteArray &Dump, const TDeviceRec &Device);

// Saves Dump as raw bytes through the save dialog (asking before it replaces a file); the file is
// replaced at once or, on failure, left as it was and the failure raised.
void SaveDump(QFileDialog *Dialog, const QByteArray &Dump);

// A save dialog for a dump: any file, asking before it replaces one.
QFileDialog *NewDumpSaveDialog(QWidget *Owner);

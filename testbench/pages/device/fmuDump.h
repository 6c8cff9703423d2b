#pragma once

#include "BaseForm.h"

#include <QByteArray>
#include <QString>

class QFileDialog;
class QPushButton;
class QTableWidget;

// A device code and the driver's description of it, shown with a dump.
struct TDeviceRec
{
    int Code = 0;
    QString Name;
};

// "Дамп": the bytes of a memory dump as a hexadecimal grid of 16 bytes a row, which can be saved
// and compared with a reference file.
class TfmDump : public TBaseForm
{
    Q_OBJECT
public:
    explicit TfmDump(QWidget *AOwner = nullptr);

    QTableWidget *Grid = nullptr;
    QPushButton *btnSave = nullptr;
    QPushButton *btnCompare = nullptr;
    QFileDialog *SaveDialog = nullptr;
    QFileDialog *OpenDialog = nullptr;

    void SetDump(const QByteArray &Dump, const TDeviceRec &Device);
    // Fills the grid from the dump: a header row, then the offset and up to 16 bytes a row.
    void UpdatePage();

    void btnSaveClick();
    void btnCompareClick();

    static constexpr int BytesPerRow = 16;
    // The offset of a row as the grid's first column shows it.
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

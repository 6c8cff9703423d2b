#pragma once

#include "untPageHelpers.h"

#include "untPages.h"

class QFileDialog;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class TDriver;

// "Таблицы": the device's settings tables through the driver: the structure of a table and of a
// field, reading and writing one field, initialising all tables, the driver's own table editor,
// and export and import of all tables through a file. Table numbers go to the driver as entered.
// The results are left to the information panel: a failed call shows nothing here.
class TfmTable : public TPage
{
    Q_OBJECT
public:
    explicit TfmTable(QWidget *AOwner = nullptr);

    QSpinBox *seTableNumber = nullptr;
    QSpinBox *seRowNumber = nullptr;
    QSpinBox *seFieldNumber = nullptr;
    QLineEdit *edtValue = nullptr;
    QLineEdit *edtFileName = nullptr;
    QPlainTextEdit *Memo = nullptr;
    TLazyDialog<QFileDialog> dlgSave;

    QPushButton *btnGetTableStruct = nullptr;
    QPushButton *btnGetFieldStruct = nullptr;
    QPushButton *btnReadTable = nullptr;
    QPushButton *btnWriteTable = nullptr;
    QPushButton *btnInitTable = nullptr;
    QPushButton *btnShowTablesDlg = nullptr;
    QPushButton *btnSelectFile = nullptr;
    QPushButton *btnExportTables = nullptr;
    QPushButton *btnImportTables = nullptr;

    void btnGetTableStructClick();
    void btnGetFieldStructClick();
    void btnReadTableClick();
    void btnWriteTableClick();
    void btnInitTableClick();
    void btnShowTablesDlgClick();
    void btnSelectFileClick();
    void btnExportTablesClick();
    void btnImportTablesClick();

private:
    // The field structure the driver answered; Indent goes before the name and size lines.
    void AddFieldStruct(TDriver &Driver, const QString &Indent);
    // The value edit shows the field value the driver answered.
    void ShowValue(TDriver &Driver);
    void AddLine(const QString &Line);
};

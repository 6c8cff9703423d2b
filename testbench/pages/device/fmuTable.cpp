/*
 * Builds the "Таблицы" page and turns each button into one driver call. Just before each call, the
 * spin edits and the value edit are copied into the driver's table, field and row properties. A
 * zero result then writes the answer into Memo through AddFieldStruct and ShowValue. Calls run
 * inside Framed, with Memo passed only where they write to it. Export, import and the file picker
 * share edtFileName, and the save dialog is described here only by a factory lambda handed to
 * dlgSave.
 */
#include "fmuTable.h"

#include "ExceptionGuard.h"
#include "LangUtils.h"
#include "untDriver.h"
#include "untPageHelpers.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

TfmTable::TfmTable(QWidget *AOwner) : TPage(AOwner)
{
    setObjectName(QStringLiteral("fmTable"));
    setWindowTitle(GetRes("Таблицы"));

    auto *layout = new QHBoxLayout(this);
    auto *left = new QVBoxLayout;
    layout->addLayout(left, 1);
    auto *grid = new QGridLayout;
    left->addLayout(grid);
    seTableNumber = NewSpinEdit(this, 1);
    AddLabelledRow(grid, seTableNumber, "seTableNumber", GetRes("Номер таблицы:"));
    seRowNumber = NewSpinEdit(this, 1);
    AddLabelledRow(grid, seRowNumber, "seRowNumber", GetRes("Номер ряда:"));
    seFieldNumber = NewSpinEdit(this, 1);
    AddLabelledRow(grid, seFieldNumber, "seFieldNumber", GetRes("Номер поля:"));
    // The default is the digits repeated four times, forty characters. Moving the cursor to 0
    // keeps the start of that text visible rather than its end.
    edtValue = new QLineEdit(QStringLiteral("0123456789").repeated(4), this);
    edtValue->setCursorPosition(0);
    AddLabelledRow(grid, edtValue, "edtValue", GetRes("Значение:"));
    grid->setColumnStretch(1, 1);

    Memo = NewResultMemo(this);
    left->addWidget(Memo, 1);

    auto *file = new QHBoxLayout;
    left->addLayout(file);
    auto *fileLabel = new QLabel(GetRes("Имя файла:"), this);
    file->addWidget(fileLabel);
    edtFileName = new QLineEdit(this);
    edtFileName->setObjectName(QStringLiteral("edtFileName"));
    fileLabel->setBuddy(edtFileName);
    file->addWidget(edtFileName, 1);

    auto *buttons = new QVBoxLayout;
    layout->addLayout(buttons);
    // Each button gets its object name and caption. When hint is not null, it also gets the driver
    // method it calls as a tooltip. Its click goes through guarded(this, handler) rather than
    // calling the handler directly.
    auto makeButton = [&](const char *objectName, const QString &caption, const char *hint,
                          void (TfmTable::*handler)()) {
        auto *button = new QPushButton(caption, this);
        button->setObjectName(QLatin1String(objectName));
        if (hint)
            button->setToolTip(QLatin1String(hint));
        connect(button, &QPushButton::clicked, this, guarded(this, handler));
        return button;
    };
    btnGetTableStruct = makeButton("btnGetTableStruct", GetRes("Получить структуру таблицы"), "GetTableStruct",
                                   &TfmTable::btnGetTableStructClick);
    btnGetFieldStruct = makeButton("btnGetFieldStruct", GetRes("Получить структуру поля"), "GetFieldStruct",
                                   &TfmTable::btnGetFieldStructClick);
    btnReadTable = makeButton("btnReadTable", GetRes("Прочитать таблицу"), "ReadTable", &TfmTable::btnReadTableClick);
    btnWriteTable = makeButton("btnWriteTable", GetRes("Записать таблицу"), "WriteTable",
                               &TfmTable::btnWriteTableClick);
    btnInitTable = makeButton("btnInitTable", GetRes("Инициализировать таблицы"), "InitTable",
                              &TfmTable::btnInitTableClick);
    btnShowTablesDlg = makeButton("btnShowTablesDlg", GetRes("Редактирование таблиц..."), "ShowTablesDlg",
                                  &TfmTable::btnShowTablesDlgClick);
    btnExportTables = makeButton("btnExportTables", GetRes("Сохранить таблицы в файл"), "ExportTables",
                                 &TfmTable::btnExportTablesClick);
    btnImportTables = makeButton("btnImportTables", GetRes("Загрузить таблицы из файла"), "ImportTables",
                                 &TfmTable::btnImportTablesClick);
    // The six table actions sit at the top of the column; the stretch pushes the two file buttons
    // to its bottom.
    for (QPushButton *button : {btnGetTableStruct, btnGetFieldStruct, btnReadTable, btnWriteTable, btnInitTable,
                                btnShowTablesDlg})
        buttons->addWidget(button);
    buttons->addStretch(1);
    buttons->addWidget(btnExportTables);
    buttons->addWidget(btnImportTables);
    btnSelectFile = makeButton("btnSelectFile", QStringLiteral("..."), nullptr, &TfmTable::btnSelectFileClick);
    // Caps the "..." button at three times the width of "...." in its own font, so it stays small
    // beside the file name edit.
    btnSelectFile->setMaximumWidth(btnSelectFile->fontMetrics().horizontalAdvance(QStringLiteral("....")) * 3);
    file->addWidget(btnSelectFile);

    // Only the dialog's settings live here: save mode, any file name, "csv" added to a name typed
    // without a suffix, and a CSV filter ahead of all files.
    dlgSave = [this] {
        auto *d = new QFileDialog(this);
        d->setObjectName(QStringLiteral("dlgSave"));
        d->setAcceptMode(QFileDialog::AcceptSave);
        d->setFileMode(QFileDialog::AnyFile);
        d->setDefaultSuffix(QStringLiteral("csv"));
        d->setNameFilters({QStringLiteral("CSV (*.csv)"), QStringLiteral("ALL (*.*)")});
        d->setSizeGripEnabled(true);
        return d;
    };
}

void TfmTable::AddLine(const QString &Line)
{
    Memo->appendPlainText(Line);
}

// Indent goes only before the name and size lines, never before the type or limit lines. A nonzero
// FieldType() means a string field, and only number fields get the minimum and maximum lines.
void TfmTable::AddFieldStruct(TDriver &d, const QString &Indent)
{
    AddLine(Indent + QStringLiteral("%1: %2").arg(GetRes("Название поля"), d.FieldName()));
    AddLine(d.FieldType() ? GetRes("Тип поля: строка") : GetRes("Тип поля: число"));
    AddLine(Indent + QStringLiteral("%1: %2").arg(GetRes("Размер поля")).arg(d.FieldSize()));
    if (!d.FieldType()) {
        AddLine(QStringLiteral("%1: %2").arg(GetRes("Мин. значение"), Unsigned(d.MINValueOfField())));
        AddLine(QStringLiteral("%1: %2").arg(GetRes("Макс. значение"), Unsigned(d.MAXValueOfField())));
    }
}

void TfmTable::ShowValue(TDriver &d)
{
    // A string field shows the driver's string value; a number field shows its integer value
    // through Unsigned.
    edtValue->setText(d.FieldType() ? d.ValueOfFieldString() : Unsigned(d.ValueOfFieldInteger()));
    edtValue->setCursorPosition(0);
}

void TfmTable::btnGetTableStructClick()
{
    Framed(Memo, [this] {
        TDriver &d = Driver();
        // Only the table number matters to this query. A nonzero result returns before any line is
        // written.
        d.setTableNumber(seTableNumber->value());
        if (d.GetTableStruct() != 0)
            return;
        AddLine(QStringLiteral("%1: %2").arg(GetRes("Название таблицы"), d.TableName()));
        // After the call these hold the table's row and field counts.
        AddLine(QStringLiteral("%1: %2").arg(GetRes("Количество рядов")).arg(d.RowNumber()));
        AddLine(QStringLiteral("%1: %2").arg(GetRes("Количество полей")).arg(d.FieldNumber()));
    });
}

void TfmTable::btnGetFieldStructClick()
{
    Framed(Memo, [this] {
        TDriver &d = Driver();
        d.setTableNumber(seTableNumber->value());
        d.setFieldNumber(seFieldNumber->value());
        // Needs the table and field numbers, but not the row.
        if (d.GetFieldStruct() != 0)
            return;
        AddFieldStruct(d, QString());
    });
}

void TfmTable::btnReadTableClick()
{
    Framed(Memo, [this] {
        TDriver &d = Driver();
        d.setTableNumber(seTableNumber->value());
        d.setFieldNumber(seFieldNumber->value());
        d.setRowNumber(seRowNumber->value());
        // The row selects whose value is read. On success, the field's structure is written first
        // and the edit then shows the value read.
        if (d.ReadTable() != 0)
            return;
        AddFieldStruct(d, QString());
        ShowValue(d);
    });
}

void TfmTable::btnWriteTableClick()
{
    Framed(Memo, [this] {
        TDriver &d = Driver();
        d.setTableNumber(seTableNumber->value());
        d.setFieldNumber(seFieldNumber->value());
        d.setRowNumber(seRowNumber->value());
        // Number fields too: the driver converts the text.
        d.setValueOfFieldString(edtValue->text());
        if (d.WriteTable() != 0)
            return;
        // After a write, the structure goes under a heading, indented by four spaces. The value
        // edit is then refreshed from what the driver holds after the call.
        AddLine(GetRes("Структура поля") + QLatin1Char(':'));
        AddFieldStruct(d, QStringLiteral("    "));
        ShowValue(d);
    });
}

void TfmTable::btnInitTableClick()
{
    QMessageBox box(QMessageBox::Warning, GetRes("Инициализировать таблицы"), GetRes("Вы уверены?"),
                    QMessageBox::Yes | QMessageBox::No, this);
    // Every table goes back to its factory values: an unthinking Enter must not do that.
    box.setDefaultButton(QMessageBox::No);
    if (box.exec() != QMessageBox::Yes)
        return;
    // No Memo is passed here, so this call writes nothing to it.
    Framed([] { Driver().InitTable(); });
}

void TfmTable::btnShowTablesDlgClick()
{
    Framed([this] {
        // The editor is modal to the window the page is on.
        Driver().setParentWnd(int(window()->winId()));
        Driver().ShowTablesDlg();
    });
}

void TfmTable::btnSelectFileClick()
{
    // A cancelled dialog or an empty selection leaves the file name as it was; otherwise the first
    // selected file is used.
    if (dlgSave->exec() != QDialog::Accepted || dlgSave->selectedFiles().isEmpty())
        return;
    edtFileName->setText(dlgSave->selectedFiles().constFirst());
}

void TfmTable::btnExportTablesClick()
{
    Framed([this] {
        // The text goes to the driver as typed, even when empty.
        Driver().setFileName(edtFileName->text());
        Driver().ExportTables();
    });
}

void TfmTable::btnImportTablesClick()
{
    Framed([this] {
        Driver().setFileName(edtFileName->text());
        Driver().ImportTables();
    });
}

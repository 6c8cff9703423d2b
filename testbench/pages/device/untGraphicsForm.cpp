/*
 * Builds the shared widgets of the graphics printing pages. Each Add* helper creates a named
 * field, parents it to the grid's widget and puts it on one grid row beside its caption label;
 * AddBarcodeFields uses those helpers to fill rows 0..2. NewOpenDialog returns a configured file
 * dialog without opening it. TPrintFlags keeps pointers to the five check boxes that Create makes
 * and Apply later reads into the driver, so Create must run before Apply.
 */
#include "untGraphicsForm.h"

#include "LangUtils.h"
#include "untDriver.h"
#include "untPrintPages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

static void AddCaptioned(QGridLayout *Grid, int Row, int Column, const QString &Caption, QWidget *Field)
{
    auto *label = new QLabel(Caption, Grid->parentWidget());
    // The label is the field's buddy, so its mnemonic moves the focus to the field.
    label->setBuddy(Field);
    Grid->addWidget(label, Row, Column);
    Grid->addWidget(Field, Row, Column + 1);
}

QSpinBox *AddSpin(QGridLayout *Grid, int Row, const char *Name, const QString &Caption, int Value, int Min,
                  int Max, int Column)
{
    auto *spin = new QSpinBox(Grid->parentWidget());
    spin->setObjectName(QLatin1String(Name));
    spin->setRange(Min, Max);
    spin->setValue(Value);
    AddCaptioned(Grid, Row, Column, Caption, spin);
    return spin;
}

QComboBox *AddCombo(QGridLayout *Grid, int Row, const char *Name, const QString &Caption, int Column)
{
    auto *combo = new QComboBox(Grid->parentWidget());
    combo->setObjectName(QLatin1String(Name));
    AddCaptioned(Grid, Row, Column, Caption, combo);
    return combo;
}

QLineEdit *AddEdit(QGridLayout *Grid, int Row, const char *Name, const QString &Caption, int Column)
{
    auto *edit = new QLineEdit(Grid->parentWidget());
    edit->setObjectName(QLatin1String(Name));
    AddCaptioned(Grid, Row, Column, Caption, edit);
    return edit;
}

void AddBarcodeFields(QGridLayout *Grid, QLineEdit *&edtBarcode, QSpinBox *&seBarWidth, QSpinBox *&seLineNumber)
{
    edtBarcode = AddEdit(Grid, 0, "edtBarcode", GetRes("Данные штрихкода:"));
    // The edit accepts at most 4096 characters; the default sample has 20 digits.
    edtBarcode->setMaxLength(4096);
    edtBarcode->setText(QStringLiteral("12345678901234567890"));
    seBarWidth = AddSpin(Grid, 1, "seBarWidth", GetRes("Ширина штриха, точек:"), 2, 0, 255);
    seLineNumber = AddSpin(Grid, 2, "seLineNumber", GetRes("Высота штрихкода, точек:"), 100, 0, 1199);
}

QFileDialog *NewOpenDialog(QWidget *Parent, const char *Name, const QString &Filter)
{
    auto *dialog = new QFileDialog(Parent);
    dialog->setObjectName(QLatin1String(Name));
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    // An empty Filter sets no name filter, so the dialog lists every file.
    if (!Filter.isEmpty())
        dialog->setNameFilter(Filter);
    // The dialog starts in the executable's folder, whatever the current working directory is.
    dialog->setDirectory(QCoreApplication::applicationDirPath());
    return dialog;
}

QString FileOpenedText(qsizetype Length)
{
    // The count replaces the literal "%d" of the translated text, so a translation must keep that
    // placeholder; e.g. 1024 gives "... длина 1024 байт".
    return GetRes("Файл открыт, длина %d байт").replace(QLatin1String("%d"), QString::number(Length));
}

QWidget *TPrintFlags::Create(QWidget *Parent)
{
    auto *box = new QWidget(Parent);
    auto *layout = new QVBoxLayout(box);
    // With zero margins the column adds no space of its own around the boxes inside the parent's
    // layout.
    layout->setContentsMargins(0, 0, 0, 0);
    chbUseReceiptRibbon = CreateCheckBox(box, "chbUseReceiptRibbon", GetRes("Чековая лента"), true);
    chbUseJournalRibbon = CreateCheckBox(box, "chbUseJournalRibbon", GetRes("Контрольная лента"), true);
    chbUseSlipDocument = CreateCheckBox(box, "chbUseSlipDocument", GetRes("ПД"), true);
    chbDelayedPrint = CreateCheckBox(box, "chbDelayedPrint", GetRes("Отложенная печать"), false);
    chkUseSlipCheck = CreateCheckBox(box, "chkUseSlipCheck", GetRes("Слип-чек"), false);
    for (QCheckBox *check : {chbUseReceiptRibbon, chbUseJournalRibbon, chbUseSlipDocument, chbDelayedPrint, chkUseSlipCheck})
        layout->addWidget(check);
    // The stretch takes the spare height, so the boxes stay packed at the top.
    layout->addStretch(1);
    return box;
}

void TPrintFlags::Apply(TDriver &Driver) const
{
    // The boxes are read when Apply runs, so the driver gets whatever the user has ticked at that
    // moment.
    Driver.setUseReceiptRibbon(chbUseReceiptRibbon->isChecked());
    Driver.setUseJournalRibbon(chbUseJournalRibbon->isChecked());
    Driver.setUseSlipDocument(chbUseSlipDocument->isChecked());
    Driver.setDelayedPrint(chbDelayedPrint->isChecked());
    Driver.setUseSlipCheck(chkUseSlipCheck->isChecked());
}

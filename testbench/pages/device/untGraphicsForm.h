#pragma once

#include <QString>

class QCheckBox;
class QFileDialog;
class QComboBox;
class QGridLayout;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QWidget;
class TDriver;

// Building blocks of the graphics printing pages (beside those of untPrintPages.h): captioned
// fields on a grid row, the barcode fields, the open dialog, and the five print flags that
// several pages send alike.

// A spin box with its caption on the next row of Grid (caption in column Column, box next to it).
QSpinBox *AddSpin(QGridLayout *Grid, int Row, const char *Name, const QString &Caption, int Value,
                  int Min, int Max, int Column = 0);
QComboBox *AddCombo(QGridLayout *Grid, int Row, const char *Name, const QString &Caption, int Column = 0);
QLineEdit *AddEdit(QGridLayout *Grid, int Row, const char *Name, const QString &Caption, int Column = 0);

// "Данные штрихкода:" (the usual sample data), "Ширина штриха, точек:" (2) and "Высота штрихкода,
// точек:" (100) on rows 0..2 of Grid.
void AddBarcodeFields(QGridLayout *Grid, QLineEdit *&edtBarcode, QSpinBox *&seBarWidth, QSpinBox *&seLineNumber);

// A dialog that opens one existing file, starting in the program's folder.
QFileDialog *NewOpenDialog(QWidget *Parent, const char *Name, const QString &Filter = {});
// "Файл открыт, длина %d байт".
QString FileOpenedText(qsizetype Length);

// "Чековая лента", "Контрольная лента", "ПД", "Отложенная печать", "Слип-чек".
struct TPrintFlags
{
    QCheckBox *chbUseReceiptRibbon = nullptr;
    QCheckBox *chbUseJournalRibbon = nullptr;
    QCheckBox *chbUseSlipDocument = nullptr;
    QCheckBox *chbDelayedPrint = nullptr;
    QCheckBox *chkUseSlipCheck = nullptr;

    // The five boxes with their defaults, in a column of Parent's new layout widget.
    QWidget *Create(QWidget *Parent);
    // UseReceiptRibbon, UseJournalRibbon, UseSlipDocument, DelayedPrint, UseSlipCheck.
    void Apply(TDriver &Driver) const;
};

#pragma once

#include <QString>
#include <QStringList>

class QFileDialog;
class QGridLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QSize;
class QWidget;

// Controls the wizard's form pages are built of.

// A named edit; MaxLength 0 keeps the edit's own limit.
QLineEdit *NewEdit(QWidget *Parent, const char *Name, int MaxLength = 0);

// The edit takes only whole numbers from 0 to Max as they are typed.
void LimitToNumbers(QLineEdit *Edit, int Max);

// The next row of Grid: a label with the caption (its buddy the field) and the field; returns
// the label.
QLabel *AddCaptionedRow(QGridLayout *Grid, const QString &Caption, QWidget *Field);

// A hidden, word-wrapped label in red, for the warnings a page shows when it must.
QLabel *NewWarningLabel(QWidget *Parent, const char *Name, const QString &Text = {});

// The page's one control: a list of choices ("listBox", fixed rows) centred across the page
// near its top; a double click asks for Next.
QListWidget *NewChoiceList(QWidget *Page, const QStringList &Items, const QSize &Size);

// A dialog for the text files a page saves (Save) or opens: ".txt" added to a name without an
// extension, the filters "*.txt" and "*.*"; saving asks before it overwrites a file.
QFileDialog *NewTextFileDialog(QWidget *Parent, const char *Name, bool Save);

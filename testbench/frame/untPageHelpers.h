#pragma once

#include "Currency.h"
#include "ExceptionGuard.h"
#include "LangUtils.h"
#include "StringUtils.h" // StrToInt, StrToInt64, NotAnInteger

#include <QDateTime>
#include <QPushButton>
#include <QString>

#include <functional>

class QGridLayout;
class QPlainTextEdit;
class QSpinBox;
class QWidget;

// Small helpers every test page shares.

// Widths of a page's memo lines (TMemoLines): the name column and the yes/no column.
inline constexpr int MemoNameWidth = 24;
inline constexpr int MemoBoolWidth = 40;

// A number with "," or "." as the decimal separator (so that it reads the same in either
// language), blanks around it allowed; anything else raises EConvertError with
// "\"<Text>\" не является числом".
double StrToFloat(const QString &Text);
// An amount of four decimals with "," or "." as the decimal separator (so that it reads the same
// in any locale), blanks around it allowed; anything else raises EConvertError as StrToFloat.
Currency StrToCurr(const QString &Text);

// "%.2f" of an amount: two decimals with the locale's decimal separator.
QString CurrToStr(const Currency &Value);

// The text of a field's bad value: "Некорректное значение в поле", CR LF, the field's name in
// double quotes (as GetSumm words it).
QString FieldError(const QString &FieldName);

// The driver's date plus its time of day (both day counts from 30.12.1899, added), and the
// result as a date-time text of the user's locale.
QDateTime DriverDateTime(const QDateTime &Date, const QDateTime &Time);
QString DriverDateTimeText(const QDateTime &Date, const QDateTime &Time);

// A 32-bit value the driver hands over as int, shown unsigned.
QString Unsigned(int Value);
// "%.2xh": at least two upper-case hexadecimal digits and "h" (a negative value as its 32 bits);
// "%.4xh" with Digits 4.
QString HexCode(int Value, int Digits = 2);

// Writes the memo's lines to a text file (UTF-8, one line per memo line, an empty memo an empty
// file). The file is replaced in one step: when anything fails, the old file stays as it was and
// an Exception names the file and the reason.
void SaveMemo(const QPlainTextEdit *Memo, const QString &FileName);

// A page's result memo: named "Memo", read-only, lines unwrapped, in a fixed-width font so that
// the padded columns of its lines line up.
QPlainTextEdit *NewResultMemo(QWidget *Parent);

// A page's buttons in a grid of Columns columns, filled row by row in the order they are added;
// each gets its name, caption and hint, and its click runs the page's handler through the
// exception guard.
class TButtonGrid
{
public:
    TButtonGrid(QWidget *Page, QGridLayout *Grid, int Columns = 2);

    template<class P>
    QPushButton *Add(const char *Name, const QString &Caption, const QString &Hint, void (P::*Handler)())
    {
        QPushButton *button = Add(Name, Caption, Hint);
        P *page = static_cast<P *>(FPage);
        QObject::connect(button, &QPushButton::clicked, page, guarded(page, Handler));
        return button;
    }
    // A button without a handler.
    QPushButton *Add(const char *Name, const QString &Caption, const QString &Hint);

private:
    QWidget *FPage;
    QGridLayout *FGrid;
    int FColumns;
    int FCount = 0;
};

// A spin edit without bounds (the driver takes any integer) holding Value.
QSpinBox *NewSpinEdit(QWidget *Parent, int Value);
// Control, named Name, as the next row of Grid behind a label with Caption (its buddy).
void AddLabelledRow(QGridLayout *Grid, QWidget *Control, const char *Name, const QString &Caption);

// A dialog a page owns but makes only when it is first used: a file dialog costs several
// milliseconds and memory of its own, which every page would otherwise pay at the program's
// start. It stands for the pointer (dlgSave->exec(), a QFileDialog * argument); the page assigns
// the function that makes it, with the page as its parent:
//   dlgSave = [this] { auto *d = new QFileDialog(this); d->setObjectName(...); return d; };
template<class T>
class TLazyDialog
{
public:
    TLazyDialog &operator=(std::function<T *()> Make)
    {
        FMake = std::move(Make);
        return *this;
    }
    T *get()
    {
        if (!FDialog)
            FDialog = FMake();
        return FDialog;
    }
    T *operator->() { return get(); }
    operator T *() { return get(); }

private:
    std::function<T *()> FMake;
    T *FDialog = nullptr; // a child of the page, which outlives this member
};

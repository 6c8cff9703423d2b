#pragma once

#include "Currency.h"
#include "LangUtils.h"
#include "StringUtils.h" // StrToInt, StrToInt64, NotAnInteger

#include <QString>

class QPlainTextEdit;
class QWidget;

// Small helpers every test page shares.

// Widths of a page's memo lines (TMemoLines): the name column and the yes/no column.
inline constexpr int MemoNameWidth = 24;
inline constexpr int MemoBoolWidth = 40;

// A number in the user's locale format (its decimal separator), blanks around it allowed;
// anything else raises EConvertError with "\"<Text>\" не является числом".
double StrToFloat(const QString &Text);
// An amount of four decimals with "," or "." as the decimal separator (so that it reads the same
// in any locale), blanks around it allowed; anything else raises EConvertError as StrToFloat.
Currency StrToCurr(const QString &Text);

// "%.2f" of an amount: two decimals with the locale's decimal separator.
QString CurrToStr(const Currency &Value);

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

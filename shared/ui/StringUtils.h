#pragma once

#include "BinUtils.h" // StrToHex and HexToStr, shared with this unit

#include <QString>
#include <QStringList>

// S cut to its first Len characters when longer, else padded with "0" in front up to Len.
QString AddLeadingZeros(const QString &S, int Len);

// The conversion error's text for Text: "\"<Text>\" не является целым числом".
QString NotAnInteger(const QString &Text);
// A decimal integer, blanks around it allowed; anything else (a tab or a line break around it
// among them, which no typing puts in a field) raises EConvertError with NotAnInteger(Text)
// before any driver call uses the value.
int StrToInt(const QString &Text);
qint64 StrToInt64(const QString &Text);

// Reads a delimited list the lenient way the user types it: blanks and control characters
// before an item are skipped; an item ends at the delimiter or at any blank or control
// character; an item that starts with a double quote runs to the closing one (a doubled quote
// stands for one) and may hold delimiters and blanks; a delimiter at the very end adds one
// empty item. A text of blanks only gives no items.
QStringList SplitDelimitedText(const QString &Text, QChar Delimiter = QLatin1Char(','));

#pragma once

#include "BinUtils.h" // StrToHex and HexToStr, shared with this unit

#include <QString>

// S cut to its first Len characters when longer, else padded with "0" in front up to Len.
QString AddLeadingZeros(const QString &S, int Len);

// The conversion error's text for Text: "\"<Text>\" не является целым числом".
QString NotAnInteger(const QString &Text);
// A decimal integer, blanks around it allowed; anything else raises EConvertError with
// NotAnInteger(Text) before any driver call uses the value.
int StrToInt(const QString &Text);
qint64 StrToInt64(const QString &Text);

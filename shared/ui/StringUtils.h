#pragma once

#include "BinUtils.h" // StrToHex and HexToStr, shared with this unit

#include <QString>

// S cut to its first Len characters when longer, else padded with "0" in front up to Len.
QString AddLeadingZeros(const QString &S, int Len);

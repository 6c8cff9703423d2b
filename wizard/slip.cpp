/*
 * Appends report text to the slip's line list as centred, cut or padded lines sized to its two
 * widths.
 */
#include "slip.h"

#include <algorithm>

void TSlip::AddStr(const QString &AStr, bool ACentered)
{
    if (ACentered) {
        // Width 10 and "ab" give (10 - 2) / 2 = 4 blanks; a text wider than the width gets none
        // and is kept whole.
        const int blanks = std::max(0, (FWidth - int(AStr.size())) / 2);
        FLines.append(QString(blanks, QLatin1Char(' ')) + AStr);
        return;
    }
    if (AStr.isEmpty())
        return;
    // No width to cut at: one line, rather than a piece per character or no end.
    if (FWidth <= 0) {
        FLines.append(AStr);
        return;
    }
    // Width 4 and "abcdef" give the lines "abcd" and "ef".
    for (qsizetype i = 0; i < AStr.size(); i += FWidth)
        FLines.append(AStr.mid(i, FWidth));
}

void TSlip::AddPair(const QString &AStr1, const QString &AStr2)
{
    if (!FRightAligned) {
        AddPair2(AStr1, AStr2);
        return;
    }
    // Width 10 with "A" and "B" gives 8 blanks; a pair wider than the width keeps one blank and is
    // then cut by AddStr.
    const int blanks = std::max(1, FWidth - int(AStr1.size()) - int(AStr2.size()));
    AddStr(AStr1 + QString(blanks, QLatin1Char(' ')) + AStr2, false);
}

void TSlip::AddPair2(const QString &AStr1, const QString &AStr2)
{
    const int blanks = std::max(0, FWidth2 - int(AStr1.size()));
    FLines.append(AStr1 + QString(blanks, QLatin1Char(' ')) + QStringLiteral(": ") + AStr2);
}

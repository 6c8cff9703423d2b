/*
 * Writes an extended reason code mask as memo lines: the raw value first, then one indented line
 * for each set bit listed in ReasonCodeExTexts, in that table's order.
 */
#include "untReasonCodes.h"

#include "BinUtils.h"
#include "LangUtils.h"
#include "untMemoLines.h"

void AddReasonCodeExLines(const TMemoLines &Lines, quint32 Value)
{
    Lines.AddLine(GetRes("Код причины изменения сведений о ККТ"), QString::number(Value));
    for (const TReasonCodeText &reason : ReasonCodeExTexts) {
        if (TestBit(Value, reason.bit))
            Lines.AddBool(QStringLiteral("  ") + GetRes(reason.text), true);
    }
}

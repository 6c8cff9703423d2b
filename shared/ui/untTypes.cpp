/*
 * Yes/no text for a flag, through the translation lookup.
 */
#include "untTypes.h"

#include "LangUtils.h"

QString BoolToYesNo(bool Value)
{
    return Value ? GetRes("[да]") : GetRes("[нет]");
}

#include "untUtils.h"

#include "LangUtils.h"

#include <iterator>

#define N_(text) text

namespace {

const char *const ReasonTexts[] = {
    N_("Замена ФН"),
    N_("Замена ОФД"),
    N_("Изменение реквизитов"),
    N_("Изменение настроек ККТ"),
};

const char *const FFDTexts[] = {
    N_("ФФД 1.0 beta"), N_("ФФД 1.0 new"), N_("ФФД 1.05"), N_("ФФД 1.1"), N_("ФФД 1.2"),
};

template<size_t N>
QString textOf(const char *const (&Texts)[N], int Index)
{
    return Index >= 0 && Index < int(N) ? GetRes(Texts[Index]) : QString();
}

} // namespace

QString ReasonCodeToStr(int Code)
{
    return textOf(ReasonTexts, Code - 1);
}

QString FFDToStr(int Code)
{
    return textOf(FFDTexts, Code);
}

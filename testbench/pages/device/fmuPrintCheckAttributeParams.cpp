/*
 * Defines the table of bits for the check-attribute print setting labelled "Т17 П12" and gives it
 * to TBitFieldPage, which builds the page around ValueField. Each entry pairs a bit number, 0
 * through 18 with no gaps, with a caption that names the related tag numbers and a note on whether
 * printing that item is required. Every text is marked with N_ for translation.
 */
#include "fmuPrintCheckAttributeParams.h"

#include "LangUtils.h"
#include "untPageHelpers.h"

namespace {

// Notes shared by several bits, so each wording is written and translated only once.
const char *const Required = N_("Обязательно. Можно отключить, если печатается в шапке в таблице 4");
const char *const Optional = N_("Не обязателен");
const char *const OptionalDot = N_("Не обязателен.");
const char *const ByFormat = N_("Не обязателен на ФФД 1.05. Обязателен на ФФД 1.2.");
const char *const NoPrintForm = N_("Нет печатной формы.");

} // namespace

const QList<TBitFieldBit> &TfmPrintCheckAttributeParams::Bits()
{
    // A function-local static is built once, on the first call, so the reference returned stays
    // valid for every page.
    static const QList<TBitFieldBit> bits{
        {0, N_("(1048) Наименование пользователя"), Required},
        {1, N_("(1009) Адрес расчетов"), Required},
        {2, N_("(1178) Место расчетов"), Required},
        {3, N_("(1117) Эл. почта отправителя"), N_("Более нет печатной формы.")},
        {4, N_("(1008) Тел. или адр. покупателя"), Optional},
        {5, N_("(1212) Признак предмета расчета"), Optional},
        {6, N_("(1060) Не печатать сайт ФНС"), Optional},
        {7, N_(" (1102, 1103, 1104, 1105, 1106, 1107) Не печатать налог на весь чек целиком"),
         N_("Обязателен только при продажам юр лицам и ИП. Не обязателен при продаже физ лицам")},
        {8, N_(" (1199, 1200) Не печатать ставку и сумму НДС за предмет расчета"), Optional},
        {9, N_("(1227) Не печатать наименование покупателя"), ByFormat},
        {10,
         N_(" (1222, 1223, 1005, 1016, 1026, 1044, 1073, 1074, 1075) Не печатать признак и данные агента по "
            "предмету расчета"),
         ByFormat},
        {11, N_(" (1224, 1171, 1225, 1226) Не печатать данные и ИНН поставщика"), ByFormat},
        {12, N_("(1229) Не печатать акциз"), Optional},
        {13, N_("(1230) Не печатать код страны происхождения"), Optional},
        {14, N_("(1038, 1042) Печатать номер смены и номер чека в смене"), NoPrintForm},
        {15, N_(" (2106) Не печатать результат проверки КТ"), OptionalDot},
        {16, N_("(1055) Печатать СНО на 6, 7 и 9 форматах чека"), OptionalDot},
        {17, N_("(1208) (ФФД 1.2) Не печатать меру количества предмета расчета"), OptionalDot},
        {18, N_("(1228) (ФФД 1.2) Печатать ИНН покупателя"), NoPrintForm},
    };
    return bits;
}

TfmPrintCheckAttributeParams::TfmPrintCheckAttributeParams(QWidget *AOwner)
    : TBitFieldPage(AOwner, ValueField, GetRes("Значение Т17 П12:"), Bits())
{
    setObjectName(QStringLiteral("fmPrintCheckAttributeParams"));
    setWindowTitle(GetRes("Печать реквизитов"));
}

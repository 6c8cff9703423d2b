/*
 * Describes which attribute tags the device leaves out of a fiscal document's electronic form.
 * Bits lists one entry per checkbox, each with its bit number, a caption and a hint text, and the
 * constructor hands that list and field 28 to TBitFieldPage.
 */
#include "fmuMinimizeEF.h"

#include "LangUtils.h"
#include "untPageHelpers.h"

namespace {

// These two hints are shared: the first by bits 0 and 1, the second by bits 2 and 3.
const char *const OptionalInForm = N_("Необязательный в электронной форме");
const char *const OptionalPlace = N_("Необязательный, если не передавался в отчете о регистрации. Можно "
                                     "указать свое значение, например, при разъездной торговле");

} // namespace

// Bits 6 to 9 of the field have no box.
const QList<TBitFieldBit> &TfmMinimizeEF::Bits()
{
    // Built on the first call and then reused; bits 4 and 12 act on the same tag 1200, one turning
    // it off and the other turning it on.
    static const QList<TBitFieldBit> bits{
        {0, N_("Не формировать тег 1048  \"Наименование пользователя\""), OptionalInForm},
        {1, N_("Не формировать тег 1018 \"ИНН пользователя\""), OptionalInForm},
        {2, N_("Не формировать тег 1009 \"Адрес расчетов\""), OptionalPlace},
        {3, N_("Не формировать тег 1187 \"Место расчетов\""), OptionalPlace},
        {4, N_("Не формировать тег 1200 \"Сумма НДС за предмет расчета\""),
         N_("Необязательный. Формирование тега блокируется полностью.")},
        {5, N_("Не формировать автоматически тег 1212 \"Признак предмета расчета\" (только для ФФД 1.05)"),
         N_("Необязательный")},
        {10, N_("Не формировать тег 1199 \"Ставка НДС\""),
         N_("Необязательный при ставке \"Без НДС\". Нужна прошивка от 06.06.2021 или новее")},
        {11, N_("Не формировать тег 1060 \"Адрес сайта ФНС\""),
         N_("Необязательный, если не передавался в отчете о регистрации. Нужна прошивка C.3 от 08.12.2021 "
            "или новее")},
        {12, N_("Формировать тег 1200 \"Сумма НДС за предмет расчета\""), N_("Необязательный.")},
    };
    return bits;
}

// The caption names table 17, field 28, which matches ValueField.
TfmMinimizeEF::TfmMinimizeEF(QWidget *AOwner)
    : TBitFieldPage(AOwner, ValueField, GetRes("Значение Т17 П28:"), Bits())
{
    setObjectName(QStringLiteral("fmMinimizeEF"));
    setWindowTitle(GetRes("Минимизация ЭФ"));
}

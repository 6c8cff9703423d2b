/*
 * Fills the combo boxes that several receipt pages share. Each measure unit is shown translated,
 * and the item's data holds the numeric code parsed from the untranslated text.
 */
#include "untFiscalLists.h"

#include "LangUtils.h"

#include <QComboBox>

namespace {

const char *const MeasureUnits[] = {
    N_("0. шт. или ед."), N_("10. Грамм"), N_("11. Килограмм"), N_("12. Тонна"), N_("20. Сантиметр"),
    N_("21. Дециметр"), N_("22. Метр"), N_("30. Квадратный сантиметр"), N_("31. Квадратный дециметр"),
    N_("32. Квадратный метр"), N_("40. Миллилитр"), N_("41. Литр"), N_("42. Кубический метр"),
    N_("50. Киловатт час"), N_("51. Гигакалория"), N_("70. Сутки"), N_("71. Час"), N_("72. Минута"),
    N_("73. Секунда"), N_("80. Килобайт"), N_("81. Мегабайт"), N_("82. Гигабайт"), N_("83. Терабайт"),
    N_("255. Иное"),
};

} // namespace

int LeadingNumber(const QString &Text)
{
    // The text before the first dot, as an integer: "255. Иное" gives 255. A text with no number
    // before its first dot gives 0.
    return Text.section(QLatin1Char('.'), 0, 0).toInt();
}

void FillMeasureUnits(QComboBox *Combo)
{
    // The code comes from the untranslated text: a translation may number differently.
    for (const char *text : MeasureUnits)
        Combo->addItem(GetRes(text), LeadingNumber(QString::fromUtf8(text)));
    // Index 0 is the first table entry, "0. шт. или ед.", with code 0.
    Combo->setCurrentIndex(0);
}

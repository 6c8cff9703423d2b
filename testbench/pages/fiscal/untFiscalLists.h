#pragma once

#include <QString>

class QComboBox;

// Lists several receipt pages offer alike.

// The code of a list item that begins with its number ("10. Грамм" gives 10).
int LeadingNumber(const QString &Text);

// The measure units of an item, "0. шт. или ед." to "255. Иное", translated, each with its code
// as the item's data; the first one selected.
void FillMeasureUnits(QComboBox *Combo);

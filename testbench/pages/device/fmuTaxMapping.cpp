/*
 * Shows and edits which of twelve tax rates each of ten tax kinds uses, one list per kind. Each
 * list's "tag" property holds its row, and GetComboByIndex finds the lists by that tag.
 * LoadMapping turns each row's field value into a list selection. SaveMapping writes each
 * selection back as the list index plus one. The page reloads on UpdatePage and on "Прочитать",
 * while "По умолчанию" writes the default mapping at once.
 */
#include "fmuTaxMapping.h"

#include "Exceptions.h"
#include "LangUtils.h"
#include "untDriver.h"
#include "untPageHelpers.h"
#include "untServicePages.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

constexpr int MappingTable = 6;
constexpr int MappingField = 3;
// The factory password of the system administrator, which table writes need.
constexpr int SysAdminPassword = 57;

// The tax kinds of rows 1..10, and the rates a row can use (item k is field value k + 1).
const char *const RowNames[] = {N_("НДС 20%"),    N_("НДС 10%"),   N_("НДС 0%"),  N_("БЕЗ НДС"),
                                N_("НДС 20/120"), N_("НДС 10/110"), N_("НДС 5%"),  N_("НДС 7%"),
                                N_("НДС 5/105"),  N_("НДС 7/107")};
const char *const RateNames[] = {N_("НДС 20%"),    N_("НДС 10%"),    N_("НДС 0%"),    N_("БЕЗ НДС"),
                                 N_("НДС 20/120"), N_("НДС 10/110"), N_("НДС 5%"),    N_("НДС 7%"),
                                 N_("НДС 5/105"),  N_("НДС 7/107"),  N_("НДС 22%"),   N_("НДС 22/122")};

// Selects the rate of a field value (its low byte); a value outside the rates selects nothing.
void SetComboBoxValue(int Value, QComboBox *Combo)
{
    // Keeps the list's change signals quiet while the selection is set from the device.
    const QSignalBlocker blocker(Combo);
    // Only the low byte counts. For example, 0x0103 gives index 2, "НДС 0%". A value of 0, or a
    // low byte above 12, gives -1 and clears the selection.
    const int index = (Value & 0xFF) - 1;
    Combo->setCurrentIndex(index < Combo->count() ? index : -1);
}

} // namespace

TfmTaxMapping::TfmTaxMapping(QWidget *AOwner) : TPage(AOwner)
{
    setObjectName(QStringLiteral("fmTaxMapping"));
    setWindowTitle(GetRes("Маппинг налоговых ставок"));

    auto *layout = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    QStringList rates;
    for (const char *name : RateNames)
        rates << GetRes(name);
    for (int row = 1; row <= RowCount; ++row) {
        auto *combo = new QComboBox(this);
        combo->setObjectName(QStringLiteral("cbTax%1").arg(row));
        // GetComboByIndex finds a row's list by this tag, not by its object name.
        combo->setProperty("tag", row);
        combo->addItems(rates);
        // No rate is shown until the first read.
        combo->setCurrentIndex(-1);
        AddCaptioned(grid, GetRes(RowNames[row - 1]), combo);
    }
    grid->setColumnStretch(2, 1);
    layout->addLayout(grid);

    auto *buttons = new QHBoxLayout;
    btnRead = CreateButton(this, "btnRead", GetRes("Прочитать"), QStringLiteral("ReadTable"),
                           &TfmTaxMapping::btnReadClick);
    btnWrite = CreateButton(this, "btnWrite", GetRes("Записать"), QStringLiteral("WriteTable"),
                            &TfmTaxMapping::btnWriteClick);
    btnDefault = CreateButton(this, "btnDefault", GetRes("По умолчанию"), QStringLiteral("WriteTable"),
                              &TfmTaxMapping::btnDefaultClick);
    buttons->addWidget(btnRead);
    buttons->addWidget(btnWrite);
    buttons->addWidget(btnDefault);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    layout->addStretch(1);
}

QComboBox *TfmTaxMapping::GetComboByIndex(int Index) const
{
    // Searches every list child on each call. A child without a tag reads as 0 and never matches
    // rows 1..10; an unmatched index gives nullptr.
    const auto combos = findChildren<QComboBox *>();
    for (QComboBox *combo : combos)
        if (combo->property("tag").toInt() == Index)
            return combo;
    return nullptr;
}

void TfmTaxMapping::UpdatePage()
{
    LoadMapping();
}

void TfmTaxMapping::btnReadClick()
{
    LoadMapping();
}

void TfmTaxMapping::btnWriteClick()
{
    const bool saved = SaveMapping();
    QMessageBox box(saved ? QMessageBox::Information : QMessageBox::Critical, QApplication::applicationDisplayName(),
                    saved ? GetRes("Успешно.") : GetRes("Ошибка записи."), QMessageBox::Ok, this);
    box.exec();
}

void TfmTaxMapping::btnDefaultClick()
{
    // Row k gets field value k, the rate named like its tax kind, because the first ten rates
    // repeat the row names in the same order.
    for (int row = 1; row <= RowCount; ++row)
        GetComboByIndex(row)->setCurrentIndex(row - 1);
    // The write's result is not reported here, and "Записать" is enabled afterwards either way.
    SaveMapping();
    btnWrite->setEnabled(true);
}

void TfmTaxMapping::LoadMapping()
{
    try {
        TDriver &d = Driver();
        for (int row = 1; row <= RowCount; ++row)
            SetComboBoxValue(d.ReadTableInt(MappingTable, row, MappingField), GetComboByIndex(row));
    } catch (const EAbort &) {
        // A failed read ends the loading; the information panel shows the code.
    }
}

bool TfmTaxMapping::SaveMapping()
{
    TDriver &d = Driver();
    for (int row = 1; row <= RowCount; ++row) {
        // Password, table, field and row are all set again before each row's write.
        d.setPassword(SysAdminPassword);
        d.setTableNumber(MappingTable);
        d.setFieldNumber(MappingField);
        d.setRowNumber(row);
        // For example, "НДС 10%" is index 1 and writes 2. A list with no selection writes 0.
        d.setValueOfFieldInteger(GetComboByIndex(row)->currentIndex() + 1);
        if (d.WriteTable() != 0)
            return false;
    }
    return true;
}

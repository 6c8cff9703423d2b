/*
 * Builds a modal two-pane editor: a list of the device's tables and a grid showing the selected
 * one, both filled inside VelmoWorld::instance().withDevice for the device name given at
 * construction. Choosing a list row rebuilds the grid through showTable. Editing a cell sends its
 * text to the device through cellChanged, which then puts the device's stored value back into the
 * cell and reports any refusal. Grid rows and columns count from 0, while the rows and fields
 * passed to the device count from 1. The table number travels in each list item's Qt::UserRole
 * data.
 */
#include "VelmoTablesDialog.h"

#include "MoCatalog.h"
#include "VelmoEmulator.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

QString tr_(const char *text)
{
    return MoCatalog::tr_(text);
}

// A string variant is shown as it is; any other is shown through toUInt, so a value that does not
// convert appears as 0.
QString valueText(const QVariant &value)
{
    return value.typeId() == QMetaType::QString ? value.toString() : QString::number(value.toUInt());
}

// Used both as a header tool tip and inside the refusal message: string fields give their size,
// numeric fields their min..max range.
QString fieldHint(const VelmoField &f)
{
    return f.isString ? tr_("Строка, символов: %1").arg(f.size)
                      : tr_("Число, %1..%2").arg(f.min).arg(f.max);
}

} // namespace

VelmoTablesDialog::VelmoTablesDialog(const QString &device, QWidget *parent) : QDialog(parent), m_device(device)
{
    setObjectName(QStringLiteral("VelmoTablesDialog"));
    setWindowTitle(tr_("Таблицы"));
    setModal(true);
    resize(720, 420);

    m_tables = new QListWidget(this);
    m_tables->setObjectName(QStringLiteral("lbTables"));
    m_tables->setMaximumWidth(320);
    m_grid = new QTableWidget(this);
    m_grid->setObjectName(QStringLiteral("grdTable"));

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    QPushButton *close = buttons->button(QDialogButtonBox::Close);
    close->setObjectName(QStringLiteral("btnClose"));
    close->setText(tr_("Закрыть"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *panes = new QHBoxLayout;
    panes->addWidget(m_tables);
    panes->addWidget(m_grid, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(panes, 1);
    layout->addWidget(buttons);

    // A null device leaves the list empty; each table appears as "number. name" in the order its
    // container iterates the keys.
    VelmoWorld::instance().withDevice(m_device, [this](EmulatedDevice *d) {
        if (!d)
            return;
        for (auto it = d->tables.cbegin(); it != d->tables.cend(); ++it) {
            auto *item = new QListWidgetItem(QStringLiteral("%1. %2").arg(it.key()).arg(it->name), m_tables);
            item->setData(Qt::UserRole, it.key());
        }
    });
    // Connected after filling and before selecting row 0, so setCurrentRow(0) reaches showTable
    // and the first table is shown at once; an empty list leaves the grid empty.
    connect(m_tables, &QListWidget::currentRowChanged, this, &VelmoTablesDialog::showTable);
    connect(m_grid, &QTableWidget::itemChanged, this, &VelmoTablesDialog::cellChanged);
    if (m_tables->count() > 0)
        m_tables->setCurrentRow(0);
}

void VelmoTablesDialog::showTable()
{
    // Blocks itemChanged while the grid is rebuilt, so filling the cells does not reach
    // cellChanged and write every value back to the device.
    const QSignalBlocker block(m_grid);
    m_grid->clear();
    m_grid->setRowCount(0);
    m_grid->setColumnCount(0);
    const QListWidgetItem *current = m_tables->currentItem();
    if (!current)
        return;
    const int number = current->data(Qt::UserRole).toInt();
    VelmoWorld::instance().withDevice(m_device, [&](EmulatedDevice *d) {
        const VelmoTable *t = d ? d->table(number) : nullptr;
        if (!t)
            return;
        m_grid->setRowCount(t->rowCount);
        m_grid->setColumnCount(int(t->fields.size()));
        // Example: field 1, row 1 of the device goes to grid cell (0, 0).
        for (int field = 1; field <= t->fields.size(); ++field) {
            const VelmoField &f = t->fields[field - 1];
            auto *header = new QTableWidgetItem(f.name);
            header->setToolTip(fieldHint(f));
            m_grid->setHorizontalHeaderItem(field - 1, header);
            for (int row = 1; row <= t->rowCount; ++row)
                m_grid->setItem(row - 1, field - 1, new QTableWidgetItem(valueText(d->tableValue(number, row, field))));
        }
    });
    m_grid->resizeColumnsToContents();
}

void VelmoTablesDialog::cellChanged(QTableWidgetItem *item)
{
    const QListWidgetItem *current = m_tables->currentItem();
    // With no table selected the edit is not sent anywhere and the cell keeps the typed text.
    if (!current)
        return;
    const int number = current->data(Qt::UserRole).toInt();
    // Cell (2, 0) of the grid is row 3, field 1 of the device.
    const int row = item->row() + 1;
    const int field = item->column() + 1;
    QString refused;
    QString stored;
    VelmoWorld::instance().withDevice(m_device, [&](EmulatedDevice *d) {
        VelmoTable *t = d ? d->table(number) : nullptr;
        if (!t || !t->contains(row, field)) {
            refused = tr_("Таблица или поле не определены");
            return;
        }
        const VelmoField &f = t->fields[field - 1];
        // 0 means the device took the value; FollowsStorage marks a field that mirrors the fiscal
        // storage; any other code is reported as an unfit value with the field's hint.
        switch (d->setTableValue(number, row, field, item->text())) {
        case 0: break;
        case EmulatedDevice::FollowsStorage:
            refused = tr_("Поле \"%1\" показывает данные фискального накопителя, изменить его нельзя").arg(f.name);
            break;
        default: refused = tr_("Значение не подходит полю \"%1\": %2").arg(f.name, fieldHint(f)); break;
        }
        // Read back whenever the table and field exist, accepted or not; when they do not, stored
        // stays empty and the cell is cleared.
        stored = valueText(d->tableValue(number, row, field));
    });
    {
        // The cell shows what the device keeps, also after a refused value.
        const QSignalBlocker block(m_grid);
        // Blocking keeps this setText from raising itemChanged and re-entering cellChanged.
        item->setText(stored);
    }
    // The message comes after the cell is restored, so the grid already shows the device's value
    // while it is open.
    if (!refused.isEmpty())
        QMessageBox::warning(this, windowTitle(), refused);
}

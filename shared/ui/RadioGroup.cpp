/*
 * Keeps the chosen index in FIndex and emits ItemIndexChanged once for each real change, whether
 * the user clicks or code calls setItemIndex. Each button's id in the group is its position in
 * Items, so an id is an item index.
 */
#include "RadioGroup.h"

#include <QButtonGroup>
#include <QRadioButton>
#include <QVBoxLayout>

TRadioGroup::TRadioGroup(QWidget *parent) : QGroupBox(parent)
{
    FGroup = new QButtonGroup(this);
    FLayout = new QVBoxLayout(this);
    // Only the button that turns on counts. The one turning off, and a re-check of the current
    // choice, are ignored.
    connect(FGroup, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (checked && id != FIndex) {
            FIndex = id;
            Q_EMIT ItemIndexChanged(id);
        }
    });
}

TRadioGroup::TRadioGroup(const QString &title, const QStringList &items, QWidget *parent)
    : TRadioGroup(parent)
{
    setTitle(title);
    setItems(items);
}

void TRadioGroup::setItems(const QStringList &items)
{
    const QList<QAbstractButton *> old = FGroup->buttons();
    for (QAbstractButton *button : old) {
        FGroup->removeButton(button);
        delete button;
    }
    FItems = items;
    // No signal is sent here: the old buttons are gone and no new one is checked yet.
    FIndex = -1;
    for (int i = 0; i < items.size(); ++i) {
        auto *button = new QRadioButton(items[i], this);
        FGroup->addButton(button, i);
        FLayout->addWidget(button);
    }
}

int TRadioGroup::ItemIndex() const
{
    return FIndex;
}

void TRadioGroup::setItemIndex(int index)
{
    if (index == FIndex)
        return;
    if (index < 0 || index >= Count()) {
        // An exclusive group will not let its checked button be unchecked, so exclusivity is
        // lifted for a moment. The -1 signal is sent by hand because no button toggles on.
        FGroup->setExclusive(false);
        if (QAbstractButton *checked = FGroup->checkedButton())
            checked->setChecked(false);
        FGroup->setExclusive(true);
        FIndex = -1;
        Q_EMIT ItemIndexChanged(-1);
        return;
    }
    FGroup->button(index)->setChecked(true);
}

QRadioButton *TRadioGroup::Button(int index) const
{
    return qobject_cast<QRadioButton *>(FGroup->button(index));
}

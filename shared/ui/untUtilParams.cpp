/*
 * Walks a widget tree depth first and builds each control's registry value name from its parent's
 * path, so that loading and saving name every value the same way. Both walks rely on controls to
 * decide which children are entered and on skipped to prune a subtree. They visit a child's own
 * children before reading or writing the child's own value. Each public entry point does nothing
 * for a null Control. Saving runs the whole walk inside one registry update and commits it after
 * the last value is written.
 */
#include "untUtilParams.h"

#include "RadioGroup.h"
#include "Registry.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabWidget>
#include <QTextEdit>

namespace {

constexpr int SkipTag = 1000;

// Controls whose inner widgets are Qt's own.
bool isClosed(const QWidget *w)
{
    // QScrollArea derives from QAbstractScrollArea, so it has to be tested first; otherwise its
    // content widget would never be walked.
    if (qobject_cast<const QScrollArea *>(w))
        return false;
    // Spin boxes, combo boxes, line edits, lists, text edits, buttons and radio groups yield no
    // children; the caller reads their value directly.
    return qobject_cast<const QAbstractSpinBox *>(w) || qobject_cast<const QComboBox *>(w)
        || qobject_cast<const QLineEdit *>(w) || qobject_cast<const QAbstractScrollArea *>(w)
        || qobject_cast<const QAbstractButton *>(w) || qobject_cast<const TRadioGroup *>(w);
}

QList<QWidget *> controls(QWidget *parent)
{
    QList<QWidget *> result;
    if (isClosed(parent))
        return result;
    // The pages come from the tab widget's own API, so the tab bar and the internal stack never
    // appear in the paths: a page's path is the tab widget's path, "." and the page's name.
    if (auto *tabs = qobject_cast<QTabWidget *>(parent)) {
        for (int i = 0; i < tabs->count(); ++i)
            result << tabs->widget(i);
        return result;
    }
    // The content widget is taken directly, so the viewport it sits in does not add a level to the
    // path.
    if (auto *area = qobject_cast<QScrollArea *>(parent)) {
        if (area->widget())
            result << area->widget();
        return result;
    }
    const QObjectList children = parent->children();
    for (QObject *child : children) {
        auto *w = qobject_cast<QWidget *>(child);
        // Dialogs and menus parented here count as windows and are left out, as are Qt's internal
        // parts, whose names start with "qt_".
        if (!w || w->isWindow() || w->objectName().startsWith(QLatin1String("qt_")))
            continue;
        result << w;
    }
    return result;
}

bool skipped(const QWidget *w)
{
    // A widget without the property converts to 0, so only an explicit 1000 prunes it.
    return w->property("tag").toInt() == SkipTag;
}

template<typename Read>
void loadValue(TRegistry &reg, const QString &name, Read read)
{
    // A missing value leaves the control untouched. A read of another type throws
    // ERegistryException, which is swallowed so that one bad value does not stop the rest of the
    // walk; any other exception still propagates.
    try {
        if (reg.ValueExists(name))
            read();
    } catch (const ERegistryException &) {
        // A value of another type: the control keeps its value.
    }
}

void load(const QString &path, QWidget *control, TRegistry &reg)
{
    const QList<QWidget *> children = controls(control);
    for (QWidget *child : children) {
        if (skipped(child))
            continue;
        const QString name = path + QLatin1Char('.') + child->objectName();
        // Recursion comes before the child's own value, in the same order that save uses; for a
        // leaf control controls returns nothing, so this call does no work.
        load(name, child, reg);

        if (auto *spin = qobject_cast<QSpinBox *>(child)) {
            loadValue(reg, name, [&] { spin->setValue(reg.ReadInteger(name)); });
        } else if (auto *edit = qobject_cast<QLineEdit *>(child)) {
            if (!edit->isReadOnly())
                loadValue(reg, name, [&] { edit->setText(reg.ReadString(name)); });
        } else if (auto *memo = qobject_cast<QPlainTextEdit *>(child)) {
            if (!memo->isReadOnly())
                loadValue(reg, name, [&] { memo->setPlainText(reg.ReadString(name)); });
        } else if (auto *text = qobject_cast<QTextEdit *>(child)) {
            if (!text->isReadOnly())
                loadValue(reg, name, [&] { text->setPlainText(reg.ReadString(name)); });
        } else if (auto *combo = qobject_cast<QComboBox *>(child)) {
            loadValue(reg, name, [&] {
                // A stored index outside the list falls back to the first item. For example, a
                // stored 5 in a combo of three items selects index 0, and a saved -1 from an empty
                // combo also becomes 0.
                int index = reg.ReadInteger(name);
                if (index < 0 || index >= combo->count())
                    index = 0;
                const QSignalBlocker blocker(combo);
                combo->setCurrentIndex(index);
            });
        } else if (qobject_cast<QCheckBox *>(child) || qobject_cast<QRadioButton *>(child)) {
            // Both kinds derive from QAbstractButton, which supplies setChecked.
            auto *button = static_cast<QAbstractButton *>(child);
            loadValue(reg, name, [&] { button->setChecked(reg.ReadBool(name)); });
        } else if (auto *group = qobject_cast<TRadioGroup *>(child)) {
            loadValue(reg, name, [&] { group->setItemIndex(reg.ReadInteger(name)); });
        } else if (auto *picker = qobject_cast<QDateTimeEdit *>(child)) {
            loadValue(reg, name, [&] {
                const QDateTime value = reg.ReadDateTime(name);
                // An invalid date-time that was read back leaves the picker showing its current
                // value.
                if (value.isValid()) {
                    const QSignalBlocker blocker(picker);
                    picker->setDateTime(value);
                }
            });
        }
    }
}

void save(const QString &path, QWidget *control, TRegistry &reg)
{
    const QList<QWidget *> children = controls(control);
    for (QWidget *child : children) {
        if (skipped(child))
            continue;
        const QString name = path + QLatin1Char('.') + child->objectName();
        save(name, child, reg);

        if (auto *spin = qobject_cast<QSpinBox *>(child)) {
            reg.WriteInteger(name, spin->value());
        } else if (auto *edit = qobject_cast<QLineEdit *>(child)) {
            if (!edit->isReadOnly())
                reg.WriteString(name, edit->text().left(MaxControlTextLength));
        } else if (auto *memo = qobject_cast<QPlainTextEdit *>(child)) {
            if (!memo->isReadOnly())
                reg.WriteString(name, memo->toPlainText().left(MaxControlTextLength));
        } else if (auto *text = qobject_cast<QTextEdit *>(child)) {
            if (!text->isReadOnly())
                reg.WriteString(name, text->toPlainText().left(MaxControlTextLength));
        } else if (auto *combo = qobject_cast<QComboBox *>(child)) {
            // An empty combo box or one with no selection stores -1; on load this is mapped back
            // to 0.
            reg.WriteInteger(name, combo->currentIndex());
        } else if (qobject_cast<QCheckBox *>(child) || qobject_cast<QRadioButton *>(child)) {
            reg.WriteBool(name, static_cast<QAbstractButton *>(child)->isChecked());
        } else if (auto *group = qobject_cast<TRadioGroup *>(child)) {
            reg.WriteInteger(name, group->ItemIndex());
        } else if (auto *picker = qobject_cast<QDateTimeEdit *>(child)) {
            reg.WriteDateTime(name, picker->dateTime());
        }
    }
}

} // namespace

void LoadControlParams(const QString &Path, QWidget *Control, TRegistry &Registry)
{
    // A null Control is ignored, so callers need no check of their own.
    if (Control)
        load(Path, Control, Registry);
}

void SaveControlParams(const QString &Path, QWidget *Control, TRegistry &Registry)
{
    if (!Control)
        return;
    TRegistryUpdate update(Registry.RootKey()); // one write of the hive for the whole form
    save(Path, Control, Registry);
    update.commit();
}

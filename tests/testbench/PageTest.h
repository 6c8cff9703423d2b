#pragma once

// What the page tests share: the emulated device they drive, the memo lines they read back and the
// modal boxes they answer.

#include "Velmo.h"
#include "VelmoEmulator.h"
#include "untDriver.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>
#include <QTimer>
#include <QVariant>

#include <algorithm>

namespace PageTest {

inline VelmoWorld &world()
{
    return VelmoWorld::instance();
}

// Before every test: no driver left from the test before, the stock classes, an emulated device as new.
inline void resetDevice()
{
    FreeDriver();
    VelmoClassRegistry::restoreDefaults();
    world().reset();
}

// The next call of the method answers with this code and these outputs.
inline void script(const QString &method, const QVariantMap &outputs, int code = 0)
{
    VelmoScriptStep step;
    step.code = code;
    step.outputs = outputs;
    world().scriptStep(method, step);
}

// The emulated device's model parameters, tables (row 1) and fiscal storage state.
inline void setModelParam(int number, const QVariant &value)
{
    world().withDevice({}, [&](EmulatedDevice *d) { d->setModelParam(number, value); });
}

inline void setTableValue(int table, int field, const QVariant &value)
{
    world().withDevice({}, [&](EmulatedDevice *d) { d->table(table)->setValue(1, field, value); });
}

inline QVariant tableValue(int table, int field)
{
    return world().withDevice({}, [&](EmulatedDevice *d) { return d->table(table)->value(1, field); });
}

inline void setFNState(const QString &key, const QVariant &value)
{
    world().withDevice({}, [&](EmulatedDevice *d) { d->state.insert(key, value); });
}

inline QVariant fnState(const QString &key)
{
    return world().withDevice({}, [&](EmulatedDevice *d) { return d->state.value(key); });
}

inline const QString Separator = QStringLiteral(" ----------------------------------------");

// One memo line as the pages write it: a blank, the name padded to the width, ": ", the value.
inline QString line(const QString &name, const QString &value, int width = 24)
{
    return QLatin1Char(' ') + name.leftJustified(width) + QStringLiteral(": ") + value;
}

inline QString yesNo(bool flag)
{
    return flag ? QStringLiteral("[да]") : QStringLiteral("[нет]");
}

// The memo's text split into lines; none for an empty memo.
inline QStringList memoLines(const QPlainTextEdit *memo)
{
    const QString text = memo->toPlainText();
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

// Whether every button of the page is enabled again. Direct children only leaves out the buttons of
// the dialogs the page owns (a file dialog's own buttons may well be disabled).
inline bool allButtonsEnabled(const QWidget *page, Qt::FindChildOptions options = Qt::FindChildrenRecursively)
{
    const auto buttons = page->findChildren<QPushButton *>(QString(), options);
    return std::all_of(buttons.cbegin(), buttons.cend(), [](QPushButton *b) { return b->isEnabled(); });
}

// What a message box showed.
struct Shown
{
    QString text, title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    bool seen = false;
};

// Answers the next modal message box with the given button once it shows, noting what it showed
// when asked to. The context ends the waiting when it goes.
inline void answerMessageBox(QObject *context, QMessageBox::StandardButton answer, Shown *shown = nullptr)
{
    QTimer::singleShot(0, context, [=] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box) {
            answerMessageBox(context, answer, shown); // not shown yet: try again
            return;
        }
        if (shown) {
            shown->seen = true;
            shown->text = box->text();
            shown->title = box->windowTitle();
            shown->icon = box->icon();
            shown->defaultButton = box->standardButton(box->defaultButton());
        }
        box->button(answer)->click();
    });
}

// Answers the file dialog once it shows: chooses Name and accepts, or cancels when Name is empty.
inline void answerFileDialog(QObject *context, QFileDialog *dialog, const QString &name)
{
    QTimer::singleShot(0, context, [=] {
        if (!dialog->isVisible()) {
            answerFileDialog(context, dialog, name); // not shown yet: try again
            return;
        }
        if (name.isEmpty()) {
            dialog->reject();
            return;
        }
        dialog->selectFile(name);
        static_cast<QDialog *>(dialog)->accept();
    });
}

} // namespace PageTest

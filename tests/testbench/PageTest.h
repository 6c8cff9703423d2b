#pragma once

// What the page tests share: the driver fixture (emulated device, scripting, message boxes) and
// the memo lines and buttons of a page.

#include "DriverTest.h"

#include <QFileDialog>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>
#include <QTimer>

#include <algorithm>

namespace PageTest {

using namespace DriverTest;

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

// Whether every button of the page is enabled again. The buttons of the dialogs the page owns are
// left out (a file dialog's own buttons may well be disabled): they sit in another window.
inline bool allButtonsEnabled(const QWidget *page, Qt::FindChildOptions options = Qt::FindChildrenRecursively)
{
    const auto buttons = page->findChildren<QPushButton *>(QString(), options);
    return std::all_of(buttons.cbegin(), buttons.cend(),
                       [page](QPushButton *b) { return b->window() != page->window() || b->isEnabled(); });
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

#pragma once

// What the page tests share: the driver fixture (emulated device, scripting, message boxes) and
// the memo lines and buttons of a page.

#include "DriverTest.h"

#include <QFileDialog>
#include <QFileInfo>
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

// Answers the file dialog once it shows: chooses the name (and the filter of that index) and
// accepts, or cancels when the name is empty or accept is false; notes the name it proposed.
inline void answerFileDialog(QObject *context, QFileDialog *dialog, const QString &name, int filter = -1,
                             bool accept = true, QString *proposed = nullptr)
{
    QTimer::singleShot(0, context, [=] {
        if (!dialog->isVisible()) {
            answerFileDialog(context, dialog, name, filter, accept, proposed); // not shown yet: try again
            return;
        }
        if (proposed)
            *proposed = QFileInfo(dialog->selectedFiles().value(0)).fileName();
        if (!accept || name.isEmpty()) {
            dialog->reject();
            return;
        }
        if (filter >= 0)
            dialog->selectNameFilter(dialog->nameFilters().at(filter));
        dialog->selectFile(name);
        static_cast<QDialog *>(dialog)->accept();
    });
}

} // namespace PageTest

#pragma once

// What the page tests share: the driver fixture (emulated device, scripting, message boxes) and
// the memo lines and buttons of a page.

#include "DriverTest.h"
#include "ExceptionGuard.h"
#include "TempHome.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QLocale>
#include <QTest>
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

// The value of the memo line of that name (" name   : value"), without the blanks around it.
inline QString memoValue(const QPlainTextEdit *memo, const QString &name)
{
    for (const QString &line : memoLines(memo)) {
        const qsizetype colon = line.indexOf(QStringLiteral(": "));
        if (colon > 0 && line.left(colon).trimmed() == name)
            return line.mid(colon + 2).trimmed();
    }
    return QStringLiteral("<no line %1>").arg(name);
}

// Whether every button of the page is enabled again. The buttons of the dialogs the page owns are
// left out (a file dialog's own buttons may well be disabled): they sit in another window.
inline bool allButtonsEnabled(const QWidget *page, Qt::FindChildOptions options = Qt::FindChildrenRecursively)
{
    const auto buttons = page->findChildren<QPushButton *>(QString(), options);
    return std::all_of(buttons.cbegin(), buttons.cend(),
                       [page](QPushButton *b) { return b->window() != page->window() || b->isEnabled(); });
}

// The calls of the log as "method tag", and for a tag sent or added "method tag value", the value
// as its type carries it (whole number, VLN text, date-time, text).
inline QStringList tagCalls()
{
    QStringList out;
    for (const VelmoCall &c : world().callLog()) {
        QString s = c.methodName() + QLatin1Char(' ') + c.input(VelmoId::TagNumber).toString();
        if (c.method == VelmoId::FNAddTag || c.method == VelmoId::FNSendTag || c.method == VelmoId::FNSendTagOperation) {
            switch (c.input(VelmoId::TagType).toInt()) {
            case 0: s += QLatin1Char(' ') + c.input(VelmoId::TagValueInt).toString(); break;
            case 3: s += QLatin1Char(' ') + c.input(VelmoId::TagValueVLN).toString(); break;
            case 6: s += QLatin1Char(' ') + c.input(VelmoId::TagValueDateTime).toDateTime().toString(Qt::ISODate); break;
            default: s += QLatin1Char(' ') + c.input(VelmoId::TagValueStr).toString(); break;
            }
        }
        out << s;
    }
    return out;
}

inline QStringList tagTexts(const QList<EmuTag> &tags)
{
    QStringList out;
    for (const EmuTag &tag : tags)
        out << tag.toString();
    return out;
}

// The tags the device took for the document being formed, and for its last item.
inline QStringList documentTags()
{
    return device([](EmulatedDevice &d) { return tagTexts(d.receipt.tags); });
}

inline QStringList itemTags()
{
    return device([](EmulatedDevice &d) { return tagTexts(d.receipt.items.last().tags); });
}

// Answers the file dialog once it shows: chooses Name (and the name filter of index Filter, unless
// it is -1) and accepts; cancels when Name is empty or Accept is false. Proposed, when given, gets
// the file name the dialog proposed.
inline void answerFileDialog(QObject *context, QFileDialog *dialog, const QString &name, int filter = -1,
                             bool accept = true, QString *proposed = nullptr)
{
    whenShown(
        context, [dialog] { return dialog->isVisible() ? dialog : nullptr; },
        [=](QFileDialog *dialog) {
            if (proposed)
                *proposed = QFileInfo(dialog->selectedFiles().value(0)).fileName();
            if (filter >= 0)
                dialog->selectNameFilter(dialog->nameFilters().at(filter));
            if (!accept || name.isEmpty()) {
                dialog->reject();
                return;
            }
            dialog->selectFile(name);
            static_cast<QDialog *>(dialog)->accept();
        });
}

// The set-up many page tests share: folders of their own, the Russian locale, the errors the
// application would show collected (none may be left after a test), and a new page of class P
// on a device as new before every test. The test class forwards its initTestCase, init and
// cleanup slots to it.
template<class P>
struct PageFixture
{
    TempHome home;
    P *page = nullptr;
    QStringList errors;

    void initTestCase()
    {
        QVERIFY(home.isValid());
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        setExceptionDisplay([this](const QString &message) { errors << message; });
    }
    void init()
    {
        resetDevice();
        errors.clear();
        page = new P;
        page->show();
    }
    void cleanup()
    {
        delete page;
        page = nullptr;
        QVERIFY(errors.isEmpty());
    }
    // A button of the page by its object name; a misspelt name ends the test at once.
    QPushButton *button(const QString &name) const
    {
        auto *b = page->template findChild<QPushButton *>(name);
        if (!b)
            qFatal("no button %s", qPrintable(name));
        return b;
    }
};

} // namespace PageTest

// Every page of the wizard fits its window at the window's first size: no control lies outside
// the window or its parent, none is narrower or lower than its text needs, and no list has
// columns wider than itself. The language is read once per process: CTest runs this program once
// in Russian and once in English (ORDALEN_TEST_LANGUAGE=EN).
//
// With MORVANTEL_SCREENSHOT_DIR set, a picture of the window with each page is saved there.

#include "ComportUtils.h"
#include "ExceptionGuard.h"
#include "FittedWindow.h"
#include "LangUtils.h"
#include "TempHome.h"
#include "WizardApp.h"
#include "WizardTestMain.h"
#include "WizardTest.h"
#include "fmuCheckConnection.h"
#include "fmuMain.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>

namespace {

// Whether a push button's text fits the contents rectangle its style draws it in.
bool pushTextFits(const QPushButton *Button)
{
    QStyleOptionButton option;
    option.initFrom(Button);
    option.text = Button->text();
    option.rect = Button->rect();
    const QRect contents = Button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, Button);
    QSize text = Button->fontMetrics().size(Qt::TextShowMnemonic, Button->text());
    if (!Button->icon().isNull())
        text.rwidth() += Button->iconSize().width() + 4;
    return contents.width() >= text.width() && contents.height() >= text.height();
}

// What is wrong with a control that shows: outside the window or its parent, or smaller than its
// content needs. Empty when nothing is.
QString problem(const QWidget *Control, const QWidget *Window)
{
    const QRect inWindow(Control->mapTo(Window, QPoint(0, 0)), Control->size());
    if (!Window->rect().contains(inWindow))
        return QStringLiteral("outside the window");
    if (!Control->parentWidget()->rect().contains(Control->geometry()))
        return QStringLiteral("outside its parent");
    const QSize size = Control->size();
    if (const auto *push = qobject_cast<const QPushButton *>(Control)) {
        if (!pushTextFits(push))
            return QStringLiteral("text clipped");
    } else if (const auto *button = qobject_cast<const QAbstractButton *>(Control)) {
        if (!button->text().isEmpty() && (size.width() < button->sizeHint().width() || size.height() < button->sizeHint().height()))
            return QStringLiteral("text clipped");
    } else if (const auto *label = qobject_cast<const QLabel *>(Control)) {
        if (label->text().isEmpty() || label->pixmap().isNull() == false)
            return {};
        if (label->wordWrap() ? size.height() < label->heightForWidth(size.width())
                              : size.width() < label->sizeHint().width() || size.height() < label->sizeHint().height())
            return QStringLiteral("text clipped");
    } else if (qobject_cast<const QLineEdit *>(Control) || qobject_cast<const QComboBox *>(Control)
               || qobject_cast<const QAbstractSpinBox *>(Control)) {
        const QSize least = Control->minimumSizeHint();
        if (size.width() < least.width() || size.height() < least.height())
            return QStringLiteral("smaller than its least size");
    } else if (const auto *list = qobject_cast<const QTreeView *>(Control)) {
        if (!list->isHeaderHidden() && list->header()->length() > list->viewport()->width())
            return QStringLiteral("columns wider than the list");
        for (int i = 0; i < list->header()->count(); ++i) {
            const QString title = list->model()->headerData(i, Qt::Horizontal).toString();
            if (list->header()->sectionSize(i) < list->fontMetrics().horizontalAdvance(title))
                return QStringLiteral("column \"%1\" cut").arg(title);
        }
    }
    return {};
}

bool isControl(const QWidget *W)
{
    return qobject_cast<const QAbstractButton *>(W) || qobject_cast<const QLabel *>(W)
           || qobject_cast<const QLineEdit *>(W) || qobject_cast<const QComboBox *>(W)
           || qobject_cast<const QAbstractSpinBox *>(W) || qobject_cast<const QTreeView *>(W);
}

// The controls of Root that show and have a problem, one line each.
QStringList problems(const QWidget *Root, const QWidget *Window)
{
    QStringList found;
    for (const QWidget *control : Root->findChildren<QWidget *>()) {
        if (!control->isVisibleTo(Window) || !isControl(control))
            continue;
        // The parts of a compound control (a spin box's edit) are its own business.
        if (qobject_cast<const QAbstractSpinBox *>(control->parentWidget())
            || qobject_cast<const QComboBox *>(control->parentWidget()))
            continue;
        const QString what = problem(control, Window);
        if (!what.isEmpty())
            found << QStringLiteral("%1 (%2) %3x%4: %5")
                         .arg(control->objectName(), QString::fromLatin1(control->metaObject()->className()))
                         .arg(control->width())
                         .arg(control->height())
                         .arg(what);
    }
    return found;
}

} // namespace

class WizardPageLayoutTest : public QObject
{
    Q_OBJECT
    QTemporaryDir m_sysfs;
    QStringList m_messages;

private Q_SLOTS:
    void initTestCase()
    {
        QCOMPARE(GetLanguage().toUtf8(), qEnvironmentVariable("ORDALEN_TEST_LANGUAGE", QStringLiteral("RU")).toUtf8());
        // Without the catalogue the pages would be measured with their Russian texts.
        QCOMPARE(GetRes("Далее >"), GetLanguage() == QStringLiteral("EN") ? QStringLiteral("Next >") : QStringLiteral("Далее >"));
        // The search page lists no port of the machine.
        QVERIFY(m_sysfs.isValid());
        TSerialPorts::SetSysClassFolder(m_sysfs.path());
        setExceptionDisplay([this](const QString &message) { m_messages << message; });
        WizardTest::resetWizard();
    }

    void everyPageFitsTheFirstSize()
    {
        const QString shots = qEnvironmentVariable("MORVANTEL_SCREENSHOT_DIR");
        TfmMain w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const QSize first = w.size();
        QCOMPARE(first, fittedWindowSize(w));
        QStringList found = problems(w.pnlBottom, &w);
        for (int i = 0; i < w.Pages().GetCount(); ++i) {
            w.ShowPage(i);
            QCoreApplication::processEvents();
            TParamPage *page = w.CurrentPage();
            Controller().CurrentPage = page;
            // A network check page runs its check once shown; its result is part of the page.
            if (qobject_cast<TCheckConnectionPage *>(page))
                QTRY_VERIFY(w.btnNext->isEnabled());
            QCoreApplication::processEvents();
            QCOMPARE(w.size(), first);
            for (const QString &problem : problems(page, &w))
                found << page->objectName() + QLatin1Char(' ') + problem;
            if (!shots.isEmpty())
                w.grab().save(QDir(shots).filePath(QStringLiteral("wizard-%1-%2-%3.png")
                                                       .arg(GetLanguage().toLower())
                                                       .arg(i, 2, 10, QLatin1Char('0'))
                                                       .arg(page->objectName())));
        }
        QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char('\n'))));
        QVERIFY(m_messages.isEmpty());
    }
};

int main(int argc, char *argv[])
{
    return RunWizardTest<WizardPageLayoutTest>(argc, argv);
}

#include "tst_wizardpagelayout.moc"

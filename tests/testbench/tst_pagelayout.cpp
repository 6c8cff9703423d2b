// Every page of the tree fits the main window at its first-start size: the window does not grow
// or leave the screen, no button text is clipped, and the group list keeps its width.
//
// With MORVANTEL_SCREENSHOT_DIR set, a picture of the window with each page is saved there.

#include "ExceptionGuard.h"
#include "TempHome.h"
#include "VelmoEmulator.h"
#include "fmuMain.h"
#include "fmuTabbedPage.h"
#include "untPageTable.h"

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QScreen>
#include <QTabWidget>
#include <QTest>

namespace {

QStringList messages;

// Whether the button's text fits: a push button's text within the contents rectangle its style
// draws it in, a check or radio box at its size hint (the box and its text).
bool textFits(const QAbstractButton *Button)
{
    const auto *push = qobject_cast<const QPushButton *>(Button);
    if (!push)
        return Button->width() >= Button->sizeHint().width() && Button->height() >= Button->sizeHint().height();
    QStyleOptionButton option;
    option.initFrom(push);
    option.text = push->text();
    option.rect = push->rect();
    const QRect contents = push->style()->subElementRect(QStyle::SE_PushButtonContents, &option, push);
    const QSize text = push->fontMetrics().size(Qt::TextShowMnemonic, push->text());
    return contents.width() >= text.width() && contents.height() >= text.height();
}

// The buttons (push, check, radio) of Root that show and are narrower or lower than their text
// needs.
QStringList clippedButtons(const QWidget *Root, const QWidget *Window)
{
    QStringList clipped;
    const auto buttons = Root->findChildren<QAbstractButton *>();
    for (const QAbstractButton *button : buttons) {
        if (!button->isVisibleTo(Window) || button->text().isEmpty())
            continue;
        if (!textFits(button))
            clipped << QStringLiteral("%1 \"%2\" %3x%4").arg(button->objectName(), button->text()).arg(button->width()).arg(button->height());
    }
    return clipped;
}

} // namespace

class TestPageLayout : public QObject
{
    Q_OBJECT
    TempHome m_home;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        setExceptionDisplay([](const QString &message) { messages << message; });
        VelmoWorld::instance().reset();
    }

    void everyPageFitsTheFirstStartSize()
    {
        const QString shots = qEnvironmentVariable("MORVANTEL_SCREENSHOT_DIR");
        const QSize designed(TfmMain::DesignedWidth, TfmMain::DesignedHeight);
        TfmMain w(PageTree());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.size(), designed);
        const QRect screen = w.screen()->availableGeometry();
        const int listWidth = w.ListBox->width();
        QStringList problems = clippedButtons(w.pnlInfo, &w);
        int pages = 0;
        for (int row = 0; row < w.GroupCount(); ++row) {
            w.ListBox->setCurrentRow(row);
            TfmTabbedPage *group = w.GroupPage(row);
            QCOMPARE(w.ShownPage(), group);
            for (int tab = 0; tab < group->PageControl->count(); ++tab) {
                group->PageControl->setCurrentIndex(tab);
                QCoreApplication::processEvents();
                TPage *page = group->PageAt(tab);
                QVERIFY(page);
                const QString where = QStringLiteral("%1/%2").arg(row).arg(page->objectName());
                if (w.size() != designed)
                    problems << QStringLiteral("%1: window %2x%3").arg(where).arg(w.width()).arg(w.height());
                if (!screen.contains(w.frameGeometry()))
                    problems << where + QStringLiteral(": window leaves the screen");
                if (w.ListBox->width() != listWidth)
                    problems << QStringLiteral("%1: group list %2 wide, not %3").arg(where).arg(w.ListBox->width()).arg(listWidth);
                for (const QString &button : clippedButtons(page, &w))
                    problems << where + QStringLiteral(": ") + button;
                if (!shots.isEmpty())
                    w.grab().save(QDir(shots).filePath(QStringLiteral("page-%1-%2.png").arg(row, 2, 10, QLatin1Char('0')).arg(page->objectName())));
                ++pages;
            }
        }
        QCOMPARE(pages, 66);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
        QVERIFY(messages.isEmpty());
    }

    void placeholderSaysItIsNotBuilt()
    {
        // Every page of the program is built; a row still to be built would show this.
        for (const TPageGroupInfo &group : PageTree())
            for (const TPageInfo &info : group.Pages)
                QVERIFY2(info.Create != Placeholder, info.ClassName);
        std::unique_ptr<TPage> placeholder(CreateTreePage({"Страница", "TfmNotYet", Placeholder}, nullptr));
        QVERIFY(qobject_cast<TfmPlaceholder *>(placeholder.get()));
        QCOMPARE(placeholder->objectName(), QStringLiteral("fmNotYet"));
        const auto labels = placeholder->findChildren<QLabel *>();
        QCOMPARE(labels.size(), 1);
        QCOMPARE(labels.first()->text(), QStringLiteral("Эта страница ещё не создана."));
    }
};

QTEST_MAIN(TestPageLayout)
#include "tst_pagelayout.moc"

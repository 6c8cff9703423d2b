#pragma once

// The layout check of the main window: every page of a tree, opened in the window at its
// first-start size, shows all its buttons and the top of its memos without scrolling, with no
// button text clipped, every tab of every group shows without the tab bar's scroll arrows, and
// neither the window nor the group list moves or grows. The language is the process's (read
// once), so the Russian and the English windows are two test programs.
//
// The check runs on a laptop screen of 1366×768: the offscreen platform is given that screen
// before the application starts (LayoutTestMain).

#include "fmuMain.h"
#include "fmuTabbedPage.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

#include <algorithm>

namespace PageLayout {

// The smallest screen the window is made for, and what the desktop around the window takes of
// it: a title bar and two panels (top and bottom, or one of them and a dock at the side).
inline constexpr QSize Laptop(1366, 768);
inline constexpr int TitleBarHeight = 30;
inline constexpr int PanelsHeight = 80;
inline constexpr int DockWidth = 80;

// The room the window may take on that screen.
inline QSize WindowRoom()
{
    return QSize(Laptop.width() - DockWidth, Laptop.height() - PanelsHeight - TitleBarHeight);
}

// Lines a memo shows at least of its top, so that its first result lines can be read.
inline constexpr int MemoTopLines = 3;

// Whether the button's text fits: a push button's text within the contents rectangle its style
// draws it in, a check or radio box at its size hint (the box and its text).
inline bool textFits(const QAbstractButton *Button)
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
inline QStringList clippedButtons(const QWidget *Root, const QWidget *Window)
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

inline QString describe(const QWidget *Control)
{
    QString text;
    if (const auto *button = qobject_cast<const QAbstractButton *>(Control))
        text = button->text();
    return QStringLiteral("%1 %2 \"%3\"").arg(QString::fromLatin1(Control->metaObject()->className()), Control->objectName(), text);
}

// The scroll box a control lies in below Page (a page's own scroll box), or nullptr.
inline const QAbstractScrollArea *ownScrollBox(const QWidget *Control, const QWidget *Page)
{
    for (const QWidget *w = Control->parentWidget(); w && w != Page; w = w->parentWidget()) {
        if (const auto *box = qobject_cast<const QAbstractScrollArea *>(w))
            return box;
    }
    return nullptr;
}

// The controls of Page, shown in its tab sheet Sheet, that the user cannot reach without
// scrolling the sheet: a button not wholly in the sheet's visible area, a memo (a page's own
// scroll box likewise) whose frame and first lines are not. Controls inside a page's own scroll
// box scroll there and are left out.
inline QStringList controlsOutOfView(const QWidget *Page, const QScrollArea *Sheet, const QWidget *Window)
{
    QStringList problems;
    const QWidget *viewport = Sheet->viewport();
    const QRect visible = viewport->rect();
    const auto placed = [viewport](const QWidget *control) {
        return QRect(control->mapTo(viewport, QPoint(0, 0)), control->size());
    };
    const auto buttons = Page->findChildren<QAbstractButton *>();
    for (const QAbstractButton *button : buttons) {
        if (!button->isVisibleTo(Window) || ownScrollBox(button, Page))
            continue;
        const QRect r = placed(button);
        if (!visible.contains(r))
            problems << QStringLiteral("%1 at %2,%3 %4x%5 beyond %6x%7")
                            .arg(describe(button))
                            .arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height())
                            .arg(visible.width()).arg(visible.height());
    }
    const auto boxes = Page->findChildren<QAbstractScrollArea *>();
    for (const QAbstractScrollArea *box : boxes) {
        const bool memo = qobject_cast<const QPlainTextEdit *>(box) || qobject_cast<const QTextEdit *>(box);
        if (!(memo || qobject_cast<const QScrollArea *>(box)) || !box->isVisibleTo(Window) || ownScrollBox(box, Page))
            continue;
        const int top = 2 * box->frameWidth() + MemoTopLines * box->fontMetrics().lineSpacing();
        const QRect r = placed(box);
        const QRect head(r.topLeft(), QSize(r.width(), top));
        if (r.height() < top)
            problems << QStringLiteral("%1 %2 high, lower than its top of %3").arg(describe(box)).arg(r.height()).arg(top);
        else if (!visible.contains(head))
            problems << QStringLiteral("%1 at %2,%3 %4x%5, its top %6 high not within %7x%8")
                            .arg(describe(box))
                            .arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).arg(top)
                            .arg(visible.width()).arg(visible.height());
    }
    return problems;
}

// The width a tab needs to show Caption whole in Bar's font and style: the hint of a bar with
// that one tab.
inline int wholeTabWidth(const QTabBar *Bar, const QString &Caption)
{
    QTabBar probe;
    probe.setStyle(Bar->style());
    probe.setFont(Bar->font());
    probe.addTab(Caption);
    return probe.sizeHint().width();
}

// Characters of its caption a cut tab still shows, so that the tabs of a group can be told apart.
inline constexpr int TabShownCharacters = 6;

// The tabs of a group that the user cannot see or read at once: a tab not wholly within the
// visible part of the tab bar, a bar not within its group, scroll arrows in use, a tab cut to
// fewer than its first characters, or cut without its whole caption as its tool tip.
inline QStringList tabsOutOfView(const QTabWidget *Tabs)
{
    QStringList problems;
    const QTabBar *bar = Tabs->tabBar();
    const QRect barRect(bar->mapTo(Tabs, QPoint(0, 0)), bar->size());
    if (!Tabs->rect().contains(barRect))
        problems << QStringLiteral("tab bar at %1,%2 %3x%4 beyond its group %5 wide")
                        .arg(barRect.x()).arg(barRect.y()).arg(barRect.width()).arg(barRect.height()).arg(Tabs->width());
    const auto arrows = bar->findChildren<QAbstractButton *>();
    if (std::any_of(arrows.begin(), arrows.end(), [](const QAbstractButton *arrow) { return arrow->isVisible(); }))
        problems << QStringLiteral("scroll arrows shown");
    for (int i = 0; i < bar->count(); ++i) {
        const QString caption = bar->tabText(i);
        const QRect r = bar->tabRect(i);
        if (!bar->rect().contains(r))
            problems << QStringLiteral("tab \"%1\" at %2..%3 beyond the tab bar's %4").arg(caption).arg(r.left()).arg(r.right()).arg(bar->width());
        if (r.width() >= wholeTabWidth(bar, caption))
            continue;
        if (r.width() < wholeTabWidth(bar, caption.left(TabShownCharacters) + QChar(0x2026)))
            problems << QStringLiteral("tab \"%1\" cut to %2").arg(caption).arg(r.width());
        if (bar->tabToolTip(i) != caption)
            problems << QStringLiteral("tab \"%1\" cut, tool tip \"%2\"").arg(caption, bar->tabToolTip(i));
    }
    return problems;
}

struct TLayoutResult
{
    QStringList Problems;
    int Pages = 0;
};

// Opens every page of Tree in a new main window at its first-start size and collects what does
// not fit. With Shots set, a picture of the window with each page is saved there, named with
// Language.
inline TLayoutResult CheckTreeLayout(const QList<TPageGroupInfo> &Tree, const QString &Shots, const QString &Language)
{
    TLayoutResult result;
    QStringList &problems = result.Problems;
    const QSize designed(TfmMain::DesignedWidth, TfmMain::DesignedHeight);
    TfmMain w(Tree);
    w.show();
    if (!QTest::qWaitForWindowExposed(&w)) {
        problems << QStringLiteral("window not shown");
        return result;
    }
    if (w.size() != designed)
        problems << QStringLiteral("window %1x%2 at start").arg(w.width()).arg(w.height());
    const QRect screen = w.screen()->availableGeometry();
    const int listWidth = w.ListBox->width();
    problems << clippedButtons(w.pnlInfo, &w);
    for (int row = 0; row < w.GroupCount(); ++row) {
        w.ListBox->setCurrentRow(row);
        TfmTabbedPage *group = w.GroupPage(row);
        if (w.ShownPage() != group)
            problems << QStringLiteral("group %1 not shown").arg(row);
        QCoreApplication::processEvents();
        for (const QString &tab : tabsOutOfView(group->PageControl))
            problems << QStringLiteral("group %1: %2").arg(row + 1).arg(tab);
        for (int tab = 0; tab < group->PageControl->count(); ++tab) {
            group->PageControl->setCurrentIndex(tab);
            QCoreApplication::processEvents();
            TPage *page = group->PageAt(tab);
            const auto *sheet = qobject_cast<QScrollArea *>(group->PageControl->widget(tab));
            if (!page || !sheet) {
                problems << QStringLiteral("%1/%2: no page").arg(row).arg(tab);
                continue;
            }
            const QString where = QStringLiteral("%1/%2").arg(row).arg(page->objectName());
            if (w.size() != designed)
                problems << QStringLiteral("%1: window %2x%3").arg(where).arg(w.width()).arg(w.height());
            if (!screen.contains(w.frameGeometry()))
                problems << where + QStringLiteral(": window leaves the screen");
            if (w.ListBox->width() != listWidth)
                problems << QStringLiteral("%1: group list %2 wide, not %3").arg(where).arg(w.ListBox->width()).arg(listWidth);
            for (const QString &button : clippedButtons(page, &w))
                problems << where + QStringLiteral(": clipped ") + button;
            for (const QString &control : controlsOutOfView(page, sheet, &w))
                problems << where + QStringLiteral(": ") + control;
            if (!Shots.isEmpty())
                w.grab().save(QDir(Shots).filePath(QStringLiteral("page-%1-%2-%3.png").arg(Language).arg(row, 2, 10, QLatin1Char('0')).arg(page->objectName())));
            ++result.Pages;
        }
    }
    return result;
}

// The test program's main: the offscreen platform gets a screen of the laptop's size (its
// default screen is smaller than the window); another platform keeps its own screens.
template<class TTest>
int LayoutTestMain(int argc, char *argv[])
{
    QTemporaryDir dir;
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform == "offscreen" && dir.isValid()) {
        const QString config = dir.filePath(QStringLiteral("screen.json"));
        QFile file(config);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(QStringLiteral(R"({"screens": [{"name": "laptop", "x": 0, "y": 0, "width": %1, "height": %2, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
                           .arg(Laptop.width()).arg(Laptop.height()).toUtf8());
            file.close();
            qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(config));
        }
    }
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TTest test;
    return QTest::qExec(&test, argc, argv);
}

} // namespace PageLayout

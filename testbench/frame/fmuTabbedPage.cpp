#include "fmuTabbedPage.h"

#include "ExceptionGuard.h"
#include "ScrollBox.h"

#include <QApplication>
#include <QProxyStyle>
#include <QResizeEvent>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionTabWidgetFrame>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

namespace {

// The application's style with half its room beside a tab's caption, so that more of a long
// group's captions show whole.
class TNarrowTabStyle : public QProxyStyle
{
public:
    TNarrowTabStyle() : QProxyStyle(QApplication::style()->name()) {}

    int pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const override
    {
        const int value = QProxyStyle::pixelMetric(metric, option, widget);
        return metric == PM_TabBarTabHSpace ? value / 2 : value;
    }
};

// A group's tab bar that shows every tab: when the captions need more than the bar's room, the
// longest are cut to one width, as far as needed, with "…" and their whole caption as tool tip.
// The scroll arrows are left only for a room too small even for that.
class TPageTabBar : public QTabBar
{
public:
    explicit TPageTabBar(QWidget *parent = nullptr) : QTabBar(parent)
    {
        auto *style = new TNarrowTabStyle;
        style->setParent(this);
        setStyle(style);
        setElideMode(Qt::ElideRight);
    }

    // Fits the tabs into Room pixels.
    void Fit(int Room)
    {
        QList<int> widths;
        for (int i = 0; i < count(); ++i)
            widths << QTabBar::tabSizeHint(i).width();
        const int cap = WidestFitting(widths, Room);
        for (int i = 0; i < count(); ++i)
            setTabToolTip(i, widths[i] > cap ? tabText(i) : QString());
        if (cap != FCap) {
            FCap = cap;
            // Setting the elide mode is what makes the bar measure its tabs anew.
            setElideMode(elideMode());
        }
    }

    // The largest width W such that the tabs, none wider than W, take at most Room: INT_MAX
    // when they fit as they are.
    static int WidestFitting(QList<int> Widths, int Room)
    {
        std::sort(Widths.begin(), Widths.end());
        for (int i = 0; i < Widths.size(); ++i) {
            const int left = int(Widths.size()) - i;
            if (Widths[i] * left > Room)
                return qMax(0, Room / left);
            Room -= Widths[i];
        }
        return INT_MAX;
    }

protected:
    QSize tabSizeHint(int index) const override
    {
        QSize size = QTabBar::tabSizeHint(index);
        size.setWidth(qMin(size.width(), FCap));
        return size;
    }

private:
    int FCap = INT_MAX;
};

// A group's tab widget: its bar fits its tabs into the room the widget gives it.
class TPageControl : public QTabWidget
{
public:
    explicit TPageControl(QWidget *parent = nullptr) : QTabWidget(parent)
    {
        FBar = new TPageTabBar(this);
        setTabBar(FBar);
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        // The room the style gives the bar at this width.
        QStyleOptionTabWidgetFrame option;
        initStyleOption(&option);
        option.tabBarSize.setWidth(event->size().width());
        option.rect.setSize(event->size());
        FBar->Fit(style()->subElementRect(QStyle::SE_TabWidgetTabBar, &option, this).width());
        QTabWidget::resizeEvent(event);
    }

private:
    TPageTabBar *FBar;
};

} // namespace

TfmTabbedPage::TfmTabbedPage(QWidget *AOwner) : TPage(AOwner)
{
    setObjectName(QStringLiteral("fmTabbedPage"));
    setWindowTitle(QStringLiteral("TabbedPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    PageControl = new TPageControl(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    layout->addWidget(PageControl);
    connect(PageControl, &QTabWidget::currentChanged, this, guarded(this, &TfmTabbedPage::PageControlChange));
}

TPage *TfmTabbedPage::PageAt(int Index) const
{
    auto *sheet = qobject_cast<QScrollArea *>(PageControl->widget(Index));
    return sheet ? qobject_cast<TPage *>(sheet->widget()) : nullptr;
}

TPage *TfmTabbedPage::ActivePage() const
{
    return PageAt(PageControl->currentIndex());
}

void TfmTabbedPage::AddPage(TPage *Page)
{
    // The sheet scrolls a page larger than the window instead of growing the window: every
    // page fits the window's first-start size. As an unnamed sheet whose one child is the page,
    // it keeps the control paths under which the pages' values are stored.
    auto *sheet = new TScrollBox;
    sheet->setFrameShape(QFrame::NoFrame);
    sheet->setWidgetResizable(true);
    Page->setWindowFlags(Qt::Widget);
    sheet->setWidget(Page);
    PageControl->addTab(sheet, Page->windowTitle());
    Page->setVisible(true);
    if (!FActive)
        FActive = ActivePage();
}

void TfmTabbedPage::UpdatePage()
{
    if (TPage *page = ActivePage())
        page->UpdatePage();
}

void TfmTabbedPage::UpdateObject()
{
    if (TPage *page = ActivePage())
        page->UpdateObject();
}

int TfmTabbedPage::IndexOf(const TPage *Page) const
{
    for (int i = 0; i < PageControl->count(); ++i) {
        if (PageAt(i) == Page)
            return i;
    }
    return -1;
}

void TfmTabbedPage::PageControlChange(int Index)
{
    const int active = IndexOf(FActive);
    if (PageNotifier().DriverInUse() && active >= 0 && Index != active) {
        // No other tab while the driver is in use, whatever switched it (the tab widget takes
        // Ctrl+Tab with the window's lock on its bar too): it goes back before the other page
        // is told it was shown, so that page calls nothing beside the work.
        const QSignalBlocker blocker(PageControl);
        PageControl->setCurrentIndex(active);
        return;
    }
    // Qt reports the change after it happened: the page left is the one remembered.
    QPointer<TPage> left = FActive;
    FActive = PageAt(Index);
    if (left && left != FActive)
        left->UpdateObject();
    if (FActive)
        FActive->UpdatePage();
}

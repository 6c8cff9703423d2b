#include "fmuTabbedPage.h"

#include "ExceptionGuard.h"

#include <QScrollArea>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>

TfmTabbedPage::TfmTabbedPage(QWidget *AOwner) : TPage(AOwner)
{
    setObjectName(QStringLiteral("fmTabbedPage"));
    setWindowTitle(QStringLiteral("TabbedPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    PageControl = new QTabWidget(this);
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
    auto *sheet = new QScrollArea;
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

#include "fmuTabbedPage.h"

#include "ExceptionGuard.h"
#include "ScrollBox.h"

#include <QScrollArea>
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

void TfmTabbedPage::PageControlChange(int Index)
{
    // Qt reports the change after it happened: the page left is the one remembered.
    QPointer<TPage> left = FActive;
    FActive = PageAt(Index);
    if (left && left != FActive)
        left->UpdateObject();
    if (FActive)
        FActive->UpdatePage();
}

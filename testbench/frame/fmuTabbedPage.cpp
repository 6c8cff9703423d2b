#include "fmuTabbedPage.h"

#include "ExceptionGuard.h"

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
    QWidget *sheet = PageControl->widget(Index);
    if (!sheet)
        return nullptr;
    for (QObject *child : sheet->children()) {
        if (qobject_cast<QWidget *>(child))
            return qobject_cast<TPage *>(child);
    }
    return nullptr;
}

TPage *TfmTabbedPage::ActivePage() const
{
    return PageAt(PageControl->currentIndex());
}

void TfmTabbedPage::AddPage(TPage *Page)
{
    auto *sheet = new QWidget;
    auto *layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    Page->setParent(sheet);
    Page->setWindowFlags(Qt::Widget);
    layout->addWidget(Page);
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

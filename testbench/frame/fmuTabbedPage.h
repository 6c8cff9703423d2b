#pragma once

#include "untPages.h"

#include <QPointer>

class QTabWidget;

// A page group: one tab per page, each tab sheet a scroll area holding its page.
class TfmTabbedPage : public TPage
{
    Q_OBJECT
public:
    explicit TfmTabbedPage(QWidget *AOwner = nullptr);

    // The page on the active tab gets UpdatePage / UpdateObject.
    void UpdatePage() override;
    void UpdateObject() override;

    // A new tab sheet (an unnamed scroll area) holding Page, captioned with the page's caption.
    void AddPage(TPage *Page);
    // The page of tab Index; nullptr when there is none.
    TPage *PageAt(int Index) const;
    TPage *ActivePage() const;
    // The tab of Page; -1 when it has none here.
    int IndexOf(const TPage *Page) const;

    QTabWidget *PageControl = nullptr;

private:
    void PageControlChange(int Index);

    QPointer<TPage> FActive; // the page of the active tab, to be left on a tab change
};

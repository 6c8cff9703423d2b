#pragma once

#include "BaseForm.h"
#include "untController.h"

#include <QList>
#include <QString>

#include <memory>

class QColor;
class QLabel;
class TParamPages;

// The base of every wizard page. The main window shows one page at a time; "Далее >" asks the
// page shown for its Next, which checks the input, keeps it in the controller and names the
// class of the page that follows (Controller().NextPageClass). Every page class declares
// Q_OBJECT: pages are found by class, derived classes included.
class TParamPage : public TBaseFrame
{
    Q_OBJECT
public:
    explicit TParamPage(QWidget *AOwner = nullptr);
    ~TParamPage() override;

    // The page from which this one was last reached by "Далее >" (null at start). A page may
    // point it elsewhere when it is shown, so that "< Назад" skips pages.
    TParamPage *PrevPage = nullptr;

    // The window is closing: background work stops here.
    virtual void CloseEvent() {}
    // "Далее >" pressed: an exception keeps the wizard on the page.
    virtual void Next() {}
    // "< Назад" pressed, before the previous page is shown.
    virtual void Prev() {}
    virtual void UpdatePage() {}
    virtual void SetDefaults() {}
    virtual void UpdateObject() {}
    // "Вернуться в начало" pressed, before the first page is shown.
    virtual void Home() {}
    // The page is made visible by the main window (each time it becomes the page shown); it
    // may disable the navigation buttons here.
    virtual void FormShow() {}

    // Leaves its list (if any) and joins AOwner (if given).
    void SetOwner(TParamPages *AOwner);
    TParamPages *Owner() const { return FOwner; }

    // The designed size of the page's client area; the main window grows to fit the largest.
    QSize DesignedSize() const { return FDesignedSize; }

protected:
    // The caption goes to the main window's header.
    void SetDesign(const QString &Caption, int Width, int Height);

private:
    friend class TParamPages;
    TParamPages *FOwner = nullptr;
    QSize FDesignedSize{400, 200};
};

// The main window's pages, in registration order. Destroying the list destroys its pages.
class TParamPages
{
public:
    TParamPages() = default;
    ~TParamPages();
    TParamPages(const TParamPages &) = delete;
    TParamPages &operator=(const TParamPages &) = delete;

    int GetCount() const;
    // Null outside 0..count-1.
    TParamPage *GetItem(int Index) const;
    int IndexOf(const TParamPage *Page) const;
    // The first page, in list order, of the class or of a class derived from it; null when none.
    TParamPage *PageByClass(TParamPageClass AClass) const;
    // The first page whose "tag" property equals ATag; -1 when none.
    int PageIndexByTag(int ATag) const;

    // The page operation of the same name on every page, in list order.
    void CloseEvent();
    void UpdatePage();
    void UpdateObject();

private:
    friend class TParamPage;
    void Add(TParamPage *Page);
    void Remove(TParamPage *Page);

    std::unique_ptr<QList<TParamPage *>> FList; // only while it holds a page
};

// The wizard's questions and messages. A question is an OK/Cancel warning with Cancel
// preselected: true on OK. An information message has one OK and the program's title.
bool AskWarning(QWidget *Parent, const QString &Title, const QString &Text);
void ShowInformation(QWidget *Parent, const QString &Text);

// A verdict's colour on a page: the label's text in that colour.
void SetTextColor(QLabel *Label, const QColor &Color);

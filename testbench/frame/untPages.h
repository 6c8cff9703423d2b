#pragma once

#include "BaseForm.h"

#include <QList>
#include <QMetaObject>
#include <QObject>

#include <functional>
#include <memory>

class TPages;

// What the page notifier tells the main window: a framed driver call starts or ends.
enum TChangeType { ctStart = 0, ctStop = 1 };

class TPageNotifier;
using TPageNotifyEvent = std::function<void(TPageNotifier *Sender, TChangeType ChangeType)>;

// Carries ctStart and ctStop from the pages to the main window. One per process (PageNotifier).
class TPageNotifier
{
public:
    TPageNotifyEvent OnChange;

    // Calls OnChange when one is set.
    void DoChange(TChangeType ChangeType);

    // Framed calls that have started and not yet ended (ctStart minus ctStop, never below 0).
    // The main window does not close while one runs.
    int RunningCalls() const { return FRunning; }

private:
    int FRunning = 0;
};

// The notifier; the first call creates it.
TPageNotifier &PageNotifier();

// A page class: its meta-object. Every page class declares Q_OBJECT, so that PageByClass and
// the group pages recognise it.
using TPageClass = const QMetaObject *;

// The base of every test page.
//
// A button handler frames its driver call:
//   EnableButtons(false);
//   auto restore = finally([this] { EnableButtons(true); });
//   Driver().setX(...);
//   Check(Driver().SomeMethod());
//   ...show the outputs...
// A non-zero result ends the handler silently in Check; the information panel of the main
// window already shows the code and its text.
class TPage : public TBaseFrame
{
    Q_OBJECT
public:
    explicit TPage(QWidget *AOwner = nullptr);
    ~TPage() override;

    // Announces ctStart (false) or ctStop (true) through the page notifier, then disables or
    // enables every push button of the page; the focused button gets the focus back.
    void EnableButtons(bool Value) override;
    // Once for every page, in creation order, after all pages exist and before the saved
    // control values are restored.
    virtual void Initialize() {}
    // The page becomes visible (its group is shown, its tab activated, the driver's property
    // dialog closed).
    virtual void UpdatePage() {}
    // The page is left (another group or tab is about to be shown).
    virtual void UpdateObject() {}
    virtual int LoadDefaults() { return 0; }

    // Asked to stop long work (a loop with a "Прервать" button, a worker thread) when the main
    // window closes: set the stop flag. WorkRunning tells whether work that is not framed by
    // EnableButtons (a worker) still runs; the window closes only when none does.
    virtual void StopWork() {}
    virtual bool WorkRunning() const { return false; }

    // Leaves the list it is in (if any), then joins List (if given).
    void SetOwner(TPages *List);
    TPages *Owner() const { return FOwner; }
    // Position in its list; -1 without one.
    int Index() const;

    // A non-zero driver result ends the handler silently (EAbort).
    static void Check(int ResultCode);

    // The class name the page stands for (a placeholder names the class it stands in for).
    virtual QString PageClassName() const;

private:
    friend class TPages;
    TPages *FOwner = nullptr;
};

// The owning list of pages: destroying it (or Clear) destroys every page in it.
class TPages
{
public:
    TPages() = default;
    ~TPages();
    TPages(const TPages &) = delete;
    TPages &operator=(const TPages &) = delete;

    int Count() const;
    TPage *Items(int Index) const;
    int GetItemIndex(const TPage *Page) const;
    void InsertItem(TPage *Page);
    void RemoveItem(TPage *Page);
    bool ValidIndex(int Index) const;
    // The first page, in list order, of that class or a class derived from it; nullptr if none.
    TPage *PageByClass(TPageClass Class) const;
    template<class T> T *PageByClass() const
    {
        return static_cast<T *>(PageByClass(&T::staticMetaObject));
    }
    void Clear();

    // The list object exists only while it holds a page.
    bool ListExists() const { return FList != nullptr; }

private:
    std::unique_ptr<QList<TPage *>> FList;
};

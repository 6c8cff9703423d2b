#pragma once

#include "BaseForm.h"
#include "ExceptionGuard.h"

#include <QPlainTextEdit>

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <atomic>
#include <functional>
#include <memory>

class QAbstractButton;
class TPages;

// What the page notifier tells the main window: a framed driver call starts or ends.
enum TChangeType { ctStart = 0, ctStop = 1 };

class TPage;
class TPageNotifier;
using TPageNotifyEvent = std::function<void(TPageNotifier *Sender, TChangeType ChangeType)>;
// A page's long work (a loop or a worker) begins (Locked true) or has ended (false).
using TPageLockEvent = std::function<void(TPage *Page, bool Locked)>;

// Carries ctStart and ctStop from the pages to the main window. One per process (PageNotifier).
class TPageNotifier
{
public:
    TPageNotifyEvent OnChange;
    // The main window locks the page tree and the other pages while one page works long.
    TPageLockEvent OnLock;

    // Calls OnChange when one is set.
    void DoChange(TChangeType ChangeType);
    // Calls OnLock when one is set.
    void DoLock(TPage *Page, bool Locked);

    // Framed calls that have started and not yet ended (ctStart minus ctStop, never below 0).
    // The main window does not close while one runs.
    int RunningCalls() const { return FRunning; }
    // The page whose long work holds the driver now; nullptr when none does.
    TPage *WorkingPage() const { return FWorkingPage; }
    // A page's long work or a framed call holds the driver: no other page may be shown now, as
    // showing one runs its UpdatePage, which may call the driver.
    bool DriverInUse() const { return FWorkingPage || FRunning > 0; }

private:
    friend class TPage;
    int FRunning = 0;
    TPage *FWorkingPage = nullptr;
};

// The notifier; the first call creates it.
TPageNotifier &PageNotifier();

// A page class: its meta-object. Every page class declares Q_OBJECT, so that PageByClass and
// the group pages recognise it.
using TPageClass = const QMetaObject *;

// The base of every test page.
//
// A button handler frames its driver call:
//   Framed(Memo, [this] {
//       Driver().setX(StrToInt(edtX->text()));
//       Check(Driver().SomeMethod());
//       ...show the outputs...
//   });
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

    // Long work: a loop on this thread (TLongWork) or a worker thread that uses the driver.
    // BeginWork locks the main window on this page: the page tree and the other pages are
    // disabled until the matching EndWork. A page with a worker calls them when the worker starts
    // and when it has ended, keeps its own "Прервать" enabled, and tells in WorkRunning whether
    // the worker still runs.
    // The driver serves one caller at a time: while another page's long work or framed call
    // runs (its events let a click through), BeginWork refuses with the silent abort and
    // changes nothing, so a page calls it before it changes its own state.
    void BeginWork();
    bool DriverBusyElsewhere() const;
    void EndWork();
    // Asked to stop long work, by "Прервать" or when the main window closes: sets the stop flag
    // (a page with a worker also tells its worker, and calls this one). The window closes only
    // once no page's WorkRunning holds.
    virtual void StopWork() { FStopFlag = true; }
    virtual bool WorkRunning() const { return FWorkDepth > 0; }
    // Safe from a worker thread.
    bool StopRequested() const { return FStopFlag; }
    void ClearStopFlag() { FStopFlag = false; }
    // A "Прервать" of the page's long work: on only while that work runs, so EnableButtons(true)
    // at the end of a framed call leaves it off.
    void AddStopButton(QAbstractButton *Button);

    // Leaves the list it is in (if any), then joins List (if given).
    void SetOwner(TPages *List);
    TPages *Owner() const { return FOwner; }
    // Position in its list; -1 without one.
    int Index() const;

    // A non-zero driver result ends the handler silently (EAbort).
    static void Check(int ResultCode);

    // One framed driver call: the page's buttons off (the main window starts timing), Memo
    // cleared when one is given, Body, then the buttons back on in every case, when Body raises
    // too.
    template<class F>
    void Framed(QPlainTextEdit *Memo, F &&Body)
    {
        EnableButtons(false);
        auto restore = finally([this] { EnableButtons(true); });
        if (Memo)
            Memo->clear();
        Body();
    }
    template<class F>
    void Framed(F &&Body)
    {
        Framed(nullptr, std::forward<F>(Body));
    }

    // The class name the page stands for (a placeholder names the class it stands in for).
    virtual QString PageClassName() const;

private:
    friend class TPages;
    TPages *FOwner = nullptr;
    int FWorkDepth = 0;
    // Framed calls of this page that have started and not yet ended.
    int FCallDepth = 0;
    std::atomic<bool> FStopFlag{false};
    QList<QPointer<QAbstractButton>> FStopButtons;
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

/*
 * Tracks which page holds the driver. One process-wide notifier counts running framed calls and
 * remembers the page doing long work. Each TPage adds its own framed-call and long-work depths, so
 * DriverBusyElsewhere can tell its own use apart from another page's. TPages is an owning list of
 * pages; a page's destructor takes it out of its list and removes its counts from the notifier.
 */
#include "untPages.h"

#include "Exceptions.h"
#include "untDriver.h"

#include <QAbstractButton>

TPageNotifier &PageNotifier()
{
    // A function-local static is built on first call and shared by every page.
    static TPageNotifier notifier;
    return notifier;
}

void TPageNotifier::DoChange(TChangeType ChangeType)
{
    // Every ctStop that has no matching start is ignored, so the count never goes negative.
    if (ChangeType == ctStart)
        ++FRunning;
    else if (FRunning > 0)
        --FRunning;
    if (OnChange)
        OnChange(this, ChangeType);
}

void TPageNotifier::DoLock(TPage *Page, bool Locked)
{
    if (OnLock)
        OnLock(Page, Locked);
}

TPage::TPage(QWidget *AOwner) : TBaseFrame(AOwner) {}

TPage::~TPage()
{
    // A page freed in the middle of its work (its worker stopped and waited for) holds the
    // driver no longer.
    TPageNotifier &notifier = PageNotifier();
    // Takes back the framed calls this page still has open, so the main window does not wait for
    // calls that can no longer end.
    notifier.FRunning = qMax(0, notifier.FRunning - FCallDepth);
    if (notifier.FWorkingPage == this)
        notifier.FWorkingPage = nullptr;
    // This must run before TPages::Clear can move on, since Clear waits for each page to leave the
    // list.
    SetOwner(nullptr);
}

void TPage::EnableButtons(bool Value)
{
    // The depth changes before the notifier is told, so a handler on OnChange already sees this
    // call counted.
    if (!Value)
        ++FCallDepth;
    else if (FCallDepth > 0)
        --FCallDepth;
    PageNotifier().DoChange(Value ? ctStop : ctStart);
    EnableFormButtons(this, Value, false, FButton);
    // Enabling turns every push button on, so stop buttons are turned off again afterwards. A
    // QPointer skips any that were destroyed.
    if (Value) {
        for (const QPointer<QAbstractButton> &button : std::as_const(FStopButtons))
            if (button)
                button->setEnabled(false);
    }
}

void TPage::AddStopButton(QAbstractButton *Button)
{
    Button->setEnabled(false);
    FStopButtons.append(Button);
}

bool TPage::DriverBusyElsewhere() const
{
    const TPageNotifier &notifier = PageNotifier();
    // FRunning counts every page's calls. Example: this page is inside one framed call, so
    // FCallDepth is 1 and FRunning is 1, and nothing is busy elsewhere. A call from another page
    // raises FRunning to 2, which is more than 1, so the driver is busy elsewhere.
    return (notifier.FWorkingPage && notifier.FWorkingPage != this) || notifier.FRunning > FCallDepth;
}

void TPage::BeginWork()
{
    // This throws before any state changes, so a refused call leaves the page as it was.
    if (DriverBusyElsewhere())
        throw EAbort();
    // Nested BeginWork calls lock once; only the outermost pair locks and unlocks.
    if (FWorkDepth++ == 0) {
        PageNotifier().FWorkingPage = this;
        PageNotifier().DoLock(this, true);
    }
}

void TPage::EndWork()
{
    // An EndWork with no matching BeginWork does nothing.
    if (FWorkDepth > 0 && --FWorkDepth == 0) {
        if (PageNotifier().FWorkingPage == this)
            PageNotifier().FWorkingPage = nullptr;
        PageNotifier().DoLock(this, false);
    }
}

void TPage::SetOwner(TPages *List)
{
    // RemoveItem clears FOwner; InsertItem sets it again when List is given.
    if (FOwner)
        FOwner->RemoveItem(this);
    if (List)
        List->InsertItem(this);
}

int TPage::Index() const
{
    return FOwner ? FOwner->GetItemIndex(this) : -1;
}

void TPage::Check(int ResultCode)
{
    AbortOnError(ResultCode);
}

QString TPage::PageClassName() const
{
    return QString::fromLatin1(metaObject()->className());
}

TPages::~TPages()
{
    Clear();
}

int TPages::Count() const
{
    return FList ? int(FList->size()) : 0;
}

TPage *TPages::Items(int Index) const
{
    return ValidIndex(Index) ? FList->at(Index) : nullptr;
}

int TPages::GetItemIndex(const TPage *Page) const
{
    // The const_cast only lets indexOf search a list of non-const pointers.
    return FList ? int(FList->indexOf(const_cast<TPage *>(Page))) : -1;
}

void TPages::InsertItem(TPage *Page)
{
    if (!Page)
        return;
    // A page is in at most one list at a time.
    if (Page->FOwner)
        Page->FOwner->RemoveItem(Page);
    if (!FList)
        FList = std::make_unique<QList<TPage *>>();
    FList->append(Page);
    Page->FOwner = this;
}

void TPages::RemoveItem(TPage *Page)
{
    if (!Page || !FList)
        return;
    if (Page->FOwner == this)
        Page->FOwner = nullptr;
    FList->removeAll(Page);
    // The list object is freed when its last page leaves, which ListExists reports.
    if (FList->isEmpty())
        FList.reset();
}

bool TPages::ValidIndex(int Index) const
{
    return Index >= 0 && Index < Count();
}

TPage *TPages::PageByClass(TPageClass Class) const
{
    if (!FList || !Class)
        return nullptr;
    for (TPage *page : *FList) {
        // inherits also matches derived classes, so the first page in list order of the class or
        // any subclass is returned.
        if (page->metaObject()->inherits(Class))
            return page;
    }
    return nullptr;
}

// Each delete shrinks the list through the page's destructor. Without that removal, this loop
// would keep deleting the same first pointer.
void TPages::Clear()
{
    // Each page's destructor removes it (a group page also takes the pages on its tabs).
    while (Count() > 0)
        delete FList->first();
}

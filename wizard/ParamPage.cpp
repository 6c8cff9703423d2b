/*
 * Keeps parameter pages in an owner list and passes calls on to them. A page joins a TParamPages
 * through SetOwner, which takes it out of any earlier owner first; Add and Remove keep the list
 * and each page's FOwner in step, the list being made on the first Add and freed when it empties.
 * The owner deletes its pages when destroyed, and each page's destructor removes it from its
 * owner's list. CloseEvent, UpdatePage and UpdateObject reach the pages in list order. Three small
 * helpers for message boxes and label colour follow.
 */
#include "ParamPage.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QVariant>

TParamPage::TParamPage(QWidget *AOwner) : TBaseFrame(AOwner) {}

TParamPage::~TParamPage()
{
    // The page leaves its owner's list before it is destroyed.
    SetOwner(nullptr);
}

void TParamPage::SetOwner(TParamPages *AOwner)
{
    // Passing the current owner again removes the page and appends it anew, moving it to the end;
    // nullptr only removes it.
    if (FOwner)
        FOwner->Remove(this);
    if (AOwner)
        AOwner->Add(this);
}

void TParamPage::SetDesign(const QString &Caption, int Width, int Height)
{
    setWindowTitle(Caption);
    // The designed size is kept so that DesignedSize can give it back after the page is resized.
    FDesignedSize = QSize(Width, Height);
    resize(FDesignedSize);
}

TParamPages::~TParamPages()
{
    // Each page's destructor takes it out of the list.
    while (GetCount() > 0)
        delete FList->first();
}

int TParamPages::GetCount() const
{
    // No list yet counts as empty.
    return FList ? int(FList->size()) : 0;
}

TParamPage *TParamPages::GetItem(int Index) const
{
    return Index >= 0 && Index < GetCount() ? FList->at(Index) : nullptr;
}

int TParamPages::IndexOf(const TParamPage *Page) const
{
    // indexOf takes a non-const pointer, hence the cast; -1 with no list or when the page is not
    // listed.
    return FList ? int(FList->indexOf(const_cast<TParamPage *>(Page))) : -1;
}

TParamPage *TParamPages::PageByClass(TParamPageClass AClass) const
{
    if (!FList || !AClass)
        return nullptr;
    for (TParamPage *page : *FList)
        if (page->metaObject()->inherits(AClass))
            return page;
    return nullptr;
}

int TParamPages::PageIndexByTag(int ATag) const
{
    for (int i = 0; i < GetCount(); ++i) {
        // A page without a "tag" property gives an invalid QVariant whose toInt is 0, so tag 0
        // also matches untagged pages.
        const QVariant tag = FList->at(i)->property("tag");
        if (tag.toInt() == ATag)
            return i;
    }
    return -1;
}

void TParamPages::CloseEvent()
{
    for (int i = 0; i < GetCount(); ++i)
        FList->at(i)->CloseEvent();
}

void TParamPages::UpdatePage()
{
    for (int i = 0; i < GetCount(); ++i)
        FList->at(i)->UpdatePage();
}

void TParamPages::UpdateObject()
{
    for (int i = 0; i < GetCount(); ++i)
        FList->at(i)->UpdateObject();
}

void TParamPages::Add(TParamPage *Page)
{
    if (!FList)
        FList = std::make_unique<QList<TParamPage *>>();
    FList->append(Page);
    Page->FOwner = this;
}

void TParamPages::Remove(TParamPage *Page)
{
    if (!FList)
        return;
    // removeAll drops every entry of the page, and FOwner is cleared only when it pointed at this
    // owner.
    FList->removeAll(Page);
    if (Page->FOwner == this)
        Page->FOwner = nullptr;
    // An emptied list is freed, so GetCount and IndexOf give their no-list answers again.
    if (FList->isEmpty())
        FList.reset();
}

bool AskWarning(QWidget *Parent, const QString &Title, const QString &Text)
{
    // True only for Ok; Cancel, the default, and closing the box both give false.
    QMessageBox box(QMessageBox::Warning, Title, Text, QMessageBox::Ok | QMessageBox::Cancel, Parent);
    box.setDefaultButton(QMessageBox::Cancel);
    return box.exec() == QMessageBox::Ok;
}

void ShowInformation(QWidget *Parent, const QString &Text)
{
    // Titled with the application's display name.
    QMessageBox::information(Parent, QApplication::applicationDisplayName(), Text);
}

void SetTextColor(QLabel *Label, const QColor &Color)
{
    QPalette palette = Label->palette();
    // WindowText is the role a QLabel draws its text with, and only this label's copy of the
    // palette changes.
    palette.setColor(QPalette::WindowText, Color);
    Label->setPalette(palette);
}

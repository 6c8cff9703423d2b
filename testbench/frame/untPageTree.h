#pragma once

#include "untPages.h"

#include <QList>

// The rows of a page tree, which the program hands to the main window (TfmMain): groups in list
// order, each with its pages in tab order.
//
// A row names the page's caption and class, and how the page is made: createPage<TfmXxx> for a
// page that exists, Placeholder for one still to be built (an empty page that bears the class's
// component name and the caption, so that the tree, the tabs and the stored control paths are
// those of the finished program).
using TPageFactory = TPage *(*)(QWidget *AOwner);

template<class T>
TPage *createPage(QWidget *AOwner)
{
    return new T(AOwner);
}

inline constexpr TPageFactory Placeholder = nullptr;

struct TPageInfo
{
    const char *Caption;   // Russian, translated through GetRes (a placeholder's tab text)
    const char *ClassName; // "TfmFN"
    TPageFactory Create;
};

struct TPageGroupInfo
{
    const char *Caption; // Russian, translated through GetRes
    QList<TPageInfo> Pages;
};

// Makes the page of a row: the real page, or a placeholder. A page is named after its class
// ("fmFN" for TfmFN) and captioned with the row's caption when it has not done so itself.
TPage *CreateTreePage(const TPageInfo &Info, QWidget *AOwner);

// The component name of a page class: the class name without its leading "T".
QString PageComponentName(const QString &ClassName);

// A page standing in for a page class that is not built yet: one line says so.
class TfmPlaceholder : public TPage
{
    Q_OBJECT
public:
    TfmPlaceholder(const QString &ClassName, const QString &Caption, QWidget *AOwner = nullptr);
    QString PageClassName() const override { return FClassName; }

private:
    QString FClassName;
};

/*
 * Makes the page for one row of the page tree. A row with a factory gets its page, named after its
 * class and captioned from the row where the page left these empty. A row without one gets a
 * placeholder page, named the same way, that says the page is not built yet.
 */
#include "untPageTree.h"

#include "LangUtils.h"

#include <QLabel>
#include <QVBoxLayout>

QString PageComponentName(const QString &ClassName)
{
    // "TfmFN" becomes "fmFN". A name without a leading "T" is returned as it is.
    return ClassName.startsWith(QLatin1Char('T')) ? ClassName.mid(1) : ClassName;
}

TPage *CreateTreePage(const TPageInfo &Info, QWidget *AOwner)
{
    const QString className = QString::fromLatin1(Info.ClassName);
    const QString caption = GetRes(Info.Caption);
    if (!Info.Create)
        return new TfmPlaceholder(className, caption, AOwner);
    TPage *page = Info.Create(AOwner);
    // A name or title the page set in its own constructor wins over the row's.
    if (page->objectName().isEmpty())
        page->setObjectName(PageComponentName(className));
    if (page->windowTitle().isEmpty())
        page->setWindowTitle(caption);
    return page;
}

TfmPlaceholder::TfmPlaceholder(const QString &ClassName, const QString &Caption, QWidget *AOwner)
    : TPage(AOwner), FClassName(ClassName)
{
    setObjectName(PageComponentName(ClassName));
    setWindowTitle(Caption);
    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(GetRes("Эта страница ещё не создана."), this);
    label->setObjectName(QStringLiteral("lblNotBuilt"));
    label->setAlignment(Qt::AlignCenter);
    label->setEnabled(false);
    layout->addWidget(label);
}

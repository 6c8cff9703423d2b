#pragma once

#include "ParamPage.h"
#include "fmuMain.h"

#include <QSize>

// The wizard window's size once it has grown to fit the largest of its pages: its designed size
// where every page fits the page site.
inline QSize fittedWindowSize(const TfmMain &w)
{
    const QSize site(TfmMain::DesignedWidth, TfmMain::DesignedHeight - TfmMain::HeaderHeight - TfmMain::BottomHeight);
    QSize grow(0, 0);
    for (int i = 0; i < w.Pages().GetCount(); ++i)
        grow = grow.expandedTo(w.Pages().GetItem(i)->DesignedSize() - site);
    return QSize(TfmMain::DesignedWidth, TfmMain::DesignedHeight) + grow;
}

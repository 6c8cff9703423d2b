#pragma once

#include "fmuMain.h"
#include "fmuTabbedPage.h"

#include <QListWidget>
#include <QTabWidget>

// The page of that class in the test program's window, chosen as the user does: its group in the
// list, then its tab. Null when there is none or the window does not show it then.
template <class P> P *openPage(TfmMain &w)
{
    for (int g = 0; g < w.GroupCount(); ++g) {
        TfmTabbedPage *group = w.GroupPage(g);
        for (int t = 0; t < group->PageControl->count(); ++t) {
            if (auto *page = qobject_cast<P *>(group->PageAt(t))) {
                w.ListBox->setCurrentRow(g);
                group->PageControl->setCurrentIndex(t);
                return w.ShownPage() == group && group->ActivePage() == page ? page : nullptr;
            }
        }
    }
    return nullptr;
}

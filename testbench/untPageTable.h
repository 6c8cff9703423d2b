#pragma once

#include "untPageTree.h"

// The test program's page tree: ten groups in list order, each with its pages in tab order. The
// program hands it to its main window; the frame itself knows no page class.
const QList<TPageGroupInfo> &PageTree();

#pragma once

#include <QIcon>

#include <functional>

class QPainter;

// An icon drawn in code at the usual sizes, so that a program needs no image files beside it.
// The painter is scaled so that Draw paints on a Grid by Grid square whatever the size.
QIcon DrawnIcon(qreal Grid, const std::function<void(QPainter &)> &Draw);

/*
 * Renders one drawing callback into transparent, antialiased pixmaps at six sizes and gathers them
 * into one icon.
 */
#include "DrawnIcon.h"

#include <QPainter>
#include <QPixmap>

QIcon DrawnIcon(qreal Grid, const std::function<void(QPainter &)> &Draw)
{
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        // With a Grid of 32, the 16-pixel pixmap is scaled by 0.5 and the 64-pixel one by 2.
        painter.scale(size / Grid, size / Grid);
        Draw(painter);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

/*
 * Draws the two frame button icons as vector paths on the 32-pixel canvas that DrawnIcon hands to
 * each callback, both outlined in the shared Outline colour. The house is filled walls and a door,
 * with the roof drawn last; the gear is a 32-point polygon with a round hole cut out of it.
 */
#include "FrameIcons.h"

#include "DrawnIcon.h"

#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace {

const QColor Outline(0x2f, 0x3e, 0x4e);

} // namespace

QIcon HomeIcon()
{
    return DrawnIcon(32, [](QPainter &p) {
        QPen pen(Outline, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(pen);
        // The walls with a door.
        QPainterPath walls;
        walls.addRect(QRectF(7, 15, 18, 13));
        p.fillPath(walls, QColor(0xf4, 0xe3, 0xc1));
        p.drawPath(walls);
        p.fillRect(QRectF(14, 20, 5, 8), QColor(0x8a, 0x5a, 0x2b));
        p.drawRect(QRectF(14, 20, 5, 8));
        // The roof.
        QPainterPath roof;
        roof.moveTo(3, 17);
        roof.lineTo(16, 4);
        roof.lineTo(29, 17);
        roof.closeSubpath();
        p.fillPath(roof, QColor(0xc6, 0x3d, 0x2f));
        p.drawPath(roof);
    });
}

QIcon SettingsIcon()
{
    return DrawnIcon(32, [](QPainter &p) {
        // A gear of eight teeth with a hole.
        QPainterPath gear;
        const QPointF centre(16, 16);
        constexpr int Teeth = 8;
        // 32 points 11.25 degrees apart: in each group of four the first two sit on radius 14, a
        // tooth, and the next two on 10.5, a gap, giving 8 teeth; the half-step offset centres
        // tooth 0 on the x axis.
        for (int i = 0; i < Teeth * 4; ++i) {
            const qreal angle = (i - 0.5) * M_PI * 2 / (Teeth * 4);
            const qreal radius = (i % 4 < 2) ? 14.0 : 10.5;
            const QPointF point = centre + QPointF(std::cos(angle), std::sin(angle)) * radius;
            if (i == 0)
                gear.moveTo(point);
            else
                gear.lineTo(point);
        }
        gear.closeSubpath();
        QPainterPath hole;
        hole.addEllipse(centre, 4.5, 4.5);
        // With the hole subtracted, fillPath leaves the hole empty and drawPath outlines its rim.
        gear = gear.subtracted(hole);
        p.setPen(QPen(Outline, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.fillPath(gear, QColor(0x8f, 0x9b, 0xa8));
        p.drawPath(gear);
    });
}

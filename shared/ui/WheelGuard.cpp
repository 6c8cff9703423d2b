#include "WheelGuard.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QWheelEvent>

namespace {

bool IsValueBox(QObject *Object)
{
    return qobject_cast<QComboBox *>(Object) || qobject_cast<QAbstractSpinBox *>(Object);
}

// The viewport of the nearest scroll area around the widget.
QWidget *ScrollViewport(QWidget *Widget)
{
    for (QWidget *w = Widget->parentWidget(); w && !w->isWindow(); w = w->parentWidget()) {
        auto *area = qobject_cast<QAbstractScrollArea *>(w->parentWidget());
        if (area && area->viewport() == w)
            return w;
    }
    return nullptr;
}

} // namespace

void TWheelGuard::Install()
{
    static TWheelGuard *installed = nullptr;
    if (installed)
        return;
    installed = new TWheelGuard(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(installed);
}

bool TWheelGuard::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Event->type() == QEvent::Polish && IsValueBox(Watched)) {
        // A wheel turn over a box with the wheel focus would give it the focus first, and the
        // box would then take the turn.
        auto *box = static_cast<QWidget *>(Watched);
        if (box->focusPolicy() == Qt::WheelFocus)
            box->setFocusPolicy(Qt::StrongFocus);
    } else if (Event->type() == QEvent::Wheel) {
        // A spin or date box gets the wheel through its edit, which does not pass it on.
        auto *over = qobject_cast<QWidget *>(Watched);
        QWidget *box = over;
        if (box && !IsValueBox(box))
            box = !over->isWindow() && IsValueBox(over->parentWidget()) ? over->parentWidget() : nullptr;
        if (!box || box->hasFocus())
            return false;
        QWidget *viewport = ScrollViewport(box);
        if (!viewport)
            return false;
        const auto *wheel = static_cast<QWheelEvent *>(Event);
        QWheelEvent passed(over->mapTo(viewport, wheel->position()), wheel->globalPosition(), wheel->pixelDelta(),
                           wheel->angleDelta(), wheel->buttons(), wheel->modifiers(), wheel->phase(),
                           wheel->inverted(), wheel->source(), wheel->pointingDevice());
        QCoreApplication::sendEvent(viewport, &passed);
        return true;
    }
    return QObject::eventFilter(Watched, Event);
}

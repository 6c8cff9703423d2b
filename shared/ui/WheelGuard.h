#pragma once

#include <QObject>

// Application-wide: a combo, spin or date box without the keyboard focus passes a wheel turn to
// the scroll area it lies in, so that scrolling a page never changes a value on the way. With
// the focus the box takes the wheel as usual. A wheel turn no longer gives such a box the focus
// (a click or Tab still does). A box in no scroll area keeps its usual behaviour.
class TWheelGuard : public QObject
{
public:
    // Once, at start, before the windows are built; later calls do nothing.
    static void Install();

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    using QObject::QObject;
};

#pragma once

#include <QObject>

class QDropEvent;

// How much of a dragged text a field with a limit would take, were it dropped there.
enum class TDropFit { All, Part, None };

// A field's answer to text dragged over it, once the field has accepted it: the drop as the
// source proposes it when all of the text would arrive; when only part of it would, a proposed
// move becomes a copy (the source keeps what does not arrive), or is refused where the source
// offers no copy; refused when none of it would arrive. A source in another program goes by
// this answer, not by the drop, so one that moves its text deletes only what arrived whole.
void AnswerLimitedDrag(QDropEvent *Event, TDropFit Fit);

// Application-wide: every single-line edit answers text dragged over it (and dropped) as above,
// judged by what the drop would leave in it (its length limit, validator and input mask applied,
// as they are to the drop). A drag within one edit moves nothing out of it and is left alone.
class TDropGuard : public QObject
{
public:
    // Once, at start, before the windows are built; later calls do nothing.
    static void Install();

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    using QObject::QObject;
};

#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QAction;
class QDropEvent;
class QLineEdit;
class QMenu;

// The "Paste" of a line edit's standard context menu (createStandardContextMenu), named
// "edit-paste" after this; nullptr when the menu has none.
QAction *StandardPasteAction(QMenu *Menu);

// How much of a dragged text a field with a limit would take, were it dropped there.
enum class TDropFit { All, Part, None };

// A field's answer to text dragged over it, once the field has accepted it: the drop as the
// source proposes it when all of the text would arrive; when only part of it would, a proposed
// move becomes a copy (the source keeps what does not arrive), or is refused where the source
// offers no copy; refused when none of it would arrive. A source in another program goes by
// this answer, not by the drop, so one that moves its text deletes only what arrived whole.
void AnswerLimitedDrag(QDropEvent *Event, TDropFit Fit);

// What a field checks of a drop besides its length limit and validator, the same check whether
// the text is dragged over the field or dropped: Dragged is the whole text dragged, Result the
// field's text after the drop. It raises, with the message the user is shown, when the field
// refuses the drop.
using TDropCheck = std::function<void(const QString &Dragged, const QString &Result)>;

// Gives Edit a check of its own. A drag the check would fail is answered nothing while it is over
// the field, so that a source in another program keeps its text; a drop that comes anyway is
// refused and the check's message shown once the drop is over. The edit answers drags as
// TDropGuard does, with or without it installed. Once per edit.
void SetDropCheck(QLineEdit *Edit, TDropCheck Check);

// Application-wide: every single-line edit answers text dragged over it (and dropped) as above,
// judged by what the drop would leave in it (its length limit, validator and input mask applied,
// as they are to the drop) and by its own check. A text of more than one line arrives as its first
// line, as a paste of one does (by a key, the middle button or the context menu): typing brings no
// line break into a single-line field, nor do these. A drag within one edit moves nothing out of
// it and is left alone. An edit with a check of its own (SetDropCheck) answers its pastes itself.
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

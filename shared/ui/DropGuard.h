#pragma once

#include <QClipboard>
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

// What a single-line field takes of a text pasted or dropped into it: the text up to its first
// line break or other control character, a tab among them. Typing brings none of them into such a
// field (Enter and Tab act instead), and a text of cells copied from a table arrives as its first.
QString OneLine(const QString &Text);

// What a field checks of a text pasted into it besides its length limit and validator: Pasted is
// what would arrive (OneLine of the clipboard's text). It raises, with the message the user is
// shown, when the field refuses the paste, which then does not happen.
using TPasteCheck = std::function<void(const QString &Pasted)>;

// A paste into Edit of the clipboard's (or the selection's) text, as OneLine of it, once Check
// passes it; held by the edit's limit, validator and input mask as any paste, so that what it
// leaves is what typing could leave. A text with nothing to bring changes nothing; neither does
// any paste into a read-only edit.
void PasteOneLine(QLineEdit *Edit, QClipboard::Mode Mode, const TPasteCheck &Check = {});

// Menu's "Paste" (Menu made by Edit's createStandardContextMenu) pastes as PasteOneLine does, the
// clipboard judged when it is chosen; what Check raises is shown.
void GuardPasteAction(QMenu *Menu, QLineEdit *Edit, TPasteCheck Check = {});

// How much of a dragged text a field with a limit would take, were it dropped there.
enum class TDropFit { All, Part, None };

// A field's answer to text dragged over it, once the field has accepted it: the drop as the
// source proposes it when all of the text would arrive; when only part of it would, a proposed
// move becomes a copy (the source keeps what does not arrive), or is refused where the source
// offers no copy; refused when none of it would arrive. A source in another program goes by
// this answer, not by the drop, so one that moves its text deletes only what arrived whole.
void AnswerLimitedDrag(QDropEvent *Event, TDropFit Fit);

// What a field checks of a drop besides its length limit and validator, the same check whether
// the text is dragged over the field or dropped: Dragged is what of the text dragged would arrive
// (OneLine of it), Result the field's text after the drop. It raises, with the message the user
// is shown, when the field refuses the drop.
using TDropCheck = std::function<void(const QString &Dragged, const QString &Result)>;

// Gives Edit a check of its own. A drag the check would fail is answered nothing while it is over
// the field, so that a source in another program keeps its text; a drop that comes anyway is
// refused and the check's message shown once the drop is over. The edit answers drags as
// TDropGuard does, with or without it installed. Once per edit.
void SetDropCheck(QLineEdit *Edit, TDropCheck Check);

// Application-wide: every single-line edit answers text dragged over it (and dropped) as above,
// judged by what the drop would leave in it (its length limit, validator and input mask applied,
// as they are to the drop) and by its own check. A text arrives as OneLine of it, dropped or
// pasted by a key, the middle button or the context menu, into an edit or into the edit of a
// number, date or editable combo box: typing brings no line break nor tab into a single-line
// field, nor do these. A drag within one edit moves nothing out of it and is left alone. An edit
// with a check of its own (SetDropCheck) answers its pastes itself, through PasteOneLine.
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

#include "DropGuard.h"

#include <QCoreApplication>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>

namespace {

// What of the dragged text a drop at the event's place would leave in the edit: tried on a copy
// of the edit with its limit and validator, as the edit's own drop inserts it (at that place,
// without a selection).
TDropFit DropFit(QLineEdit *Edit, const QDropEvent *Event)
{
    const QString text = Event->mimeData() ? Event->mimeData()->text() : QString();
    if (text.isEmpty())
        return TDropFit::All;
    QLineEdit probe;
    probe.setMaxLength(Edit->maxLength());
    probe.setValidator(Edit->validator());
    probe.setText(Edit->text());
    probe.setCursorPosition(Edit->cursorPositionAt(Event->position().toPoint()));
    probe.insert(text);
    const qsizetype arrived = probe.text().size() - Edit->text().size();
    if (arrived >= text.size())
        return TDropFit::All;
    return arrived <= 0 ? TDropFit::None : TDropFit::Part;
}

} // namespace

void AnswerLimitedDrag(QDropEvent *Event, TDropFit Fit)
{
    if (!Event->isAccepted() || Fit == TDropFit::All)
        return;
    const bool move = Event->dropAction() == Qt::MoveAction;
    if (Fit == TDropFit::None)
        Event->ignore(); // nothing would arrive
    else if (move && (Event->possibleActions() & Qt::CopyAction))
        Event->setDropAction(Qt::CopyAction); // the source keeps what would not fit
    else if (move)
        Event->ignore(); // a source that only moves would delete what does not fit
}

void TDropGuard::Install()
{
    static TDropGuard *installed = nullptr;
    if (installed)
        return;
    installed = new TDropGuard(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(installed);
}

bool TDropGuard::eventFilter(QObject *Watched, QEvent *Event)
{
    const QEvent::Type type = Event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop)
        return false;
    auto *edit = qobject_cast<QLineEdit *>(Watched);
    auto *drop = static_cast<QDropEvent *>(Event);
    if (!edit || drop->source() == edit)
        return false;
    const TDropFit fit = DropFit(edit, drop);
    if (fit == TDropFit::All)
        return false;
    // Judged before the edit acts: a drop changes its text. The edit answers first (it takes
    // only plain text, none when read-only, and its drop accepts the action the source proposed).
    edit->event(drop);
    AnswerLimitedDrag(drop, fit);
    return true;
}

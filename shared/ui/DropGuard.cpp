#include "DropGuard.h"

#include "ExceptionGuard.h"

#include <QCoreApplication>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>

namespace {

// Set on an edit that answers drags through a check of its own, which the application-wide
// guard then leaves to it.
constexpr const char *OwnCheckProperty = "morvantelDropCheck";

bool IsDragEvent(const QEvent *Event)
{
    const QEvent::Type type = Event->type();
    return type == QEvent::DragEnter || type == QEvent::DragMove || type == QEvent::Drop;
}

// What of Text a drop at the event's place would leave in the edit, and the edit's text after it:
// tried on a copy of the edit with its limit and validator, as the edit's own drop inserts it (at
// that place, without a selection).
TDropFit DropFit(QLineEdit *Edit, const QString &Text, const QDropEvent *Event, QString *Result)
{
    *Result = Edit->text();
    if (Text.isEmpty())
        return TDropFit::All;
    QLineEdit probe;
    probe.setMaxLength(Edit->maxLength());
    probe.setValidator(Edit->validator());
    probe.setText(Edit->text());
    probe.setCursorPosition(Edit->cursorPositionAt(Event->position().toPoint()));
    probe.insert(Text);
    *Result = probe.text();
    const qsizetype arrived = probe.text().size() - Edit->text().size();
    if (arrived >= Text.size())
        return TDropFit::All;
    return arrived <= 0 ? TDropFit::None : TDropFit::Part;
}

// Answers a drag over Edit (its enter, a move or the drop) from another source by what the drop
// would leave and by Check; false where the edit's own answer stands.
bool AnswerDrag(QLineEdit *Edit, QDropEvent *Event, const TDropCheck &Check)
{
    if (Event->source() == Edit)
        return false;
    const QString text = Event->mimeData() ? Event->mimeData()->text() : QString();
    QString result;
    const TDropFit fit = DropFit(Edit, text, Event, &result);
    // Judged before the edit acts: a drop changes its text. Where nothing would arrive, or the edit
    // takes nothing, there is nothing to check.
    if (Check && fit != TDropFit::None && !text.isEmpty() && !Edit->isReadOnly()) {
        try {
            Check(text, result);
        } catch (...) {
            Event->ignore();
            if (Event->type() == QEvent::Drop) {
                // Shown once the drop is over: the source waits for the answer until then.
                QMetaObject::invokeMethod(Edit, [error = std::current_exception()] { handleException(error); },
                                          Qt::QueuedConnection);
            }
            return true;
        }
    }
    if (fit == TDropFit::All)
        return false;
    // The edit answers first (it takes only plain text, none when read-only, and its drop accepts
    // the action the source proposed).
    Edit->event(Event);
    AnswerLimitedDrag(Event, fit);
    return true;
}

// An edit's own check, as a filter of the edit's events.
class TEditDropCheck : public QObject
{
public:
    TEditDropCheck(QLineEdit *Edit, TDropCheck Check) : QObject(Edit), FEdit(Edit), FCheck(std::move(Check)) {}

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override
    {
        if (Watched != FEdit || !IsDragEvent(Event))
            return false;
        return AnswerDrag(FEdit, static_cast<QDropEvent *>(Event), FCheck);
    }

private:
    QLineEdit *FEdit;
    TDropCheck FCheck;
};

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

void SetDropCheck(QLineEdit *Edit, TDropCheck Check)
{
    Edit->setProperty(OwnCheckProperty, true);
    Edit->installEventFilter(new TEditDropCheck(Edit, std::move(Check)));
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
    if (!IsDragEvent(Event))
        return false;
    auto *edit = qobject_cast<QLineEdit *>(Watched);
    if (!edit || edit->property(OwnCheckProperty).toBool())
        return false;
    return AnswerDrag(edit, static_cast<QDropEvent *>(Event), {});
}

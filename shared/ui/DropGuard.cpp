#include "DropGuard.h"

#include "ExceptionGuard.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>

#include <algorithm>

namespace {

// Set on an edit with a check of its own: it answers its drags and pastes itself, and the
// application-wide guard leaves it alone.
constexpr const char *OwnCheckProperty = "morvantelDropCheck";

bool IsDragEvent(const QEvent *Event)
{
    const QEvent::Type type = Event->type();
    return type == QEvent::DragEnter || type == QEvent::DragMove || type == QEvent::Drop;
}

// What of Text a drop at the event's place would leave in the edit, and the edit's text after it:
// tried on a copy of the edit with its limit, validator and input mask, as the edit's own drop
// inserts it (at that place, without a selection), as OneLine of it.
TDropFit DropFit(QLineEdit *Edit, const QString &Text, const QDropEvent *Event, QString *Result)
{
    *Result = Edit->text();
    if (Text.isEmpty())
        return TDropFit::All;
    QLineEdit probe;
    probe.setInputMask(Edit->inputMask());
    probe.setMaxLength(Edit->maxLength());
    probe.setValidator(Edit->validator());
    probe.setText(Edit->text());
    probe.setCursorPosition(Edit->cursorPositionAt(Event->position().toPoint()));
    const QString before = probe.text();
    probe.insert(OneLine(Text));
    *Result = probe.text();
    const qsizetype arrived = probe.text().size() - before.size();
    if (arrived >= Text.size())
        return TDropFit::All;
    return arrived <= 0 ? TDropFit::None : TDropFit::Part;
}

// The edit's own drop of OneLine of Text in place of the event's (whose data cannot be changed),
// its answer carried back onto the event.
void DropOneLine(QLineEdit *Edit, QDropEvent *Event, const QString &Text)
{
    QMimeData line;
    line.setText(OneLine(Text));
    QDropEvent drop(Event->position(), Event->possibleActions(), &line, Event->buttons(), Event->modifiers());
    drop.setDropAction(Event->dropAction());
    Edit->event(&drop);
    Event->setDropAction(drop.dropAction());
    Event->setAccepted(drop.isAccepted());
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
    // takes nothing, there is nothing to check; else what would arrive is checked, as a paste's is.
    if (Check && fit != TDropFit::None && !text.isEmpty() && !Edit->isReadOnly()) {
        try {
            Check(OneLine(text), result);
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
    // the action the source proposed); a text a one-line field takes part of arrives as that part.
    if (Event->type() == QEvent::Drop && fit == TDropFit::Part && OneLine(text) != text)
        DropOneLine(Edit, Event, text);
    else
        Edit->event(Event);
    AnswerLimitedDrag(Event, fit);
    return true;
}

// A paste into Edit (by a key or the middle button) of the clipboard's (or the selection's) text:
// made as PasteOneLine where a one-line field takes only part of it; false where the edit's own
// paste brings the text whole.
bool AnswerPaste(QLineEdit *Edit, QClipboard::Mode Mode, QEvent *Event)
{
    const QString text = QGuiApplication::clipboard()->text(Mode);
    if (OneLine(text).size() == text.size())
        return false;
    PasteOneLine(Edit, Mode);
    Event->accept();
    return true;
}

// The edit that takes the keys sent to Watched: an edit's own, or the edit inside a number, date or
// editable combo box, which the box hands its keys to past the application's filters.
QLineEdit *EditTakingKeys(QObject *Watched)
{
    if (auto *edit = qobject_cast<QLineEdit *>(Watched))
        return edit;
    if (auto *combo = qobject_cast<QComboBox *>(Watched))
        return combo->lineEdit();
    if (qobject_cast<QAbstractSpinBox *>(Watched))
        return Watched->findChild<QLineEdit *>(QString(), Qt::FindDirectChildrenOnly);
    return nullptr;
}

// An edit the application-wide guard answers for: one without a check of its own, that takes input
// (a disabled one, or one in a disabled box, takes none).
bool Guarded(const QLineEdit *Edit)
{
    return Edit && Edit->isEnabled() && !Edit->property(OwnCheckProperty).toBool();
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

QAction *StandardPasteAction(QMenu *Menu)
{
    const QString pasteText = QLineEdit::tr("&Paste");
    const QList<QAction *> actions = Menu->actions();
    for (QAction *action : actions) {
        if (action->objectName() == QLatin1String("edit-paste") || action->text().startsWith(pasteText)) {
            action->setObjectName(QStringLiteral("edit-paste"));
            return action;
        }
    }
    return nullptr;
}

QString OneLine(const QString &Text)
{
    const auto end = std::find_if(Text.cbegin(), Text.cend(), [](QChar c) {
        return c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
    });
    return Text.left(end - Text.cbegin());
}

void PasteOneLine(QLineEdit *Edit, QClipboard::Mode Mode, const TPasteCheck &Check)
{
    if (Edit->isReadOnly())
        return;
    const QString text = QGuiApplication::clipboard()->text(Mode);
    const QString line = OneLine(text);
    if (line.isEmpty() && !text.isEmpty())
        return; // nothing of it would arrive
    if (Check)
        Check(line);
    if (line.size() == text.size() && Mode == QClipboard::Clipboard) {
        Edit->paste(); // the edit's own, an undo step of its own
        return;
    }
    if (Mode == QClipboard::Selection)
        Edit->deselect();
    Edit->insert(line);
}

void GuardPasteAction(QMenu *Menu, QLineEdit *Edit, TPasteCheck Check)
{
    QAction *action = StandardPasteAction(Menu);
    if (!action)
        return;
    QObject::disconnect(action, &QAction::triggered, Edit, nullptr);
    QObject::connect(action, &QAction::triggered, Edit, [Edit, Check = std::move(Check)] {
        runGuarded([&] { PasteOneLine(Edit, QClipboard::Clipboard, Check); });
    });
}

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
    switch (Event->type()) {
    case QEvent::KeyPress: {
        QLineEdit *edit = EditTakingKeys(Watched);
        if (!Guarded(edit) || !static_cast<QKeyEvent *>(Event)->matches(QKeySequence::Paste))
            return false;
        return AnswerPaste(edit, QClipboard::Clipboard, Event);
    }
    case QEvent::MouseButtonRelease: {
        auto *edit = qobject_cast<QLineEdit *>(Watched);
        auto *mouse = static_cast<QMouseEvent *>(Event);
        if (!Guarded(edit) || mouse->button() != Qt::MiddleButton || !QGuiApplication::clipboard()->supportsSelection()
            || edit->isReadOnly() || !edit->rect().contains(mouse->position().toPoint()))
            return false;
        return AnswerPaste(edit, QClipboard::Selection, Event);
    }
    case QEvent::Show: {
        // The context menu of an edit, or of a number or date box (made by its edit), is made
        // and shown by the widget: its "Paste" is taken over once it is there.
        auto *menu = qobject_cast<QMenu *>(Watched);
        auto *edit = menu ? qobject_cast<QLineEdit *>(menu->parentWidget()) : nullptr;
        if (Guarded(edit))
            GuardPasteAction(menu, edit);
        return false;
    }
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop: {
        auto *edit = qobject_cast<QLineEdit *>(Watched);
        return Guarded(edit) && AnswerDrag(edit, static_cast<QDropEvent *>(Event), {});
    }
    default: return false;
    }
}

#include "DropGuard.h"

#include "ExceptionGuard.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>

#include <algorithm>

namespace {

// Set on an edit that answers drags through a check of its own, which the application-wide
// guard then leaves to it.
constexpr const char *OwnCheckProperty = "morvantelDropCheck";

// A text as a single-line field takes it: up to its first line break (typing brings none).
QString FirstLine(const QString &Text)
{
    const auto at = std::find_if(Text.cbegin(), Text.cend(), [](QChar c) {
        return c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f' || c == QChar(0x85) || c == QChar::LineSeparator
               || c == QChar::ParagraphSeparator;
    });
    return Text.left(at - Text.cbegin());
}

bool IsDragEvent(const QEvent *Event)
{
    const QEvent::Type type = Event->type();
    return type == QEvent::DragEnter || type == QEvent::DragMove || type == QEvent::Drop;
}

// What of Text a drop at the event's place would leave in the edit, and the edit's text after it:
// tried on a copy of the edit with its limit, validator and input mask, as the edit's own drop
// inserts it (at that place, without a selection), of its first line only.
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
    probe.insert(FirstLine(Text));
    *Result = probe.text();
    const qsizetype arrived = probe.text().size() - before.size();
    if (arrived >= Text.size())
        return TDropFit::All;
    return arrived <= 0 ? TDropFit::None : TDropFit::Part;
}

// The edit's own drop of Text's first line in place of the event's (whose data cannot be
// changed), its answer carried back onto the event.
void DropFirstLine(QLineEdit *Edit, QDropEvent *Event, const QString &Text)
{
    QMimeData line;
    line.setText(FirstLine(Text));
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
    // the action the source proposed); a text of more than one line arrives as its first.
    if (Event->type() == QEvent::Drop && fit == TDropFit::Part && FirstLine(text) != text)
        DropFirstLine(Edit, Event, text);
    else
        Edit->event(Event);
    AnswerLimitedDrag(Event, fit);
    return true;
}

// Pastes the clipboard's (or the selection's) text into Edit, its first line only, held by the
// edit's own limit and validator as any paste.
void PasteFirstLine(QLineEdit *Edit, QClipboard::Mode Mode)
{
    if (Edit->isReadOnly())
        return;
    const QString text = QGuiApplication::clipboard()->text(Mode);
    if (Mode == QClipboard::Selection)
        Edit->deselect();
    Edit->insert(FirstLine(text));
}

bool IsMultiLine(const QString &Text)
{
    return FirstLine(Text).size() != Text.size();
}

// A paste into Edit of a text of more than one line, by a key, the middle button (the selection)
// or the context menu, takes its first line; any other paste is the edit's own. True where the
// event was answered here.
bool AnswerPaste(QLineEdit *Edit, QEvent *Event)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    switch (Event->type()) {
    case QEvent::KeyPress:
        if (!static_cast<QKeyEvent *>(Event)->matches(QKeySequence::Paste) || !IsMultiLine(clipboard->text()))
            return false;
        PasteFirstLine(Edit, QClipboard::Clipboard);
        Event->accept();
        return true;
    case QEvent::MouseButtonRelease: {
        auto *mouse = static_cast<QMouseEvent *>(Event);
        if (mouse->button() != Qt::MiddleButton || !clipboard->supportsSelection() || Edit->isReadOnly()
            || !Edit->rect().contains(mouse->position().toPoint()) || !IsMultiLine(clipboard->text(QClipboard::Selection)))
            return false;
        PasteFirstLine(Edit, QClipboard::Selection);
        Event->accept();
        return true;
    }
    case QEvent::ContextMenu: {
        // The edit's own menu, its "Paste" judged when chosen (the clipboard may change meanwhile).
        if (Edit->contextMenuPolicy() != Qt::DefaultContextMenu)
            return false;
        QMenu *menu = Edit->createStandardContextMenu();
        if (!menu)
            return false;
        if (QAction *action = StandardPasteAction(menu)) {
            QObject::disconnect(action, &QAction::triggered, Edit, nullptr);
            QObject::connect(action, &QAction::triggered, Edit, [edit = QPointer<QLineEdit>(Edit)] {
                if (edit)
                    PasteFirstLine(edit, QClipboard::Clipboard);
            });
        }
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(static_cast<QContextMenuEvent *>(Event)->globalPos());
        Event->accept();
        return true;
    }
    default: return false;
    }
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
    const QEvent::Type type = Event->type();
    const bool paste = type == QEvent::KeyPress || type == QEvent::MouseButtonRelease || type == QEvent::ContextMenu;
    if (!paste && !IsDragEvent(Event))
        return false;
    auto *edit = qobject_cast<QLineEdit *>(Watched);
    if (!edit || edit->property(OwnCheckProperty).toBool())
        return false;
    if (paste)
        return AnswerPaste(edit, Event);
    return AnswerDrag(edit, static_cast<QDropEvent *>(Event), {});
}

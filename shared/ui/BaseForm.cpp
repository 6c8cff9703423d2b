#include "BaseForm.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QValidator>

#include <algorithm>

namespace {

const char *const TagProperty = "tag";

void walk(QWidget *widget, bool value, bool marked, QPointer<QAbstractButton> &focused)
{
    const QObjectList children = widget->children();
    for (QObject *child : children) {
        auto *w = qobject_cast<QWidget *>(child);
        if (w && !w->isWindow())
            walk(w, value, marked, focused);
    }
    auto *button = qobject_cast<QPushButton *>(widget);
    if (!button)
        return;
    if (!value) {
        if (marked) {
            if (button->isEnabled()) {
                button->setProperty(TagProperty, 1);
                button->setEnabled(false);
            }
        } else {
            button->setEnabled(false);
        }
        return;
    }
    if (marked) {
        if (button->property(TagProperty).toInt() != 1)
            return;
        button->setProperty(TagProperty, 0);
    }
    button->setEnabled(true);
    if (focused == button && button->isVisible() && button->isEnabled()
        && button->focusPolicy() != Qt::NoFocus)
        button->setFocus();
}

} // namespace

void EnableFormButtons(QWidget *form, bool value, bool marked, QPointer<QAbstractButton> &focused)
{
    if (!form)
        return;
    if (!value) {
        // Taken before the walk: Qt moves the focus on as soon as the focused button goes.
        QWidget *current = form->window()->focusWidget();
        auto *button = qobject_cast<QPushButton *>(current);
        if (button && form->isAncestorOf(button))
            focused = button;
        else if (current)
            focused = nullptr; // the focus is elsewhere: it stays there afterwards
    }
    walk(form, value, marked, focused);
}

TBaseForm::TBaseForm(QWidget *parent, Qt::WindowFlags flags) : QDialog(parent, flags) {}

void TBaseForm::EnableButtons(bool Value)
{
    EnableFormButtons(this, Value, true, FButton);
}

TBaseFrame::TBaseFrame(QWidget *parent, Qt::WindowFlags flags) : QWidget(parent, flags) {}

void TBaseFrame::EnableButtons(bool Value)
{
    EnableFormButtons(this, Value, true, FButton);
}

void SetEditEnabled(QLineEdit *Edit, bool Enabled)
{
    Edit->setEnabled(Enabled);
    QPalette palette = Edit->palette();
    const QColor colour = Edit->palette().color(Enabled ? QPalette::Base : QPalette::Button);
    palette.setColor(QPalette::Disabled, QPalette::Base, colour);
    Edit->setPalette(palette);
}

namespace {

// Holds every way text comes into the edit (typing, paste, drop, an input method) to what typing
// may put in: a change may bring no character that is not allowed and may not take the text past
// the limit. Judged against the text before the change, so that a text the program set (longer,
// or with other characters) stays and can still be shortened.
class TTypingValidator : public QValidator
{
public:
    TTypingValidator(QLineEdit *Edit, std::function<bool(QChar)> Allowed, std::function<int()> MaxTyped)
        : QValidator(Edit), FEdit(Edit), FAllowed(std::move(Allowed)), FMaxTyped(std::move(MaxTyped)),
          FBefore(Edit->text())
    {
        NoteSelection();
        QObject::connect(Edit, &QLineEdit::textChanged, this, [this](const QString &Text) {
            const bool refused = Judge(Text) == Invalid;
            FBefore = Text;
            // The edit takes a text it refused only from the program, and would then let the
            // user's next change through unjudged: it is set once more, judged as what it now is.
            if (refused) {
                const QSignalBlocker quiet(FEdit);
                FEdit->setText(QString());
                FEdit->setText(Text);
                NoteSelection();
            }
        });
        // The edit tells of a change of its selection after the change of text that goes with it
        // has been judged: what is noted is the selection a change replaces.
        QObject::connect(Edit, &QLineEdit::selectionChanged, this, [this] { NoteSelection(); });
    }

    State validate(QString &Input, int &) const override { return Judge(Input); }

private:
    State Judge(const QString &Text) const
    {
        // Past the limit (a text the program set, or a limit that has since come down) a change
        // may only take characters away, as Backspace and Delete do: one that brings any, even
        // fewer than it replaces, is refused.
        const int max = FMaxTyped ? FMaxTyped() : 0;
        if (max > 0 && Text.size() > max && !Removal(Text))
            return Invalid;
        return Foreign(Text) > Foreign(FBefore) ? Invalid : Acceptable;
    }

    // Text is the text before the change with characters taken away only: the selection where
    // there was one (a paste over it brings what it pastes, however alike), else one stretch.
    bool Removal(const QString &Text) const
    {
        if (FSelectionLength > 0)
            return Text == FBefore.left(FSelectionStart) + FBefore.mid(FSelectionStart + FSelectionLength);
        if (Text.size() > FBefore.size())
            return false;
        const auto head = std::mismatch(Text.cbegin(), Text.cend(), FBefore.cbegin()).first - Text.cbegin();
        return QStringView(Text).mid(head) == QStringView(FBefore).right(Text.size() - head);
    }

    void NoteSelection()
    {
        FSelectionStart = FEdit->selectionStart();
        FSelectionLength = FEdit->selectionLength();
    }

    qsizetype Foreign(const QString &Text) const
    {
        return std::count_if(Text.cbegin(), Text.cend(), [this](QChar c) { return !FAllowed(c); });
    }

    QLineEdit *FEdit;
    std::function<bool(QChar)> FAllowed;
    std::function<int()> FMaxTyped;
    QString FBefore; // the text before the change being judged
    int FSelectionStart = -1; // the selection before it
    int FSelectionLength = 0;
};

} // namespace

QObject *FilterTyping(QLineEdit *Edit, std::function<bool(QChar)> Allowed, std::function<int()> MaxTyped)
{
    auto *validator = new TTypingValidator(Edit, std::move(Allowed), std::move(MaxTyped));
    Edit->setValidator(validator);
    return validator;
}

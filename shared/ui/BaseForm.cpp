#include "BaseForm.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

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

class TTypingFilter : public QObject
{
public:
    TTypingFilter(QLineEdit *Edit, std::function<bool(QChar)> Allowed, std::function<int()> MaxTyped)
        : QObject(Edit), FEdit(Edit), FAllowed(std::move(Allowed)), FMaxTyped(std::move(MaxTyped))
    {
    }

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override
    {
        if (Watched != FEdit || Event->type() != QEvent::KeyPress)
            return QObject::eventFilter(Watched, Event);
        const QString text = static_cast<QKeyEvent *>(Event)->text();
        if (text.isEmpty() || text.at(0).unicode() < 0x20 || text.at(0).unicode() == 0x7F)
            return false;
        for (QChar c : text) {
            if (!FAllowed(c))
                return true;
        }
        const int max = FMaxTyped ? FMaxTyped() : 0;
        return max > 0 && FEdit->text().size() - FEdit->selectedText().size() + text.size() > max;
    }

private:
    QLineEdit *FEdit;
    std::function<bool(QChar)> FAllowed;
    std::function<int()> FMaxTyped;
};

} // namespace

QObject *FilterTyping(QLineEdit *Edit, std::function<bool(QChar)> Allowed, std::function<int()> MaxTyped)
{
    auto *filter = new TTypingFilter(Edit, std::move(Allowed), std::move(MaxTyped));
    Edit->installEventFilter(filter);
    return filter;
}

#pragma once

#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <functional>

class QAbstractButton;
class QLineEdit;

// Enabling and disabling the push buttons of a form while a driver call runs.
//
// Marked mode (the base form): disabling marks every enabled button with tag 1 and disables it;
// enabling re-enables only the marked ones, so a button that its form had disabled before stays
// disabled. Unmarked mode (the pages): every button is disabled and enabled.
// Either way the button that had the focus gets it back.
//
// The walk is depth first, children before the widget itself; windows (dialogs, popups) that
// are children of the form are not part of it.
void EnableFormButtons(QWidget *form, bool value, bool marked, QPointer<QAbstractButton> &focused);

// The base of every dialog of the programs.
class TBaseForm : public QDialog
{
    Q_OBJECT
public:
    explicit TBaseForm(QWidget *parent = nullptr, Qt::WindowFlags flags = {});

    virtual void EnableButtons(bool Value);

protected:
    QPointer<QAbstractButton> FButton; // had the focus when the buttons were last disabled
};

// The same for forms embedded in other windows (the test pages): a QDialog would close itself
// on Esc when embedded.
class TBaseFrame : public QWidget
{
    Q_OBJECT
public:
    explicit TBaseFrame(QWidget *parent = nullptr, Qt::WindowFlags flags = {});

    virtual void EnableButtons(bool Value);

protected:
    QPointer<QAbstractButton> FButton;
};

// An enabled edit box on the window colour, a disabled one on the button face.
void SetEditEnabled(QLineEdit *Edit, bool Enabled);

// Filters what the user puts into Edit, typed, pasted, dropped or through an input method: a
// change passes only when every character it brings is one Allowed says so of, and when it does
// not take the text past MaxTyped characters (0: no limit); a paste or drop that would is refused
// whole. Changes that bring nothing (moves, Backspace, Delete) pass; a text the program sets is
// not cut, and while a text is past the limit (the program's, or one the limit came down under:
// MaxTyped is asked at every change) only such changes pass. Returns the filter (the edit's
// validator), owned by the edit.
QObject *FilterTyping(QLineEdit *Edit, std::function<bool(QChar)> Allowed, std::function<int()> MaxTyped = {});

#pragma once

#include "ExceptionGuard.h"

#include <QPushButton>
#include <QString>

class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QWidget;

// What the small service pages share: their buttons, captioned edits and groups.

// A push button of Owner with its name, caption and hint, clicked through the exception guard.
template<class Page>
QPushButton *CreateButton(Page *Owner, const char *ObjectName, const QString &Caption, const QString &Hint,
                          void (Page::*Handler)())
{
    auto *button = new QPushButton(Caption, Owner);
    button->setObjectName(QLatin1String(ObjectName));
    button->setToolTip(Hint);
    QObject::connect(button, &QPushButton::clicked, Owner, guarded(Owner, Handler));
    return button;
}

// A line edit with its caption in the next row of Grid (caption in column 0, edit in column 1).
QLineEdit *CreateCaptionedEdit(QWidget *Owner, QGridLayout *Grid, const char *ObjectName, const QString &Caption,
                               const QString &Text = QString(), int MaxLength = 0);

// A caption in Grid's next row, naming Buddy, which goes beside it.
QLabel *AddCaptioned(QGridLayout *Grid, const QString &Caption, QWidget *Buddy);

// A group box with its title and a grid inside.
QGroupBox *CreateGroup(QWidget *Owner, const QString &Title, QGridLayout *&Grid);

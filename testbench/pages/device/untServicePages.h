#pragma once

#include "untPrintPages.h"

#include <QPushButton>
#include <QString>

class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QWidget;

// What the small service pages share: their buttons, captioned edits and groups.

// Buttons (CreateButton) come from the printing pages' helpers, which every page shares.

// A line edit with its caption in the next row of Grid (caption in column 0, edit in column 1).
QLineEdit *CreateCaptionedEdit(QWidget *Owner, QGridLayout *Grid, const char *ObjectName, const QString &Caption,
                               const QString &Text = QString(), int MaxLength = 0);

// A caption in Grid's next row, naming Buddy, which goes beside it.
QLabel *AddCaptioned(QGridLayout *Grid, const QString &Caption, QWidget *Buddy);

// A group box with its title and a grid inside.
QGroupBox *CreateGroup(QWidget *Owner, const QString &Title, QGridLayout *&Grid);

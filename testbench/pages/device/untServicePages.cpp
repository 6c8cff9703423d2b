/*
 * Helpers for the small service pages: AddCaptioned puts a label and its buddy widget side by side
 * in a grid's next row, CreateCaptionedEdit builds a named line edit and lays it out that way, and
 * CreateGroup returns a group box along with its new grid.
 */
#include "untServicePages.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

QLineEdit *CreateCaptionedEdit(QWidget *Owner, QGridLayout *Grid, const char *ObjectName, const QString &Caption,
                               const QString &Text, int MaxLength)
{
    auto *edit = new QLineEdit(Text, Owner);
    edit->setObjectName(QLatin1String(ObjectName));
    // A MaxLength of 0 or below leaves the line edit's own default limit.
    if (MaxLength > 0)
        edit->setMaxLength(MaxLength);
    AddCaptioned(Grid, Caption, edit);
    return edit;
}

QLabel *AddCaptioned(QGridLayout *Grid, const QString &Caption, QWidget *Buddy)
{
    auto *label = new QLabel(Caption, Buddy->parentWidget());
    label->setBuddy(Buddy);
    // An empty grid still reports one row, so row 0 is used only while cell (0, 0) is empty. After
    // the first caption, rowCount() gives the next free row: 1, then 2, and so on.
    const int row = Grid->rowCount() == 1 && !Grid->itemAtPosition(0, 0) ? 0 : Grid->rowCount();
    Grid->addWidget(label, row, 0);
    Grid->addWidget(Buddy, row, 1);
    return label;
}

QGroupBox *CreateGroup(QWidget *Owner, const QString &Title, QGridLayout *&Grid)
{
    auto *group = new QGroupBox(Title, Owner);
    Grid = new QGridLayout(group);
    return group;
}

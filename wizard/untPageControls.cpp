/*
 * Small factories that create ready-configured Qt widgets for the wizard pages. Each widget is
 * parented to the widget it is given, so it is deleted with that widget. The choice list is the
 * one tied to the controller: a double click on it asks to move to the next page.
 */
#include "untPageControls.h"

#include "ExceptionGuard.h"
#include "untController.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>

QLineEdit *NewEdit(QWidget *Parent, const char *Name, int MaxLength)
{
    auto *edit = new QLineEdit(Parent);
    edit->setObjectName(QString::fromLatin1(Name));
    // Zero or a negative length leaves QLineEdit's default limit in place.
    if (MaxLength > 0)
        edit->setMaxLength(MaxLength);
    return edit;
}

namespace {

// Refuses the digit that takes a number past the top: the stock validator lets a number of as
// many digits as the top through, to be mended later.
class TNumberValidator : public QIntValidator
{
public:
    using QIntValidator::QIntValidator;

    State validate(QString &Input, int &Pos) const override
    {
        const State state = QIntValidator::validate(Input, Pos);
        bool ok = false;
        const qint64 number = Input.toLongLong(&ok);
        // Example with top 255: "300" has no more digits than 255, so the base class calls it
        // Intermediate; here it becomes Invalid and the keystroke is refused. Empty input fails
        // toLongLong and keeps the base state.
        return state == Intermediate && ok && number > top() ? Invalid : state;
    }
};

} // namespace

void LimitToNumbers(QLineEdit *Edit, int Max)
{
    // The validator is parented to the edit and goes with it; the bottom is always 0.
    Edit->setValidator(new TNumberValidator(0, Max, Edit));
}

QLabel *AddCaptionedRow(QGridLayout *Grid, const QString &Caption, QWidget *Field)
{
    // The label takes the field's parent, so the field should already sit on its page.
    auto *label = new QLabel(Caption, Field->parentWidget());
    label->setBuddy(Field);
    const int row = Grid->rowCount();
    Grid->addWidget(label, row, 0);
    Grid->addWidget(Field, row, 1);
    return label;
}

QLabel *NewWarningLabel(QWidget *Parent, const char *Name, const QString &Text)
{
    auto *label = new QLabel(Text, Parent);
    label->setObjectName(QString::fromLatin1(Name));
    label->setWordWrap(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::red);
    label->setPalette(palette);
    label->hide();
    return label;
}

QListWidget *NewChoiceList(QWidget *Page, const QStringList &Items, const QSize &Size)
{
    auto *list = new QListWidget(Page);
    list->setObjectName(QStringLiteral("listBox"));
    list->addItems(Items);
    list->setUniformItemSizes(true);
    list->setFixedSize(Size);
    // The list sits in column 1 with equal stretch on both sides to centre it, and the stretching
    // empty row 1 keeps it at the top, inside the margins.
    auto *layout = new QGridLayout(Page);
    layout->setContentsMargins(20, 30, 20, 20);
    layout->addWidget(list, 0, 1);
    layout->setColumnStretch(0, 1);
    layout->setColumnStretch(2, 1);
    layout->setRowStretch(1, 1);
    // The double click goes through Controller().Next(), so it moves on only when the frame allows
    // Next.
    QObject::connect(list, &QListWidget::itemDoubleClicked, Page, guarded([] { Controller().Next(); }));
    return list;
}

QFileDialog *NewTextFileDialog(QWidget *Parent, const char *Name, bool Save)
{
    auto *dialog = new QFileDialog(Parent);
    dialog->setObjectName(QString::fromLatin1(Name));
    dialog->setAcceptMode(Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    if (!Save)
        dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setDefaultSuffix(QStringLiteral("txt"));
    dialog->setNameFilters({QStringLiteral("*.txt"), QStringLiteral("*.*")});
    // A save dialog asks before it overwrites a file (its default).
    return dialog;
}

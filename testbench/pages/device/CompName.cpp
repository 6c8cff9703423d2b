#include "CompName.h"

#include "ExceptionGuard.h"
#include "LangUtils.h"

#include <QDialogButtonBox>
#include <QHostInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

QStringList TBrowseComputerDlg::KnownComputers(const QString &Current)
{
    QStringList names{QHostInfo::localHostName(), QStringLiteral("localhost")};
    if (!Current.trimmed().isEmpty())
        names.append(Current.trimmed());
    names.removeAll(QString());
    names.removeDuplicates();
    return names;
}

TBrowseComputerDlg::TBrowseComputerDlg(QWidget *Parent, const QString &Text, const QString &ComputerName)
    : QDialog(Parent)
{
    setObjectName(QStringLiteral("BrowseComputerDlg"));
    setWindowTitle(GetRes("Обзор"));
    auto *layout = new QVBoxLayout(this);
    lblText = new QLabel(Text, this);
    lblText->setObjectName(QStringLiteral("lblText"));
    lblText->setWordWrap(true);
    layout->addWidget(lblText);
    lbComputers = new QListWidget(this);
    lbComputers->setObjectName(QStringLiteral("lbComputers"));
    lbComputers->addItems(KnownComputers(ComputerName));
    layout->addWidget(lbComputers);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("btnOK"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("btnCancel"));
    buttons->button(QDialogButtonBox::Cancel)->setText(GetRes("Отмена"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(lbComputers, &QListWidget::itemDoubleClicked, this, &QDialog::accept);

    // OK only with a name chosen.
    auto update = [this, buttons] { buttons->button(QDialogButtonBox::Ok)->setEnabled(lbComputers->currentItem()); };
    connect(lbComputers, &QListWidget::currentItemChanged, this, update);
    const auto found = lbComputers->findItems(ComputerName.trimmed(), Qt::MatchExactly);
    if (!ComputerName.trimmed().isEmpty() && !found.isEmpty())
        lbComputers->setCurrentItem(found.constFirst());
    update();
    resize(320, 300);
}

QString TBrowseComputerDlg::ComputerName() const
{
    const QListWidgetItem *item = lbComputers->currentItem();
    return item ? item->text() : QString();
}

bool BrowseComputer(QWidget *ParentWindow, QString &ComputerName, const QString &Text, int HelpContext)
{
    Q_UNUSED(HelpContext);
    TBrowseComputerDlg dialog(ParentWindow, Text, ComputerName);
    if (dialog.exec() != QDialog::Accepted || dialog.ComputerName().isEmpty())
        return false;
    ComputerName = dialog.ComputerName();
    return true;
}

QWidget *CreateComputerNameEdit(QWidget *Parent, const QString &Hint, QLineEdit *&Edit, QToolButton *&Browse)
{
    auto *row = new QWidget(Parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    Edit = new QLineEdit(row);
    Edit->setObjectName(QStringLiteral("edtComputerName"));
    Edit->setMaxLength(4096);
    Edit->setToolTip(Hint);
    Browse = new QToolButton(row);
    Browse->setObjectName(QStringLiteral("btnBrowse"));
    Browse->setText(QStringLiteral("..."));
    Browse->setToolTip(GetRes("Обзор"));
    layout->addWidget(Edit, 1);
    layout->addWidget(Browse);
    QLineEdit *edit = Edit;
    QObject::connect(Browse, &QToolButton::clicked, Parent, guarded([Parent, edit] {
        QString name;
        if (BrowseComputer(Parent, name, GetRes("Укажите имя компьютера")))
            edit->setText(name);
    }));
    return row;
}

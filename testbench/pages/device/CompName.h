#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

class QLabel;
class QLineEdit;
class QListWidget;
class QToolButton;

// Choosing a computer of the network by its host name: the names this computer knows of (its
// own, the loopback name and the name already typed), or one typed in.
class TBrowseComputerDlg : public QDialog
{
    Q_OBJECT
public:
    TBrowseComputerDlg(QWidget *Parent, const QString &Text, const QString &ComputerName);

    QLabel *lblText = nullptr;
    QListWidget *lbComputers = nullptr;

    // The chosen name (the selected list item).
    QString ComputerName() const;
    // The host names offered: this computer's, "localhost" and Current when it is not empty.
    static QStringList KnownComputers(const QString &Current);
};

// Runs the dialog with the instruction Text, ComputerName preselected when it is in the list.
// On OK ComputerName takes the chosen name and the result is true; Cancel changes nothing.
// HelpContext is kept for callers that pass one; the dialog has no help page.
bool BrowseComputer(QWidget *ParentWindow, QString &ComputerName, const QString &Text, int HelpContext = -1);

// A computer-name edit (at most 4096 characters, hint Hint) with its "..." button (hint "Обзор")
// in one row; the button lets the user choose a name with BrowseComputer ("Укажите имя
// компьютера", nothing preselected), which replaces the edit's text on OK.
QWidget *CreateComputerNameEdit(QWidget *Parent, const QString &Hint, QLineEdit *&Edit, QToolButton *&Browse);

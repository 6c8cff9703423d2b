#pragma once

#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QFileSystemModel;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QToolButton;
class QTreeView;
class TComputerDiscovery;

// The window for choosing a computer: this computer and the computers announced on the local
// network (found while the window is open), or a name typed in.
class TBrowseComputerDlg : public QDialog
{
    Q_OBJECT
public:
    TBrowseComputerDlg(QWidget *Parent, const QString &Text, const QString &ComputerName);

    QLabel *lblText = nullptr;
    QListWidget *lbComputers = nullptr;
    QLineEdit *edtName = nullptr;
    // Says in one line why the network's computers are missing; hidden while they can be found.
    QLabel *lblStatus = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;

    // The chosen or typed name.
    QString ComputerName() const;

private:
    void AddHost(const QString &Host);
    void RemoveHost(const QString &Host);

    TComputerDiscovery *FDiscovery = nullptr;
};

// The window for choosing a folder: the file system's folders from "/"; OK only on an existing one.
class TBrowseFoldersWnd : public QDialog
{
    Q_OBJECT
public:
    TBrowseFoldersWnd(QWidget *Parent, const QString &Text);

    QLabel *lblText = nullptr;
    QTreeView *tvFolders = nullptr;
    QFileSystemModel *Model = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;

    // The selected folder's path; empty when nothing is selected.
    QString SelectedPath() const;
    void SelectFolder(const QString &Path);

    std::function<void(const QString &)> OnSelChanged;

    void accept() override;

private:
    void SelectionChanged();

    bool FKeepInView = false;
};

enum TBrowseKind { bfFolders = 0, bfComputers = 1 };

// Browses for a folder or a computer with the system's means.
class TBrowseFolderDlg : public QObject
{
    Q_OBJECT
public:
    explicit TBrowseFolderDlg(QObject *AOwner = nullptr);

    // Folders start at the desktop folder (else the home folder) when set, else at "/".
    bool FDesktopRoot = true;
    TBrowseKind FBrowseKind = bfFolders;
    // 1: centred on the screen, inside it.
    int FPosition = 1;
    QString FText;
    // The initial and the chosen name: a folder's path, or a computer's name.
    QString FFolderName;
    QString FSelectedName;
    int FHelpContext = 0;
    QWidget *FParentWnd = nullptr;

    // Called once the window is made, placed and has its selection, before it shows.
    std::function<void()> OnInitialized;
    // Called with the selected folder's path (empty for none) when it changes while browsing folders.
    std::function<void(const QString &)> OnSelChanged;

    // Shows the window; true on OK with FFolderName and FSelectedName set, false on cancel
    // with nothing changed.
    bool Execute();
    // The window while Execute runs, else null.
    QDialog *Window() const { return FWindow; }

    // A folder's path as chosen: no trailing "/", except for the root itself.
    static QString FolderPath(const QString &Path);

private:
    QPointer<QDialog> FWindow;
};

// Runs the computer browser with the instruction Text, ComputerName preselected. On OK
// ComputerName takes the chosen or typed name and the result is true; cancel changes nothing.
// HelpContext is kept for callers that pass one; the window has no help page.
bool BrowseComputer(QWidget *ParentWindow, QString &ComputerName, const QString &Text, int HelpContext = -1);

// A computer-name edit (at most 4096 characters, hint Hint) with its "..." button (hint "Обзор")
// in one row; the button lets the user choose a name with BrowseComputer ("Укажите имя
// компьютера", nothing preselected), which replaces the edit's text on OK.
QWidget *CreateComputerNameEdit(QWidget *Parent, const QString &Hint, QLineEdit *&Edit, QToolButton *&Browse);

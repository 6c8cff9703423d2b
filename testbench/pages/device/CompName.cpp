/*
 * Browse dialogs for a computer name or a folder. TBrowseFolderDlg holds the options and, in
 * Execute, builds one of two dialogs. TBrowseComputerDlg lists this computer and the hosts that a
 * discovery object reports while it runs. TBrowseFoldersWnd shows only folders in a tree. Execute
 * copies the chosen, non-empty result back into the options. BrowseComputer and the computer-name
 * edit row are thin wrappers around this.
 */
#include "CompName.h"

#include "ComputerDiscovery.h"
#include "ExceptionGuard.h"
#include "LangUtils.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHostInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStandardPaths>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <memory>

namespace {

// The OK and Cancel buttons are handed back through the references, so each dialog can enable OK
// later.
QDialogButtonBox *addButtons(QDialog *Dialog, QVBoxLayout *Layout, QPushButton *&OK, QPushButton *&Cancel)
{
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Dialog);
    OK = buttons->button(QDialogButtonBox::Ok);
    OK->setObjectName(QStringLiteral("btnOK"));
    Cancel = buttons->button(QDialogButtonBox::Cancel);
    Cancel->setObjectName(QStringLiteral("btnCancel"));
    Cancel->setText(GetRes("Отмена"));
    Layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, Dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, Dialog, &QDialog::reject);
    return buttons;
}

QLabel *addText(QDialog *Dialog, QVBoxLayout *Layout, const QString &Text)
{
    auto *label = new QLabel(Text, Dialog);
    label->setObjectName(QStringLiteral("lblText"));
    label->setWordWrap(true);
    // An empty text leaves the label hidden instead of adding a blank row.
    label->setVisible(!Text.isEmpty());
    Layout->addWidget(label);
    return label;
}

// Centred on the screen of the owner window (else the primary one) and no larger than it.
void centreOnScreen(QWidget *Window, QWidget *Owner)
{
    QScreen *screen = Owner && Owner->screen() ? Owner->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    // Shrinking the size to the available area keeps a large dialog from hanging off the screen.
    QRect frame(QPoint(), Window->size().boundedTo(available.size()));
    frame.moveCenter(available.center());
    Window->setGeometry(frame);
}

QString desktopFolder()
{
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    // Without a desktop folder, the home folder is the root used instead.
    return QFileInfo(desktop).isDir() ? desktop : QDir::homePath();
}

} // namespace

TBrowseComputerDlg::TBrowseComputerDlg(QWidget *Parent, const QString &Text, const QString &ComputerName)
    : QDialog(Parent)
{
    setObjectName(QStringLiteral("BrowseComputerDlg"));
    setWindowTitle(GetRes("Обзор"));
    auto *layout = new QVBoxLayout(this);
    lblText = addText(this, layout, Text);
    lbComputers = new QListWidget(this);
    lbComputers->setObjectName(QStringLiteral("lbComputers"));
    // Row 0 is always this computer. AddHost and RemoveHost start from row 1, so discovery never
    // moves or removes it.
    lbComputers->addItem(QHostInfo::localHostName());
    layout->addWidget(lbComputers, 1);
    lblStatus = new QLabel(this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setWordWrap(true);
    lblStatus->hide();
    layout->addWidget(lblStatus);
    auto *row = new QHBoxLayout;
    auto *caption = new QLabel(GetRes("Имя компьютера:"), this);
    row->addWidget(caption);
    edtName = new QLineEdit(ComputerName.trimmed(), this);
    edtName->setObjectName(QStringLiteral("edtName"));
    edtName->setMaxLength(4096);
    caption->setBuddy(edtName);
    row->addWidget(edtName, 1);
    layout->addLayout(row);
    addButtons(this, layout, btnOK, btnCancel);

    // A chosen row is the name; a typed name chooses its row, or none.
    connect(lbComputers, &QListWidget::currentItemChanged, this, [this](QListWidgetItem *current) {
        if (current)
            edtName->setText(current->text());
    });
    connect(edtName, &QLineEdit::textEdited, this, [this](const QString &text) {
        // MatchFixedString compares without regard to case, so "PC1" finds a row "pc1".
        const auto found = lbComputers->findItems(text.trimmed(), Qt::MatchFixedString);
        // This stops the selection change from writing the row's text back into the edit while the
        // user types.
        const QSignalBlocker block(lbComputers);
        lbComputers->setCurrentItem(found.isEmpty() ? nullptr : found.constFirst());
        if (found.isEmpty())
            lbComputers->clearSelection();
    });
    // OK stays disabled while the trimmed name is empty.
    auto update = [this] { btnOK->setEnabled(!this->ComputerName().isEmpty()); };
    connect(edtName, &QLineEdit::textChanged, this, update);
    connect(lbComputers, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    // A name given at the start selects its row when the list already has one. Rows found later
    // are handled in AddHost.
    const auto found = lbComputers->findItems(edtName->text(), Qt::MatchFixedString);
    if (!edtName->text().isEmpty() && !found.isEmpty())
        lbComputers->setCurrentItem(found.constFirst());
    update();
    edtName->setFocus();
    resize(360, 360);

    // Discovery starts only after the list and edit exist, as its signals write to both.
    FDiscovery = new TComputerDiscovery(this);
    connect(FDiscovery, &TComputerDiscovery::HostAdded, this, &TBrowseComputerDlg::AddHost);
    connect(FDiscovery, &TComputerDiscovery::HostRemoved, this, &TBrowseComputerDlg::RemoveHost);
    connect(FDiscovery, &TComputerDiscovery::Problem, this, [this](const QString &text) {
        lblStatus->setText(text);
        lblStatus->show();
    });
    FDiscovery->Start();
}

QString TBrowseComputerDlg::ComputerName() const
{
    return edtName->text().trimmed();
}

void TBrowseComputerDlg::AddHost(const QString &Host)
{
    // This computer stays first; the others follow by name.
    int row = 1;
    // This is an insertion sort that ignores case. With rows "alpha" and "delta" after this
    // computer, "Beta" stops at row 2, before "delta".
    while (row < lbComputers->count() && QString::compare(lbComputers->item(row)->text(), Host, Qt::CaseInsensitive) < 0)
        ++row;
    const QSignalBlocker block(lbComputers);
    lbComputers->insertItem(row, Host);
    // A host matching the typed name becomes current only when nothing is selected yet, so the
    // user's choice is kept.
    if (!lbComputers->currentItem() && QString::compare(Host, ComputerName(), Qt::CaseInsensitive) == 0)
        lbComputers->setCurrentRow(row);
}

void TBrowseComputerDlg::RemoveHost(const QString &Host)
{
    // Only an exact, case-sensitive name is removed, and row 0 is never checked.
    for (int row = 1; row < lbComputers->count(); ++row) {
        if (lbComputers->item(row)->text() != Host)
            continue;
        // The name stays in the edit: a computer that stops announcing itself may still answer.
        const QSignalBlocker block(lbComputers);
        const bool wasCurrent = lbComputers->currentRow() == row;
        delete lbComputers->takeItem(row);
        if (wasCurrent) {
            lbComputers->setCurrentItem(nullptr);
            lbComputers->clearSelection();
        }
        return;
    }
}

TBrowseFoldersWnd::TBrowseFoldersWnd(QWidget *Parent, const QString &Text) : QDialog(Parent)
{
    setObjectName(QStringLiteral("BrowseFoldersWnd"));
    setWindowTitle(GetRes("Обзор"));
    auto *layout = new QVBoxLayout(this);
    lblText = addText(this, layout, Text);
    Model = new QFileSystemModel(this);
    // Only folders and drives are listed; "." and ".." are left out.
    Model->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    Model->setRootPath(QStringLiteral("/"));
    tvFolders = new QTreeView(this);
    tvFolders->setObjectName(QStringLiteral("tvFolders"));
    tvFolders->setModel(Model);
    tvFolders->setHeaderHidden(true);
    // Every column but the name is hidden.
    for (int column = 1; column < Model->columnCount(); ++column)
        tvFolders->hideColumn(column);
    layout->addWidget(tvFolders, 1);
    addButtons(this, layout, btnOK, btnCancel);
    connect(tvFolders->selectionModel(), &QItemSelectionModel::currentChanged, this, &TBrowseFoldersWnd::SelectionChanged);
    // The folders are read in the background and sorted once read, which moves the rows: the
    // folder selected at the start is kept in view until the user moves around the tree.
    auto keepInView = [this] {
        if (FKeepInView && tvFolders->currentIndex().isValid())
            tvFolders->scrollTo(tvFolders->currentIndex(), QAbstractItemView::PositionAtCenter);
    };
    connect(Model, &QAbstractItemModel::layoutChanged, this, keepInView);
    connect(Model, &QAbstractItemModel::rowsInserted, this, keepInView);
    // Any expand, collapse or scroll by the user stops the automatic scrolling.
    auto userMoved = [this] { FKeepInView = false; };
    connect(tvFolders, &QTreeView::expanded, this, userMoved);
    connect(tvFolders, &QTreeView::collapsed, this, userMoved);
    connect(tvFolders->verticalScrollBar(), &QAbstractSlider::actionTriggered, this, userMoved);
    btnOK->setEnabled(false);
    resize(360, 420);
}

QString TBrowseFoldersWnd::SelectedPath() const
{
    const QModelIndex current = tvFolders->currentIndex();
    return current.isValid() ? Model->filePath(current) : QString();
}

void TBrowseFoldersWnd::SelectFolder(const QString &Path)
{
    // A path the model does not know gives an invalid index, which clears the selection and the
    // keep-in-view flag.
    const QModelIndex index = Model->index(Path);
    tvFolders->setCurrentIndex(index);
    if (index.isValid())
        tvFolders->scrollTo(index, QAbstractItemView::PositionAtCenter); // expands the folders above it
    FKeepInView = index.isValid();
}

void TBrowseFoldersWnd::SelectionChanged()
{
    // Choosing a folder in the tree also ends the automatic scrolling.
    FKeepInView = false;
    const QString path = SelectedPath();
    // OK is enabled only for a path that still exists as a folder.
    btnOK->setEnabled(!path.isEmpty() && QFileInfo(path).isDir());
    if (OnSelChanged)
        OnSelChanged(path);
}

void TBrowseFoldersWnd::accept()
{
    // The folder may have gone since it was selected.
    const QString path = SelectedPath();
    if (path.isEmpty() || !QFileInfo(path).isDir()) {
        // The dialog stays open, with OK disabled, until a valid folder is chosen.
        btnOK->setEnabled(false);
        return;
    }
    QDialog::accept();
}

TBrowseFolderDlg::TBrowseFolderDlg(QObject *AOwner) : QObject(AOwner)
{
}

QString TBrowseFolderDlg::FolderPath(const QString &Path)
{
    // Example: "/home/user/" becomes "/home/user". An empty path stays empty, so Execute reports
    // no choice.
    return Path.isEmpty() ? QString() : QDir::cleanPath(Path);
}

bool TBrowseFolderDlg::Execute()
{
    // The dialog is owned here and deleted when Execute returns, in every case.
    std::unique_ptr<QDialog> window;
    TBrowseComputerDlg *computers = nullptr;
    TBrowseFoldersWnd *folders = nullptr;
    if (FBrowseKind == bfComputers) {
        window.reset(computers = new TBrowseComputerDlg(FParentWnd, FText, FFolderName));
    } else {
        window.reset(folders = new TBrowseFoldersWnd(FParentWnd, FText));
        // The folder window passes its selection changes on to this object's handler, if any.
        folders->OnSelChanged = [this](const QString &path) {
            if (OnSelChanged)
                OnSelChanged(path);
        };
        QString start = FDesktopRoot ? desktopFolder() : QStringLiteral("/");
        // A given folder that still exists replaces the desktop or root start.
        if (!FFolderName.isEmpty() && QFileInfo(FFolderName).isDir())
            start = FFolderName;
        folders->SelectFolder(start);
    }
    // FWindow points to the dialog only while it runs, so OnInitialized can reach it.
    FWindow = window.get();
    // Position 1 centres the dialog on the parent's screen; any other value leaves the placement
    // to Qt.
    if (FPosition == 1)
        centreOnScreen(window.get(), FParentWnd);
    if (OnInitialized)
        OnInitialized();
    const bool accepted = window->exec() == QDialog::Accepted;
    FWindow = nullptr;
    if (!accepted)
        return false;
    const QString chosen = computers ? computers->ComputerName() : FolderPath(folders->SelectedPath());
    // An accepted dialog with an empty name still counts as no choice.
    if (chosen.isEmpty())
        return false;
    FFolderName = chosen;
    FSelectedName = FFolderName;
    return true;
}

bool BrowseComputer(QWidget *ParentWindow, QString &ComputerName, const QString &Text, int HelpContext)
{
    TBrowseFolderDlg dialog;
    dialog.FBrowseKind = bfComputers;
    dialog.FText = Text;
    dialog.FFolderName = ComputerName;
    dialog.FHelpContext = HelpContext;
    dialog.FParentWnd = ParentWindow;
    const bool result = dialog.Execute();
    // The caller's name changes only when a choice was made.
    if (result)
        ComputerName = dialog.FFolderName;
    return result;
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
    // The lambda keeps its own copy of the pointer, since Edit refers to the caller's variable.
    QLineEdit *edit = Edit;
    // guarded runs the browse through the exception guard, so an error there does not reach the
    // event loop.
    QObject::connect(Browse, &QToolButton::clicked, Parent, guarded([Parent, edit] {
        QString name;
        if (BrowseComputer(Parent, name, GetRes("Укажите имя компьютера")))
            edit->setText(name);
    }));
    return row;
}

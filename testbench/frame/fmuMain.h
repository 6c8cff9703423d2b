#pragma once

#include "untPageTree.h"
#include "untPages.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMainWindow>

#include <memory>

class QAction;
class QListWidget;
class QMenu;
class QPushButton;
class QTimer;
class TfmTabbedPage;

// The password field of the information panel. Typed characters other than digits and "." are
// dropped; text from outside (paste by keyboard or context menu, middle click) is first checked
// by CheckPastedText and refused with its message; a drop, and text dragged over the field, by
// CheckDroppedText.
class TPasswordEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit TPasswordEdit(QWidget *parent = nullptr);

    // Raises when Text may not be pasted: longer than 1024 characters ("Некорректное значение
    // в поле "Password""), or not a whole number (the conversion error).
    static void CheckPastedText(const QString &Text);
    // Raises when a drop of Dragged, which would leave Result in the field, is refused: Dragged
    // as a paste, and Result not a whole number (the field holds the driver's password). Text
    // dragged over the field is judged by it too, so that a source keeps what would be refused.
    static void CheckDroppedText(const QString &Dragged, const QString &Result);
    // Pastes the clipboard's (or the selection's) text as a single-line field takes it (its
    // first line, up to a tab or other control character) when that passes the check; raises
    // otherwise, and the field is left as it was.
    void GuardedPaste(QClipboard::Mode Mode = QClipboard::Clipboard);
    static bool KeyAccepted(QChar Key);

Q_SIGNALS:
    // The field lost the focus.
    void Leave();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
};

// The bar between the group list and the page site: dragging it sets the list's width, which
// is accepted only up to MaxWidth.
class TSplitter : public QWidget
{
    Q_OBJECT
public:
    explicit TSplitter(QWidget *parent = nullptr);
    static constexpr int MaxWidth = 200;

Q_SIGNALS:
    // The new width the drag asks for; the receiver decides.
    void Moved(int NewWidth);
    void Started();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    int FStartX = 0;
    int FStartWidth = 0;
    bool FDragging = false;
    friend class TfmMain;
};

// The test program's main window: the page groups in a list on the left, the selected group's
// pages as tabs, the information panel framing every driver call, and the password field.
class TfmMain : public QMainWindow
{
    Q_OBJECT
public:
    // Tree: the program's page tree, groups in list order and their pages in tab order.
    explicit TfmMain(const QList<TPageGroupInfo> &Tree, QWidget *parent = nullptr);
    ~TfmMain() override;

    void CreatePages();
    void InitializePages();
    void LoadParams();
    void SaveParams();
    void ShowPage(TfmTabbedPage *Page, const QString &Caption);
    void UpdateCaption();
    void UpdateLanguage();
    void PagesChanged(TPageNotifier *Sender, TChangeType ChangeType);
    // While Page works long, nothing else may use the driver: the group list, the other pages
    // and tabs, the driver's settings and the password are disabled.
    void LockPage(TPage *Page, bool Locked);
    TPage *LockedPage() const { return FLockedPage; }
    void Mailto();
    QString MailtoLink() const;

    TPages *Pages() const { return FPages.get(); }
    TfmTabbedPage *ShownPage() const { return FPage; }
    int GroupCount() const { return int(FGroups.size()); }
    TfmTabbedPage *GroupPage(int Index) const;
    bool ClosePending() const { return FClosePending; }

    // The program's title, as set at start-up (the application name).
    static QString ProgramTitle();
    // The window's own caption and the suffix that make the program's title.
    static QString DesignedCaption();
    static QString ProductSuffix();

    // The registry key of the window and its control values (under HKEY_CURRENT_USER).
    static const QString RegKey;
    static constexpr int DesignedWidth = 1180;
    static constexpr int DesignedHeight = 640;

    QWidget *pnlMain = nullptr;
    QListWidget *ListBox = nullptr;
    TSplitter *Splitter = nullptr;
    QWidget *pnlSite = nullptr;
    QWidget *pnlInfo = nullptr;
    QLineEdit *edtResult = nullptr;
    QLineEdit *edtInput = nullptr;
    QLineEdit *edtOutput = nullptr;
    QLineEdit *edtTime = nullptr;
    QLineEdit *edtOperator = nullptr;
    TPasswordEdit *edtPassword = nullptr;
    QPushButton *btnProperties = nullptr;
    QPushButton *btnClose = nullptr;
    QAction *miShowProperties = nullptr;
    QAction *miExit = nullptr;
    QAction *miRussian = nullptr;
    QAction *miEnglish = nullptr;
    QAction *miAbout = nullptr;
    QAction *miMailto = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void CreateControls();
    void CreateMenu();
    void SetDefaults();
    void LoadStoredParams(int &PageIndex, int &TabIndex);
    void LimitListWidth();
    void SetListWidth(int Width);
    void EnsureOnScreen();
    bool WorkRunning() const;
    void ListBoxClick(int Row);
    void edtPasswordChange(const QString &Text);
    void edtPasswordExit();
    void btnPropertiesClick();
    void miShowPropertiesClick();
    void miRussianClick();
    void miEnglishClick();
    void miAboutClick();
    void SetLanguageChecked(bool English);

    const QList<TPageGroupInfo> FTree;
    std::unique_ptr<TPages> FPages;
    QList<TfmTabbedPage *> FGroups;
    TfmTabbedPage *FPage = nullptr;
    TPage *FLockedPage = nullptr;
    QElapsedTimer FTickCount;
    int FListWidth = 180;
    int FListMaxWidth = QWIDGETSIZE_MAX;
    bool FLoading = false;
    bool FClosePending = false;
    QTimer *FCloseTimer = nullptr;
};

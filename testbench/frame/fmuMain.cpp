/*
 * Builds the main window of the driver test. A list of page groups sits on the left, a drag
 * splitter next to it, and a site that shows one tabbed group at a time; below is an info panel
 * with the last driver call's exchange, result, time and operator, plus a password field. The
 * constructor runs in a fixed order: controls, menu, close timer, notifier hooks, pages, list
 * width, page initialization, then the stored values. PageNotifier drives the info panel at the
 * start and end of each call, and it locks every control except the page that is busy. Closing
 * waits on a timer until no call or worker is still running. The settings are saved in the
 * destructor.
 */
#include "fmuMain.h"

#include "ComPort.h"
#include "DropGuard.h"
#include "ExceptionGuard.h"
#include "LangUtils.h"
#include "Registry.h"
#include "VersionInfo.h"
#include "WindowPlacement.h"
#include "fmuAbout.h"
#include "fmuTabbedPage.h"
#include "untDriver.h"
#include "untPageHelpers.h"
#include "untPageTree.h"
#include "untTestParams.h"
#include "untUtilParams.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QInputMethodEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Pasted or dropped text longer than this is rejected before any number conversion.
constexpr int MaxPasteLength = 1024;
// The lower bound for the list width in initial sizing, splitter drags and LimitListWidth.
constexpr int ListMinWidth = 120;
// The polling period used after a close has been deferred.
constexpr int CloseRetryMs = 50;

// The caption goes in the given column and the edit in the next one, spanning span columns. These
// edits are read-only, so the control-parameter walk neither saves nor loads them.
QLineEdit *addInfoEdit(QGridLayout *grid, QWidget *parent, const QString &name, const QString &label,
                       int row, int column, int span = 1)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setReadOnly(true);
    auto *caption = new QLabel(label, parent);
    caption->setBuddy(edit);
    grid->addWidget(caption, row, column);
    grid->addWidget(edit, row, column + 1, 1, span);
    return edit;
}

} // namespace

// TPasswordEdit

TPasswordEdit::TPasswordEdit(QWidget *parent) : QLineEdit(parent)
{
    SetDropCheck(this, &CheckDroppedText);
}

bool TPasswordEdit::KeyAccepted(QChar Key)
{
    // Only digits and '.' are accepted as printable characters. Backspace and Tab are listed so
    // that no filter ever blocks them.
    return Key == u'\b' || Key == u'\t' || Key == u'.' || (Key >= u'0' && Key <= u'9');
}

void TPasswordEdit::CheckPastedText(const QString &Text)
{
    // A text longer than 1024 characters fails with the field named "Password". A shorter one is
    // then checked by StrToInt, whose result is discarded.
    if (Text.length() > MaxPasteLength)
        throw Exception(GetRes("Некорректное значение в поле") + QStringLiteral(" \"Password\""));
    StrToInt(Text);
}

void TPasswordEdit::CheckDroppedText(const QString &Dragged, const QString &Result)
{
    // The dragged text is checked as a paste would be, and the text the field would hold after the
    // drop must also convert to a number.
    CheckPastedText(Dragged);
    StrToInt(Result);
}

void TPasswordEdit::GuardedPaste(QClipboard::Mode Mode)
{
    PasteOneLine(this, Mode, &CheckPastedText);
}

void TPasswordEdit::keyPressEvent(QKeyEvent *event)
{
    // The paste shortcut is handled here rather than by QLineEdit, so every paste goes through
    // CheckPastedText. A rejection is raised inside runGuarded, not out of the event handler.
    if (event->matches(QKeySequence::Paste)) {
        event->accept();
        runGuarded([this] { GuardedPaste(); });
        return;
    }
    // Shortcuts such as Ctrl+A or Ctrl+C reach QLineEdit unfiltered.
    const bool shortcut = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const QString text = event->text();
    if (!shortcut) {
        for (QChar c : text) {
            // Non-printable characters skip the test. A single rejected printable character drops
            // the whole key event: 'a' is dropped, '5' goes through.
            if (c.isPrint() && !KeyAccepted(c)) {
                event->accept(); // dropped
                return;
            }
        }
    }
    QLineEdit::keyPressEvent(event);
}

void TPasswordEdit::inputMethodEvent(QInputMethodEvent *event)
{
    // Of the keys the field takes, Tab and Backspace act: as characters they do not arrive.
    QString kept;
    for (QChar c : event->commitString()) {
        if (KeyAccepted(c) && c.isPrint())
            kept += c;
    }
    // A commit string that passes unchanged is forwarded as the original event.
    if (kept == event->commitString()) {
        QLineEdit::inputMethodEvent(event);
        return;
    }
    // The rebuilt event keeps the preedit text, the attributes and the replacement range, and only
    // its commit string is filtered. For example, committing "1a2" inserts "12".
    QInputMethodEvent filtered(event->preeditString(), event->attributes());
    filtered.setCommitString(kept, event->replacementStart(), event->replacementLength());
    QLineEdit::inputMethodEvent(&filtered);
    event->accept();
}

void TPasswordEdit::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = createStandardContextMenu();
    // A paste from the context menu goes through the same check.
    GuardPasteAction(menu, this, &CheckPastedText);
    // popup does not block, so the menu deletes itself once it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void TPasswordEdit::mouseReleaseEvent(QMouseEvent *event)
{
    // A middle click pastes the selection clipboard, on systems that have one, through the same
    // guard.
    if (event->button() == Qt::MiddleButton && QGuiApplication::clipboard()->supportsSelection()) {
        event->accept();
        runGuarded([this] { GuardedPaste(QClipboard::Selection); });
        return;
    }
    QLineEdit::mouseReleaseEvent(event);
}

void TPasswordEdit::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    // Leave fires only on real focus loss. Opening a popup or switching to another window does not
    // reset the field through edtPasswordExit.
    if (event->reason() != Qt::PopupFocusReason && event->reason() != Qt::ActiveWindowFocusReason)
        Q_EMIT Leave();
}

// TSplitter

TSplitter::TSplitter(QWidget *parent) : QWidget(parent)
{
    setCursor(Qt::SplitHCursor);
    setFixedWidth(4);
}

void TSplitter::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    FDragging = true;
    // FStartWidth is filled in by the window's Started handler. Moved then reports the start width
    // plus the horizontal offset: a start width of 150, a press at x=400 and a move to x=430 give
    // 180.
    FStartX = qRound(event->globalPosition().x());
    Q_EMIT Started();
}

void TSplitter::mouseMoveEvent(QMouseEvent *event)
{
    if (FDragging)
        Q_EMIT Moved(FStartWidth + qRound(event->globalPosition().x()) - FStartX);
}

void TSplitter::mouseReleaseEvent(QMouseEvent *)
{
    // A release of any button ends the drag.
    FDragging = false;
}

// TfmMain

const QString TfmMain::RegKey = TestParamsKey;

QString TfmMain::ProgramTitle()
{
    // The constructor replaces the application name with the designed caption plus ProductSuffix.
    // From then on, this name heads the caption and the About box.
    return QCoreApplication::applicationName();
}

QString TfmMain::DesignedCaption()
{
    return GetRes("Тест драйвера ККТ");
}

QString TfmMain::ProductSuffix()
{
    return QStringLiteral("Velmo");
}

TfmMain::TfmMain(const QList<TPageGroupInfo> &Tree, QWidget *parent) : QMainWindow(parent), FTree(Tree)
{
    setObjectName(QStringLiteral("fmMain"));
    setWindowTitle(DesignedCaption());
    CreateControls();
    CreateMenu();
    resize(DesignedWidth, DesignedHeight);
    // The window is centred on the primary screen; a stored placement read later in LoadParams can
    // move it.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    FCloseTimer = new QTimer(this);
    FCloseTimer->setInterval(CloseRetryMs);
    // The timer runs only after a deferred close. close() goes back through closeEvent, which now
    // succeeds because nothing is running.
    connect(FCloseTimer, &QTimer::timeout, this, [this] {
        if (PageNotifier().RunningCalls() == 0 && !WorkRunning()) {
            FCloseTimer->stop();
            close();
        }
    });

    // FPages has to exist before the hooks are set, because LockPage walks it.
    FPages = std::make_unique<TPages>();
    PageNotifier().OnChange = [this](TPageNotifier *Sender, TChangeType ChangeType) {
        PagesChanged(Sender, ChangeType);
    };
    PageNotifier().OnLock = [this](TPage *Page, bool Locked) { LockPage(Page, Locked); };
    CreatePages();
    // Wide enough for the longest group caption, within what the splitter allows.
    FListWidth = qBound(ListMinWidth, ListBox->sizeHintForColumn(0) + 2 * ListBox->frameWidth() + 6,
                        int(TSplitter::MaxWidth));
    SetListWidth(FListWidth);
    // Pages are initialized first, and the stored control values are loaded over them afterwards.
    InitializePages();
    LoadParams();
    // The paste guard is the password field's own (TPasswordEdit).
    QCoreApplication::setApplicationName(windowTitle() + QLatin1Char(' ') + ProductSuffix());
    runGuarded([this] { UpdateCaption(); });
    UpdateLanguage();
    // Loading the stored text already set the driver's password through edtPasswordChange. This
    // line shows the value the driver actually holds, which is the driver's own value when the
    // stored text was not a number.
    runGuarded([this] { edtPassword->setText(QString::number(Driver().Password())); });
}

TfmMain::~TfmMain()
{
    FCloseTimer->stop();
    // Settings are saved while every control still exists.
    runGuarded([this] { SaveParams(); });
    FPage = nullptr;
    // The hooks are cleared before the pages are destroyed, so no notification can reach a
    // half-destroyed window; the pages are released before the driver is.
    PageNotifier().OnChange = nullptr;
    PageNotifier().OnLock = nullptr;
    FGroups.clear();
    FPages.reset();
    FreeDriver();
}

void TfmMain::CreateControls()
{
    pnlMain = new QWidget(this);
    pnlMain->setObjectName(QStringLiteral("pnlMain"));
    setCentralWidget(pnlMain);
    auto *mainLayout = new QVBoxLayout(pnlMain);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->setSpacing(0);

    auto *top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(0);
    ListBox = new QListWidget(pnlMain);
    ListBox->setObjectName(QStringLiteral("ListBox"));
    ListBox->setMinimumWidth(ListMinWidth);
    // A list narrowed by a wide page elides its lines rather than scrolling sideways.
    ListBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ListBox->setTextElideMode(Qt::ElideRight);
    Splitter = new TSplitter(pnlMain);
    Splitter->setObjectName(QStringLiteral("Splitter"));
    pnlSite = new QWidget(pnlMain);
    pnlSite->setObjectName(QStringLiteral("pnlSite"));
    auto *siteLayout = new QGridLayout(pnlSite);
    siteLayout->setContentsMargins(0, 0, 0, 0);
    top->addWidget(ListBox);
    top->addWidget(Splitter);
    top->addWidget(pnlSite, 1);
    mainLayout->addLayout(top, 1);

    pnlInfo = new QWidget(pnlMain);
    pnlInfo->setObjectName(QStringLiteral("pnlInfo"));
    pnlInfo->setMinimumHeight(86);
    auto *grid = new QGridLayout(pnlInfo);
    grid->setContentsMargins(6, 4, 6, 4);
    grid->setVerticalSpacing(3);
    edtResult = addInfoEdit(grid, pnlInfo, QStringLiteral("edtResult"), GetRes("Результат:"), 0, 0);
    edtInput = addInfoEdit(grid, pnlInfo, QStringLiteral("edtInput"), GetRes("Передано:"), 1, 0);
    edtOutput = addInfoEdit(grid, pnlInfo, QStringLiteral("edtOutput"), GetRes("Принято:"), 2, 0);
    edtTime = addInfoEdit(grid, pnlInfo, QStringLiteral("edtTime"), GetRes("Время:"), 0, 2);
    edtOperator = addInfoEdit(grid, pnlInfo, QStringLiteral("edtOperator"), GetRes("Оператор:"), 1, 2);
    edtPassword = new TPasswordEdit(pnlInfo);
    edtPassword->setObjectName(QStringLiteral("edtPassword"));
    edtPassword->setMaxLength(100);
    edtPassword->setToolTip(QStringLiteral("Password"));
    auto *lblPassword = new QLabel(GetRes("Пароль:"), pnlInfo);
    lblPassword->setBuddy(edtPassword);
    grid->addWidget(lblPassword, 2, 2);
    grid->addWidget(edtPassword, 2, 3);
    btnProperties = new QPushButton(GetRes("Настройка свойств"), pnlInfo);
    btnProperties->setObjectName(QStringLiteral("btnProperties"));
    btnClose = new QPushButton(GetRes("Закрыть"), pnlInfo);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    grid->addWidget(btnProperties, 0, 4);
    grid->addWidget(btnClose, 2, 4);
    // The style's size hint leaves the longer caption no room at its edges: the buttons take
    // their text and a margin, and the edits give way.
    for (QPushButton *button : {btnProperties, btnClose}) {
        const QFontMetrics fm = button->fontMetrics();
        // For example, a text advance of 100 and an average character width of 7 give a minimum of
        // max(hint, 122).
        button->setMinimumWidth(qMax(button->sizeHint().width(), fm.horizontalAdvance(button->text()) + 2 * fm.averageCharWidth() + 8));
    }
    // The result and exchange column gets three parts of the spare width, and the time, operator
    // and password column gets one.
    grid->setColumnStretch(1, 3);
    grid->setColumnStretch(3, 1);
    for (QLineEdit *edit : {edtTime, edtOperator, static_cast<QLineEdit *>(edtPassword)})
        edit->setMinimumWidth(70);
    mainLayout->addWidget(pnlInfo);

    connect(ListBox, &QListWidget::currentRowChanged, this, guarded(this, &TfmMain::ListBoxClick));
    // The list's current width at the moment of the press becomes the base for the drag.
    connect(Splitter, &TSplitter::Started, this, [this] { Splitter->FStartWidth = ListBox->width(); });
    connect(Splitter, &TSplitter::Moved, this, [this](int NewWidth) {
        // A drag beyond the bounds is ignored, not clamped: the list keeps the last width that was
        // accepted. SetListWidth also caps it at FListMaxWidth.
        if (NewWidth <= TSplitter::MaxWidth && NewWidth >= ListMinWidth) {
            FListWidth = NewWidth;
            SetListWidth(FListWidth);
        }
    });
    connect(edtPassword, &QLineEdit::textChanged, this, guarded(this, &TfmMain::edtPasswordChange));
    connect(edtPassword, &TPasswordEdit::Leave, this, guarded(this, &TfmMain::edtPasswordExit));
    connect(btnProperties, &QPushButton::clicked, this, guarded(this, &TfmMain::btnPropertiesClick));
    connect(btnClose, &QPushButton::clicked, this, &QWidget::close);
    SetListWidth(FListWidth);
}

void TfmMain::CreateMenu()
{
    QMenu *file = menuBar()->addMenu(GetRes("Файл"));
    miShowProperties = file->addAction(GetRes("Свойства драйвера..."));
    miShowProperties->setObjectName(QStringLiteral("miShowProperties"));
    file->addSeparator();
    miExit = file->addAction(GetRes("В&ыход"));
    miExit->setObjectName(QStringLiteral("miExit"));

    QMenu *language = menuBar()->addMenu(GetRes("Язык"));
    miRussian = language->addAction(QStringLiteral("Русский"));
    miRussian->setObjectName(QStringLiteral("miRussian"));
    miRussian->setCheckable(true);
    // Russian starts checked; UpdateLanguage in the constructor corrects this to the stored
    // language.
    miRussian->setChecked(true);
    miEnglish = language->addAction(QStringLiteral("English"));
    miEnglish->setObjectName(QStringLiteral("miEnglish"));
    miEnglish->setCheckable(true);

    QMenu *help = menuBar()->addMenu(GetRes("Справка"));
    miAbout = help->addAction(GetRes("О программе..."));
    miAbout->setObjectName(QStringLiteral("miAbout"));
    miMailto = help->addAction(GetRes("Написать разработчикам..."));
    miMailto->setObjectName(QStringLiteral("miMailto"));

    connect(miShowProperties, &QAction::triggered, this, guarded(this, &TfmMain::miShowPropertiesClick));
    connect(miExit, &QAction::triggered, this, &QWidget::close);
    connect(miRussian, &QAction::triggered, this, guarded(this, &TfmMain::miRussianClick));
    connect(miEnglish, &QAction::triggered, this, guarded(this, &TfmMain::miEnglishClick));
    connect(miAbout, &QAction::triggered, this, guarded(this, &TfmMain::miAboutClick));
    connect(miMailto, &QAction::triggered, this, guarded(this, &TfmMain::Mailto));
}

TfmTabbedPage *TfmMain::GroupPage(int Index) const
{
    // Returns null for any row outside the groups, including the -1 of an empty selection.
    return Index >= 0 && Index < FGroups.size() ? FGroups[Index] : nullptr;
}

void TfmMain::CreatePages()
{
    auto *siteLayout = static_cast<QGridLayout *>(pnlSite->layout());
    for (const TPageGroupInfo &group : FTree) {
        auto *groupPage = new TfmTabbedPage(this);
        // Named after its position, so that the control paths of the groups differ.
        groupPage->setObjectName(QStringLiteral("fmTabbedPage%1").arg(FGroups.size() + 1, 2, 10, QLatin1Char('0')));
        // Group pages are also listed in FPages, so they take part in initialization, WorkRunning,
        // StopWork and locking.
        FPages->InsertItem(groupPage);
        FGroups << groupPage;
        groupPage->setParent(pnlSite);
        siteLayout->addWidget(groupPage, 0, 0);
        groupPage->hide();
        const QString caption = GetRes(group.Caption);
        // The list shows text such as "  01. caption", and the bare caption is kept under UserRole
        // for ShowPage.
        auto *item = new QListWidgetItem(
            QStringLiteral("  %1. %2").arg(ListBox->count() + 1, 2, 10, QLatin1Char('0')).arg(caption));
        item->setData(Qt::UserRole, caption);
        {
            // Signals are blocked so that adding the first item does not run ListBoxClick while
            // the pages are still being built.
            const QSignalBlocker blocker(ListBox);
            ListBox->addItem(item);
        }
        for (const TPageInfo &info : group.Pages) {
            TPage *page = CreateTreePage(info, this);
            groupPage->AddPage(page);
            FPages->InsertItem(page);
        }
    }
}

void TfmMain::InitializePages()
{
    for (int i = 0; i < FPages->Count(); ++i) {
        TPage *page = FPages->Items(i);
        // Each page runs in its own guard, so one failing Initialize does not skip the rest.
        runGuarded([page] { page->Initialize(); });
    }
}

void TfmMain::SetDefaults()
{
    const QList<QComboBox *> combos = findChildren<QComboBox *>();
    for (QComboBox *combo : combos) {
        // Only plain QComboBox instances with at least one item are reset. Subclasses and empty
        // combos keep their state, and a combo with no stored value starts on its first item.
        if (qstrcmp(combo->metaObject()->className(), "QComboBox") != 0 || combo->count() == 0)
            continue;
        const QSignalBlocker blocker(combo);
        combo->setCurrentIndex(0);
    }
}

void TfmMain::LoadParams()
{
    SetDefaults();
    int pageIndex = 0;
    int tabIndex = 0;
    // Whatever goes wrong while reading, a group and a tab are shown.
    runGuarded([&] { LoadStoredParams(pageIndex, tabIndex); });
    if (pageIndex < 0 || pageIndex >= ListBox->count())
        pageIndex = 0;
    TfmTabbedPage *group = GroupPage(pageIndex);
    {
        const QSignalBlocker blocker(ListBox);
        // Signals are blocked here because ShowPage is called directly below.
        ListBox->setCurrentRow(pageIndex);
    }
    ShowPage(group, ListBox->item(pageIndex)->data(Qt::UserRole).toString());
    if (group) {
        // A stored tab out of range, negative included, gives the first tab.
        if (tabIndex < 0 || tabIndex >= group->PageControl->count())
            tabIndex = 0;
        group->PageControl->setCurrentIndex(tabIndex);
    }
}

void TfmMain::LoadStoredParams(int &PageIndex, int &TabIndex)
{
    TRegistry reg(KEY_READ);
    // A missing key leaves both indexes at 0.
    if (!reg.OpenKeyReadOnly(RegKey))
        return;
    const auto readInt = [&reg](const QString &name, int &value) {
        try {
            if (!reg.ValueExists(name))
                return false;
            value = reg.ReadInteger(name);
            return true;
        } catch (const ERegistryException &) {
            return false; // another type: as if missing
        }
    };
    {
        // FLoading is set only while the control values are restored, so that edtPasswordChange
        // tolerates stored text that is not a number. The finally resets it even if loading
        // throws.
        FLoading = true;
        const auto loaded = finally([this] { FLoading = false; });
        LoadControlParams(QStringLiteral("fmMain"), this, reg);
    }
    // Only the group index is checked here; the tab index is checked in LoadParams once the group
    // is known.
    if (readInt(QStringLiteral("PageIndex"), PageIndex) && (PageIndex < 0 || PageIndex >= ListBox->count()))
        PageIndex = 0;
    readInt(QStringLiteral("TabIndex"), TabIndex);
    LoadWindowPlacement(reg, this);
}

void TfmMain::EnsureOnScreen()
{
    KeepOnScreen(this);
}

void TfmMain::SaveParams()
{
    TRegistry reg;
    TRegistryUpdate update;
    // If the key cannot be opened or created, nothing is written and nothing is committed.
    if (!reg.OpenKey(RegKey, true))
        return;
    SaveControlParams(QStringLiteral("fmMain"), this, reg);
    const int row = ListBox->currentRow();
    // With no selection the row is -1; GroupPage then returns null and the stored tab is 0.
    reg.WriteInteger(QStringLiteral("PageIndex"), row);
    int tab = 0;
    if (TfmTabbedPage *group = GroupPage(row))
        tab = group->PageControl->currentIndex();
    reg.WriteInteger(QStringLiteral("TabIndex"), tab);
    SaveWindowPlacement(reg, this);
    update.commit();
}

void TfmMain::ShowPage(TfmTabbedPage *Page, const QString &Caption)
{
    Q_UNUSED(Caption);
    // Selecting the group that is already shown does not refresh it.
    if (Page == FPage)
        return;
    // The outgoing group writes its state back first. The new group is shown and updated before
    // the old one is hidden.
    if (FPage)
        FPage->UpdateObject();
    if (Page) {
        Page->setVisible(true);
        Page->UpdatePage();
    }
    if (FPage)
        FPage->hide();
    FPage = Page;
    LimitListWidth();
}

void TfmMain::LimitListWidth()
{
    int pageMin = 0;
    if (FPage)
        pageMin = qMax(FPage->minimumWidth(), FPage->minimumSizeHint().width());
    // For example, a window width of 900 and a page minimum of 600 allow at most 280. The result
    // is never below ListMinWidth, even when the page leaves no room.
    FListMaxWidth = qMax(ListMinWidth, width() - pageMin - 20);
    SetListWidth(FListWidth);
}

void TfmMain::SetListWidth(int Width)
{
    // The width is capped by FListMaxWidth, then raised to at least ListMinWidth.
    ListBox->setFixedWidth(qMax(ListMinWidth, qMin(Width, FListMaxWidth)));
}

void TfmMain::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    // A narrower window narrows the list so the page keeps its minimum width. FListWidth still
    // holds the chosen width, so widening the window restores it.
    LimitListWidth();
}

void TfmMain::ListBoxClick(int Row)
{
    if (PageNotifier().DriverInUse() && GroupPage(Row) != FPage) {
        // Another group's page would call the driver beside the one using it (the lock disables
        // the list; this holds for any other road to it).
        const QSignalBlocker blocker(ListBox);
        // The selection returns to the row of the group that is shown.
        ListBox->setCurrentRow(int(FGroups.indexOf(FPage)));
        return;
    }
    if (QListWidgetItem *item = ListBox->item(Row))
        ShowPage(GroupPage(Row), item->data(Qt::UserRole).toString());
}

void TfmMain::UpdateCaption()
{
    TDriver &driver = Driver();
    QString caption = ProgramTitle() + QLatin1Char(' ') + GetFileVersionInfoStr() + QStringLiteral(" (64-bit)");
    // Types 1 and 2 share the text with the remote computer's name. Any type not listed adds
    // nothing after the title, the version and the bitness.
    switch (driver.ConnectionType()) {
    case 0:
        caption += QStringLiteral(" [Serial: COM%1 Baudrate %2]")
                       .arg(driver.ComNumber())
                       .arg(IntToBaudRate(driver.BaudRate()));
        break;
    case 1:
    case 2:
        caption += QStringLiteral(" [DCOM:%1 COM%2 Baudrate %3]")
                       .arg(driver.ComputerName())
                       .arg(driver.ComNumber())
                       .arg(IntToBaudRate(driver.BaudRate()));
        break;
    case 6:
        caption += QStringLiteral(" [TCP: %1: %2]").arg(driver.IPAddress()).arg(driver.TCPPort());
        break;
    default:
        break;
    }
    setWindowTitle(caption);
}

void TfmMain::UpdateLanguage()
{
    // Only "EN" checks English; any other language checks Russian.
    SetLanguageChecked(GetLanguage() == QLatin1String("EN"));
}

void TfmMain::SetLanguageChecked(bool English)
{
    miRussian->setChecked(!English);
    miEnglish->setChecked(English);
}

void TfmMain::PagesChanged(TPageNotifier *Sender, TChangeType ChangeType)
{
    Q_UNUSED(Sender);
    try {
        // At a call's start the timer starts and the panel is cleared. Any other change type fills
        // the panel from the driver's last exchange, for example "37 мс" for a 37 ms call.
        if (ChangeType == ctStart) {
            FTickCount.start();
            edtInput->clear();
            edtOutput->clear();
            edtResult->clear();
            edtTime->clear();
            edtOperator->clear();
            // The cleared panel paints before the call; painting runs no other event, so no
            // other handler can start on the driver in the middle of this one.
            if (pnlInfo->isVisible())
                pnlInfo->repaint();
            return;
        }
        TDriver &driver = Driver();
        const int code = driver.ResultCode();
        const QString text = driver.ResultCodeDescription();
        edtInput->setText(driver.ECRInput());
        edtOutput->setText(driver.ECROutput());
        edtResult->setText(QStringLiteral("(%1) %2").arg(code).arg(text));
        // An end that arrives without a start shows 0 ms.
        const qint64 elapsed = FTickCount.isValid() ? FTickCount.elapsed() : 0;
        edtTime->setText(QString::number(elapsed) + QLatin1Char(' ') + GetRes("мс"));
        edtOperator->setText(QString::number(driver.OperatorNumber()));
        UpdateCaption();
    } catch (...) {
        // The panel may stay partly filled; the page's own handler reports its failure.
    }
}

void TfmMain::LockPage(TPage *Page, bool Locked)
{
    // A lock is taken only when no page holds one, and only the holding page can release it. A
    // second page's lock request while the first holds one is ignored.
    if (Locked ? FLockedPage != nullptr : FLockedPage != Page)
        return;
    FLockedPage = Locked ? Page : nullptr;
    // The group holding the page stays enabled (the page lies inside it), its tabs do not.
    QWidget *group = nullptr;
    for (TfmTabbedPage *g : std::as_const(FGroups)) {
        if (g->isAncestorOf(Page)) {
            group = g;
            // Disabling the tab bar keeps the user from switching to another tab of the busy
            // group.
            g->PageControl->tabBar()->setEnabled(!Locked);
        }
    }
    for (int i = 0; i < FPages->Count(); ++i) {
        TPage *page = FPages->Items(i);
        // Every other page is disabled, including the other groups. The busy page's own group is
        // skipped, because disabling it would also disable the page inside it.
        if (page != Page && page != group)
            page->setEnabled(!Locked);
    }
    for (QWidget *control : {static_cast<QWidget *>(ListBox), static_cast<QWidget *>(btnProperties),
                             static_cast<QWidget *>(edtPassword)})
        control->setEnabled(!Locked);
    // A modal box opened from the menu would hold a loop on this thread, "Прервать" out of reach.
    for (QAction *action : {miShowProperties, miRussian, miEnglish, miAbout})
        action->setEnabled(!Locked);
}

void TfmMain::edtPasswordChange(const QString &Text)
{
    if (FLoading) {
        // A stored text that is no number does not stop the start; the field shows the
        // driver's value afterwards.
        try {
            Driver().setPassword(StrToInt(Text));
        } catch (const EConvertError &) {
        }
        return;
    }
    // Outside loading, a text that is not a number makes StrToInt fail, and the failure leaves the
    // handler.
    Driver().setPassword(StrToInt(Text));
}

void TfmMain::edtPasswordExit()
{
    // On leaving the field, it shows the password the driver holds, so rejected text disappears.
    edtPassword->setText(QString::number(Driver().Password()));
}

void TfmMain::btnPropertiesClick()
{
    Driver().ShowProperties();
    // The title names the connection: it follows the dialog at once, not only the next call.
    UpdateCaption();
    edtPassword->setText(QString::number(Driver().Password()));
    if (FPage)
        FPage->UpdatePage();
}

void TfmMain::miShowPropertiesClick()
{
    Driver().ShowProperties();
    // Unlike the button, this path refreshes neither the password field nor the page.
    UpdateCaption();
}

void TfmMain::miRussianClick()
{
    // The choice is stored but takes effect only after a restart; the texts already shown stay as
    // they are.
    SetLanguage(QStringLiteral("RU"));
    SetLanguageChecked(false);
    QMessageBox::information(this, GetRes("Внимание"), GetRes("Для измения языка необходимо перезапустить приложение"));
}

void TfmMain::miEnglishClick()
{
    SetLanguage(QStringLiteral("EN"));
    SetLanguageChecked(true);
    QMessageBox::information(this, GetRes("Внимание"), GetRes("Для измения языка необходимо перезапустить приложение"));
}

void TfmMain::miAboutClick()
{
    ShowAboutBox(this, ProgramTitle(),
                 {GetRes("Версия теста: ") + GetModuleVersion() + QStringLiteral(" (64-bit)")});
}

QString TfmMain::MailtoLink() const
{
    QString subject = GetRes("Тест драйвера");
    // Spaces in the subject are encoded as %20 by hand, and two encoded blanks separate the
    // subject from the version.
    subject.replace(QLatin1Char(' '), QLatin1String("%20"));
    return QStringLiteral("mailto:") + QString::fromUtf8(Maker::SupportMail) + QStringLiteral("?subject=") + subject
        + QStringLiteral("%20%20") + GetModuleVersion();
}

void TfmMain::Mailto()
{
    TfmAbout::OpenLink(MailtoLink());
}

bool TfmMain::WorkRunning() const
{
    for (int i = 0; i < FPages->Count(); ++i) {
        if (FPages->Items(i)->WorkRunning())
            return true;
    }
    return false;
}

void TfmMain::closeEvent(QCloseEvent *event)
{
    if (PageNotifier().RunningCalls() > 0 || WorkRunning()) {
        // Pages never die under a running handler or worker: ask them to stop and close once
        // they have returned.
        for (int i = 0; i < FPages->Count(); ++i)
            runGuarded([page = FPages->Items(i)] { page->StopWork(); });
        // closeEvent is ignored for now; the timer retries close every CloseRetryMs until nothing
        // is running.
        FClosePending = true;
        FCloseTimer->start();
        event->ignore();
        return;
    }
    // A close that goes through clears the pending flag and stops the timer, whichever path
    // started it.
    FClosePending = false;
    FCloseTimer->stop();
    QMainWindow::closeEvent(event);
}

#include "fmuMain.h"

#include "FrameIcons.h"

#include "ExceptionGuard.h"
#include "Registry.h"
#include "VersionInfo.h"
#include "WindowPlacement.h"
#include "WorkThread.h"
#include "WizardApp.h"
#include "fmuSelectWorkType.h"
#include "untPageTable.h"
#include "untWizardDriver.h"
#include "LangUtils.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QSysInfo>
#include <QTextEdit>
#include <QVBoxLayout>

#include <exception>

namespace {

QPushButton *pictureButton(QWidget *parent, const char *name, const QIcon &icon, const QString &hint)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setIcon(icon);
    button->setIconSize(QSize(32, 32));
    button->setFixedSize(48, 48);
    button->setToolTip(hint);
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

} // namespace

TfmMain::TfmMain(const QString &ProgramFolder, QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("fmMain"));

    auto *central = new QWidget(this);
    central->setObjectName(QStringLiteral("pnlMain"));
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    pnlTop = new QWidget(central);
    pnlTop->setObjectName(QStringLiteral("pnlTop"));
    pnlTop->setFixedHeight(HeaderHeight);
    pnlTop->setAutoFillBackground(true);
    pnlTop->setBackgroundRole(QPalette::Base);
    auto *top = new QHBoxLayout(pnlTop);
    top->setContentsMargins(16, 0, 16, 0);
    lblHeader = new QLabel(pnlTop);
    lblHeader->setObjectName(QStringLiteral("lblHeader"));
    QFont headerFont = lblHeader->font();
    headerFont.setBold(true);
    headerFont.setPointSizeF(headerFont.pointSizeF() * 1.25);
    lblHeader->setFont(headerFont);
    top->addWidget(lblHeader);
    layout->addWidget(pnlTop);

    auto *line = new QFrame(central);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    layout->addWidget(line);

    pnlSite = new QWidget(central);
    pnlSite->setObjectName(QStringLiteral("pnlSite"));
    auto *site = new QGridLayout(pnlSite);
    site->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pnlSite, 1);

    auto *line2 = new QFrame(central);
    line2->setFrameShape(QFrame::HLine);
    line2->setFrameShadow(QFrame::Sunken);
    layout->addWidget(line2);

    pnlBottom = new QWidget(central);
    pnlBottom->setObjectName(QStringLiteral("pnlBottom"));
    pnlBottom->setFixedHeight(BottomHeight - 4);
    auto *bottom = new QHBoxLayout(pnlBottom);
    bottom->setContentsMargins(12, 0, 12, 0);
    btnHome = pictureButton(pnlBottom, "btnHome", HomeIcon(), GetRes("Вернуться в начало"));
    btnMenu = pictureButton(pnlBottom, "btnMenu", SettingsIcon(), GetRes("Настройки драйвера"));
    pnlButtons = new QWidget(pnlBottom);
    pnlButtons->setObjectName(QStringLiteral("pnlButtons"));
    auto *buttons = new QHBoxLayout(pnlButtons);
    buttons->setContentsMargins(0, 0, 0, 0);
    btnPrev = new QPushButton(GetRes("< Назад"), pnlButtons);
    btnPrev->setObjectName(QStringLiteral("btnPrev"));
    btnNext = new QPushButton(GetRes("Далее >"), pnlButtons);
    btnNext->setObjectName(QStringLiteral("btnNext"));
    btnNext->setDefault(true);
    for (QPushButton *b : {btnPrev, btnNext})
        b->setMinimumSize(qMax(b->sizeHint().width(), 100), 30);
    buttons->addWidget(btnPrev);
    buttons->addWidget(btnNext);
    // The equal stretches and the equal picture buttons keep the pair in the window's middle.
    bottom->addWidget(btnHome);
    bottom->addStretch(1);
    bottom->addWidget(pnlButtons);
    bottom->addStretch(1);
    bottom->addWidget(btnMenu);
    layout->addWidget(pnlBottom);
    setCentralWidget(central);

    connect(btnNext, &QPushButton::clicked, this, guarded(this, &TfmMain::btnNextClick));
    connect(btnPrev, &QPushButton::clicked, this, guarded(this, &TfmMain::btnPrevClick));
    connect(btnHome, &QPushButton::clicked, this, guarded(this, &TfmMain::btnHomeClick));
    connect(btnMenu, &QPushButton::clicked, this, guarded(this, &TfmMain::btnMenuClick));

    // FormCreate
    const QString folder = ProgramFolder.isEmpty() ? GetModulePath() : ProgramFolder;
    Controller().Q8Mode = QFileInfo::exists(QDir(folder).filePath(QStringLiteral("Q8.ini")));
    QString caption = TWizardApplication::ProgramTitle() + QLatin1Char(' ') + GetModuleVersion()
                      + (QSysInfo::WordSize == 64 ? QStringLiteral(" (64-bit)") : QStringLiteral(" (32-bit)"));
    if (Controller().Q8Mode)
        caption += QStringLiteral(" [Q8]");
    setWindowTitle(caption);
    Controller().SetFrame(this);

    FSiteSize = QSize(DesignedWidth, DesignedHeight - HeaderHeight - BottomHeight);
    resize(DesignedWidth, DesignedHeight);
    // AddPages
    for (TParamPageFactory create : WizardPageTable())
        AddPage(create());
    Controller().CurrentPage = FPages.GetItem(0);

    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    runGuarded([this] { LoadParams(); });
}

TfmMain::~TfmMain()
{
    runGuarded([this] { SaveParams(); });
    // Background work ends before the driver it may be using goes: a window destroyed without
    // being closed stops its pages' work here.
    TWorkThread::StopAll();
    if (!FClosed)
        runGuarded([this] { FPages.CloseEvent(); });
    // FormDestroy: the driver goes first, then the pages (FPages).
    FreeDriver();
    if (Controller().Frame() == this) {
        Controller().SetFrame(nullptr);
        Controller().CurrentPage = nullptr;
    }
}

void TfmMain::AddPage(TParamPage *Page)
{
    Page->SetOwner(&FPages);
    Page->setParent(pnlSite);
    Page->hide();
    static_cast<QGridLayout *>(pnlSite->layout())->addWidget(Page, 0, 0);
    // The window grows to fit the largest page.
    const QSize page = Page->DesignedSize();
    const int dw = qMax(0, page.width() - FSiteSize.width());
    const int dh = qMax(0, page.height() - FSiteSize.height());
    if (dw > 0 || dh > 0) {
        FSiteSize += QSize(dw, dh);
        resize(width() + dw, height() + dh);
    }
}

void TfmMain::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (FShown)
        return;
    FShown = true;
    runGuarded([this] { FormShow(); });
}

void TfmMain::keyPressEvent(QKeyEvent *event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (!enter || modifiers != Qt::NoModifier) {
        QMainWindow::keyPressEvent(event);
        return;
    }
    // A held key moves on one page, not through every page that follows.
    if (event->isAutoRepeat())
        return;
    // Outside a dialog a button is neither pressed by Enter when focused nor as the default.
    auto *focused = qobject_cast<QPushButton *>(focusWidget());
    QPushButton *button = focused ? focused : btnNext;
    if (button->isEnabled() && button->isVisible())
        button->click();
}

void TfmMain::closeEvent(QCloseEvent *event)
{
    FClosed = true;
    // The tasks first: a page's own closing may use the driver a task is using.
    TWorkThread::StopAll();
    runGuarded([this] { FPages.CloseEvent(); });
    QMainWindow::closeEvent(event);
}

void TfmMain::FormShow()
{
    Controller().NextPageClass = &TfmSelectWorkType::staticMetaObject;
    ShowPage(0);
}

void TfmMain::ShowPage(int Index)
{
    ShowPageAt(Index, false);
}

void TfmMain::ShowPageAt(int Index, bool Again)
{
    EnableNext(true);
    EnablePrev(true);
    EnableHome(true);
    EnableSettings(true);
    TParamPage *page = FPages.GetItem(Index);
    if (!page)
        return;
    std::exception_ptr error;
    if (Index != FIndex || Again) {
        TParamPage *old = CurrentPage();
        page->show();
        try {
            page->FormShow();
        } catch (...) {
            // The switch completes; the error is shown after it.
            error = std::current_exception();
        }
        lblHeader->setText(page->windowTitle());
        if (old && old != page) {
            // Hidden with the focus, the old page would pass it on down the chain, to a button of
            // the page shown perhaps: the window holds it meanwhile.
            if (old->isAncestorOf(focusWidget()))
                setFocus(Qt::OtherFocusReason);
            old->hide();
        }
        FIndex = Index;
    }
    // The page decides in its FormShow what to disable; the first page never goes back.
    if (Index == 0)
        btnPrev->setEnabled(false);
    // Unless the page's FormShow put it somewhere.
    if (!page->isAncestorOf(focusWidget()))
        FocusPage(page);
    if (error)
        std::rethrow_exception(error);
}

void TfmMain::FocusPage(TParamPage *Page)
{
    // The page's first control that leaves Enter to the window: a focused button (the page's own,
    // or a picture button of the frame) would take Enter for itself, although "Далее >" is drawn
    // as the one that takes it, and a multi-line text would take it as a line break.
    const auto keepsEnter = [](QWidget *w) {
        return qobject_cast<QPushButton *>(w) || qobject_cast<QPlainTextEdit *>(w) || qobject_cast<QTextEdit *>(w);
    };
    for (QWidget *w = Page->nextInFocusChain(); w != Page; w = w->nextInFocusChain()) {
        if (Page->isAncestorOf(w) && w->isVisibleTo(Page) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)
            && !keepsEnter(w)) {
            w->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    // Else the page itself, which passes Enter to the window ("Далее >" may be enabled later).
    Page->setFocus(Qt::OtherFocusReason);
}

void TfmMain::btnNextClick()
{
    TParamPage *page = CurrentPage();
    if (!page)
        return;
    page->Next();
    const int index = NextPageIndex();
    // A Next that names no new page leaves the page and its links as they are.
    if (index == FIndex)
        return;
    TParamPage *next = FPages.GetItem(index);
    Controller().CurrentPage = next;
    next->PrevPage = page;
    ShowPage(index);
}

void TfmMain::btnPrevClick()
{
    if (TParamPage *page = CurrentPage())
        page->Prev();
    const int index = PrevPageIndex();
    Controller().CurrentPage = FPages.GetItem(index);
    ShowPage(index);
}

void TfmMain::btnHomeClick()
{
    if (TParamPage *page = CurrentPage())
        page->Home();
    Controller().Home();
    Controller().CurrentPage = FPages.GetItem(0);
}

void TfmMain::btnMenuClick()
{
    TDriver &driver = Driver();
    driver.Disconnect();
    driver.ShowProperties();
    // Reached by the keyboard, the button kept the focus while the settings were open, and Enter
    // would open them again: the keyboard goes back where Enter moves on.
    if (focusWidget() == btnMenu)
        if (TParamPage *page = CurrentPage())
            FocusPage(page);
}

int TfmMain::NextPageIndex() const
{
    return qMax(0, FPages.IndexOf(FPages.PageByClass(Controller().NextPageClass)));
}

int TfmMain::PrevPageIndex() const
{
    const TParamPage *page = CurrentPage();
    return page ? qMax(0, FPages.IndexOf(page->PrevPage)) : 0;
}

void TfmMain::Next()
{
    if (btnNext->isEnabled())
        btnNextClick();
}

void TfmMain::Prev()
{
    if (btnPrev->isEnabled())
        btnPrevClick();
}

void TfmMain::Home()
{
    Controller().NextPageClass = &TfmSelectWorkType::staticMetaObject;
    // On the first page already, its check runs again: the buttons it may have disabled come
    // back only when the driver passes.
    ShowPageAt(0, FIndex == 0);
}

void TfmMain::EnableNext(bool AEnable)
{
    if (btnNext->isEnabled() != AEnable)
        btnNext->setEnabled(AEnable);
}

void TfmMain::EnablePrev(bool AEnable)
{
    if (btnPrev->isEnabled() != AEnable)
        btnPrev->setEnabled(AEnable);
}

void TfmMain::EnableHome(bool AEnable)
{
    btnHome->setEnabled(AEnable);
}

void TfmMain::EnableSettings(bool AEnable)
{
    btnMenu->setEnabled(AEnable);
}

TParamPage *TfmMain::PageByClass(TParamPageClass APage) const
{
    return FPages.PageByClass(APage);
}

void TfmMain::LoadParams()
{
    TRegistry reg(KEY_READ);
    if (reg.OpenKeyReadOnly(WizardRegKey))
        LoadWindowPlacement(reg, this);
}

void TfmMain::SaveParams()
{
    TRegistry reg;
    TRegistryUpdate update;
    if (!reg.OpenKey(WizardRegKey, true))
        return;
    SaveWindowPlacement(reg, this);
    update.commit();
}

/*
 * Runs the server's settings window together with its notification-area icon and menu. The
 * constructor builds the three pages, starts the TCP server through the application when there is
 * none yet, loads the settings into the controls and subscribes to the change events of the port
 * and client lists; those events come from any thread and are posted to the window's thread.
 * LoadSettings refills both lists and resets the controls from ServerParams, and ApplySettings
 * writes the controls back, updates the TCP server and stores the parameters only when the server
 * took the change. A timer asks whether a notification area exists; hiding, minimising and showing
 * follow the answer, and closing the window quits the application.
 */
#include "fmuMain.h"

#include "DrawnIcon.h"
#include "ExceptionGuard.h"
#include "LangUtils.h"
#include "PrinterPort.h"
#include "ServerApp.h"
#include "ServerParams.h"
#include "TCPServer.h"
#include "VersionInfo.h"
#include "fmuAbout.h"
#include "oleMain.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFont>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWindow>

namespace {

// Item data role that holds the port's or client's ID in column 0; FindItem matches change events
// against it.
constexpr int IDRole = Qt::UserRole;

// A section caption with a rule after it, as the settings page groups its controls.
QWidget *sectionLabel(const QString &text, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    auto *label = new QLabel(text, box);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    auto *line = new QFrame(box);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    row->addWidget(label);
    row->addWidget(line, 1);
    return box;
}

// Builds a flat, read-only, single-selection list. A width of 0 or less keeps that column's
// default, and the last column stretches, so callers pass no width for it.
QTreeWidget *reportList(const QStringList &columns, const QList<int> &widths, QWidget *parent)
{
    auto *list = new QTreeWidget(parent);
    list->setRootIsDecorated(false);
    list->setItemsExpandable(false);
    list->setUniformRowHeights(true);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setHeaderLabels(columns);
    list->header()->setStretchLastSection(true);
    for (int i = 0; i < widths.size(); ++i)
        if (widths[i] > 0)
            list->setColumnWidth(i, widths[i]);
    return list;
}

// StrToInt: decimal, or hexadecimal after '$' or "0x"; anything else raises.
int StrToInt(const QString &text)
{
    const QString s = text.trimmed();
    bool ok = false;
    int value = 0;
    // "$1F" and "0x1f" both give 31, and " 42 " gives 42 after trimming; "0x" alone or "12a" fails
    // and raises EConvertError with the untrimmed text.
    if (s.startsWith(QLatin1Char('$')))
        value = s.mid(1).toInt(&ok, 16);
    else if (s.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        value = s.mid(2).toInt(&ok, 16);
    else
        value = s.toInt(&ok, 10);
    if (!ok)
        throw EConvertError(GetRes("\"%1\" не является целым числом").arg(text));
    return value;
}

} // namespace

// Assignable statics: the availability check and the poll interval that the constructor uses can
// be replaced before a window is built.
std::function<bool()> TfmMain::TrayAvailable = &QSystemTrayIcon::isSystemTrayAvailable;
int TfmMain::TrayPollMs = 3000;

// --- Titles and icon ---

QString TfmMain::ProductTitle()
{
    return GetRes("Tarvo: сервер ККТ");
}

QString TfmMain::ApplicationTitle()
{
    return GetRes("Сервер ККТ");
}

QString TfmMain::VersionText()
{
    return GetFileVersionInfoStr() + QStringLiteral(" (64-bit)");
}

QIcon TfmMain::MainIcon()
{
    // The 16-pixel icon is drawn in code; the half-pixel coordinates put the 1-pixel outlines on
    // pixel centres, so they stay sharp.
    return DrawnIcon(16, [](QPainter &p) {
        p.setPen(QPen(QColor(0x1f, 0x3a, 0x60), 1));
        p.setBrush(QColor(0x3c, 0x78, 0xc8));
        p.drawRoundedRect(QRectF(1.5, 4.5, 13, 10), 2, 2); // the cash register
        p.setBrush(QColor(0xf0, 0xf0, 0xf0));
        p.drawRect(QRectF(4.5, 0.5, 7, 5));                // its receipt
        p.setBrush(QColor(0x9c, 0xe0, 0x6a));
        p.drawRect(QRectF(3.5, 7, 9, 3));                  // its display
    });
}

// --- Creation ---

TfmMain::TfmMain(TServerApp *App, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      FApp(App)
{
    setObjectName(QStringLiteral("fmMain"));
    // 1. The links keep the lists alive while the window shows them.
    FPortsLink = std::make_unique<TPrinterPortsLink>();
    FClientsLink = std::make_unique<TClientsLink>();

    CreateControls();

    // 2 and 7. The settings: the registry, or the command line alone when it has server
    // parameters; applied (TCP access, port timers) but not stored, so that the registry
    // keeps what it held. A listener that cannot start ends the start-up.
    if (!FApp->TCPServer())
        FApp->Start();
    // Start runs only when the application has no TCP server yet, so a window built after the
    // server started reuses that server; either way FServer is read afterwards.
    FServer = FApp->TCPServer();

    // 3.
    LoadSettings();
    // The port timers are refreshed once the settings in force are in the controls.
    TPrinterPorts::Instance()->UpdateTimers();

    // 5. The notification-area icon; a desktop without one still runs the server.
    FTrayIcon = new QSystemTrayIcon(MainIcon(), this);
    FTrayIcon->setToolTip(ProductTitle());
    FTrayIcon->setContextMenu(pmTray);
    // Only a click or a double click opens the settings; other activation reasons are ignored
    // here.
    connect(FTrayIcon, &QSystemTrayIcon::activated, this, guarded([this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
                    ShowSettings();
            }));
    // The platform tells of a notification area that appears or goes only when asked again;
    // the icon's own visibility does not follow its area.
    FTrayPoll = new QTimer(this);
    connect(FTrayPoll, &QTimer::timeout, this, &TfmMain::PollTray);
    // The first poll runs at once, so the icon matches the platform before the first timeout,
    // which comes TrayPollMs (3000 ms by default) later.
    PollTray();
    FTrayPoll->start(TrayPollMs);

    // 6. The lists' events come from any thread; the window handles them in its own.
    // A queued call whose window is gone is dropped; the destructor detaches both events.
    TPrinterPorts::Instance()->SetOnChange([this](TPrinterPort *Item, TChangeType Change) {
        // Only the ID is captured, not the item pointer; the handler looks the ID up again under
        // the list's lock, where the item may already be gone.
        QMetaObject::invokeMethod(this, [this, id = Item->ID(), Change] {
            runGuarded([&] { PortsChanged(id, Change); });
        }, Qt::QueuedConnection);
    });
    TClients::Instance()->SetOnChange([this](TTarvo *Item, TChangeType Change) {
        QMetaObject::invokeMethod(this, [this, id = Item->ID(), Change] {
            runGuarded([&] { ClientsChanged(id, Change); });
        }, Qt::QueuedConnection);
    });

    setWindowTitle(ProductTitle() + QLatin1Char(' ') + VersionText());
    setWindowIcon(MainIcon());
}

TfmMain::~TfmMain()
{
    // The handlers are detached before the links are released, so no new call is posted to a
    // window being destroyed; a list that Current does not return is skipped.
    if (TPrinterPorts *ports = TPrinterPorts::Current())
        ports->SetOnChange({});
    if (TClients *clients = TClients::Current())
        clients->SetOnChange({});
    FClientsLink.reset();
    FPortsLink.reset();
}

void TfmMain::CreateControls()
{
    // The window can't be made smaller than its initial size.
    resize(447, 302);
    setMinimumSize(447, 302);

    auto *root = new QVBoxLayout(this);
    pcMain = new QTabWidget(this);
    pcMain->setObjectName(QStringLiteral("pcMain"));
    root->addWidget(pcMain, 1);

    // "Параметры"
    tsParams = new QWidget(pcMain);
    tsParams->setObjectName(QStringLiteral("tsParams"));
    auto *params = new QGridLayout(tsParams);
    // Column 0 is a 16-pixel indent under the section captions, which span all four columns;
    // column 3 stretches, so the controls keep their widths.
    params->setColumnMinimumWidth(0, 16);
    int row = 0;
    params->addWidget(sectionLabel(GetRes("Подключение"), tsParams), row++, 0, 1, 4);
    chbTCPEnabled = new QCheckBox(GetRes("Использовать TCP"), tsParams);
    chbTCPEnabled->setObjectName(QStringLiteral("chbTCPEnabled"));
    params->addWidget(chbTCPEnabled, row++, 1, 1, 3);
    lblTCPPort = new QLabel(GetRes("Порт TCP:"), tsParams);
    lblTCPPort->setObjectName(QStringLiteral("lblTCPPort"));
    edtTCPPort = new QLineEdit(tsParams);
    edtTCPPort->setObjectName(QStringLiteral("edtTCPPort"));
    edtTCPPort->setMaximumWidth(90);
    lblTCPPort->setBuddy(edtTCPPort);
    params->addWidget(lblTCPPort, row, 1);
    params->addWidget(edtTCPPort, row++, 2);
    params->addWidget(sectionLabel(GetRes("COM порт"), tsParams), row++, 0, 1, 4);
    lblTimeout = new QLabel(GetRes("Таймаут блокировки COM порта, c:"), tsParams);
    lblTimeout->setObjectName(QStringLiteral("lblTimeout"));
    udTimeout = new QSpinBox(tsParams);
    udTimeout->setObjectName(QStringLiteral("udTimeout"));
    udTimeout->setRange(0, 32767);
    udTimeout->setMaximumWidth(90);
    // The spin box's inner line edit is looked up to limit typed text to 5 characters, the length
    // of the range's maximum 32767.
    edtTimeout = udTimeout->findChild<QLineEdit *>();
    edtTimeout->setObjectName(QStringLiteral("edtTimeout"));
    edtTimeout->setMaxLength(5);
    lblTimeout->setBuddy(udTimeout);
    params->addWidget(lblTimeout, row, 1);
    params->addWidget(udTimeout, row++, 2);
    chbAutoUnlock = new QCheckBox(GetRes("Разблокировать порт при таймауте"), tsParams);
    chbAutoUnlock->setObjectName(QStringLiteral("chbAutoUnlock"));
    params->addWidget(chbAutoUnlock, row++, 1, 1, 3);
    chbAutoCancel = new QCheckBox(GetRes("Отменить чек при таймауте"), tsParams);
    chbAutoCancel->setObjectName(QStringLiteral("chbAutoCancel"));
    params->addWidget(chbAutoCancel, row++, 1, 1, 3);
    params->setColumnStretch(3, 1);
    params->setRowStretch(row, 1);
    pcMain->addTab(tsParams, GetRes("Параметры"));

    // "Порты"
    tsPorts = new QWidget(pcMain);
    tsPorts->setObjectName(QStringLiteral("tsPorts"));
    auto *ports = new QVBoxLayout(tsPorts);
    // Five columns but four widths: the last (application) column stretches.
    lvPorts = reportList({GetRes("Порт"), GetRes("Состояние"), GetRes("Компьютер"), GetRes("PID"), GetRes("Приложение")},
                         {70, 70, 90, 40}, tsPorts);
    lvPorts->setObjectName(QStringLiteral("lvPorts"));
    ports->addWidget(lvPorts, 1);
    btnUnlockPort = new QPushButton(GetRes("Разблокировать порт"), tsPorts);
    btnUnlockPort->setObjectName(QStringLiteral("btnUnlockPort"));
    // UpdateUnlockButton enables it only while the current port is locked.
    btnUnlockPort->setEnabled(false);
    auto *portButtons = new QHBoxLayout;
    portButtons->addStretch(1);
    portButtons->addWidget(btnUnlockPort);
    ports->addLayout(portButtons);
    pcMain->addTab(tsPorts, GetRes("Порты"));

    // "Клиенты"
    tsClients = new QWidget(pcMain);
    tsClients->setObjectName(QStringLiteral("tsClients"));
    auto *clients = new QVBoxLayout(tsClients);
    lvClients = reportList({GetRes("№"), GetRes("Компьютер"), GetRes("PID"), GetRes("Приложение")}, {70, 90, 40}, tsClients);
    lvClients->setObjectName(QStringLiteral("lvClients"));
    clients->addWidget(lvClients, 1);
    auto *countRow = new QHBoxLayout;
    auto *lblClientCount = new QLabel(GetRes("Количество клиентов:"), tsClients);
    edtClientCount = new QLineEdit(tsClients);
    edtClientCount->setObjectName(QStringLiteral("edtClientCount"));
    edtClientCount->setReadOnly(true);
    edtClientCount->setMaximumWidth(90);
    lblClientCount->setBuddy(edtClientCount);
    countRow->addWidget(lblClientCount);
    countRow->addWidget(edtClientCount);
    countRow->addStretch(1);
    clients->addLayout(countRow);
    pcMain->addTab(tsClients, GetRes("Клиенты"));

    // The buttons under the pages.
    btnOK = new QPushButton(GetRes("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(GetRes("Отмена"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnApply = new QPushButton(GetRes("Применить"), this);
    btnApply->setObjectName(QStringLiteral("btnApply"));
    // Apply stays disabled until a control is edited (SetModified), and it is disabled again by a
    // successful apply or a reload.
    btnApply->setEnabled(false);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnApply);
    root->addLayout(buttons);

    // The notification-area menu.
    pmTray = new QMenu(this);
    pmTray->setObjectName(QStringLiteral("pmTray"));
    miClose = pmTray->addAction(GetRes("&Закрыть"));
    miClose->setObjectName(QStringLiteral("miClose"));
    pmTray->addSeparator();
    miProperties = pmTray->addAction(GetRes("&Свойства"));
    miProperties->setObjectName(QStringLiteral("miProperties"));
    miAbout = pmTray->addAction(GetRes("О программе..."));
    miAbout->setObjectName(QStringLiteral("miAbout"));

    // Handlers.
    connect(btnOK, &QPushButton::clicked, this, guarded(this, &TfmMain::btnOKClick));
    connect(btnCancel, &QPushButton::clicked, this, &TfmMain::HideSettings);
    connect(btnApply, &QPushButton::clicked, this, guarded([this] { ApplySettings(); }));
    // Closing from the tray menu closes the window, and closeEvent then quits the application.
    connect(miClose, &QAction::triggered, this, &QWidget::close);
    connect(miProperties, &QAction::triggered, this, guarded(this, &TfmMain::ShowSettings));
    connect(miAbout, &QAction::triggered, this, guarded(this, &TfmMain::miAboutClick));
    // clicked rather than toggled marks the settings modified, so LoadSettings can set the boxes
    // in code without enabling Apply; toggled still drives UpdateAutoCancel in both cases.
    connect(chbTCPEnabled, &QCheckBox::clicked, this, [this](bool checked) {
        SetModified();
        UpdatePortEdit(checked);
    });
    connect(edtTCPPort, &QLineEdit::textEdited, this, &TfmMain::SetModified);
    connect(udTimeout, &QSpinBox::valueChanged, this, &TfmMain::SetModified);
    connect(chbAutoUnlock, &QCheckBox::clicked, this, &TfmMain::SetModified);
    connect(chbAutoCancel, &QCheckBox::clicked, this, &TfmMain::SetModified);
    connect(chbAutoUnlock, &QCheckBox::toggled, this, &TfmMain::UpdateAutoCancel);
    connect(lvPorts, &QTreeWidget::currentItemChanged, this, guarded([this] { UpdateUnlockButton(); }));
    connect(btnUnlockPort, &QPushButton::clicked, this, guarded(this, &TfmMain::btnUnlockPortClick));
}

// --- Settings ---

void TfmMain::UpdatePortEdit(bool Enabled)
{
    lblTCPPort->setEnabled(Enabled);
    edtTCPPort->setEnabled(Enabled);
    // The edit's base colour follows Enabled, using the button colour when the edit is off. The
    // disabled base is then set to the same colour, so the disabled edit shows it instead of the
    // style's own.
    QPalette palette = edtTCPPort->palette();
    palette.setColor(QPalette::Base, Enabled ? QApplication::palette().color(QPalette::Active, QPalette::Base)
                                             : QApplication::palette().color(QPalette::Active, QPalette::Button));
    palette.setColor(QPalette::Disabled, QPalette::Base, palette.color(QPalette::Active, QPalette::Base));
    edtTCPPort->setPalette(palette);
}

void TfmMain::UpdateAutoCancel()
{
    // The auto-cancel box can be changed only while auto-unlock is checked; its checked state is
    // kept either way.
    chbAutoCancel->setEnabled(chbAutoUnlock->isChecked());
}

void TfmMain::SetModified()
{
    btnApply->setEnabled(true);
    UpdateAutoCancel();
}

void TfmMain::LoadSettings()
{
    FillPorts();
    FillClients();
    // valueChanged would call SetModified when the value is set below, so the spin box's signals
    // are blocked until the end of the method.
    const QSignalBlocker blockTimeout(udTimeout);
    chbTCPEnabled->setChecked(ServerParams.TCPEnabled);
    edtTCPPort->setText(QString::number(ServerParams.TCPPort));
    UpdatePortEdit(ServerParams.TCPEnabled);
    // CloseTimeout is in milliseconds and the spin box in seconds; 5500 shows as 5 because of
    // integer division.
    udTimeout->setValue(ServerParams.CloseTimeout / 1000);
    chbAutoUnlock->setChecked(ServerParams.AutoPortClose);
    chbAutoCancel->setChecked(ServerParams.AutoRecCancel);
    UpdateAutoCancel();
    // The controls show the settings in force: there is nothing to apply.
    btnApply->setEnabled(false);
}

bool TfmMain::ApplySettings()
{
    // 1. Read the controls first: a bad number changes nothing.
    const int port = StrToInt(edtTCPPort->text());
    // interpretText makes a number that is typed but not yet committed in the spin box count.
    udTimeout->interpretText();
    // Kept so that a change the server refuses can be rolled back.
    const TServerParams previous = ServerParams;
    ServerParams.TCPPort = port;
    ServerParams.TCPEnabled = chbTCPEnabled->isChecked();
    ServerParams.CloseTimeout = udTimeout->value() * 1000;
    ServerParams.AutoPortClose = chbAutoUnlock->isChecked();
    ServerParams.AutoRecCancel = chbAutoCancel->isChecked();
    bool applied = false;
    try {
        // 2.
        FServer->setPort(ServerParams.TCPPort);
        FServer->setEnabled(ServerParams.TCPEnabled);
        // A false result takes the branch below, which restores the previous port and switch; an
        // exception goes to the catch.
        applied = FServer->Update();
        // 3.
        if (applied) {
            btnApply->setEnabled(false);
            // Only an applied change is saved; otherwise Apply stays enabled and the controls keep
            // the new values.
            SaveServerParams();
        } else {
            // The user kept the connected clients: the old settings stay in force.
            ServerParams = previous;
            FServer->setPort(ServerParams.TCPPort);
            FServer->setEnabled(ServerParams.TCPEnabled);
        }
        // 4.
        TPrinterPorts::Instance()->UpdateTimers();
    } catch (...) {
        // 5. The listener did not start, or the stop did not end every connection in time (it
        // listens no more then): the TCP access is off, and the window says so.
        ServerParams.TCPEnabled = false;
        FServer->setEnabled(false);
        chbTCPEnabled->setChecked(false);
        UpdatePortEdit(false);
        throw;
    }
    return applied;
}

void TfmMain::ShowSettings()
{
    // Reloading first drops unapplied edits and refreshes both lists before the window appears.
    LoadSettings();
    // showNormal also restores a minimised window; raise and activateWindow bring it to the front.
    showNormal();
    raise();
    activateWindow();
}

void TfmMain::HideSettings()
{
    // Edits not applied are dropped: restored from the task list, the window shows what is in
    // force, as ShowSettings does after a hide.
    LoadSettings();
    // With an icon the window can be hidden entirely; without one it is minimised so that it stays
    // reachable.
    if (HasTrayIcon()) {
        hide();
        return;
    }
    // Minimised by the window manager and hidden since, the window's native part still holds
    // that state and would not ask to be mapped minimised: a manager that does not read the
    // state a program leaves on a hidden window would show it in front. A new native part takes
    // the state before it is mapped.
    if (!isVisible() && isMinimized())
        if (QWindow *native = windowHandle())
            native->destroy();
    showMinimized(); // hidden, it could not be reached again without an icon
}

bool TfmMain::HasTrayIcon() const
{
    // The icon's visibility stands for whether an area exists, because PollTray shows or hides the
    // icon from TrayAvailable's answer.
    return FTrayIcon->isVisible();
}

void TfmMain::PollTray()
{
    // Acts only when the platform's answer differs from the icon's state, so repeated polls with
    // the same answer do nothing.
    const bool available = TrayAvailable();
    if (available == HasTrayIcon())
        return;
    if (available) {
        FTrayIcon->show();
        // Minimised while there was no icon, the window now goes behind it, as minimising does.
        if (isVisible() && isMinimized())
            hide();
    } else {
        // Shown again when an area returns; meanwhile the window is the way to the server.
        FTrayIcon->hide();
        // A hidden window with no icon could not be reached, so HideSettings minimises it instead.
        if (!isVisible())
            HideSettings();
    }
}

void TfmMain::btnOKClick()
{
    // If ApplySettings raises, the window is not hidden. If it returns false, the window hides and
    // LoadSettings shows the settings still in force.
    ApplySettings();
    HideSettings();
}

void TfmMain::miAboutClick()
{
    ShowAboutBox(this, ApplicationTitle(), {GetRes("Версия: ") + VersionText()});
}

// --- Lists ---

QTreeWidgetItem *TfmMain::FindItem(QTreeWidget *List, int ID) const
{
    // Linear search on the ID in column 0; returns null when no row holds it.
    for (int i = 0; i < List->topLevelItemCount(); ++i)
        if (List->topLevelItem(i)->data(0, IDRole).toInt() == ID)
            return List->topLevelItem(i);
    return nullptr;
}

void TfmMain::SetPortItem(QTreeWidgetItem *Item, int PortID)
{
    TPrinterPorts *ports = TPrinterPorts::Instance();
    ports->Lock();
    const auto unlock = qScopeGuard([ports] { ports->Unlock(); });
    // The lock is released by the guard on every return, including the early one for a port that
    // has left the list, which leaves the row unchanged.
    const TPrinterPort *port = ports->ItemByID(PortID);
    if (!port)
        return;
    // Port number 3 shows as "COM 3".
    Item->setText(0, QStringLiteral("COM %1").arg(port->PortNumber()));
    Item->setData(0, IDRole, PortID);
    if (port->Locked()) {
        const TLockerRec locker = port->Locker();
        Item->setText(1, GetRes("занят"));
        Item->setText(2, locker.CompName);
        Item->setText(3, QString::number(locker.AppPID));
        Item->setText(4, locker.AppName);
    } else {
        Item->setText(1, GetRes("свободен"));
        // Columns 2 to 4 are cleared, so a port that is freed keeps none of its former locker's
        // details.
        for (int column = 2; column <= 4; ++column)
            Item->setText(column, QString());
    }
}

void TfmMain::FillPorts()
{
    // The list is rebuilt from scratch, and the first row becomes current so that the unlock
    // button reflects it.
    lvPorts->clear();
    TPrinterPorts *ports = TPrinterPorts::Instance();
    {
        ports->Lock();
        const auto unlock = qScopeGuard([ports] { ports->Unlock(); });
        for (int i = 0; i < ports->Count(); ++i) {
            auto *item = new QTreeWidgetItem(lvPorts);
            SetPortItem(item, ports->GetItem(i)->ID());
        }
    }
    if (QTreeWidgetItem *first = lvPorts->topLevelItem(0)) {
        lvPorts->setCurrentItem(first);
        lvPorts->scrollToItem(first);
    }
    UpdateUnlockButton();
}

void TfmMain::FillClients()
{
    lvClients->clear();
    TClients *clients = TClients::Instance();
    {
        clients->Lock();
        const auto unlock = qScopeGuard([clients] { clients->Unlock(); });
        for (int i = 0; i < clients->Count(); ++i) {
            const TTarvo *client = clients->GetItem(i);
            auto *item = new QTreeWidgetItem(lvClients);
            item->setText(0, QString::number(i + 1));
            item->setData(0, IDRole, client->ID());
            item->setText(1, client->CompName());
            item->setText(2, QString::number(client->AppPID()));
            item->setText(3, client->AppName());
        }
    }
    if (QTreeWidgetItem *first = lvClients->topLevelItem(0)) {
        lvClients->setCurrentItem(first);
        lvClients->scrollToItem(first);
    }
    UpdateClientCount();
}

void TfmMain::PortsChanged(int ID, int Change)
{
    TPrinterPorts *ports = TPrinterPorts::Instance();
    ports->Lock();
    const auto unlock = qScopeGuard([ports] { ports->Unlock(); });
    QTreeWidgetItem *item = FindItem(lvPorts, ID);
    switch (Change) {
    case ctInsert:
        // The list may have been filled since the event was posted: one item per port.
        if (!item && ports->ItemByID(ID))
            SetPortItem(new QTreeWidgetItem(lvPorts), ID);
        break;
    case ctRemove:
        // Deleting the item removes its row; deleting null does nothing, so a remove for an ID
        // with no row does no harm.
        delete item;
        break;
    case ctChange:
        // A change for an ID with no row is ignored.
        if (item)
            SetPortItem(item, ID);
        break;
    }
    UpdateUnlockButton();
}

void TfmMain::ClientsChanged(int ID, int Change)
{
    TClients *clients = TClients::Instance();
    clients->Lock();
    const auto unlock = qScopeGuard([clients] { clients->Unlock(); });
    QTreeWidgetItem *item = FindItem(lvClients, ID);
    // Client rows react to inserts and removals only; other changes leave the rows as they are.
    if (Change == ctInsert) {
        const TTarvo *client = clients->ItemByID(ID);
        if (client && !item) {
            // The row number is the client's position in the list when the event is handled: the
            // third client shows "3".
            int index = 0;
            while (index < clients->Count() && clients->GetItem(index) != client)
                ++index;
            item = new QTreeWidgetItem(lvClients);
            item->setText(0, QString::number(index + 1));
            item->setData(0, IDRole, ID);
            item->setText(1, client->CompName());
            item->setText(2, QString::number(client->AppPID()));
            item->setText(3, client->AppName());
        }
    } else if (Change == ctRemove) {
        delete item;
    }
    UpdateClientCount();
}

void TfmMain::UpdateClientCount()
{
    // The count is the number of rows shown, not a count read from the client list.
    edtClientCount->setText(QString::number(lvClients->topLevelItemCount()));
}

void TfmMain::UpdateUnlockButton()
{
    bool locked = false;
    // The lock is taken only when there is a current row; with none, or with a port gone from the
    // list, the button is disabled.
    if (QTreeWidgetItem *item = lvPorts->currentItem()) {
        TPrinterPorts *ports = TPrinterPorts::Instance();
        ports->Lock();
        const auto unlock = qScopeGuard([ports] { ports->Unlock(); });
        const TPrinterPort *port = ports->ItemByID(item->data(0, IDRole).toInt());
        locked = port && port->Locked();
    }
    btnUnlockPort->setEnabled(locked);
}

void TfmMain::btnUnlockPortClick()
{
    QTreeWidgetItem *item = lvPorts->currentItem();
    if (!item)
        return;
    TPrinterPorts *ports = TPrinterPorts::Instance();
    ports->Lock();
    const auto unlock = qScopeGuard([ports] { ports->Unlock(); });
    // The port is looked up again by its ID under the lock, because the row can outlive the port.
    if (TPrinterPort *port = ports->ItemByID(item->data(0, IDRole).toInt()))
        port->UnlockPort(0);
}

// --- Window events ---

void TfmMain::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Minimised, the window goes to the notification area (where there is one). Asked again
    // when the hide runs: the area may have gone, or the window been restored, meanwhile.
    if (event->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMinimized)
        && FTrayIcon && HasTrayIcon())
        QMetaObject::invokeMethod(this, [this] {
            if (HasTrayIcon() && isMinimized())
                hide();
        }, Qt::QueuedConnection);
}

void TfmMain::closeEvent(QCloseEvent *event)
{
    // Closing ends the application's event loop instead of only hiding the window.
    event->accept();
    QCoreApplication::quit();
}

#pragma once

#include <QIcon>
#include <QWidget>

#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSpinBox;
class QSystemTrayIcon;
class QTabWidget;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class TClientsLink;
class TPrinterPortsLink;
class TServerApp;
class TTCPServer;

// The server's settings window: shows and edits the five settings, applies them (TCP access,
// port timers), lists the shared ports with their lock holders and the connected clients, and
// releases a port's lock. Hidden at start; the notification-area icon and its menu open it.
// Closing it ends the server. A desktop without a notification area gets no icon: there the
// window is the only way to the server, so it is never hidden (only minimised). The platform is
// asked all the time: an area that appears gets the icon and the window goes behind it; an area
// that goes takes the icon with it and the window comes back to the task list.
class TfmMain : public QWidget
{
    Q_OBJECT
public:
    // Starts App when it has not started (the settings from the registry, or from the command
    // line alone when it has server parameters; the TCP access and the port timers applied):
    // a failure raises, and the start-up ends with its message.
    explicit TfmMain(TServerApp *App, QWidget *parent = nullptr);
    ~TfmMain() override;

    // Whether the desktop has a notification area: the platform's answer, replaceable for tests.
    static std::function<bool()> TrayAvailable;
    // How often the platform is asked again, in ms.
    static int TrayPollMs;

    void LoadSettings();
    // Returns false when nothing was applied (the user kept the connected clients); raises on
    // a bad number or a listener that cannot start (the TCP access is then recorded off).
    bool ApplySettings();
    void ShowSettings();
    // Out of the way, showing the settings in force again: hidden behind the icon, or
    // minimised where there is no icon.
    void HideSettings();
    // The icon is shown: the platform said at its last asking that there is a notification area.
    bool HasTrayIcon() const;
    // Asks the platform whether there is a notification area now and follows its answer (the
    // icon, and the window hidden behind it or back in the task list); the timer's work.
    void PollTray();
    const QTimer *TrayPollTimer() const { return FTrayPoll; }

    TTCPServer *Server() const { return FServer; }
    QSystemTrayIcon *TrayIcon() const { return FTrayIcon; }

    // Controls.
    QTabWidget *pcMain;
    QWidget *tsParams;
    QWidget *tsPorts;
    QWidget *tsClients;
    QCheckBox *chbTCPEnabled;
    QLabel *lblTCPPort;
    QLineEdit *edtTCPPort;
    QLabel *lblTimeout;
    QSpinBox *udTimeout;
    QLineEdit *edtTimeout; // the text field of udTimeout
    QCheckBox *chbAutoUnlock;
    QCheckBox *chbAutoCancel;
    QTreeWidget *lvPorts;
    QPushButton *btnUnlockPort;
    QTreeWidget *lvClients;
    QLineEdit *edtClientCount;
    QPushButton *btnOK;
    QPushButton *btnCancel;
    QPushButton *btnApply;
    QMenu *pmTray;
    QAction *miClose;
    QAction *miProperties;
    QAction *miAbout;

    // The product title (caption, icon hint) and the application title (message boxes).
    static QString ProductTitle();
    static QString ApplicationTitle();
    static QIcon MainIcon();
    // "%d.%d.%d.%d (64-bit)".
    static QString VersionText();

protected:
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void CreateControls();
    void UpdatePortEdit(bool Enabled);
    void UpdateAutoCancel();
    void SetModified();
    void FillPorts();
    void FillClients();
    void SetPortItem(QTreeWidgetItem *Item, int PortID);
    QTreeWidgetItem *FindItem(QTreeWidget *List, int ID) const;
    void PortsChanged(int ID, int Change);
    void ClientsChanged(int ID, int Change);
    void UpdateUnlockButton();
    void UpdateClientCount();

    void btnOKClick();
    void btnUnlockPortClick();
    void miAboutClick();

    std::unique_ptr<TPrinterPortsLink> FPortsLink;
    std::unique_ptr<TClientsLink> FClientsLink;
    TServerApp *FApp;
    TTCPServer *FServer = nullptr; // the application's
    QSystemTrayIcon *FTrayIcon = nullptr;
    QTimer *FTrayPoll = nullptr; // the notification area may come and go at any time
};

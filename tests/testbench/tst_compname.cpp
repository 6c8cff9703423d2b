/*
 * Drives the computer-name and folder browsers against a fake Avahi discovery daemon on a private
 * D-Bus bus. FakeDiscoveryDaemon answers the dialog's calls on one named connection and sends the
 * browser signals, while the dialog talks over a second connection handed over with
 * SetComputerDiscoveryBus in initTestCase. init refills the daemon's service list before each
 * test. The tests then announce, withdraw or fail services and wait with the QTRY macros for the
 * dialog's list and status line to follow. The Execute-based tests act on the window from
 * OnInitialized through a zero-delay timer, so their steps run from the event loop after the
 * window is set up.
 */
#include "CompName.h"
#include "ComputerDiscovery.h"
#include "PrivateBus.h"
#include "TempHome.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QDir>
#include <QFile>
#include <QFileSystemModel>
#include <QHostInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QTreeView>

namespace {

const QString AvahiService = QStringLiteral("org.freedesktop.Avahi");
const QString ServerInterface = QStringLiteral("org.freedesktop.Avahi.Server");
const QString BrowserInterface = QStringLiteral("org.freedesktop.Avahi.ServiceBrowser");
// The status text the dialog is expected to show when no discovery daemon answers on the bus,
// compared word for word in daemonMissing.
const QString NotRunning = QStringLiteral("Служба avahi-daemon не запущена: компьютеры сети не показаны");

// One service entry as the fake daemon keeps it and sends it in its signals; interface, protocol,
// name and type together are what ResolveService matches on.
struct Announcement
{
    QString name;
    QString type;
    QString host;
    uint flags = 0;
    // Interface 2 and protocol 0 are the defaults every entry gets unless it sets them; init's
    // IPv6 entry sets protocol 1 so that two entries of the same name and type differ.
    int interface = 2;
    int protocol = 0;
};

// The discovery daemon as far as the dialog uses it: service browsers that announce the known
// services of their type before the answer that names them (as a busy daemon may), then every
// service announced or withdrawn later; resolving a service gives its host.
class FakeDiscoveryDaemon : public QDBusVirtualObject
{
public:
    explicit FakeDiscoveryDaemon(const QDBusConnection &bus) : m_bus(bus) {}

    QList<Announcement> services;
    // Filled by ServiceBrowserNew and emptied by Free, so the tests read its size to know how many
    // browsers the dialog holds open.
    QHash<QString, QString> browsers; // path -> service type

    QString introspect(const QString &) const override { return {}; }

    // Handles only three calls (browser creation, resolving, freeing); for anything else it
    // returns false and leaves the message to Qt D-Bus.
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        const QVariantList args = message.arguments();
        if (message.interface() == ServerInterface && message.member() == QLatin1String("ServiceBrowserNew")) {
            // Each new browser gets a path of its own from the counter, e.g. the first two are
            // /Client1/ServiceBrowser1 and /Client1/ServiceBrowser2; the object is registered at
            // "/" with SubPath, so these paths reach it.
            const QString path = QStringLiteral("/Client1/ServiceBrowser%1").arg(++m_next);
            browsers.insert(path, args.value(2).toString());
            // The ItemNew signals go out before the reply that names the path, so the dialog must
            // take signals for a browser it does not yet know the path of.
            for (const Announcement &service : std::as_const(services))
                if (service.type == args.value(2).toString())
                    signal(path, QStringLiteral("ItemNew"), service);
            connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(path))));
            return true;
        }
        if (message.interface() == ServerInterface && message.member() == QLatin1String("ResolveService")) {
            for (const Announcement &s : std::as_const(services)) {
                // Argument 0 is the interface, 1 the protocol, 2 the name and 3 the type; the
                // reply puts the entry's host in the sixth place, beside a fixed address and port.
                if (s.interface == args.value(0).toInt() && s.protocol == args.value(1).toInt()
                    && s.name == args.value(2).toString() && s.type == args.value(3).toString()) {
                    connection.send(message.createReply(
                        {s.interface, s.protocol, s.name, s.type, QStringLiteral("local"), s.host, 0,
                         QStringLiteral("192.0.2.7"), QVariant::fromValue(ushort(445)), 0u}));
                    return true;
                }
            }
            // With no matching entry the caller gets a D-Bus error instead of a host;
            // unresolvedServiceIsNotListed relies on this.
            connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.Avahi.TimeoutError"),
                                                     QStringLiteral("Timeout reached")));
            return true;
        }
        if (message.interface() == BrowserInterface && message.member() == QLatin1String("Free")) {
            browsers.remove(message.path());
            connection.send(message.createReply());
            return true;
        }
        return false;
    }

    // Adds the entry and tells each open browser of its type, so later browsers also get it in
    // their first ItemNew signals.
    void announce(const Announcement &service)
    {
        services.append(service);
        for (auto it = browsers.cbegin(); it != browsers.cend(); ++it)
            if (it.value() == service.type)
                signal(it.key(), QStringLiteral("ItemNew"), service);
    }

    // Removes only the first entry with that name and type and signals its interface and protocol.
    // With init's list, the first withdraw of "alpha" _ssh._tcp takes the IPv4 entry and a second
    // one the IPv6 entry.
    void withdraw(const QString &name, const QString &type)
    {
        for (qsizetype i = 0; i < services.size(); ++i) {
            if (services.at(i).name != name || services.at(i).type != type)
                continue;
            const Announcement service = services.takeAt(i);
            for (auto it = browsers.cbegin(); it != browsers.cend(); ++it)
                if (it.value() == type)
                    signal(it.key(), QStringLiteral("ItemRemove"), service);
            return;
        }
    }

    // Sends a Failure signal with the text to every open browser; the services are kept.
    void fail(const QString &text)
    {
        for (auto it = browsers.cbegin(); it != browsers.cend(); ++it) {
            QDBusMessage message = QDBusMessage::createSignal(it.key(), BrowserInterface, QStringLiteral("Failure"));
            message << text;
            m_bus.send(message);
        }
    }

private:
    // The arguments follow the order interface, protocol, name, type, domain, flags; the domain is
    // always "local".
    void signal(const QString &path, const QString &member, const Announcement &s)
    {
        QDBusMessage message = QDBusMessage::createSignal(path, BrowserInterface, member);
        message.setArguments({s.interface, s.protocol, s.name, s.type, QStringLiteral("local"), s.flags});
        m_bus.send(message);
    }

    QDBusConnection m_bus;
    int m_next = 0;
};

QStringList rows(const QListWidget *list)
{
    QStringList texts;
    for (int row = 0; row < list->count(); ++row)
        texts << list->item(row)->text();
    return texts;
}

// The QVERIFY2 only ends this helper, so callers go on after a missing row; the click lands on the
// middle of the row's rectangle in the viewport.
void clickRow(QListWidget *list, const QString &text)
{
    const auto found = list->findItems(text, Qt::MatchExactly);
    QVERIFY2(!found.isEmpty(), qPrintable(text));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(found.constFirst()).center());
}

} // namespace

class TestCompName : public QObject
{
    Q_OBJECT

    TempHome m_home;
    // The test's own bus; initTestCase stops at once when it gives no address.
    PrivateBus m_bus;
    // Owned by the test: created in initTestCase and deleted in cleanupTestCase after its object
    // is unregistered.
    FakeDiscoveryDaemon *m_daemon = nullptr;

    static constexpr const char *DaemonConnection = "discovery daemon";
    static constexpr const char *ClientConnection = "discovery client";

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        QVERIFY2(!m_bus.address().isEmpty(), "dbus-daemon did not start");
        // The daemon and the dialog get separate named connections, so the dialog's calls and the
        // daemon's signals both travel over the bus.
        QDBusConnection daemon = QDBusConnection::connectToBus(m_bus.address(), DaemonConnection);
        QVERIFY(daemon.isConnected());
        m_daemon = new FakeDiscoveryDaemon(daemon);
        QVERIFY(daemon.registerVirtualObject(QStringLiteral("/"), m_daemon, QDBusConnection::SubPath));
        // The dialog finds the daemon by this well-known name; without it the dialog falls into
        // the not-running case of daemonMissing.
        QVERIFY(daemon.registerService(AvahiService));
        QDBusConnection client = QDBusConnection::connectToBus(m_bus.address(), ClientConnection);
        QVERIFY(client.isConnected());
        SetComputerDiscoveryBus(client);
    }

    void init()
    {
        // Restored before each test because tests add, remove or clear entries. The three "alpha"
        // entries all name alpha.local, so they make one row, and the flagged "self" entry shows
        // as QHostInfo::localHostName().
        m_daemon->services = {
            {QStringLiteral("alpha [00:11:22:33:44:55]"), QStringLiteral("_workstation._tcp"), QStringLiteral("alpha.local")},
            {QStringLiteral("alpha"), QStringLiteral("_ssh._tcp"), QStringLiteral("alpha.local")},
            {QStringLiteral("alpha"), QStringLiteral("_ssh._tcp"), QStringLiteral("alpha.local"), 0, 2, 1}, // over IPv6
            // This computer's own announcement: listed once, under its own name.
            {QStringLiteral("self"), QStringLiteral("_sftp-ssh._tcp"), QStringLiteral("self.local"), 8},
        };
    }

    void cleanupTestCase()
    {
        // Drops the client connection from the discovery code before the connections it uses are
        // closed.
        SetComputerDiscoveryBus(std::nullopt);
        QDBusConnection daemon(DaemonConnection);
        daemon.unregisterService(AvahiService);
        daemon.unregisterObject(QStringLiteral("/"), QDBusConnection::UnregisterTree);
        delete m_daemon;
        QDBusConnection::disconnectFromBus(DaemonConnection);
        QDBusConnection::disconnectFromBus(ClientConnection);
    }

    // Computers appear as they announce themselves and go when they stop, one row per host.
    void announcedComputersComeAndGo()
    {
        const QString self = QHostInfo::localHostName();
        {
            TBrowseComputerDlg dialog(nullptr, QStringLiteral("Укажите имя компьютера"), QString());
            dialog.show();
            QTRY_COMPARE(rows(dialog.lbComputers), QStringList({self, "alpha.local"}));
            // One browser per entry of TComputerDiscovery::ServiceTypes must be open before the
            // test announces, or a new service could come before its browser.
            QTRY_COMPARE(m_daemon->browsers.size(), TComputerDiscovery::ServiceTypes.size());

            m_daemon->announce({QStringLiteral("BRAVO"), QStringLiteral("_smb._tcp"), QStringLiteral("bravo.local")});
            m_daemon->announce({QStringLiteral("Charlie"), QStringLiteral("_sftp-ssh._tcp"), QStringLiteral("Charlie.local")});
            QTRY_COMPARE(rows(dialog.lbComputers), QStringList({self, "alpha.local", "bravo.local", "Charlie.local"}));

            // Gone while chosen: the row goes, the name stays in the edit.
            clickRow(dialog.lbComputers, "bravo.local");
            QCOMPARE(dialog.ComputerName(), QStringLiteral("bravo.local"));
            // The withdrawn host was the chosen one: the edit keeps "bravo.local" while the list
            // loses the row and its current item.
            m_daemon->withdraw(QStringLiteral("BRAVO"), QStringLiteral("_smb._tcp"));
            QTRY_COMPARE(rows(dialog.lbComputers), QStringList({self, "alpha.local", "Charlie.local"}));
            QCOMPARE(dialog.ComputerName(), QStringLiteral("bravo.local"));
            QVERIFY(!dialog.lbComputers->currentItem());

            // A host stays while one of its services is announced. The next announcement
            // arrives after the withdrawals, so its row shows that they have been handled.
            m_daemon->withdraw(QStringLiteral("alpha [00:11:22:33:44:55]"), QStringLiteral("_workstation._tcp"));
            m_daemon->withdraw(QStringLiteral("alpha"), QStringLiteral("_ssh._tcp")); // over IPv4
            // Both withdrawals leave alpha.local listed, so only delta's row shows that the dialog
            // has taken them.
            m_daemon->announce({QStringLiteral("delta"), QStringLiteral("_ssh._tcp"), QStringLiteral("delta.local")});
            QTRY_COMPARE(rows(dialog.lbComputers), QStringList({self, "alpha.local", "Charlie.local", "delta.local"}));
            m_daemon->withdraw(QStringLiteral("alpha"), QStringLiteral("_ssh._tcp")); // over IPv6, its last
            QTRY_COMPARE(rows(dialog.lbComputers), QStringList({self, "Charlie.local", "delta.local"}));
            QVERIFY(dialog.lblStatus->isHidden());
        }
        // The daemon keeps browsers until their client frees them.
        QTRY_VERIFY(m_daemon->browsers.isEmpty());
    }

    // A service that cannot be resolved names no host: nothing to offer.
    void unresolvedServiceIsNotListed()
    {
        // Emptied so that only this computer and what the test announces can be listed.
        m_daemon->services.clear();
        TBrowseComputerDlg dialog(nullptr, QString(), QString());
        dialog.show();
        QTRY_COMPARE(m_daemon->browsers.size(), TComputerDiscovery::ServiceTypes.size());
        Announcement ghost{QStringLiteral("ghost"), QStringLiteral("_ssh._tcp"), QString()};
        m_daemon->announce(ghost);
        // Removing the entry before the event loop runs means the dialog's ResolveService call for
        // "ghost" finds no match and gets the timeout error.
        m_daemon->services.removeLast(); // resolving it fails from now on
        m_daemon->announce({QStringLiteral("echo"), QStringLiteral("_ssh._tcp"), QStringLiteral("echo.local")});
        // This computer's row is there even with no services at all.
        QTRY_COMPARE(rows(dialog.lbComputers), QStringList({QHostInfo::localHostName(), "echo.local"}));
    }

    void daemonMissing_data()
    {
        QTest::addColumn<bool>("connected");
        // The first row connects to a fresh bus on which no daemon owns the service name; the
        // second uses a connection that was never opened.
        QTest::newRow("no daemon on the bus") << true;
        QTest::newRow("no bus") << false;
    }

    // Without the daemon one line says so; this computer and a typed name still work.
    void daemonMissing()
    {
        QFETCH(bool, connected);
        PrivateBus empty;
        QVERIFY(!empty.address().isEmpty());
        const QDBusConnection bus = connected ? QDBusConnection::connectToBus(empty.address(), QStringLiteral("empty bus"))
                                              : QDBusConnection(QStringLiteral("never connected"));
        QCOMPARE(bus.isConnected(), connected);
        SetComputerDiscoveryBus(bus);
        {
            TBrowseComputerDlg dialog(nullptr, QString(), QString());
            dialog.show();
            QTRY_VERIFY(!dialog.lblStatus->isHidden());
            QCOMPARE(dialog.lblStatus->text(), NotRunning);
            QCOMPARE(rows(dialog.lbComputers), QStringList{QHostInfo::localHostName()});
            QTest::keyClicks(dialog.edtName, "srv-1");
            QVERIFY(dialog.btnOK->isEnabled());
            QCOMPARE(dialog.ComputerName(), QStringLiteral("srv-1"));
        }
        // Puts back the client connection the other tests use before the empty bus goes away.
        SetComputerDiscoveryBus(QDBusConnection(ClientConnection));
        QDBusConnection::disconnectFromBus(QStringLiteral("empty bus"));
    }

    void daemonFailure()
    {
        TBrowseComputerDlg dialog(nullptr, QString(), QString());
        dialog.show();
        // Waits for the two rows of init's list, this computer and alpha.local, so the browsers
        // are open before Failure is sent to them.
        QTRY_COMPARE(rows(dialog.lbComputers).size(), 2);
        m_daemon->fail(QStringLiteral("Too many objects"));
        QTRY_VERIFY(!dialog.lblStatus->isHidden());
        QCOMPARE(dialog.lblStatus->text(), QStringLiteral("Поиск компьютеров в сети не удался: Too many objects"));
        // A failure shows in the status line only; the rows found before it stay.
        QCOMPARE(rows(dialog.lbComputers).size(), 2);
    }

    void chooseAComputer_data()
    {
        QTest::addColumn<QString>("row");     // clicked first, when not empty
        QTest::addColumn<QString>("typed");   // then typed over the edit's text, when not empty
        // With OK off (as in "nothing to take"), the click does nothing and the test rejects the
        // dialog itself.
        QTest::addColumn<bool>("ok");         // OK, else cancel
        QTest::addColumn<bool>("result");
        QTest::addColumn<QString>("name");
        QTest::newRow("typed") << "" << "srv-7" << true << true << "srv-7";
        QTest::newRow("typed with blanks") << "" << "  srv-7 " << true << true << "srv-7";
        QTest::newRow("announced") << "alpha.local" << "" << true << true << "alpha.local";
        QTest::newRow("typed over a row") << "alpha.local" << "other" << true << true << "other";
        QTest::newRow("cancel") << "alpha.local" << "" << false << false << "old-pc";
        // A blank typed over "old-pc" leaves nothing after trimming, so OK is off and Execute
        // returns false with the old name kept.
        QTest::newRow("nothing to take") << "" << " " << true << false << "old-pc";
    }

    // The window through TBrowseFolderDlg as the pages run it: centred, OK takes the chosen or
    // typed name, cancel changes nothing.
    void chooseAComputer()
    {
        QFETCH(QString, row);
        QFETCH(QString, typed);
        QFETCH(bool, ok);
        QFETCH(bool, result);
        QFETCH(QString, name);
        TBrowseFolderDlg browse;
        browse.FBrowseKind = bfComputers;
        browse.FText = QStringLiteral("Укажите имя компьютера");
        browse.FFolderName = QStringLiteral("old-pc");
        // Counts OnInitialized calls; the test expects exactly one per Execute.
        int initialized = 0;
        bool answered = false;
        QRect geometry;
        browse.OnInitialized = [&] {
            ++initialized;
            geometry = browse.Window()->geometry();
            // Runs after OnInitialized returns, from the event loop of the shown window, so the
            // dialog is up and can take clicks and keys.
            QTimer::singleShot(0, this, [&] {
                auto *dialog = qobject_cast<TBrowseComputerDlg *>(browse.Window());
                answered = dialog != nullptr;
                if (!dialog)
                    return;
                // A failing QCOMPARE or QVERIFY returns from this lambda; the guard then rejects
                // the dialog so Execute returns and the failure is reported.
                auto giveUp = qScopeGuard([dialog] { dialog->reject(); });
                QCOMPARE(dialog->lblText->text(), QStringLiteral("Укажите имя компьютера"));
                QCOMPARE(dialog->ComputerName(), QStringLiteral("old-pc"));
                if (!row.isEmpty()) {
                    QVERIFY(QTest::qWaitFor([dialog, row] { return !dialog->lbComputers->findItems(row, Qt::MatchExactly).isEmpty(); }));
                    clickRow(dialog->lbComputers, row);
                }
                if (!typed.isEmpty()) {
                    dialog->edtName->selectAll();
                    QTest::keyClicks(dialog->edtName, typed);
                }
                // OK must be on when the name is usable, and also in the cancel row, where
                // "alpha.local" was clicked; e.g. "nothing to take" expects it off.
                QCOMPARE(dialog->btnOK->isEnabled(), result || !ok);
                giveUp.dismiss();
                QTest::mouseClick(ok ? dialog->btnOK : dialog->btnCancel, Qt::LeftButton);
                // A click on a disabled OK leaves the dialog open, so it is closed here to let
                // Execute return.
                if (dialog->isVisible())
                    dialog->reject(); // OK was off
            });
        };
        QCOMPARE(browse.Execute(), result);
        QVERIFY(answered);
        QCOMPARE(initialized, 1);
        // The window is gone once Execute returns.
        QVERIFY(!browse.Window());
        QCOMPARE(browse.FFolderName, name);
        QCOMPARE(browse.FSelectedName, result ? name : QString());
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        // Centred within two pixels of the available screen's centre, measured as x plus y
        // distance, and wholly on the screen.
        QVERIFY2((geometry.center() - screen.center()).manhattanLength() <= 2, "not centred on the screen");
        QVERIFY(screen.contains(geometry));
    }

    void folderRules_data()
    {
        // Relative paths are resolved under the test folder by the absolute lambda; "/" is taken
        // as it is.
        QTest::addColumn<QString>("select"); // relative to the test folder, or absolute
        QTest::addColumn<bool>("removeBeforeOk");
        QTest::addColumn<bool>("okEnabled");
        QTest::addColumn<QString>("chosen"); // relative; empty: nothing is chosen
        QTest::newRow("folder") << "sub" << false << true << "sub";
        QTest::newRow("nested folder") << "sub/inner" << false << true << "sub/inner";
        QTest::newRow("trailing slash") << "sub/" << false << true << "sub";
        QTest::newRow("root keeps its slash") << "/" << false << true << "/";
        QTest::newRow("link to a folder") << "link" << false << true << "link";
        QTest::newRow("file") << "file.txt" << false << false << "";
        QTest::newRow("missing") << "gone" << false << false << "";
        // The folder exists when OK is enabled but is removed before the click, so OK must fail,
        // turn off, and the dialog ends by cancel.
        QTest::newRow("removed before OK") << "doomed" << true << true << "";
    }

    // OK only on an existing folder; the path comes without a trailing "/".
    void folderRules()
    {
        QFETCH(QString, select);
        QFETCH(bool, removeBeforeOk);
        QFETCH(bool, okEnabled);
        QFETCH(QString, chosen);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath("sub/inner"));
        QVERIFY(QDir(dir.path()).mkpath("doomed"));
        QFile file(dir.filePath("file.txt"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // A link to "sub"; the "link" row expects the link's own path to be chosen, not its
        // target.
        QVERIFY(QFile::link(dir.filePath("sub"), dir.filePath("link")));
        const auto absolute = [&dir](const QString &path) { return path.startsWith('/') ? path : dir.filePath(path); };

        TBrowseFolderDlg browse;
        browse.FFolderName = dir.path();
        QStringList selections;
        browse.OnSelChanged = [&](const QString &path) { selections << path; };
        // Starts opposite to the expected value, so a callback that never runs fails the
        // comparison below.
        bool okState = !okEnabled;
        browse.OnInitialized = [&] {
            QTimer::singleShot(0, this, [&] {
                auto *window = qobject_cast<TBrowseFoldersWnd *>(browse.Window());
                QVERIFY(window);
                // Choosing a folder through the tree's model is what the OnSelChanged and OK state
                // are read after.
                window->tvFolders->setCurrentIndex(window->Model->index(absolute(select)));
                okState = window->btnOK->isEnabled();
                if (removeBeforeOk)
                    QVERIFY(QDir(absolute(select)).removeRecursively());
                QTest::mouseClick(window->btnOK, Qt::LeftButton);
                // Still shown after the OK click means OK refused; it must then be off, and cancel
                // closes the window.
                if (window->isVisible()) {
                    QVERIFY(!window->btnOK->isEnabled());
                    QTest::mouseClick(window->btnCancel, Qt::LeftButton);
                }
            });
        };
        QCOMPARE(browse.Execute(), !chosen.isEmpty());
        QCOMPARE(okState, okEnabled);
        // The first selection reported is always the starting folder, given in FFolderName.
        QCOMPARE(selections.value(0), dir.path()); // the initial folder
        if (okEnabled)
            QCOMPARE(QDir::cleanPath(selections.last()), QDir::cleanPath(absolute(select)));
        // Without a choice FFolderName keeps the starting folder and FSelectedName stays empty.
        QCOMPARE(browse.FFolderName, chosen.isEmpty() ? dir.path() : absolute(chosen));
        QCOMPARE(browse.FSelectedName, chosen.isEmpty() ? QString() : absolute(chosen));
    }

    void folderStart_data()
    {
        QTest::addColumn<QString>("folderName");
        QTest::addColumn<bool>("desktopRoot");
        QTest::addColumn<bool>("desktopExists");
        // The placeholders are replaced by the expand lambda with the test folder, its Desktop
        // subfolder or the home folder.
        QTest::addColumn<QString>("start"); // "<desktop>", "<home>" or a path
        QTest::newRow("existing folder") << "<dir>" << true << true << "<dir>";
        QTest::newRow("missing folder, desktop root") << "/nonexistent/x" << true << true << "<desktop>";
        QTest::newRow("no desktop folder") << "" << true << false << "<home>";
        // Without the desktop as root, a missing folder makes the browser start at "/".
        QTest::newRow("not desktop-rooted") << "/nonexistent/x" << false << true << "/";
    }

    // Where the folder browser starts, centred on the screen.
    void folderStart()
    {
        QFETCH(QString, folderName);
        QFETCH(bool, desktopRoot);
        QFETCH(bool, desktopExists);
        QFETCH(QString, start);
        QTemporaryDir dir;
        const QString desktop = dir.filePath("Desktop");
        if (desktopExists)
            QVERIFY(QDir().mkpath(desktop));
        QDir().mkpath(QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")));
        // Writes user-dirs.dirs under XDG_CONFIG_HOME naming the test's Desktop folder as the
        // desktop, even in the row where that folder is not created.
        QFile dirs(QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")) + "/user-dirs.dirs");
        QVERIFY(dirs.open(QIODevice::WriteOnly | QIODevice::Truncate));
        dirs.write("XDG_DESKTOP_DIR=\"" + QFile::encodeName(desktop) + "\"\n");
        dirs.close();
        const auto expand = [&](QString text) {
            return text.replace("<dir>", dir.path()).replace("<desktop>", desktop).replace("<home>", QDir::homePath());
        };

        TBrowseFolderDlg browse;
        browse.FFolderName = expand(folderName);
        browse.FDesktopRoot = desktopRoot;
        QString selected;
        QRect geometry;
        // Reads the starting folder and position while the window is being set up, then closes it
        // through the event loop.
        browse.OnInitialized = [&] {
            auto *window = qobject_cast<TBrowseFoldersWnd *>(browse.Window());
            selected = window->SelectedPath();
            geometry = window->geometry();
            QTimer::singleShot(0, window, &QDialog::reject);
        };
        // The window is always rejected here, so Execute returns false and FFolderName stays as
        // given.
        QVERIFY(!browse.Execute());
        QCOMPARE(selected, expand(start));
        QCOMPARE(browse.FFolderName, expand(folderName));
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        QVERIFY2((geometry.center() - screen.center()).manhattanLength() <= 2, "not centred on the screen");
    }
};

// Builds the test's main, with a QApplication for the widgets; the moc include is needed because
// the test class is declared in this file with Q_OBJECT.
QTEST_MAIN(TestCompName)
#include "tst_compname.moc"

// The settings window: the settings it shows and applies, the TCP listener it keeps or
// restarts, the port and client lists fed by the lists' events, the unlock button.

#include "ComServ.h"
#include "ExceptionGuard.h"
#include "HeldNumbering.h"
#include "NumberingWaits.h"
#include "PortNames.h"
#include "Registry.h"
#include "ServerApp.h"
#include "ServerParams.h"
#include "ServerRig.h"
#include "SignalsWhileHeld.h"
#include "StopSignals.h"
#include "SocketDispatcher.h"
#include "TCPServer.h"
#include "TarvoClient.h"
#include "fmuMain.h"
#include "oleMain.h"

#include "TarvoStartup.h"
#include "VersionInfo.h"
#include "fmuAbout.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTreeWidget>
#include <QtTest>

#include <atomic>
#include <memory>

namespace {

constexpr int Com = 6;


struct Value
{
    QString name;
    QVariant value; // int: DWORD, QString: string
};

void writeParams(const QList<Value> &values)
{
    TRegistry reg;
    QVERIFY(reg.OpenKey(ServerParamsKey(), true));
    for (const Value &v : values) {
        if (v.value.typeId() == QMetaType::QString)
            reg.WriteString(v.name, v.value.toString());
        else
            reg.WriteInteger(v.name, v.value.toInt());
    }
}

bool keyExists()
{
    TRegistry reg(KEY_READ);
    return reg.KeyExists(ServerParamsKey());
}

QMap<QString, int> readParams()
{
    QMap<QString, int> out;
    TRegistry reg(KEY_READ);
    if (!reg.OpenKeyReadOnly(ServerParamsKey()))
        return out;
    for (const QString &name : reg.GetValueNames())
        out.insert(name, reg.ReadInteger(name));
    return out;
}

// Whether a client that comes to the port on the loopback address is refused.
bool refused(int port)
{
    QTcpSocket late;
    late.connectToHost(QHostAddress::LocalHost, quint16(port));
    return !late.waitForConnected(10000) && late.error() == QAbstractSocket::ConnectionRefusedError;
}

} // namespace

class TestServerMain : public QObject
{
    Q_OBJECT

    std::unique_ptr<ServerRig> rig;
    std::unique_ptr<TServerApp> app;
    std::unique_ptr<TfmMain> fm;
    QStringList shown; // messages the application's handler showed
    std::function<bool()> trayAvailable;

    void open(const QStringList &args = {})
    {
        app = std::make_unique<TServerApp>(args);
        fm = std::make_unique<TfmMain>(app.get());
    }

    QStringList rowOf(QTreeWidget *list, int row)
    {
        QStringList texts;
        if (QTreeWidgetItem *item = list->topLevelItem(row))
            for (int c = 0; c < list->columnCount(); ++c)
                texts << item->text(c);
        return texts;
    }

private Q_SLOTS:
    void initTestCase()
    {
        setExceptionDisplay([this](const QString &message) { shown << message; });
        trayAvailable = TfmMain::TrayAvailable;
    }

    void init()
    {
        rig = std::make_unique<ServerRig>();
        QVERIFY(rig->folder.isValid());
        shown.clear();
        // A desktop with a notification area, unless a test says otherwise.
        TfmMain::TrayAvailable = [] { return true; };
    }

    void cleanup()
    {
        fm.reset();
        app.reset();
        rig.reset();
        TfmMain::TrayAvailable = trayAvailable;
        QCOMPARE(TTarvo::ObjectCount(), 0);
    }

    void defaultsWithoutKey()
    {
        open();
        QVERIFY(!fm->isVisible()); // the window is not shown at start
        QVERIFY(!fm->chbTCPEnabled->isChecked());
        QCOMPARE(fm->edtTCPPort->text(), QStringLiteral("211"));
        QVERIFY(!fm->edtTCPPort->isEnabled());
        QCOMPARE(fm->udTimeout->value(), 10);
        QVERIFY(!fm->chbAutoUnlock->isChecked());
        QVERIFY(!fm->chbAutoCancel->isChecked());
        QVERIFY(!fm->btnApply->isEnabled());
        QCOMPARE(fm->Server()->ListeningPort(), 0);
        QVERIFY(!keyExists());
        QVERIFY(!QFile::exists(TRegistry::hiveFileName(HKEY_CURRENT_USER)));
        QVERIFY(fm->windowTitle().endsWith(QStringLiteral(" (64-bit)")));
        QCOMPARE(fm->pcMain->count(), 3);
    }

    // The reading stops at the first value of a wrong type; what came before it stays. The
    // order of reading: AutoRecCancel, AutoPortClose, CloseTimeout, TCPEnabled, TCPPort.
    void wrongTypedValueStopsReading_data()
    {
        QTest::addColumn<QList<Value>>("values");
        QTest::addColumn<bool>("autoCancel");
        QTest::addColumn<bool>("autoUnlock");
        QTest::addColumn<int>("timeout");
        QTest::newRow("all read") << QList<Value>{{"AutoRecCancel", 1}, {"AutoPortClose", 1}, {"CloseTimeout", 45000}}
                                  << true << true << 45;
        QTest::newRow("second wrong") << QList<Value>{{"AutoRecCancel", 1}, {"AutoPortClose", QStringLiteral("x")},
                                                      {"CloseTimeout", 45000}}
                                      << true << false << 10;
        QTest::newRow("first wrong") << QList<Value>{{"AutoRecCancel", QStringLiteral("1")}, {"AutoPortClose", 1}}
                                     << false << false << 10;
    }
    void wrongTypedValueStopsReading()
    {
        QFETCH(QList<Value>, values);
        QFETCH(bool, autoCancel);
        QFETCH(bool, autoUnlock);
        QFETCH(int, timeout);
        writeParams(values);
        open();
        QCOMPARE(fm->chbAutoCancel->isChecked(), autoCancel);
        QCOMPARE(fm->chbAutoUnlock->isChecked(), autoUnlock);
        QCOMPARE(fm->udTimeout->value(), timeout);
    }

    // Command-line parameters replace the registry entirely.
    void commandLineOverRegistry()
    {
        writeParams({{"AutoRecCancel", 1}, {"CloseTimeout", 45000}});
        open({QStringLiteral("/a"), QStringLiteral("/p7")});
        QVERIFY(fm->chbAutoUnlock->isChecked());
        QVERIFY(!fm->chbAutoCancel->isChecked());
        QCOMPARE(fm->udTimeout->value(), 7);
    }

    // "OK" after changing only the time-out stores all five settings and keeps the listener
    // with its connection.
    void okKeepsListener()
    {
        writeParams({{"TCPEnabled", 1}, {"TCPPort", 0}});
        open();
        const int port = fm->Server()->ListeningPort();
        QVERIFY(port != 0);
        const TSocketDispatcher *listener = fm->Server()->Server();
        QVERIFY(fm->edtTCPPort->isEnabled());

        TTarvoConnection connection;
        std::unique_ptr<TTarvoRemote> remote;
        onWorker([&] {
            connection.Connect(QStringLiteral("127.0.0.1"), quint16(port), 2000);
            remote = std::make_unique<TTarvoRemote>(connection);
        });

        fm->ShowSettings();
        fm->udTimeout->setValue(25);
        QVERIFY(fm->btnApply->isEnabled());
        QTest::mouseClick(fm->btnOK, Qt::LeftButton);
        QVERIFY(shown.isEmpty());
        QVERIFY(!fm->isVisible());
        QVERIFY(!fm->btnApply->isEnabled());
        const QMap<QString, int> stored = readParams();
        QCOMPARE(stored, (QMap<QString, int>{{"AutoRecCancel", 0}, {"AutoPortClose", 0}, {"CloseTimeout", 25000},
                                             {"TCPPort", 0}, {"TCPEnabled", 1}}));
        QCOMPARE(fm->Server()->Server(), listener);
        QCOMPARE(fm->Server()->ListeningPort(), port);
        QString version;
        onWorker([&] {
            version = remote->FileVersion();
            remote.reset();
        });
        QVERIFY(!version.isEmpty());
    }

    // Refused to drop the connected clients: the old settings stay in force and unstored.
    void refusalRestoresSettings()
    {
        writeParams({{"TCPEnabled", 1}, {"TCPPort", 0}, {"CloseTimeout", 5000}});
        open();
        const int port = fm->Server()->ListeningPort();
        TTarvoConnection connection;
        onWorker([&] { connection.Connect(QStringLiteral("127.0.0.1"), quint16(port), 2000); });
        QTRY_VERIFY(fm->Server()->Server() && fm->Server()->Server()->ActiveConnections() > 0);
        int asked = 0;
        fm->Server()->setOnConfirm([&](const QString &) { ++asked; return false; });

        fm->edtTCPPort->setText(QStringLiteral("1"));
        fm->chbTCPEnabled->setChecked(false);
        fm->udTimeout->setValue(30);
        fm->chbAutoUnlock->setChecked(true);
        QVERIFY(!fm->ApplySettings());
        QCOMPARE(asked, 1);
        QCOMPARE(ServerParams.TCPPort, 0);
        QVERIFY(ServerParams.TCPEnabled);
        QCOMPARE(ServerParams.CloseTimeout, 5000);
        QVERIFY(!ServerParams.AutoPortClose);
        QCOMPARE(fm->Server()->Port(), 0);
        QVERIFY(fm->Server()->Enabled());
        QCOMPARE(fm->Server()->ListeningPort(), port);
        QVERIFY(fm->btnApply->isEnabled());
        QCOMPARE(fm->edtTCPPort->text(), QStringLiteral("1")); // the window keeps the new values
        QCOMPARE(readParams().value("CloseTimeout"), 5000);
        onWorker([&] { connection.Disconnect(); });
    }

    // A user's kill or the session's end while the server asks whether to drop its clients: the
    // question is answered as by its cancel, and nothing is dropped (the server quits then).
    void stopWhileAskingToDropTheClients()
    {
        writeParams({{"TCPEnabled", 1}, {"TCPPort", 0}});
        open();
        const int port = fm->Server()->ListeningPort();
        TTarvoConnection connection;
        onWorker([&] { connection.Connect(QStringLiteral("127.0.0.1"), quint16(port), 2000); });
        QTRY_VERIFY(fm->Server()->Server() && fm->Server()->Server()->ActiveConnections() > 0);
        QuitOnSignals();
        const auto restore = qScopeGuard([] { StopOnSignals({}); });
        fm->ShowSettings();
        SignalsWhileHeld held{{SIGTERM, SIGHUP}};
        // Once the question is shown, in its own loop.
        QTimer::singleShot(0, fm.get(), [&] {
            if (qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
                held.send(fm.get());
        });
        fm->chbTCPEnabled->setChecked(false);
        QVERIFY(!fm->ApplySettings());
        QVERIFY(held.sent);
        QVERIFY(!held.leftOpen);
        QVERIFY(ServerParams.TCPEnabled);
        QCOMPARE(fm->Server()->ListeningPort(), port);
        QVERIFY(fm->Server()->Server()->ActiveConnections() > 0);
        onWorker([&] { connection.Disconnect(); });
    }

    void badPortNumber()
    {
        open();
        fm->edtTCPPort->setText(QStringLiteral("21x"));
        fm->udTimeout->setValue(30);
        QTest::mouseClick(fm->btnApply, Qt::LeftButton);
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0], QStringLiteral("\"21x\" не является целым числом"));
        QCOMPARE(ServerParams.CloseTimeout, 10000);
        QVERIFY(!keyExists());
    }

    // A listener that cannot start: its error is shown with the reason, and the TCP access
    // recorded as off.
    void listenerFailure_data()
    {
        QTest::addColumn<int>("port"); // -1: one another listener holds
        QTest::addColumn<QString>("reason"); // empty: the system's
        QTest::newRow("a port in use") << -1 << "";
        QTest::newRow("past 65535") << 99999 << "Порт должен быть числом от 1 до 65535";
        QTest::newRow("negative") << -5 << "Порт должен быть числом от 1 до 65535";
    }

    void listenerFailure()
    {
        QFETCH(int, port);
        QFETCH(QString, reason);
        QTcpServer blocker;
        QVERIFY(blocker.listen(QHostAddress::Any, 0));
        if (port == -1)
            port = blocker.serverPort();
        open();
        fm->chbTCPEnabled->click();
        QVERIFY(fm->edtTCPPort->isEnabled());
        fm->edtTCPPort->setText(QString::number(port));
        QTest::mouseClick(fm->btnApply, Qt::LeftButton);
        QCOMPARE(shown.size(), 1);
        const QString opening = QStringLiteral("Не удается открыть порт TCP %1: ").arg(port);
        QVERIFY2(shown[0].startsWith(opening), qPrintable(shown[0]));
        const QString given = shown[0].mid(opening.size());
        if (reason.isEmpty())
            QVERIFY2(!given.trimmed().isEmpty(), qPrintable(shown[0]));
        else
            QCOMPARE(given, reason);
        QVERIFY(!fm->chbTCPEnabled->isChecked());
        QVERIFY(!fm->edtTCPPort->isEnabled());
        QVERIFY(!ServerParams.TCPEnabled);
        QCOMPARE(fm->Server()->ListeningPort(), 0);
    }

    // TCP access turned off in the window while clients wait for another program's numbering
    // of the ports: from the moment the user agrees no client gets in, the waiting ones are let
    // go at once, and the window shows what the server does, without an error.
    void tcpTurnedOffWhileClientsWait()
    {
        HeldNumbering held;
        QCOMPARE(held.numbering.state(), QByteArray("held"));
        const int bound = ComPortNumberingWait();
        SetComPortNumberingWait(600000); // never reached: nothing here waits for it
        writeParams({{"TCPEnabled", 1}, {"TCPPort", 0}});
        open();
        const int port = fm->Server()->ListeningPort();
        QVERIFY(port != 0);
        constexpr int Waiting = 4;
        std::vector<std::unique_ptr<QThread>> clients;
        std::atomic<int> answered{0};
        for (int i = 0; i < Waiting; ++i) {
            clients.emplace_back(QThread::create([&] {
                try {
                    TTarvoConnection connection;
                    connection.setReplyTimeout(600000);
                    connection.Connect(QStringLiteral("127.0.0.1"), quint16(port), 10000);
                    TTarvoRemote object(connection);
                    object.OpenPort(NewCom, 6, ServerRig::LinkTimeout);
                    ++answered; // not meant to come
                } catch (const std::exception &) {
                }
            }));
            clients.back()->start();
        }
        QTRY_COMPARE_WITH_TIMEOUT(TNumberingWaits::Shared()->Count(), Waiting, 60000);
        int asked = 0;
        fm->Server()->setOnConfirm([&](const QString &) { ++asked; return true; });

        fm->chbTCPEnabled->click();
        QTest::mouseClick(fm->btnApply, Qt::LeftButton);
        QCOMPARE(asked, 1);
        QVERIFY(!fm->chbTCPEnabled->isChecked());
        QVERIFY(!fm->edtTCPPort->isEnabled());
        QVERIFY(!ServerParams.TCPEnabled);
        QCOMPARE(fm->Server()->ListeningPort(), 0);
        QVERIFY(refused(port));
        // Nothing went wrong: the setting is kept.
        QCOMPARE(shown, QStringList());
        QCOMPARE(readParams().value("TCPEnabled"), 0);
        for (auto &client : clients)
            QVERIFY(client->wait(60000));
        QCOMPARE(answered.load(), 0);
        QCOMPARE(TNumberingWaits::Shared()->Count(), 0);
        SetComPortNumberingWait(bound);
    }

    // TCP access turned off in the window while a client's call outlasts the stop's wait: the
    // window shows the time-out, the box cleared, and the server listens no more, as it shows.
    void tcpTurnedOffWhileACallOutlastsTheStop()
    {
        rig->add(Com);
        writeParams({{"TCPEnabled", 1}, {"TCPPort", 0}});
        open();
        const int port = fm->Server()->ListeningPort();
        QVERIFY(port != 0);
        TTarvoConnection connection;
        std::unique_ptr<TTarvoRemote> object;
        onWorker([&] {
            connection.Connect(QStringLiteral("127.0.0.1"), quint16(port), 10000);
            object = std::make_unique<TTarvoRemote>(connection);
            QCOMPARE(object->OpenPort(Com, 6, ServerRig::LinkTimeout), 0);
        });
        fm->Server()->setOnConfirm([](const QString &) { return true; });
        // The user applies the moment the client's command reaches the main thread: the command
        // waits for its turn all through the stop's wait.
        struct ApplyOnCall : QObject
        {
            std::function<void()> onCall;
            bool eventFilter(QObject *, QEvent *e) override
            {
                if (e->type() == QEvent::MetaCall && onCall)
                    std::exchange(onCall, {})();
                return false;
            }
        } filter;
        filter.onCall = [&] {
            fm->chbTCPEnabled->click();
            QTest::mouseClick(fm->btnApply, Qt::LeftButton);
        };
        QPointer<TSocketDispatcher> listener = fm->Server()->Server();
        listener->installEventFilter(&filter);
        QString answer;
        int code = -1;
        onWorker([&] { answer = object->SendData(ServerRig::CmdTimeout, QStringLiteral("EE01"), code); });
        if (listener)
            listener->removeEventFilter(&filter);
        QCOMPARE(shown, QStringList{QStringLiteral("Истек таймаут. Не удается закрыть COM вызов")});
        QVERIFY(!fm->chbTCPEnabled->isChecked());
        QVERIFY(!ServerParams.TCPEnabled);
        QCOMPARE(fm->Server()->ListeningPort(), 0);
        QVERIFY(refused(port));
        QCOMPARE(answer, QStringLiteral("EE0001")); // the call ran after all
        QTRY_VERIFY(!listener || listener->ActiveConnections() == 0);
        onWorker([&] { object.reset(); });
    }

    void cancelBoxFollowsUnlockBox()
    {
        open();
        QVERIFY(!fm->chbAutoCancel->isEnabled());
        fm->chbAutoUnlock->click();
        QVERIFY(fm->chbAutoCancel->isEnabled());
        QVERIFY(fm->btnApply->isEnabled());
        fm->chbAutoUnlock->click();
        QVERIFY(!fm->chbAutoCancel->isEnabled());
    }

    void lockedPortAndUnlockButton()
    {
        rig->add(Com);
        open();
        TTarvo a, b;
        QCOMPARE(a.Connect(1234, QStringLiteral("app"), QStringLiteral("PC1")), 0);
        QCOMPARE(b.CloseCheck(Com + 1), 0); // a second port, never opened
        QCOMPARE(a.LockPort(Com), 0);
        QTRY_COMPARE(fm->lvPorts->topLevelItemCount(), 2);
        int row = rowOf(fm->lvPorts, 0)[0] == QStringLiteral("COM %1").arg(Com) ? 0 : 1;
        QTRY_COMPARE(rowOf(fm->lvPorts, row),
                     (QStringList{QStringLiteral("COM %1").arg(Com), "занят", "PC1", "1234", "app"}));
        QCOMPARE(rowOf(fm->lvPorts, 1 - row).value(1), QStringLiteral("свободен"));

        fm->lvPorts->setCurrentItem(fm->lvPorts->topLevelItem(1 - row));
        QVERIFY(!fm->btnUnlockPort->isEnabled());
        fm->lvPorts->setCurrentItem(fm->lvPorts->topLevelItem(row));
        QVERIFY(fm->btnUnlockPort->isEnabled());
        QTest::mouseClick(fm->btnUnlockPort, Qt::LeftButton);
        QVERIFY(!a.Port()->Locked());
        QTRY_COMPARE(rowOf(fm->lvPorts, row), (QStringList{QStringLiteral("COM %1").arg(Com), "свободен", "", "", ""}));
        QVERIFY(!fm->btnUnlockPort->isEnabled());
    }

    void portListFollowsPorts()
    {
        open();
        {
            TTarvo a;
            a.LockPort(Com);
            QTRY_COMPARE(fm->lvPorts->topLevelItemCount(), 1);
            // Filled again while the insert event is still on its way: one item per port.
            TTarvo b;
            b.LockPort(Com + 2);
            fm->LoadSettings();
            QCoreApplication::processEvents();
            QTRY_COMPARE(fm->lvPorts->topLevelItemCount(), 2);
        }
        QTRY_COMPARE(fm->lvPorts->topLevelItemCount(), 0);
    }

    void clientList()
    {
        open();
        auto a = std::make_unique<TTarvo>();
        TTarvo b;
        a->Connect(11, QStringLiteral("first"), QStringLiteral("PC1"));
        b.Connect(22, QStringLiteral("second"), QStringLiteral("PC2"));
        QTRY_COMPARE(fm->lvClients->topLevelItemCount(), 2);
        QCOMPARE(rowOf(fm->lvClients, 1), (QStringList{"2", "PC2", "22", "second"}));
        QCOMPARE(fm->edtClientCount->text(), QStringLiteral("2"));
        a.reset();
        QTRY_COMPARE(fm->lvClients->topLevelItemCount(), 1);
        QCOMPARE(fm->edtClientCount->text(), QStringLiteral("1"));
        fm->LoadSettings();
        QCOMPARE(rowOf(fm->lvClients, 0), (QStringList{"1", "PC2", "22", "second"}));
    }

    // A listener that cannot start at start-up ends the start-up with its error.
    void startupFailure()
    {
        QTcpServer blocker;
        QVERIFY(blocker.listen(QHostAddress::Any, 0));
        writeParams({{"TCPEnabled", 1}, {"TCPPort", int(blocker.serverPort())}});
        app = std::make_unique<TServerApp>(QStringList{});
        QVERIFY_THROWS_EXCEPTION(std::exception, TfmMain(app.get()));
    }

    // The desktop start: the window opens at once with --show, or where the desktop has no
    // notification area (it is then the only way to the server), minimised in a server the
    // bus started for a client; closing it ends the loop.
    void desktopStart_data()
    {
        QTest::addColumn<bool>("tray");
        QTest::addColumn<bool>("show");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<bool>("minimised");
        const QStringList byBus{QLatin1String(ComServ::ActivationSwitch)};
        QTest::newRow("notification area") << true << false << QStringList() << false << false;
        QTest::newRow("notification area, --show") << true << true << QStringList() << true << false;
        QTest::newRow("notification area, started by the bus") << true << false << byBus << false << false;
        QTest::newRow("no notification area") << false << false << QStringList() << true << false;
        QTest::newRow("no notification area, started by the bus") << false << false << byBus << true << true;
    }
    void desktopStart()
    {
        QFETCH(bool, tray);
        QFETCH(bool, show);
        QFETCH(QStringList, arguments);
        TfmMain::TrayAvailable = [tray] { return tray; };
        app = std::make_unique<TServerApp>(arguments);
        bool found = false, visible = false, minimised = false, icon = false;
        QTimer::singleShot(0, this, [&] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *window = qobject_cast<TfmMain *>(w)) {
                    found = true;
                    visible = window->isVisible();
                    minimised = window->isMinimized();
                    icon = window->HasTrayIcon();
                    // The tray menu's "close", or the window's own where there is no tray.
                    if (tray)
                        window->miClose->trigger();
                    else
                        window->close();
                }
        });
        // Should closing not end the loop, this does, and the test fails.
        bool stuck = false;
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [&] {
            stuck = true;
            QCoreApplication::quit();
        });
        guard.start(20000);
        QCOMPARE(RunDesktop(*app, show), 0);
        QVERIFY(!stuck);
        QVERIFY(found);
        QTEST(visible, "visible");
        QTEST(minimised, "minimised");
        QCOMPARE(icon, tray);
    }

    // The window is never out of reach: without an icon it is shown or minimised in the task
    // list ("OK", "Отмена" and the minimise button minimise it), behind an icon it may hide. The
    // platform is asked all the time (its answer changes between the steps), so a notification
    // area that comes takes a minimised window behind its icon, and one that goes brings the
    // window back. Each step ends with the queued work done; the states after each step:
    // shown, minimised or hidden, and "+icon" while the icon is there.
    void windowStaysReachable_data()
    {
        QTest::addColumn<bool>("tray");
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QString>("states");
        QTest::newRow("no area: OK and Отмена minimise")
            << false << "show cancel show ok" << "shown minimised shown minimised";
        QTest::newRow("no area: minimised, it stays in the task list") << false << "show minimise" << "shown minimised";
        QTest::newRow("area: minimised, it hides behind the icon") << true << "show minimise" << "shown+icon hidden+icon";
        QTest::newRow("area comes to a minimised window") << false << "show ok area+" << "shown minimised hidden+icon";
        QTest::newRow("area comes and goes, then OK")
            << false << "show area+ area- ok" << "shown shown+icon shown minimised";
        QTest::newRow("area goes from the hidden window, and comes back")
            << true << "area- area+ show ok" << "minimised hidden+icon shown+icon hidden+icon";
        QTest::newRow("area goes while the hide of a minimising is queued")
            << true << "show minimise/area-" << "shown+icon minimised";
    }
    void windowStaysReachable()
    {
        QFETCH(bool, tray);
        QFETCH(QString, steps);
        QFETCH(QString, states);
        TfmMain::TrayAvailable = [&tray] { return tray; };
        open();
        const auto state = [this] {
            const QString window = !fm->isVisible() ? QStringLiteral("hidden")
                                   : fm->isMinimized() ? QStringLiteral("minimised")
                                                       : QStringLiteral("shown");
            return window + (fm->HasTrayIcon() ? QStringLiteral("+icon") : QString());
        };
        QStringList seen;
        for (const QString &step : steps.split(QLatin1Char(' '))) {
            // Actions joined by "/" run before the queued work.
            for (const QString &action : step.split(QLatin1Char('/'))) {
                if (action == QLatin1String("show")) {
                    fm->ShowSettings();
                } else if (action == QLatin1String("ok")) {
                    fm->btnOK->click();
                } else if (action == QLatin1String("cancel")) {
                    fm->btnCancel->click();
                } else if (action == QLatin1String("minimise")) {
                    fm->setWindowState(fm->windowState() | Qt::WindowMinimized);
                } else if (action == QLatin1String("area+") || action == QLatin1String("area-")) {
                    tray = action.endsWith(QLatin1Char('+'));
                    fm->PollTray();
                } else {
                    QFAIL(qPrintable(action));
                }
            }
            QCoreApplication::sendPostedEvents();
            seen << state();
            // Asked again later whatever the answer was.
            QVERIFY(fm->TrayPollTimer()->isActive());
        }
        QCOMPARE(seen.join(QLatin1Char(' ')), states);
        QVERIFY(shown.isEmpty());
    }

    // "Отмена" drops the edits: the window shows the settings in force, with nothing to apply,
    // when it is shown again.
    void cancelDropsEdits_data()
    {
        QTest::addColumn<bool>("tray");
        QTest::newRow("notification area") << true;
        QTest::newRow("no notification area") << false;
    }
    void cancelDropsEdits()
    {
        QFETCH(bool, tray);
        TfmMain::TrayAvailable = [tray] { return tray; };
        open();
        fm->ShowSettings();
        fm->udTimeout->setValue(30);
        fm->chbAutoUnlock->click();
        QVERIFY(fm->btnApply->isEnabled());
        fm->btnCancel->click();
        fm->ShowSettings();
        QCOMPARE(fm->udTimeout->value(), 10);
        QVERIFY(!fm->chbAutoUnlock->isChecked());
        QVERIFY(!fm->btnApply->isEnabled());
        QCOMPARE(ServerParams.CloseTimeout, 10000);
        QVERIFY(!keyExists());
    }

    // A start-up failure is shown in a message box with the application title; the start ends.
    void desktopStartFailure()
    {
        QTcpServer blocker;
        QVERIFY(blocker.listen(QHostAddress::Any, 0));
        writeParams({{"TCPEnabled", 1}, {"TCPPort", int(blocker.serverPort())}});
        app = std::make_unique<TServerApp>(QStringList{});
        QString title, text;
        QTimer::singleShot(0, this, [&] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                title = box->windowTitle();
                text = box->text();
                box->close();
            }
        });
        QCOMPARE(RunDesktop(*app, false), 1);
        QCOMPARE(title, TfmMain::ApplicationTitle());
        QVERIFY(!text.isEmpty());
    }

    void trayMenuAndAboutBox()
    {
        open();
        const QList<QAction *> actions = fm->pmTray->actions();
        QCOMPARE(actions.size(), 4);
        QCOMPARE(actions[0], fm->miClose);
        QVERIFY(actions[1]->isSeparator());
        QCOMPARE(actions[2], fm->miProperties);
        QCOMPARE(actions[3], fm->miAbout);
        QCOMPARE(fm->miClose->text(), QStringLiteral("&Закрыть"));

        fm->miProperties->trigger();
        QVERIFY(fm->isVisible());
        fm->btnCancel->click();
        QVERIFY(!fm->isVisible());

        QString caption;
        QStringList lines;
        QTimer::singleShot(0, this, [&] {
            auto *box = qobject_cast<TfmAbout *>(QApplication::activeModalWidget());
            if (!box)
                return;
            caption = box->lblName->text();
            for (int i = 0; i < box->lbVersion->count(); ++i)
                lines << box->lbVersion->item(i)->text();
            box->close();
        });
        fm->miAbout->trigger();
        QCOMPARE(caption, TfmMain::ApplicationTitle());
        QCOMPARE(lines, QStringList{QStringLiteral("Версия: ") + GetFileVersionInfoStr() + QStringLiteral(" (64-bit)")});
    }

    // One picture per page; into $MORVANTEL_SCREENSHOT_DIR when set.
    void screenshots()
    {
        writeParams({{"TCPEnabled", 1}, {"TCPPort", 0}, {"AutoPortClose", 1}});
        rig->add(Com);
        open();
        TTarvo a, b;
        a.Connect(4120, QStringLiteral("velmotst"), QStringLiteral("KASSA-1"));
        b.Connect(7311, QStringLiteral("ordalen"), QStringLiteral("KASSA-2"));
        a.LockPort(Com);
        b.LockPort(Com + 1);
        b.UnlockPort();
        fm->ShowSettings();
        QTRY_COMPARE(fm->lvPorts->topLevelItemCount(), 2);
        QTRY_COMPARE(fm->lvClients->topLevelItemCount(), 2);
        QString dir = qEnvironmentVariable("MORVANTEL_SCREENSHOT_DIR");
        QTemporaryDir temp;
        if (dir.isEmpty())
            dir = temp.path();
        const char *names[] = {"params", "ports", "clients"};
        for (int i = 0; i < 3; ++i) {
            fm->pcMain->setCurrentIndex(i);
            const QPixmap shot = fm->grab();
            QVERIFY(!shot.isNull());
            QVERIFY(shot.save(QDir(dir).filePath(QStringLiteral("tarvo-%1.png").arg(QLatin1String(names[i])))));
        }
    }
};

QTEST_MAIN(TestServerMain)
#include "tst_servermain.moc"

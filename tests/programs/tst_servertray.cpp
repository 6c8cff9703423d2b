// The server's window as the window manager sees it when the notification area comes and goes.
// The server runs on a virtual X display of the test's own, and the test plays the desktop: it
// owns the notification area's selection, and minimises the window as a window manager does
// when the user presses the title bar's button (the window's state iconic, the window unmapped).
// The window then hides behind the icon; when the area goes, it must come back minimised in the
// task list: mapped with the request to be iconic, which every window manager follows. (The
// offscreen platform keeps no such request, so the window's own state proves nothing here.)
// The server then ends as a user's kill ends it, cleanly.

#include "OtherProgram.h"
#include "PrivateBus.h"
#include "TempHome.h"
#include "VirtualDisplay.h"

#include <QStandardPaths>
#include <QtTest>

#include <memory>

class TestServerTray : public QObject
{
    Q_OBJECT

    std::unique_ptr<VirtualDisplay> m_display;
    std::unique_ptr<DisplayWindows> m_windows;

private Q_SLOTS:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
            QSKIP("Xvfb is not installed (scripts/deps.sh installs it): the platform windows cannot be shown");
        m_display = std::make_unique<VirtualDisplay>();
        QVERIFY2(!m_display->name().isEmpty(), "Xvfb did not start");
        m_windows = std::make_unique<DisplayWindows>(m_display->name());
        QVERIFY2(m_windows->isValid(), "no connection to the virtual display");
    }

    void minimisedBehindTheIconComesBackMinimised()
    {
        TempHome home;
        QVERIFY(home.isValid());
        PrivateBus bus; // no status-notifier host on it: the area is the X one the test owns
        QVERIFY(!bus.address().isEmpty());
        m_windows->showTray();
        OtherProgram server({QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/tarvo"),
                             {QStringLiteral("--show"), QStringLiteral("/t0")},
                             m_display->programEnvironment(bus.address())});
        QVERIFY2(server.started(), qPrintable(server.errorString()));
        const auto shown = [&] { return m_windows->shownWindows(server.pid()); };
        QVERIFY(QTest::qWaitFor([&] { return !shown().isEmpty(); }, 30000));
        const xcb_window_t window = shown().constFirst();

        m_windows->minimise(window);
        // The server has taken the window behind the icon once it withdraws it.
        QVERIFY(QTest::qWaitFor([&] { return m_windows->withdrawn(window); }, 30000));
        m_windows->removeTray();
        // The server asks every few seconds whether the area is still there.
        QVERIFY(QTest::qWaitFor([&] { return !shown().isEmpty(); }, 30000));
        const xcb_window_t back = shown().constFirst();
        constexpr int IconicState = 3;
        QCOMPARE(m_windows->initialState(back), IconicState);
        QVERIFY2(server.stop(), qPrintable(server.ending()));
    }
};

QTEST_GUILESS_MAIN(TestServerTray)
#include "tst_servertray.moc"

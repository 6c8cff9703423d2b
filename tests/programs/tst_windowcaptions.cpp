// The captions of the programs' main windows as the window manager gets them: each program runs
// on a virtual X display of the test's own (Xvfb), and the test reads the title its platform
// window carries. (The offscreen platform shows no title at all, so a window's own caption
// proves nothing about what the user sees.)

#include "MoCatalog.h"
#include "PrivateBus.h"
#include "TempHome.h"
#include "TestLanguage.h"
#include "VersionInfo.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QtTest>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace {

// An X server of the test's own on a display number it picks itself (-displayfd), so that tests
// running side by side never meet.
class VirtualDisplay
{
public:
    VirtualDisplay()
    {
        m_server.setProgram(QStringLiteral("Xvfb"));
        m_server.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                               QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                               QStringLiteral("1366x768x24")});
        m_server.setProcessChannelMode(QProcess::SeparateChannels);
        m_server.start();
        if (!m_server.waitForStarted(10000))
            return;
        while (!m_server.canReadLine() && m_server.waitForReadyRead(20000)) {
        }
        const QByteArray number = m_server.readLine().trimmed();
        if (!number.isEmpty())
            m_name = QStringLiteral(":") + QString::fromLatin1(number);
    }
    ~VirtualDisplay()
    {
        m_server.terminate();
        if (!m_server.waitForFinished(10000))
            m_server.kill();
        m_server.waitForFinished();
    }
    VirtualDisplay(const VirtualDisplay &) = delete;
    VirtualDisplay &operator=(const VirtualDisplay &) = delete;

    QString name() const { return m_name; } // ":N", empty when the server did not start

private:
    QProcess m_server;
    QString m_name;
};

// The test's own connection to the display: the top-level windows and their titles.
class DisplayWindows
{
public:
    explicit DisplayWindows(const QString &Display)
    {
        m_connection = xcb_connect(Display.toLatin1().constData(), &m_screen);
        if (xcb_connection_has_error(m_connection))
            return;
        m_root = rootWindow();
        m_pid = atom("_NET_WM_PID");
        m_name = atom("_NET_WM_NAME");
        m_utf8 = atom("UTF8_STRING");
    }
    ~DisplayWindows() { xcb_disconnect(m_connection); }
    DisplayWindows(const DisplayWindows &) = delete;
    DisplayWindows &operator=(const DisplayWindows &) = delete;

    bool isValid() const { return m_root != 0; }

    // The titles of the process's top-level windows that are shown.
    QStringList shownTitles(qint64 Pid)
    {
        QStringList titles;
        auto *tree = xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, m_root), nullptr);
        if (!tree)
            return titles;
        const xcb_window_t *children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
            const xcb_window_t window = children[i];
            auto *attributes = xcb_get_window_attributes_reply(
                m_connection, xcb_get_window_attributes(m_connection, window), nullptr);
            const bool shown = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
            std::free(attributes);
            if (shown && property(window, m_pid, XCB_ATOM_CARDINAL).toUInt() == Pid)
                titles << QString::fromUtf8(property(window, m_name, m_utf8));
        }
        std::free(tree);
        return titles;
    }

private:
    xcb_window_t rootWindow()
    {
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
        for (int i = 0; i < m_screen && it.rem; ++i)
            xcb_screen_next(&it);
        return it.rem ? it.data->root : 0;
    }

    xcb_atom_t atom(const char *Name)
    {
        auto *reply = xcb_intern_atom_reply(m_connection, xcb_intern_atom(m_connection, 0, qstrlen(Name), Name), nullptr);
        const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return result;
    }

    // A property's bytes; a CARDINAL as its number in text.
    QByteArray property(xcb_window_t Window, xcb_atom_t Property, xcb_atom_t Type)
    {
        auto *reply = xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, Window, Property, Type, 0, 4096), nullptr);
        QByteArray value;
        if (reply && reply->type == Type) {
            const auto *data = static_cast<const char *>(xcb_get_property_value(reply));
            const int length = xcb_get_property_value_length(reply);
            if (Type == XCB_ATOM_CARDINAL && length == 4)
                value = QByteArray::number(*reinterpret_cast<const quint32 *>(data));
            else
                value = QByteArray(data, length);
        }
        std::free(reply);
        return value;
    }

    xcb_connection_t *m_connection = nullptr;
    int m_screen = 0;
    xcb_window_t m_root = 0;
    xcb_atom_t m_pid = XCB_ATOM_NONE;
    xcb_atom_t m_name = XCB_ATOM_NONE;
    xcb_atom_t m_utf8 = XCB_ATOM_NONE;
};

QString programPath(const QString &Name)
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/") + Name;
}

} // namespace

class TestWindowCaptions : public QObject
{
    Q_OBJECT

    std::unique_ptr<VirtualDisplay> m_display;
    std::unique_ptr<DisplayWindows> m_windows;
    MoCatalog m_english;

    QString text(const QString &Language, const char *Russian) const
    {
        const QString russian = QString::fromUtf8(Russian);
        return Language == QLatin1String("EN") ? m_english.translate(russian) : russian;
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
            QSKIP("Xvfb is not installed (scripts/deps.sh installs it): the platform windows cannot be shown");
        m_display = std::make_unique<VirtualDisplay>();
        QVERIFY2(!m_display->name().isEmpty(), "Xvfb did not start");
        m_windows = std::make_unique<DisplayWindows>(m_display->name());
        QVERIFY2(m_windows->isValid(), "no connection to the virtual display");
        m_english = MoCatalog::load(findCatalogue(QStringLiteral("en")));
        QVERIFY(!m_english.isEmpty());
    }

    void mainWindow_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("q8");
        QTest::addColumn<QString>("caption"); // a pattern of the whole caption after the program's title
        const QString version = QStringLiteral(" ") + QRegularExpression::escape(GetModuleVersion() + QStringLiteral(" (64-bit)"));
        // The test program's title ends with its product name; its caption adds the connection
        // in brackets.
        const QString testbench = QStringLiteral(" Velmo") + version + QStringLiteral("( \\[[^\\]]*\\])?");
        const QString q8 = version + QStringLiteral(" \\[Q8\\]");
        QTest::newRow("test program") << "velmotst" << QStringList() << "RU" << false << testbench;
        QTest::newRow("test program, English") << "velmotst" << QStringList() << "EN" << false << testbench;
        QTest::newRow("server") << "tarvo" << QStringList{"--show"} << "RU" << false << version;
        QTest::newRow("wizard") << "ordalen" << QStringList() << "RU" << false << version;
        QTest::newRow("wizard, Q8") << "ordalen" << QStringList() << "RU" << true << q8;
        QTest::newRow("wizard, Q8, English") << "ordalen" << QStringList() << "EN" << true << q8;
    }

    // The platform window carries the caption and nothing more: no application name is added.
    void mainWindow()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        QFETCH(QString, language);
        QFETCH(bool, q8);
        QFETCH(QString, caption);

        TempHome home;
        QVERIFY(home.isValid() && WriteTestLanguage(language.toLatin1()));
        QString path = programPath(program);
        QVERIFY2(QFile::exists(path), qPrintable(path));
        if (q8) {
            // Q8.ini beside the program: a copy of the program in a folder of its own.
            const QString copy = home.filePath(QStringLiteral("bin/") + program);
            QVERIFY(QDir().mkpath(home.filePath(QStringLiteral("bin"))));
            QVERIFY(QFile::copy(path, copy));
            QFile q8ini(home.filePath(QStringLiteral("bin/Q8.ini")));
            QVERIFY(q8ini.open(QIODevice::WriteOnly));
            q8ini.close();
            path = copy;
        }
        const QString title = program == QLatin1String("velmotst") ? text(language, "Тест драйвера ККТ")
                              : program == QLatin1String("tarvo")  ? text(language, "Tarvo: сервер ККТ")
                                                                   : text(language, "Мастер фискализации ККТ");
        const QRegularExpression expected(QRegularExpression::anchoredPattern(QRegularExpression::escape(title) + caption));

        PrivateBus bus; // the server's automation object, away from any other test's
        QVERIFY(!bus.address().isEmpty());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("DISPLAY"), m_display->name());
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        QProcess process;
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(path, arguments);
        QVERIFY2(process.waitForStarted(10000), qPrintable(process.errorString()));

        QStringList titles;
        const QDeadlineTimer deadline(60000);
        while (titles.isEmpty() && process.state() == QProcess::Running && !deadline.hasExpired()) {
            titles = m_windows->shownTitles(process.processId());
            if (titles.isEmpty())
                process.waitForFinished(50); // the program runs on meanwhile
        }
        process.terminate();
        if (!process.waitForFinished(10000))
            process.kill();
        process.waitForFinished();

        QCOMPARE(titles.size(), 1);
        QVERIFY2(expected.match(titles.constFirst()).hasMatch(),
                 qPrintable(QStringLiteral("\"%1\" is not \"%2\"").arg(titles.constFirst(), expected.pattern())));
    }
};

QTEST_GUILESS_MAIN(TestWindowCaptions)
#include "tst_windowcaptions.moc"

// The captions of the programs' main windows as the window manager gets them: each program runs
// on a virtual X display of the test's own (Xvfb), and the test reads the title its platform
// window carries. (The offscreen platform shows no title at all, so a window's own caption
// proves nothing about what the user sees.) A program started while another holds the emulated
// cash register's database for good shows its window all the same, and its message. Each
// program ends as a user's kill (SIGTERM) ends it, which closes it as the window's close does.

#include "DriverTypes.h"
#include "MoCatalog.h"
#include "OtherProgram.h"
#include "PrivateBus.h"
#include "Registry.h"
#include "TempHome.h"
#include "TestLanguage.h"
#include "VersionInfo.h"
#include "VirtualDisplay.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QtTest>

#include <sqlite3.h>

#include <csignal>
#include <memory>

namespace {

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
        QTest::addColumn<QString>("settings"); // the key of the window's placement, kept at the end
        const QString version = QStringLiteral(" ") + QRegularExpression::escape(GetModuleVersion() + QStringLiteral(" (64-bit)"));
        // The test program's title ends with its product name; its caption adds the connection
        // in brackets.
        const QString testbench = QStringLiteral(" Velmo") + version + QStringLiteral("( \\[[^\\]]*\\])?");
        const QString q8 = version + QStringLiteral(" \\[Q8\\]");
        const QString testbenchKey = QStringLiteral("\\SOFTWARE\\Morvantel\\Tests\\Velmo\\A4\\Param");
        const QString wizardKey = QStringLiteral("\\SOFTWARE\\Morvantel\\Ordalen\\Param");
        QTest::newRow("test program") << "velmotst" << QStringList() << "RU" << false << testbench << testbenchKey;
        QTest::newRow("test program, English") << "velmotst" << QStringList() << "EN" << false << testbench << testbenchKey;
        QTest::newRow("server") << "tarvo" << QStringList{"--show"} << "RU" << false << version << QString();
        QTest::newRow("wizard") << "ordalen" << QStringList() << "RU" << false << version << wizardKey;
        QTest::newRow("wizard, Q8") << "ordalen" << QStringList() << "RU" << true << q8 << wizardKey;
        QTest::newRow("wizard, Q8, English") << "ordalen" << QStringList() << "EN" << true << q8 << wizardKey;
    }

    // The platform window carries the caption and nothing more: no application name is added.
    // A user's kill then closes the program as the window's close does: it ends well, with the
    // window's placement kept.
    void mainWindow()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        QFETCH(QString, language);
        QFETCH(bool, q8);
        QFETCH(QString, caption);
        QFETCH(QString, settings);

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
        OtherProgram process({path, arguments, m_display->programEnvironment(bus.address())});
        QVERIFY2(process.started(), qPrintable(process.errorString()));

        QStringList titles;
        const QDeadlineTimer deadline(60000);
        while (titles.isEmpty() && process.running() && !deadline.hasExpired()) {
            titles = m_windows->shownTitles(process.pid());
            if (titles.isEmpty())
                process.waitForEnd(50); // the program runs on meanwhile
        }
        QVERIFY2(process.stop(), qPrintable(process.ending()));
        if (!settings.isEmpty()) {
            TRegistry registry(KEY_READ);
            QVERIFY(registry.OpenKeyReadOnly(settings));
            QVERIFY(registry.ValueExists(QStringLiteral("MPWidth")));
        }

        QCOMPARE(titles.size(), 1);
        QVERIFY2(expected.match(titles.constFirst()).hasMatch(),
                 qPrintable(QStringLiteral("\"%1\" is not \"%2\"").arg(titles.constFirst(), expected.pattern())));
    }

    void sessionEnd_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QList<int>>("sent");
        QTest::addColumn<QString>("settings"); // the key of the window's placement, kept at the end
        const QString testbenchKey = QStringLiteral("\\SOFTWARE\\Morvantel\\Tests\\Velmo\\A4\\Param");
        const QString wizardKey = QStringLiteral("\\SOFTWARE\\Morvantel\\Ordalen\\Param");
        const QList<int> hangUp{SIGHUP};
        const QList<int> sessionEnd{SIGTERM, SIGHUP};
        QTest::newRow("test program, hang-up") << "velmotst" << QStringList() << hangUp << testbenchKey;
        QTest::newRow("test program, the session's end") << "velmotst" << QStringList() << sessionEnd << testbenchKey;
        QTest::newRow("wizard, the session's end") << "ordalen" << QStringList() << sessionEnd << wizardKey;
        QTest::newRow("server, hang-up") << "tarvo" << QStringList{"--show"} << hangUp << QString();
    }

    // A terminal closed under the program (SIGHUP) and the end of the login session (SIGTERM and
    // SIGHUP at once) end it as its window's close does: with code 0, the window's placement kept
    // and nothing half written left beside the settings.
    void sessionEnd()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        QFETCH(QList<int>, sent);
        QFETCH(QString, settings);
        TempHome home;
        QVERIFY(home.isValid() && WriteTestLanguage("RU"));
        PrivateBus bus;
        QVERIFY(!bus.address().isEmpty());
        OtherProgram process({programPath(program), arguments, m_display->programEnvironment(bus.address())});
        QVERIFY2(process.started(), qPrintable(process.errorString()));
        const QDeadlineTimer deadline(60000);
        while (m_windows->shownTitles(process.pid()).isEmpty() && process.running() && !deadline.hasExpired())
            process.waitForEnd(50); // the program runs on meanwhile
        QVERIFY(process.running());
        QVERIFY2(process.stop(sent), qPrintable(process.ending()));
        if (!settings.isEmpty()) {
            TRegistry registry(KEY_READ);
            QVERIFY(registry.OpenKeyReadOnly(settings));
            QVERIFY(registry.ValueExists(QStringLiteral("MPWidth")));
        }
        const QFileInfo hive(TRegistry::hiveFileName(HKEY_CURRENT_USER));
        QCOMPARE(hive.dir().entryList({hive.fileName() + QStringLiteral(".new-*")}, QDir::Files | QDir::Hidden), QStringList());
    }

    void startWhileTheDeviceIsHeld_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("title");
        QTest::newRow("test program") << "velmotst" << "Тест драйвера ККТ";
        QTest::newRow("wizard") << "ordalen" << "Мастер фискализации ККТ";
    }

    // Another program (here: a tool of the user's, the test itself) holds the emulated cash
    // register's database in the middle of a transaction and does not let go: the program starts
    // all the same, its window shown and the emulator's message beside it, once it has waited its
    // bound.
    void startWhileTheDeviceIsHeld()
    {
        QFETCH(QString, program);
        QFETCH(QString, title);
        TempHome home;
        QVERIFY(home.isValid() && WriteTestLanguage("RU"));
        const QString path = programPath(program);
        PrivateBus bus;
        QVERIFY(!bus.address().isEmpty());
        QProcessEnvironment environment = m_display->programEnvironment(bus.address());
        {
            // The database as a first start makes it.
            QProcessEnvironment offscreen = environment;
            offscreen.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
            OtherProgram first({programPath(QStringLiteral("velmotst")), {QStringLiteral("--quit-after-show")}, offscreen});
            QVERIFY2(first.finish(), qPrintable(first.ending()));
        }
        const QString database = QDir(GetUserLantrexPath()).filePath(QStringLiteral("emulator/device.db"));
        QVERIFY(QFile::exists(database));
        sqlite3 *db = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(database).constData(), &db), SQLITE_OK);
        const auto closeDb = qScopeGuard([db] { sqlite3_close(db); });
        QCOMPARE(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

        OtherProgram process({path, {}, environment});
        QVERIFY2(process.started(), qPrintable(process.errorString()));
        QStringList titles;
        const QString emulator = QStringLiteral("Эмулятор ККТ");
        auto both = [&] {
            return titles.contains(emulator)
                   && std::any_of(titles.cbegin(), titles.cend(), [&](const QString &t) { return t.startsWith(title); });
        };
        const QDeadlineTimer deadline(60000);
        while (!both() && process.running() && !deadline.hasExpired()) {
            titles = m_windows->shownTitles(process.pid());
            if (!both())
                process.waitForEnd(50); // the program runs on meanwhile
        }
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        // Ended with its message still open.
        QVERIFY2(process.stop(), qPrintable(process.ending()));
        QVERIFY2(both(), qPrintable(titles.join(QStringLiteral(" | "))));
    }
};

QTEST_GUILESS_MAIN(TestWindowCaptions)
#include "tst_windowcaptions.moc"

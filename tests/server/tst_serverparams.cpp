// Server settings: the command line, the registry and the start-up's choice between them.

#include "Registry.h"
#include "ServerApp.h"
#include "ServerParams.h"

#include <QTemporaryDir>
#include <QtTest>

// Tests the server settings held in the global ServerParams. The command-line parser turns
// switches into port, TCP, auto-close, auto-cancel and timeout values, starting from the defaults.
// Save and load round-trip the values through a registry key, and loading keeps the defaults for
// any value that is missing, out of range or of the wrong type. At start-up TServerApp reads the
// registry when no server switch is given and the command line alone otherwise. Each test begins
// from a deleted key and default values.
class TestServerParams : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // The temporary folder must exist before XDG_CONFIG_HOME is pointed at it and before any
        // registry access.
        QVERIFY(m_config.isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
    }

    void init()
    {
        // Deleting the key and resetting the globals makes every test start from an empty key and
        // the defaults, whatever the previous test saved.
        TRegistry reg;
        reg.DeleteKey(ServerParamsKey());
        SetDefaults();
    }

    void commandLine_data()
    {
        QTest::addColumn<QStringList>("params");
        QTest::addColumn<int>("port");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("autoClose");
        QTest::addColumn<bool>("autoCancel");
        QTest::addColumn<int>("timeout");

        // The defaults are port 211 with TCP off, both auto flags off and a 10000 ms timeout.
        QTest::newRow("none") << QStringList{} << 211 << false << false << false << 10000;
        // The /p number is in seconds: 45 gives 45000 ms. An empty, non-numeric or negative number
        // leaves the default.
        QTest::newRow("/p45") << QStringList{"/p45"} << 211 << false << false << false << 45000;
        QTest::newRow("/pX") << QStringList{"/pX"} << 211 << false << false << false << 10000;
        QTest::newRow("/p") << QStringList{"/p"} << 211 << false << false << false << 10000;
        QTest::newRow("/p0") << QStringList{"/p0"} << 211 << false << false << false << 0;
        QTest::newRow("-p negative") << QStringList{"-p-5"} << 211 << false << false << false << 10000;
        // 2147483 × 1000 = 2147483000 still fits a 32-bit int, while 2147484 × 1000 = 2147484000
        // exceeds 2147483647 and is refused.
        QTest::newRow("/p largest") << QStringList{"/p2147483"} << 211 << false << false << false << 2147483000;
        QTest::newRow("/p overflow") << QStringList{"/p2147484"} << 211 << false << false << false << 10000;
        // /t alone turns TCP on with the default port, and /t0 turns it off with port 0. A port
        // above 65535 or below 0 still turns TCP on but keeps port 211.
        QTest::newRow("/t") << QStringList{"/t"} << 211 << true << false << false << 10000;
        QTest::newRow("/t0") << QStringList{"/t0"} << 0 << false << false << false << 10000;
        QTest::newRow("/t8211") << QStringList{"/t8211"} << 8211 << true << false << false << 10000;
        QTest::newRow("/t65536") << QStringList{"/t65536"} << 211 << true << false << false << 10000;
        QTest::newRow("/t-1") << QStringList{"/t-1"} << 211 << true << false << false << 10000;
        // Switch letters are case-sensitive: /A and /T5 change nothing.
        QTest::newRow("/A upper case") << QStringList{"/A"} << 211 << false << false << false << 10000;
        QTest::newRow("/T upper case") << QStringList{"/T5"} << 211 << false << false << false << 10000;
        // Only the second character is checked, so "xa" counts as /a. One-character words and
        // "--a", whose second character is '-', are ignored.
        QTest::newRow("first char free") << QStringList{"xa", "-r"} << 211 << false << true << true << 10000;
        QTest::newRow("too short") << QStringList{"a", "t"} << 211 << false << false << false << 10000;
        // Each repeated switch overrides the earlier one: /t0 after /t500 leaves TCP off on port
        // 0, and /p7 after /p3 gives 7000 ms.
        QTest::newRow("later wins") << QStringList{"/t500", "/t0", "/p3", "/p7"} << 0 << false << false << false << 7000;
        QTest::newRow("own option ignored") << QStringList{"--headless", "--a"} << 211 << false << false << false << 10000;
        QTest::newRow("all") << QStringList{"/a", "/r", "/p2", "/t300"} << 300 << true << true << true << 2000;
    }

    void commandLine()
    {
        QFETCH(QStringList, params);
        // These values differ from the defaults, so the expected rows prove that the parser resets
        // before parsing.
        ServerParams.TCPPort = 1; // the parser starts from the defaults
        ServerParams.AutoPortClose = true;
        ParseServerCommandLine(params);
        QTEST(ServerParams.TCPPort, "port");
        QTEST(ServerParams.TCPEnabled, "enabled");
        QTEST(ServerParams.AutoPortClose, "autoClose");
        QTEST(ServerParams.AutoRecCancel, "autoCancel");
        QTEST(ServerParams.CloseTimeout, "timeout");
    }

    void saveAndLoad()
    {
        // In the initializer the fields come in the order port, TCP enabled, auto-close,
        // auto-cancel, timeout.
        ServerParams = {8211, true, true, true, 45000};
        SaveServerParams();
        SetDefaults();
        LoadServerParams();
        QCOMPARE(ServerParams.TCPPort, 8211);
        QVERIFY(ServerParams.TCPEnabled);
        QVERIFY(ServerParams.AutoPortClose);
        QVERIFY(ServerParams.AutoRecCancel);
        QCOMPARE(ServerParams.CloseTimeout, 45000);

        TRegistry reg;
        QVERIFY(reg.OpenKeyReadOnly(ServerParamsKey()));
        QCOMPARE(reg.GetValueNames(),
                 (QStringList{"AutoRecCancel", "AutoPortClose", "CloseTimeout", "TCPPort", "TCPEnabled"}));
        // Booleans are stored as integers, not as a type of their own.
        QCOMPARE(reg.GetDataType("TCPEnabled"), rdInteger);
        QCOMPARE(reg.GetDataType("CloseTimeout"), rdInteger);
    }

    void missingKeyGivesDefaults()
    {
        // Values that differ from the defaults show that a missing key resets everything rather
        // than leaving the old values.
        ServerParams = {1, true, true, true, 1};
        LoadServerParams();
        QCOMPARE(ServerParams.TCPPort, 211);
        QVERIFY(!ServerParams.TCPEnabled);
        QCOMPARE(ServerParams.CloseTimeout, 10000);
        TRegistry reg;
        QVERIFY(!reg.KeyExists(ServerParamsKey())); // reading creates nothing
    }

    void emptyKeyGivesDefaults()
    {
        TRegistry reg;
        QVERIFY(reg.OpenKey(ServerParamsKey(), true));
        LoadServerParams();
        QCOMPARE(ServerParams.CloseTimeout, 10000);
        QCOMPARE(ServerParams.TCPPort, 211);
    }

    void nonZeroReadsAsTrue()
    {
        TRegistry reg;
        QVERIFY(reg.OpenKey(ServerParamsKey(), true));
        // Any non-zero integer reads as true, not only 1.
        reg.WriteInteger("AutoPortClose", 7);
        LoadServerParams();
        QVERIFY(ServerParams.AutoPortClose);
    }

    // Values are read in the order AutoRecCancel, AutoPortClose, CloseTimeout, TCPEnabled,
    // TCPPort; a value of the wrong type ends the reading there.
    void wrongTypeEndsReading()
    {
        TRegistry reg;
        QVERIFY(reg.OpenKey(ServerParamsKey(), true));
        // AutoPortClose is left absent, and its absence does not stop the reading.
        reg.WriteBool("AutoRecCancel", true);
        reg.WriteInteger("CloseTimeout", 3000);
        // The string stops the reading at TCPEnabled, so the valid TCPPort 999 after it is never
        // taken.
        reg.WriteString("TCPEnabled", "yes");
        reg.WriteInteger("TCPPort", 999);
        LoadServerParams();
        QVERIFY(ServerParams.AutoRecCancel);
        QCOMPARE(ServerParams.CloseTimeout, 3000);
        QVERIFY(!ServerParams.TCPEnabled);
        QCOMPARE(ServerParams.TCPPort, 211);
    }

    void outOfRangeNotTaken()
    {
        TRegistry reg;
        QVERIFY(reg.OpenKey(ServerParamsKey(), true));
        // Unlike a wrong type, a value out of range is skipped but reading goes on: TCPEnabled,
        // read after CloseTimeout, is still taken.
        reg.WriteInteger("CloseTimeout", -1);
        reg.WriteInteger("TCPPort", 70000);
        reg.WriteBool("TCPEnabled", true);
        LoadServerParams();
        QCOMPARE(ServerParams.CloseTimeout, 10000);
        QCOMPARE(ServerParams.TCPPort, 211);
        QVERIFY(ServerParams.TCPEnabled);
    }

    // Without parameters (our own options aside) the registry; with any, the command line alone.
    void startUpChoosesSource()
    {
        // The saved values differ from the defaults in auto-close and timeout, so the source
        // actually used can be told apart.
        ServerParams = {0, false, true, false, 5000};
        SaveServerParams();
        {
            TServerApp app({"--headless"});
            app.Start();
            QVERIFY(ServerParams.AutoPortClose);
            QCOMPARE(ServerParams.CloseTimeout, 5000);
        }
        {
            // With /r present, auto-close is false even though the registry holds true, and the
            // timeout returns to its default.
            TServerApp app({"--headless", "/r"});
            app.Start();
            QVERIFY(!ServerParams.AutoPortClose);
            QVERIFY(ServerParams.AutoRecCancel);
            QCOMPARE(ServerParams.CloseTimeout, 10000);
        }
    }

    void ownOptions()
    {
        // The program's own options are separated from the server switches; /t is neither known
        // nor unknown here.
        const TServerApp::TOptions o = TServerApp::ParseOptions({"/t", "--headless", "--nonsense"});
        QVERIFY(o.Headless);
        QVERIFY(!o.Help);
        QCOMPARE(o.Unknown, QStringList{"--nonsense"});
        // ServerParamArgs drops only the program's own options and keeps the server switches in
        // their order.
        QCOMPARE(ServerParamArgs({"/t", "--headless", "-a"}), (QStringList{"/t", "-a"}));
    }

private:
    QTemporaryDir m_config;
};

QTEST_MAIN(TestServerParams)
#include "tst_serverparams.moc"

// The headless server program end to end: started with --headless and command-line settings,
// reached over TCP by the client library, ended by SIGTERM, cleanly.

#include "OtherProgram.h"
#include "Registry.h"
#include "ServerRig.h"
#include "TarvoClient.h"

#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Port number the simulated device is added under and that the clients open and lock.
constexpr int Com = 4;

// The program is looked for in bin, beside the test's own directory.
QString programPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/tarvo");
}

// Gets a free loopback port by listening on port 0, and returns it once the probe closes; 0 when
// it cannot listen.
quint16 freePort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

} // namespace

// Each test starts the built program as a separate process, with the rig's configuration and a
// temporary data folder.
class TestTcpHeadless : public QObject
{
    Q_OBJECT

    QTemporaryDir m_data;

    // The rig's configuration home and the temporary data home are passed on, so the program works
    // with the test's settings and devices; --headless always comes first.
    OtherProgram::Command serverCommand(const ServerRig &rig, const QStringList &args)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", rig.folder.configHome());
        env.insert("XDG_DATA_HOME", m_data.path());
        return {programPath(), QStringList{"--headless"} + args, env};
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_data.isValid());
        // Without the built program, none of these tests can run.
        QVERIFY2(QFile::exists(programPath()), qPrintable(programPath()));
    }

    void servesOverTcp()
    {
        ServerRig rig;
        SimulatedDevice &dev = rig.add(Com);
        const quint16 port = freePort();
        QVERIFY(port != 0);
        // /t gives the port to listen on.
        OtherProgram server(serverCommand(rig, {QStringLiteral("/t%1").arg(port), "/a", "/p1"}));
        QVERIFY(server.started());
        // Waits for the program's error output to announce the TCP access; the next check requires
        // the port in that line.
        QTRY_VERIFY_WITH_TIMEOUT(server.errors().contains("TCP access on port"), 20000);
        QVERIFY2(server.errors().contains(QByteArray::number(port)), server.errors().constData());

        TTarvoConnection ca, cb;
        ca.Connect("127.0.0.1", port);
        cb.Connect("127.0.0.1", port);
        TTarvoRemote a(ca), b(cb);
        a.Connect(11, "first", "PC1");
        QCOMPARE(a.OpenPort(Com, 6, ServerRig::LinkTimeout), 0);
        int code = -1;
        QCOMPARE(a.SendData(ServerRig::CmdTimeout, "EE0A", code), QString("EE000A"));
        QCOMPARE(code, 0);
        QCOMPARE(dev.sim.commands(), QList<QByteArray>{QByteArray::fromHex("ee0a")});
        QCOMPARE(a.LockPort(Com), 0);
        // Port locked by another object: -18, with a text naming a's client.
        QCOMPARE(b.LockPort(Com), -18);
        QCOMPARE(b.ResultDescription(), QString("Порт заблокирован PC1.11.'first'"));
        // /a /p1: the idle lock is released after a second.
        QTRY_COMPARE_WITH_TIMEOUT(b.LockPort(Com), 0, 20000);

        // Stop must end the program; otherwise ending() explains how it ended.
        QVERIFY2(server.stop(), qPrintable(server.ending()));
        // The client sees its connection closed when the server ends.
        QVERIFY(ca.WaitForClose(10000));
        // Settings from the command line are not written anywhere.
        QVERIFY(!QFile::exists(rig.folder.configHome() + "/morvantel/HKEY_CURRENT_USER.reg"));
    }

    // A port already taken: start-up ends with exit code 1 and a message prefixed with the
    // program's name, and without a sanitizer report.
    void portInUseEndsStartUp()
    {
        ServerRig rig;
        QTcpServer taken;
        QVERIFY(taken.listen(QHostAddress::Any, 0));
        OtherProgram server(serverCommand(rig, {QStringLiteral("/t%1").arg(taken.serverPort())}));
        QVERIFY(server.waitForEnd());
        QCOMPARE(server.exitCode(), 1);
        QVERIFY2(server.errors().startsWith("tarvo: "), server.errors().constData());
        QVERIFY2(OtherProgram::sanitizerReport(server.errors()).isEmpty(), server.errors().constData());
    }
};

QTEST_MAIN(TestTcpHeadless)
#include "tst_tcpheadless.moc"

// The headless server program end to end: started with --headless and command-line settings,
// reached over TCP by the client library, ended by SIGTERM.

#include "Registry.h"
#include "ServerRig.h"
#include "TarvoClient.h"

#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

namespace {

constexpr int Com = 4;

QString programPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/tarvo");
}

quint16 freePort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

} // namespace

class TestTcpHeadless : public QObject
{
    Q_OBJECT

    QTemporaryDir m_data;

    void startServer(QProcess &server, const ServerRig &rig, const QStringList &args)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", rig.folder.configHome());
        env.insert("XDG_DATA_HOME", m_data.path());
        server.setProcessEnvironment(env);
        server.start(programPath(), QStringList{"--headless"} + args);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_data.isValid());
        QVERIFY2(QFile::exists(programPath()), qPrintable(programPath()));
    }

    void servesOverTcp()
    {
        ServerRig rig;
        SimulatedDevice &dev = rig.add(Com);
        const quint16 port = freePort();
        QVERIFY(port != 0);
        QProcess server;
        startServer(server, rig, {QStringLiteral("/t%1").arg(port), "/a", "/p1"});
        QVERIFY(server.waitForStarted(20000));
        QByteArray err;
        QTRY_VERIFY_WITH_TIMEOUT((err += server.readAllStandardError()).contains("TCP access on port"), 20000);
        QVERIFY2(err.contains(QByteArray::number(port)), err.constData());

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
        QCOMPARE(b.LockPort(Com), -18);
        QCOMPARE(b.ResultDescription(), QString("Порт заблокирован PC1.11.'first'"));
        // /a /p1: the idle lock is released after a second.
        QTRY_COMPARE_WITH_TIMEOUT(b.LockPort(Com), 0, 20000);

        server.terminate();
        QVERIFY(server.waitForFinished(20000));
        QCOMPARE(server.exitStatus(), QProcess::NormalExit);
        QCOMPARE(server.exitCode(), 0);
        QVERIFY(ca.WaitForClose(10000));
        // Settings from the command line are not written anywhere.
        QVERIFY(!QFile::exists(rig.folder.configHome() + "/morvantel/HKEY_CURRENT_USER.reg"));
    }

    void portInUseEndsStartUp()
    {
        ServerRig rig;
        QTcpServer taken;
        QVERIFY(taken.listen(QHostAddress::Any, 0));
        QProcess server;
        startServer(server, rig, {QStringLiteral("/t%1").arg(taken.serverPort())});
        QVERIFY(server.waitForFinished(20000));
        QCOMPARE(server.exitCode(), 1);
        QVERIFY(server.readAllStandardError().startsWith("tarvo: "));
    }
};

QTEST_MAIN(TestTcpHeadless)
#include "tst_tcpheadless.moc"

// Faults between commands: the purge at the start of a command must not throw away the previous
// command's final ACK; a protocol 1 command that follows an unanswered one must not be taken by
// the device for a repeat of it; a failing administrative unlock must not keep the port list
// locked.

#include "ComPort.h"
#include "PrinterProtocol2.h"
#include "ProtocolRig.h"
#include "ServerRig.h"
#include "oleMain.h"

#include <QtTest>

#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

namespace {

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

} // namespace

class TestServerFaults : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Bytes written just before a purge reach the device: each ACK here is followed at once by
    // the next command's purge, before the other side had any chance to read it.
    void purgeLetsWrittenBytesReachTheLine()
    {
        TempPortsFolder folder;
        PtyPair pty(folder.portsFolder(), 4);
        auto params = std::make_shared<TConnectionParams>();
        params->ComNumber = 4;
        params->BaudRate = 6;
        params->Timeout = 50;
        TComPort port(params);
        port.Open();
        constexpr int Rounds = 200;
        for (int i = 0; i < Rounds; ++i) {
            port.Write(QByteArray(1, 0x06));
            port.Purge();
        }
        QCOMPARE(pty.read(Rounds, 10000), QByteArray(Rounds, 0x06));
        QCOMPARE(pty.read(1, 100), QByteArray()); // and nothing else
    }

    // Two clients' commands back to back on one port: every command is exactly one handshake,
    // one frame and the final ACK, so no answer had to be asked for again and no link time-out
    // or reopen happened.
    void twoClientsBackToBackKeepTheHandshake()
    {
        ServerRig rig;
        SimulatedDevice &dev = rig.add(3);
        TTarvo a, b;
        QCOMPARE(a.OpenPort(3, 6, ServerRig::LinkTimeout), 0);
        QCOMPARE(b.OpenPort(3, 6, ServerRig::LinkTimeout), 0);
        constexpr int Rounds = 100;
        QStringList expected;
        for (int i = 0; i < Rounds; ++i) {
            for (TTarvo *t : {&a, &b}) {
                const QString text = QStringLiteral("EE%1%2").arg(i, 2, 16, QLatin1Char('0')).arg(t == &a ? "0A" : "0B").toUpper();
                int code = -99;
                QCOMPARE(t->SendData(ServerRig::CmdTimeout, text, code), QStringLiteral("EE00") + text.mid(2));
                QCOMPARE(code, 0);
                expected << QStringLiteral("ENQ F ACK");
            }
        }
        QVERIFY(dev.sim.waitForHostUnits(3 * 2 * Rounds, 10000));
        QCOMPARE(unitWords(dev.sim.hostUnits(), 0), expected.join(QLatin1Char(' ')));
        QCOMPARE(dev.sim.commands().size(), 2 * Rounds);
    }

    // Protocol 1: the first command's answer comes after the host gave up on it, so the device
    // did execute it. The next command must run once and get its own answer; the same command
    // sent again keeps its number and is answered from the device's memory, not run twice.
    void commandAfterLateAnswer_data()
    {
        QTest::addColumn<QByteArray>("next");
        QTest::addColumn<QString>("units");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("executed");
        QTest::newRow("another command") << hex("ee02") << "S F8 S F9" << hex("ee0002") << 2;
        QTest::newRow("the same command again") << hex("ee01") << "S F8 F8" << hex("ee0001") << 1;
    }
    void commandAfterLateAnswer()
    {
        QFETCH(QByteArray, next);
        QFETCH(QString, units);
        QFETCH(QByteArray, answer);
        QFETCH(int, executed);

        ProtocolRig rig(1);
        rig.params->MaxAnsCount = 1;
        rig.sim.setFrameNumber(7);
        rig.sim.holdAnswers(true);
        QCOMPARE(rig.send(hex("ee01"), ProtocolRig::ShortTimeout), -1);
        rig.sim.holdAnswers(false);
        // The late answer has reached the host's side before the next command begins.
        QTRY_COMPARE_WITH_TIMEOUT(rig.sim.deviceBytes().count(char(0x8F)), 2, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(rig.pty.pendingInput() >= 10, 10000);
        QCOMPARE(rig.send(next), 0);
        QCOMPARE(rig.command.Answer, answer);
        QCOMPARE(unitWords(rig.sim.hostUnits(), 1), units);
        QCOMPARE(rig.sim.commands().size(), executed);
        QCOMPARE(rig.sim.commands().constLast(), executed == 2 ? next : hex("ee01"));
    }

    // The list event fails inside the unlock; the list lock is given back all the same.
    void adminUnlockReleasesTheListOnFailure_data()
    {
        QTest::addColumn<bool>("all");
        QTest::newRow("AdminUnlockPort") << false;
        QTest::newRow("AdminUnlockPorts") << true;
    }
    void adminUnlockReleasesTheListOnFailure()
    {
        QFETCH(bool, all);
        TTarvo t;
        QCOMPARE(t.LockPort(5), 0);
        TPrinterPorts *ports = TPrinterPorts::Current();
        ports->SetOnChange([](TPrinterPort *, TChangeType change) {
            if (change == ctChange)
                throw std::runtime_error("event failed");
        });
        if (all)
            QVERIFY_THROWS_EXCEPTION(std::runtime_error, t.AdminUnlockPorts());
        else
            QVERIFY_THROWS_EXCEPTION(std::runtime_error, t.AdminUnlockPort(5));
        ports->SetOnChange({});
        std::packaged_task<void()> other([ports] {
            ports->Lock();
            ports->Unlock();
        });
        std::future<void> done = other.get_future();
        std::thread thread(std::move(other));
        const bool free = done.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
        if (!free) {
            thread.detach(); // stuck for good; the failure below is the point
            QFAIL("the port list stayed locked");
        }
        thread.join();
    }
};

QTEST_GUILESS_MAIN(TestServerFaults)
#include "tst_serverfaults.moc"

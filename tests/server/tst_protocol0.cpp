/*
 * Drives protocol 0 through a ProtocolRig wired over a pseudo-terminal to a simulated device. Each
 * data row injects one fault, then checks four things: the value Send returns, the ENQ, frame, ACK
 * and NAK units the host put on the line, how often the whole frame was written, and what the
 * command holds afterwards. The other slots cover reopening the port while the device is silent,
 * the bound MaxENQCount sets, a late answer dropped by the next handshake, recovery after the
 * device vanishes, and status, cancel and long-form commands. Each slot builds its own rig, so no
 * device state carries over between tests.
 */
#include "ProtocolRig.h"

#include <QtTest>

#include <thread>

namespace {

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

enum Fault {
    None,
    Nak3,
    Nak4,
    StaleAnswer,
    Silent,
    FFBeforeControl,
    GarbageBeforeControl,
    CorruptOnce,
    CorruptAlways,
    LateAnswer,
    NoAck,
    VanishMidAnswer,
    ErrorByte,
};

} // namespace

// Protocol 0 against the simulated device: what goes over the line and what Send returns.
class TestProtocol0 : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void faults_data()
    {
        QTest::addColumn<int>("fault");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("units");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("frameWrites");
        // The device echoes the command with its error byte inserted after the first byte, zero
        // unless set, so ee 010203 comes back as ee00 010203; the ErrorByte row expects 4a in that
        // place.
        const QByteArray echo = hex("ee00 010203");
        QTest::newRow("good") << int(None) << 0 << "ENQ F ACK" << echo << 1;
        QTest::newRow("3 NAKs, then ACK") << int(Nak3) << 0 << "ENQ F F F F ACK" << echo << 4;
        // Four NAKs use up the resends: the frame goes out four times, no ACK follows, and Send
        // returns -1.
        QTest::newRow("4 NAKs") << int(Nak4) << -1 << "ENQ F F F F" << QByteArray() << 4;
        QTest::newRow("stale answer discarded") << int(StaleAnswer) << 0 << "ENQ ACK ENQ F ACK" << echo << 1;
        // A device that never answers ENQ never sees the frame, so the frame count is zero and
        // five ENQs go out before -1.
        QTest::newRow("silent device") << int(Silent) << -1 << "ENQ ENQ ENQ ENQ ENQ" << QByteArray() << 0;
        QTest::newRow("FF before control bytes") << int(FFBeforeControl) << 0 << "ENQ F ACK" << echo << 1;
        QTest::newRow("garbage before control bytes") << int(GarbageBeforeControl) << 0 << "ENQ F ACK" << echo << 1;
        // After a bad check byte the host sends NAK and a fresh ENQ, and the device sends its
        // answer again; the frame itself is written only once.
        QTest::newRow("bad check byte, asked again") << int(CorruptOnce) << 0 << "ENQ F NAK ENQ ACK" << echo << 1;
        QTest::newRow("bad check byte always")
            << int(CorruptAlways) << -1 << "ENQ F NAK ENQ NAK ENQ NAK ENQ NAK ENQ NAK ENQ NAK" << QByteArray() << 1;
        QTest::newRow("answer after the link time-out") << int(LateAnswer) << 0 << "ENQ F ACK" << echo << 1;
        QTest::newRow("frame never acknowledged") << int(NoAck) << -1 << "ENQ F" << QByteArray() << 1;
        QTest::newRow("vanishes mid answer")
            << int(VanishMidAnswer) << -1 << "ENQ F ENQ ENQ ENQ ENQ ENQ" << QByteArray() << 1;
        QTest::newRow("device error byte") << int(ErrorByte) << 0 << "ENQ F ACK" << hex("ee4a 010203") << 1;
    }
    void faults()
    {
        QFETCH(int, fault);
        QFETCH(int, result);
        QFETCH(QString, units);
        QFETCH(QByteArray, answer);
        QFETCH(int, frameWrites);

        ProtocolRig rig(0);
        QVERIFY(rig.pty.isOpen());
        DeviceSimulator &sim = rig.sim;
        switch (Fault(fault)) {
        case None: break;
        case Nak3: sim.nakFrames(3); break;
        case Nak4: sim.nakFrames(4); break;
        case StaleAnswer: sim.setStaleAnswer(hex("1100")); break;
        // Silent, NoAck and VanishMidAnswer shorten the link time-out so that waiting out the
        // missing bytes stays brief.
        case Silent: sim.setSilent(true); rig.params->Timeout = ProtocolRig::ShortTimeout; break;
        case FFBeforeControl: sim.setControlNoise(hex("ff")); break;
        case GarbageBeforeControl: sim.setControlNoise(hex("3344")); break;
        case CorruptOnce: sim.corruptChecksum(1); break;
        case CorruptAlways: sim.corruptChecksum(1000); break;
        case LateAnswer:
            // The first answer byte is the command's to wait for, not the link's.
            rig.params->Timeout = ProtocolRig::ShortTimeout;
            rig.answerAfterWaiting(ProtocolRig::ShortTimeout * 3);
            break;
        case NoAck: sim.ignoreFrames(1); rig.params->Timeout = ProtocolRig::ShortTimeout; break;
        case VanishMidAnswer: sim.vanishMidAnswer(); rig.params->Timeout = ProtocolRig::ShortTimeout; break;
        case ErrorByte: sim.setErrorByte(0x4A); break;
        }

        const QByteArray command = hex("ee 010203");
        QCOMPARE(rig.send(command), result);
        // The unit string holds one word per unit, so "ENQ F ACK" waits for 3 host units, for at
        // most 10 s, before the transcript is compared.
        const int n = int(units.count(QLatin1Char(' '))) + 1;
        sim.waitForHostUnits(n, 10000);
        QCOMPARE(unitWords(sim.hostUnits(), 0), units);
        // The expected frame is 02 04, the command, then a check byte that XORs 0x04 with the four
        // command bytes: 0x04^0xEE^0x01^0x02^0x03 = 0xEA. Counting this frame in everything the
        // host wrote gives how many times it was sent.
        const QByteArray frame = hex("02 04 ee010203") + char(0x04 ^ 0xee ^ 0x01 ^ 0x02 ^ 0x03);
        QCOMPARE(sim.hostBytes().count(frame), frameWrites);
        if (result == 0) {
            QCOMPARE(rig.command.Answer, answer);
            QCOMPARE(rig.command.TxData, frame);
            // RxData can also hold handshake bytes, so only its tail is compared: the answer plus
            // three more device bytes, 8 in all for the 5-byte echo.
            QVERIFY(rig.command.RxData.endsWith(sim.deviceBytes().right(answer.size() + 3)));
            // However many resends took place, the device must have executed the command exactly
            // once.
            QCOMPARE(sim.commands(), QList<QByteArray>{command});
            QVERIFY(rig.params->ENQSent);
        } else {
            QVERIFY(!rig.params->ENQSent);
            QCOMPARE(rig.message, QStringLiteral("Нет связи"));
        }
        // NakCount records the NAKs taken: 3 when the fourth try got through, 4 when all four
        // tries were refused.
        if (fault == Nak3 || fault == Nak4)
            QCOMPARE(rig.params->NakCount, fault == Nak3 ? 3 : 4);
        if (fault == LateAnswer) {
            // An empty text means the rig found nothing wrong in how the answer was awaited;
            // otherwise the text is printed with the failure.
            const QString late = rig.lateAnswerProblem(ProtocolRig::ShortTimeout, true);
            QVERIFY2(late.isEmpty(), qPrintable(late));
        }
    }

    // Every ENQ cycle without a control byte closes and opens the port again; the wait is
    // bounded by the counts.
    void silentDeviceReopensPort()
    {
        ProtocolRig rig(0);
        rig.params->Timeout = ProtocolRig::ShortTimeout;
        rig.sim.setSilent(true);
        QCOMPARE(rig.send(hex("11 1e000000")), -1);
        // Five ENQ cycles, each a write followed by a close and an open of the port; the 2 s bound
        // shows that every cycle used the short time-out.
        QCOMPARE(rig.port->writes, 5);
        QCOMPARE(rig.port->closes, 5);
        QCOMPARE(rig.port->opens, 5);
        QVERIFY2(rig.elapsedMs < 2000, qPrintable(QString::number(rig.elapsedMs)));
    }

    void maxEnqCountBoundsTheCycles()
    {
        ProtocolRig rig(0);
        rig.params->MaxENQCount = 1;
        rig.params->Timeout = ProtocolRig::ShortTimeout;
        rig.sim.setSilent(true);
        QCOMPARE(rig.send(hex("11 1e000000")), -1);
        // With MaxENQCount at 1 only two ENQ writes take place, against five in
        // silentDeviceReopensPort.
        QCOMPARE(rig.port->writes, 2);
    }

    // An answer that came after its command gave up waits on the device: the next command's
    // handshake reads it, acknowledges it and discards it.
    void lateAnswerIsDiscardedByNextHandshake()
    {
        ProtocolRig rig(0);
        rig.sim.holdAnswers(true);
        rig.params->MaxAnsCount = 1; // no second chance
        // The device holds its answer back, so the command gives up after ShortTimeout and fails.
        QCOMPARE(rig.send(hex("ee01"), ProtocolRig::ShortTimeout), -1);
        QVERIFY(rig.sim.waitForHeldAnswer(0)); // the command gave up before its answer came
        rig.sim.holdAnswers(false);
        // Once released, the device sends the held answer to ee01, framed as 02 03 ee0001; polling
        // until it appears makes sure it waits at the device before the next command starts.
        QTRY_VERIFY(rig.sim.deviceBytes().contains(hex("0203ee0001")));
        rig.sim.clearTranscript();
        rig.params->MaxAnsCount = 4;
        QCOMPARE(rig.send(hex("ee02")), 0);
        QCOMPARE(rig.command.Answer, hex("ee0002"));
        // The first ENQ of the next handshake meets the stale answer and acknowledges it, and only
        // the second ENQ leads to the frame; the first 13 characters are exactly "ENQ ACK ENQ F".
        QCOMPARE(unitWords(rig.sim.hostUnits(), 0).left(13), QStringLiteral("ENQ ACK ENQ F"));
    }

    // The device goes away in the middle of a command (the adapter is pulled): the command
    // fails within its bounds; once the device is back, the port opens again and works.
    void deviceUnpluggedAndBack()
    {
        ProtocolRig rig(0);
        rig.sim.holdAnswers(true); // in time, were it not pulled
        // The helper thread waits, for at most 10 s, until the port is blocked waiting for the
        // answer, then stops the simulator and removes the pty, so the pull lands in the middle of
        // the read.
        std::thread unplug([&] {
            const QDeadlineTimer limit(10000);
            rig.port->waitWaiting(0, [&] { return limit.hasExpired(); }); // for the answer
            rig.sim.stop();
            rig.pty.vanish();
        });
        // No connection, or the port's own "not available" when a write found the device gone.
        const int result = rig.send(hex("ee01"));
        unplug.join();
        QVERIFY2(result == E_NOCONNECTION || result == E_PORTUNAVAILABLE, qPrintable(QString::number(result)));
        QCOMPARE(rig.port->timeouts, 0); // ended by the hang-up, not by waiting out a read
        QVERIFY(!rig.port->GetOpened());

        QVERIFY(rig.pty.reappear());
        // A fresh simulator serves protocol 0 on the reappeared master side; the port is pointed
        // at it with follow and opened again before the next send.
        DeviceSimulator back(rig.pty.masterFd(), 0);
        back.start();
        rig.port->follow(&back);
        rig.port->Open();
        QCOMPARE(rig.send(hex("ee02")), 0);
        QCOMPARE(rig.command.Answer, hex("ee0002"));
    }

    void statusAndCancel()
    {
        ProtocolRig rig(0);
        // The status answer carries mode 8 at StatusModeOffset after the two echoed bytes, and the
        // 88 command then leaves the device in mode 4.
        rig.sim.setMode(8);
        QCOMPARE(rig.send(hex("11 1e000000")), 0);
        QCOMPARE(rig.command.Answer.size(), 2 + DeviceSimulator::StatusSize);
        QCOMPARE(quint8(rig.command.Answer.at(2 + DeviceSimulator::StatusModeOffset)), quint8(8));
        QCOMPARE(rig.send(hex("88 1e000000")), 0);
        QCOMPARE(rig.command.Answer, hex("8800"));
        QCOMPARE(rig.sim.mode(), quint8(4));
        // In the long form the whole ff01 code is echoed before the error byte 00, followed by the
        // data aa.
        QCOMPARE(rig.send(hex("ff01 aa")), 0);
        QCOMPARE(rig.command.Answer, hex("ff0100aa"));
    }
};

QTEST_GUILESS_MAIN(TestProtocol0)
#include "tst_protocol0.moc"

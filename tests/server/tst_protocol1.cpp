/*
 * Drives protocol 1 against the simulator; its frames carry a 16-bit number that the host learns
 * by synchronising with the device. The data rows inject lost, corrupt, wrongly numbered, noisy or
 * split frames and a silent or vanishing device. Each row checks the result, the synchronisation
 * (S) and numbered frame (F) units, how many commands the device executed, and that TxData equals
 * the command framed under the number used. The other slots cover the number wrapping past 65535,
 * synchronising again after a lost frame, an explicit Sync, and the pause SyncTimeout puts after
 * synchronising.
 */
#include "PrinterProtocol2.h"
#include "ProtocolFrames.h"
#include "ProtocolRig.h"

#include <QtTest>

namespace {

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

enum Fault {
    None,
    IgnoreOnce,
    IgnoreAlways,
    CorruptOnce,
    WrongNumberOnce,
    WrongNumberAlways,
    GarbageBeforeFrames,
    SplitStuffedPair,
    Silent,
    VanishMidAnswer,
    LateAnswer,
};

} // namespace

// Protocol 1 against the simulated device.
class TestProtocol1 : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void faults_data()
    {
        QTest::addColumn<int>("fault");
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("units");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("executed");
        const QByteArray cmd = hex("ee 010203");
        const QByteArray echo = hex("ee00 010203");
        // The device reports frame number 40 to a synchronisation, so commands start at 41.
        QTest::newRow("good") << int(None) << cmd << 0 << "S F41" << echo << 1;
        QTest::newRow("lost frame, resent with its number") << int(IgnoreOnce) << cmd << 0 << "S F41 F41" << echo << 1;
        // A frame that is never answered is sent four times under the same number and never
        // executed.
        QTest::newRow("never answered") << int(IgnoreAlways) << cmd << -1 << "S F41 F41 F41 F41" << QByteArray() << 0;
        QTest::newRow("bad CRC, resent with its number") << int(CorruptOnce) << cmd << 0 << "S F41 F41" << echo << 1;
        // A wrongly numbered frame still runs on the device, so after synchronising again and
        // resending as F42 the device has executed two commands.
        QTest::newRow("wrong number, synchronised again") << int(WrongNumberOnce) << cmd << 0 << "S F41 S F42" << echo << 2;
        QTest::newRow("wrong number always")
            << int(WrongNumberAlways) << cmd << -1 << "S F41 S F42 S F43 S F44 S F45" << QByteArray() << 5;
        QTest::newRow("garbage and escape pair before frames") << int(GarbageBeforeFrames) << cmd << 0 << "S F41" << echo << 1;
        // The command byte 0x8F has to be stuffed in the answer, and the answer reaches the host
        // in two reads cut inside that stuffed pair.
        QTest::newRow("stuffed pair split across reads")
            << int(SplitStuffedPair) << hex("ee 8f") << 0 << "S F41" << hex("ee00 8f") << 1;
        QTest::newRow("stuffed bytes both ways") << int(None) << hex("ee 9f8f9f") << 0 << "S F41" << hex("ee00 9f8f9f") << 1;
        // A silent device never answers the synchronisation, so no frame goes out and nothing is
        // executed.
        QTest::newRow("silent device") << int(Silent) << cmd << -1 << "S" << QByteArray() << 0;
        QTest::newRow("vanishes mid answer") << int(VanishMidAnswer) << cmd << -1 << "S F41 F41 F41 F41" << QByteArray() << 1;
        QTest::newRow("answer after the link time-out") << int(LateAnswer) << cmd << 0 << "S F41" << echo << 1;
    }
    void faults()
    {
        QFETCH(int, fault);
        QFETCH(QByteArray, command);
        QFETCH(int, result);
        QFETCH(QString, units);
        QFETCH(QByteArray, answer);
        QFETCH(int, executed);

        ProtocolRig rig(1);
        DeviceSimulator &sim = rig.sim;
        // Because the device reports 40 when synchronised, the first command goes out as F41.
        sim.setFrameNumber(40);
        int timeout = ProtocolRig::CommandTimeout;
        switch (Fault(fault)) {
        case None: break;
        // Only the command's wait is shortened, so each resend of an ignored frame follows soon.
        case IgnoreOnce: sim.ignoreFrames(1); timeout = ProtocolRig::ShortTimeout; break;
        case IgnoreAlways: sim.ignoreFrames(1000); timeout = ProtocolRig::ShortTimeout; break;
        case CorruptOnce: sim.corruptChecksum(1); break;
        case WrongNumberOnce: sim.wrongFrameNumber(1); break;
        case WrongNumberAlways: sim.wrongFrameNumber(1000); break;
        case GarbageBeforeFrames: sim.setFrameNoise(hex("11 9f81 22 9f")); break;
        case SplitStuffedPair:
            // The second part comes once the protocol waits for it.
            sim.splitAnswers(1, 0);
            rig.answerAfterWaiting(10);
            break;
        case Silent: sim.setSilent(true); rig.params->Timeout = ProtocolRig::ShortTimeout; break;
        case VanishMidAnswer:
            sim.vanishMidAnswer();
            // Both the link and the command time-outs are shortened here.
            rig.params->Timeout = timeout = ProtocolRig::ShortTimeout;
            break;
        case LateAnswer:
            // The answer is the command's to wait for, not the link's.
            rig.params->Timeout = ProtocolRig::ShortTimeout;
            rig.answerAfterWaiting(ProtocolRig::ShortTimeout * 3);
            break;
        }
        QCOMPARE(rig.send(command, timeout), result);
        QCOMPARE(unitWords(sim.hostUnits(), 1), units);
        QCOMPARE(sim.commands().size(), executed);
        if (fault == SplitStuffedPair) {
            bool split = false;
            for (const DeviceSimulator::Chunk &c : sim.transcript())
                split = split || (!c.fromHost && c.bytes.endsWith(char(0x9F)));
            QVERIFY2(split, qPrintable(sim.dump()));
        }
        if (fault == SplitStuffedPair || fault == LateAnswer) {
            const QString late = fault == SplitStuffedPair ? rig.lateAnswerProblem(0, false)
                                                           : rig.lateAnswerProblem(ProtocolRig::ShortTimeout, true);
            QVERIFY2(late.isEmpty(), qPrintable(late));
        }
        if (result == 0) {
            QCOMPARE(rig.command.Answer, answer);
            const auto p = std::dynamic_pointer_cast<TPrinterProtocol2>(rig.protocol);
            // FrameNumber holds the next number, so the one used is one less; the quint16 cast
            // turns 0 minus 1 into 65535.
            const quint16 used = quint16(p->FrameNumber() - 1);
            QCOMPARE(rig.command.TxData, ProtocolFrames::EncodeFramed(command, used));
            // Device frames begin at 0x8F, so RxData is compared from its first 0x8F onward, past
            // any noise the device sent ahead of the frame.
            QVERIFY(sim.deviceBytes().endsWith(rig.command.RxData.right(rig.command.RxData.size() - rig.command.RxData.indexOf(char(0x8F)))));
        } else {
            QCOMPARE(rig.message, QStringLiteral("Нет связи"));
        }
    }

    void frameNumberWrapsToZero()
    {
        ProtocolRig rig(1);
        // Synchronising at 0xFFFE makes the first frame 65535; the next two wrap to 0 and 1 with
        // no new synchronisation.
        rig.sim.setFrameNumber(0xFFFE);
        QCOMPARE(rig.send(hex("ee01")), 0);
        QCOMPARE(rig.send(hex("ee02")), 0);
        QCOMPARE(rig.send(hex("ee03")), 0);
        QCOMPARE(unitWords(rig.sim.hostUnits(), 1), QStringLiteral("S F65535 F0 F1"));
        QCOMPARE(rig.command.Answer, hex("ee0003"));
    }

    // After a failed answer another command synchronises again; the device never took the
    // lost frame, so it reports the number before it and the new command gets that number.
    void commandAfterLostFrameSynchronisesAgain()
    {
        ProtocolRig rig(1);
        rig.params->MaxAnsCount = 1;
        rig.sim.setFrameNumber(7);
        rig.sim.ignoreFrames(1);
        // With MaxAnsCount at 1 the first command gets a single try, and the device drops its F8.
        QCOMPARE(rig.send(hex("ee01"), ProtocolRig::ShortTimeout), -1);
        QCOMPARE(rig.send(hex("ee02")), 0);
        // The device still reports 7, so the second command goes out as F8 as well.
        QCOMPARE(unitWords(rig.sim.hostUnits(), 1), QStringLiteral("S F8 S F8"));
        QCOMPARE(rig.command.Answer, hex("ee0002"));
    }

    void syncSynchronisesAtOnce()
    {
        ProtocolRig rig(1);
        rig.sim.setFrameNumber(0x1234);
        rig.protocol->Sync();
        const auto p = std::dynamic_pointer_cast<TPrinterProtocol2>(rig.protocol);
        QVERIFY(p->Synchronized());
        // 0x1234 is 4660, so FrameNumber reads 0x1235 and the next send goes out as F4661 without
        // another S.
        QCOMPARE(p->FrameNumber(), quint16(0x1235));
        QCOMPARE(rig.send(hex("ee01")), 0);
        QCOMPARE(unitWords(rig.sim.hostUnits(), 1), QStringLiteral("S F4661"));
    }

    void syncTimeoutPausesAfterSynchronisation()
    {
        ProtocolRig rig(1);
        rig.params->SyncTimeout = 120;
        QCOMPARE(rig.send(hex("ee01")), 0);
        const QList<DeviceSimulator::Chunk> t = rig.sim.transcript();
        qint64 sync = -1, frame = -1;
        for (const DeviceSimulator::Chunk &c : t) {
            // The synchronisation request starts with 8f00000f1d, and the first later host chunk
            // that starts with 0x8F is the command frame. usecs are microseconds, so 110000 leaves
            // 10 ms of slack below the 120 ms SyncTimeout.
            if (c.fromHost && c.bytes.startsWith(hex("8f00000f1d")) && sync < 0)
                sync = c.usecs;
            else if (c.fromHost && c.bytes.startsWith(char(0x8F)) && sync >= 0 && frame < 0)
                frame = c.usecs;
        }
        QVERIFY(sync >= 0 && frame > sync);
        QVERIFY2(frame - sync >= 110000, qPrintable(rig.sim.dump()));
    }
};

QTEST_GUILESS_MAIN(TestProtocol1)
#include "tst_protocol1.moc"

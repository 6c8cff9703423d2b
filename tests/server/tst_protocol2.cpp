/*
 * Drives protocol 2 against the simulator; this protocol selects a channel (SEL) before each
 * numbered frame (F). The data rows inject a refused selection, silence, a wrong number, channel
 * or CRC, an ignored or cut answer, and answers that come late. Each row checks the result, the
 * units, the message and that the link time-out is restored. The other slots check how frame
 * numbers advance and wrap, that a failed command uses up its number, and the long form of a
 * command.
 */
#include "PrinterProtocol3.h"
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
    RefuseSelection,
    Silent,
    WrongNumber,
    WrongChannel,
    CorruptCrc,
    Ignore,
    VanishMidAnswer,
    LateAnswer,
    TooLate,
};

} // namespace

// Protocol 2 against the simulated device.
class TestProtocol2 : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void faults_data()
    {
        QTest::addColumn<int>("fault");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("units");
        QTest::newRow("good") << int(None) << 0 << "SEL F2";
        // A refused or unanswered selection gives -8 and no frame is sent; faults in the framed
        // exchange give -1.
        QTest::newRow("selection refused") << int(RefuseSelection) << -8 << "SEL";
        QTest::newRow("silent device") << int(Silent) << -8 << "SEL";
        QTest::newRow("wrong frame number") << int(WrongNumber) << -1 << "SEL F2";
        QTest::newRow("wrong channel") << int(WrongChannel) << -1 << "SEL F2";
        QTest::newRow("bad CRC") << int(CorruptCrc) << -1 << "SEL F2";
        QTest::newRow("frame not answered") << int(Ignore) << -1 << "SEL F2";
        QTest::newRow("vanishes mid answer") << int(VanishMidAnswer) << -1 << "SEL F2";
        QTest::newRow("answer after the link time-out") << int(LateAnswer) << 0 << "SEL F2";
        // TooLate holds the answer past the command time-out, so the answer only comes after the
        // command has failed.
        QTest::newRow("answer after the command time-out") << int(TooLate) << -1 << "SEL F2";
    }
    void faults()
    {
        QFETCH(int, fault);
        QFETCH(int, result);
        QFETCH(QString, units);

        ProtocolRig rig(2);
        DeviceSimulator &sim = rig.sim;
        int timeout = ProtocolRig::CommandTimeout;
        switch (Fault(fault)) {
        case None: break;
        case RefuseSelection: sim.refuseSelection(1); break;
        case Silent: sim.setSilent(true); rig.params->Timeout = ProtocolRig::ShortTimeout; break;
        case WrongNumber: sim.wrongFrameNumber(1); break;
        case WrongChannel: sim.wrongChannel(1); break;
        case CorruptCrc: sim.corruptChecksum(1); break;
        case Ignore: sim.ignoreFrames(1); timeout = ProtocolRig::ShortTimeout; break;
        case VanishMidAnswer: sim.vanishMidAnswer(); timeout = ProtocolRig::ShortTimeout; break;
        case LateAnswer:
            // The answer is the command's to wait for, not the link's.
            rig.params->Timeout = ProtocolRig::ShortTimeout;
            rig.answerAfterWaiting(ProtocolRig::ShortTimeout * 3);
            break;
        case TooLate:
            sim.holdAnswers(true); // until the rig goes
            timeout = ProtocolRig::ShortTimeout;
            break;
        }
        // This is read after the fault set-up, so for Silent and LateAnswer it is the shortened
        // value.
        const int link = rig.params->Timeout;
        const QByteArray command = hex("ee 010203");
        QCOMPARE(rig.send(command, timeout), result);
        sim.waitForHostUnits(int(units.count(QLatin1Char(' '))) + 1, 10000);
        QCOMPARE(unitWords(sim.hostUnits(), 2), units);
        // The link's own time-out is back whatever happened.
        QCOMPARE(rig.params->Timeout, link);
        if (result == 0) {
            const QByteArray answer = hex("ee00 010203");
            QCOMPARE(rig.command.Answer, answer);
            QCOMPARE(rig.command.TxData, ProtocolFrames::EncodeChannel(command, 2));
            QCOMPARE(rig.command.RxData, ProtocolFrames::EncodeChannel(answer, 2));
        } else if (result == -8) {
            QCOMPARE(rig.message, QStringLiteral("Многоканальный протокол не поддерживается."));
        } else {
            QCOMPARE(rig.message, QStringLiteral("Нет связи"));
        }
        if (fault == LateAnswer) {
            const QString late = rig.lateAnswerProblem(ProtocolRig::ShortTimeout, true);
            QVERIFY2(late.isEmpty(), qPrintable(late));
        }
        if (fault == TooLate) {
            // The command gave up with its answer still at the gate. Come now, the answer is
            // dropped by the next command, which gets its own.
            QVERIFY(sim.waitForHeldAnswer(0));
            const qint64 written = sim.bytesWritten();
            sim.holdAnswers(false);
            // Polling until the device has written more bytes puts the released answer on the line
            // before the next send, which must skip over it.
            QTRY_VERIFY(sim.bytesWritten() > written);
            QCOMPARE(rig.send(hex("ee04")), 0);
            QCOMPARE(rig.command.Answer, hex("ee0004"));
        }
    }

    void frameNumbersRunFrom2To255Then1()
    {
        ProtocolRig rig(2);
        QCOMPARE(rig.send(hex("ee01")), 0);
        QCOMPARE(rig.send(hex("ee02")), 0);
        // The number advances before each frame goes out, so setting 254 makes the next frame 255,
        // and the one after skips 0 and goes out as 1.
        std::dynamic_pointer_cast<TPrinterProtocol3>(rig.protocol)->SetFrameNumber(254);
        QCOMPARE(rig.send(hex("ee03")), 0);
        QCOMPARE(rig.send(hex("ee04")), 0);
        QCOMPARE(unitWords(rig.sim.hostUnits(), 2), QStringLiteral("SEL F2 SEL F3 SEL F255 SEL F1"));
    }

    // The number advances before the frame goes out and is not taken back on failure.
    void failedCommandKeepsItsNumber()
    {
        ProtocolRig rig(2);
        // The ignored frame F2 fails, and the next command gets 3 rather than reusing 2.
        rig.sim.ignoreFrames(1);
        QCOMPARE(rig.send(hex("ee01"), ProtocolRig::ShortTimeout), -1);
        QCOMPARE(rig.send(hex("ee02")), 0);
        QCOMPARE(unitWords(rig.sim.hostUnits(), 2), QStringLiteral("SEL F2 SEL F3"));
    }

    void longForm()
    {
        ProtocolRig rig(2);
        // In the answer the error byte goes after the two-byte ff01 code and before the data 0102.
        rig.sim.setErrorByte(0x37);
        QCOMPARE(rig.send(hex("ff01 0102")), 0);
        QCOMPARE(rig.command.Answer, hex("ff01 37 0102"));
    }
};

QTEST_GUILESS_MAIN(TestProtocol2)
#include "tst_protocol2.moc"

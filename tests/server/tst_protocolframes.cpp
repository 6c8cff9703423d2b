/*
 * Tests the printer protocol framing and exchanges. Fixed byte vectors pin the two CRC variants
 * and the frames built for protocols 0, 1 and 2. Further tests cover byte stuffing and its
 * undoing, frame-number wrapping, the factory's choice of class by type, the length limits, and
 * exchanges over a MemorySerialPort. In the exchange tests the port's onWrite callback answers
 * each write by appending scripted bytes to its input, which the protocol then reads. Each test
 * builds its own port and parameters; only the logger is global, and the log test switches it off
 * again before asserting.
 */
#include "Checksums.h"
#include "DriverError.h"
#include "LogFile.h"
#include "MemorySerialPort.h"
#include "PrinterProtocol.h"
#include "PrinterProtocol2.h"
#include "PrinterProtocol3.h"
#include "PrinterProtocolStd.h"
#include "ProtocolFrames.h"

#include <QtTest>

using namespace ProtocolFrames;

namespace {

QByteArray hex(const char *text)
{
    // QByteArray::fromHex skips characters that are not hex digits, so the spaced strings used
    // below decode as if they were unspaced.
    return QByteArray::fromHex(text);
}

// Turns the outcome of Send into one number: 0 on success, the driver error's own code for
// EDriverError, and -8 for any other Exception. The EDriverError clause is tried first, so its
// code takes precedence over the generic -8.
int resultOf(IPrinterProtocol &protocol, TCommandRec &command)
{
    try {
        protocol.Send(command);
        return 0;
    } catch (const EDriverError &e) {
        return e.ErrorCode();
    } catch (const Exception &) {
        return -8;
    }
}

} // namespace

// Frame layouts, check sums and the parts of the exchanges that need no line.
class TestProtocolFrames : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void checkValues()
    {
        // Both CRCs are checked against their published check values for the ASCII input
        // "123456789".
        QCOMPARE(Checksums::crc16CcittFalse(QByteArray("123456789")), quint16(0x29B1));
        QCOMPARE(Checksums::crc16Cms(QByteArray("123456789")), quint16(0xAEE7));
    }

    void goldenFrames_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<QByteArray>("expected");
        // Protocol 0 frames are STX, the length, the data and an XOR check byte. Here 03^01^02^03
        // gives the final 03; for empty data the length and check are both 00.
        QTest::newRow("protocol 0") << EncodeStd(hex("010203")) << hex("020301020303");
        QTest::newRow("protocol 0, empty") << EncodeStd(QByteArray()) << hex("020000");
        // The sync frame has LEN 0000. Empty data yields the same bytes whatever number is passed,
        // as 9 shows.
        QTest::newRow("protocol 1, sync") << EncodeFramedSync() << hex("8f00000f1d");
        QTest::newRow("protocol 1, empty data is sync") << EncodeFramed(QByteArray(), 9) << hex("8f00000f1d");
        // After 8F come LEN 0500, which is 5 (two number bytes plus three data bytes,
        // little-endian), then the number 0500 and the data. The CRC follows, low byte first.
        QTest::newRow("protocol 1, frame 5") << EncodeFramed(hex("010203"), 5) << hex("8f050005000102030fca");
        // The frame number 2 is the third byte, followed by the data length as the little-endian
        // pair 03 00, the data and the two CRC bytes.
        QTest::newRow("protocol 2, frame 2") << EncodeChannel(hex("010203"), 2) << hex("8200020300010203 95a4");
    }
    void goldenFrames()
    {
        QFETCH(QByteArray, frame);
        QFETCH(QByteArray, expected);
        // Both sides are compared as spaced hex, so a failure shows the differing bytes.
        QCOMPARE(frame.toHex(' '), expected.toHex(' '));
    }

    void protocolsEncodeTheirFrames()
    {
        auto params = std::make_shared<TConnectionParams>();
        auto port = std::make_shared<MemorySerialPort>();
        QCOMPARE(CreatePrinterProtocol(0, port, params)->Encode(hex("010203")), hex("020301020303"));
        TPrinterProtocol3 p3(port, params);
        // A new TPrinterProtocol3 starts at frame number 1. SetFrameNumber changes the number that
        // the next Encode writes.
        QCOMPARE(p3.FrameNumber(), quint8(1));
        p3.SetFrameNumber(2);
        QCOMPARE(p3.Encode(hex("010203")), hex("8200020300010203 95a4"));
    }

    void stuffedBytesCountOnceInLen()
    {
        // 8F and 9F go out as 9F 81 and 9F 83; LEN still counts the data bytes.
        const QByteArray frame = EncodeFramed(hex("8f9f"), 0x8f);
        // FramedBody is the unstuffed LEN, number and data. The CRC is computed over it and
        // appended low byte first, and only then is the whole body stuffed behind a raw 8F.
        QByteArray body = FramedBody(hex("8f9f"), 0x8f);
        const quint16 crc = FramedCrc(body);
        body.append(char(crc & 0xFF)).append(char(crc >> 8));
        QCOMPARE(body.left(2), hex("0400"));
        QCOMPARE(frame, QByteArray(1, char(0x8F)) + Stuff(body));
        // After stuffing, the leading 8F is the only raw 8F, which is what lets a reader find
        // frame starts.
        QVERIFY(frame.mid(1).indexOf(char(0x8F)) < 0);
        // Worked trace: LEN 04 00, the number 0x008F sent as 8F 00 and so 9F81 00, then the data
        // 8F 9F as 9F81 9F83.
        QCOMPARE(frame.left(10), hex("8f 0400 9f8100 9f819f83"));
        QByteArray back;
        // The start byte is skipped, since Unstuff works on the body only.
        QCOMPARE(Unstuff(frame.constData() + 1, frame.size() - 1, back), UnstuffResult::Ok);
        QCOMPARE(back, body);
    }

    void unstuff_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<int>("result");
        QTest::addColumn<QByteArray>("output");
        QTest::newRow("plain") << hex("0102") << int(UnstuffResult::Ok) << hex("0102");
        QTest::newRow("both pairs") << hex("9f819f83") << int(UnstuffResult::Ok) << hex("8f9f");
        // An escape at the very end is reported as pending, and the bytes before it are still
        // output.
        QTest::newRow("lone escape at end") << hex("019f") << int(UnstuffResult::PendingEscape) << hex("01");
        // A 9F followed by anything but 81 or 83 stops decoding: only the 01 before it is output,
        // not the 01 02 after.
        QTest::newRow("bad pair") << hex("019f0102") << int(UnstuffResult::BadEscape) << hex("01");
    }
    void unstuff()
    {
        QFETCH(QByteArray, input);
        QFETCH(int, result);
        QFETCH(QByteArray, output);
        QByteArray out;
        QCOMPARE(int(Unstuff(input.constData(), input.size(), out)), result);
        QCOMPARE(out, output);
    }

    void frameNumbers()
    {
        // Protocol 1 numbers wrap from 0xFFFF to 0. Protocol 2 numbers wrap from 255 to 1, never
        // to 0.
        QCOMPARE(NextFramedNumber(0xFFFF), quint16(0));
        QCOMPARE(NextFramedNumber(5), quint16(6));
        QCOMPARE(NextChannelNumber(255), quint8(1));
        QCOMPARE(NextChannelNumber(1), quint8(2));
    }

    void factory_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("kind");
        QTest::newRow("0") << 0 << 0;
        QTest::newRow("1") << 1 << 1;
        QTest::newRow("2") << 2 << 2;
        // Unknown types, including negative ones, fall back to the protocol 0 class.
        QTest::newRow("7") << 7 << 0;
        QTest::newRow("-1") << -1 << 0;
    }
    void factory()
    {
        QFETCH(int, type);
        QFETCH(int, kind);
        const IPrinterProtocolPtr p = CreatePrinterProtocol(type, std::make_shared<MemorySerialPort>(),
                                                            std::make_shared<TConnectionParams>());
        QCOMPARE(dynamic_cast<TPrinterProtocol *>(p.get()) != nullptr, kind == 0);
        QCOMPARE(dynamic_cast<TPrinterProtocol2 *>(p.get()) != nullptr, kind == 1);
        QCOMPARE(dynamic_cast<TPrinterProtocol3 *>(p.get()) != nullptr, kind == 2);
    }

    // A command too long for the length field is refused before anything reaches the line.
    void tooLongCommandIsRefused_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("refused");
        // Each limit follows from the length field. Protocol 0 has one length byte, so 255 bytes
        // fit. Protocol 1's 16-bit LEN also counts the two number bytes, so 65533 + 2 = 65535 fit.
        // Protocol 2 takes up to 65535.
        QTest::newRow("0: 255") << 0 << 255 << false;
        QTest::newRow("0: 256") << 0 << 256 << true;
        QTest::newRow("1: 65533") << 1 << 65533 << false;
        QTest::newRow("1: 65534") << 1 << 65534 << true;
        QTest::newRow("2: 65535") << 2 << 65535 << false;
        QTest::newRow("2: 65536") << 2 << 65536 << true;
    }
    void tooLongCommandIsRefused()
    {
        QFETCH(int, type);
        QFETCH(int, size);
        QFETCH(bool, refused);
        auto port = std::make_shared<MemorySerialPort>();
        auto params = std::make_shared<TConnectionParams>();
        const IPrinterProtocolPtr p = CreatePrinterProtocol(type, port, params);
        TCommandRec command;
        command.Command = QByteArray(size, 'a');
        // The port never answers, so Send always throws. An allowed command fails only after
        // writing. A refused one throws a plain Exception naming the size, with nothing written
        // and no purge.
        try {
            p->Send(command);
            QFAIL("a silent port cannot answer");
        } catch (const EDriverError &) {
            QVERIFY(!refused);
            QVERIFY(!port->writes.isEmpty());
        } catch (const Exception &e) {
            // An allowed protocol 2 command stops after writing only the selection byte, because
            // no confirmation arrives.
            if (type == 2 && !refused) {
                // nobody confirmed the selection
                QCOMPARE(port->writes.size(), 1);
                return;
            }
            QVERIFY(refused);
            QVERIFY2(e.message().contains(QString::number(size)), qPrintable(e.message()));
            QCOMPARE(port->writes.size(), 0);
            QCOMPARE(port->purges, 0);
        }
        if (refused) {
            // Encode alone already refuses the oversized command.
            QVERIFY_THROWS_EXCEPTION(Exception, p->Encode(command.Command));
        }
    }

    // Protocol 0: an answer with a wrong check byte is not returned: the host NAKs it and asks
    // for it again with ENQ.
    void stdBadCheckByteIsAskedForAgain()
    {
        auto port = std::make_shared<MemorySerialPort>();
        auto params = std::make_shared<TConnectionParams>();
        TPrinterProtocol p(port, params);
        const QByteArray good = EncodeStd(hex("ee0001"));
        QByteArray bad = good;
        // Flipping the lowest bit of the check byte makes the answer fail its check.
        bad.back() = char(bad.back() ^ 1);
        int enq = 0;
        // Script: the first ENQ finds the device idle (NAK). The frame gets ACK plus the damaged
        // answer. The second ENQ gets ACK plus the good answer. The expected writes are therefore
        // ENQ, frame, NAK, ENQ, ACK.
        port->onWrite = [&](MemorySerialPort &port, const QByteArray &w) {
            if (w == QByteArray(1, ENQ))
                port.input += ++enq == 1 ? QByteArray(1, NAK) : ACK + good;
            else if (w.startsWith(STX))
                port.input += ACK + bad;
        };
        TCommandRec command;
        command.Command = hex("ee01");
        QCOMPARE(resultOf(p, command), 0);
        QCOMPARE(command.Answer, hex("ee0001"));
        QCOMPARE(port->writes, (QList<QByteArray>{QByteArray(1, ENQ), EncodeStd(hex("ee01")), QByteArray(1, NAK),
                                                  QByteArray(1, ENQ), QByteArray(1, ACK)}));
    }

    // The log shows the exchange, but never the parameters of a command opened by FE E9.
    void stdLogHidesProtectedParameters()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("trace.log"));
        // Logger is global, so it is disabled and detached from the file before any assertion can
        // fail.
        Logger().setFileName(file);
        Logger().setEnabled(true);
        auto port = std::make_shared<MemorySerialPort>();
        auto params = std::make_shared<TConnectionParams>();
        TPrinterProtocol p(port, params);
        port->onWrite = [&](MemorySerialPort &port, const QByteArray &w) {
            if (w == QByteArray(1, ENQ))
                port.input += NAK;
            else if (w.startsWith(STX))
                port.input += ACK + EncodeStd(hex("fe00"));
        };
        TCommandRec command;
        command.Command = hex("fee9 a1b2c3d4");
        const int result = resultOf(p, command);
        Logger().setEnabled(false);
        Logger().setFileName(QString());
        QCOMPARE(result, 0);
        QFile log(file);
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(log.readAll());
        // The frame is logged only up to FE E9. The length byte 06 still shows that four parameter
        // bytes followed.
        QVERIFY2(text.contains(QStringLiteral("TPrinterProtocol -> 02 06 FE E9\r\n")), qPrintable(text));
        QVERIFY2(!text.contains(QStringLiteral("A1 B2")), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("TPrinterProtocol ReadAckChar try")));
        // The answer is logged whole: STX, length 02, FE 00, and check 02^FE^00 = FC.
        QVERIFY(text.contains(QStringLiteral("TPrinterProtocol <- 02 02 FE 00 FC")));
    }

    // With DoNotSendENQ the handshake before a command is skipped, never the one that
    // collects an answer that did not come.
    void stdDoNotSendEnqStillCollectsAnswer()
    {
        auto port = std::make_shared<MemorySerialPort>();
        auto params = std::make_shared<TConnectionParams>();
        params->DoNotSendENQ = true;
        TPrinterProtocol p(port, params);
        // ENQSent is set after construction. Together with DoNotSendENQ, this makes the first
        // write the frame itself.
        params->ENQSent = true;
        const QByteArray answer = EncodeStd(hex("ee0001"));
        bool executed = false;
        // The device ACKs the frame but sends no answer, so the host has to send ENQ to collect
        // it. The writes are then frame, ENQ and the final ACK: three in all.
        port->onWrite = [&](MemorySerialPort &port, const QByteArray &w) {
            if (w == QByteArray(1, ENQ))
                port.input += executed ? ACK + answer : QByteArray(1, NAK);
            else if (w.startsWith(STX)) {
                port.input += ACK; // the answer comes later
                executed = true;
            }
        };
        TCommandRec command;
        command.Command = hex("ee01");
        QCOMPARE(resultOf(p, command), 0);
        QCOMPARE(command.Answer, hex("ee0001"));
        QCOMPARE(port->writes.first(), EncodeStd(hex("ee01")));
        QCOMPARE(port->writes.size(), 3);
    }

    // Protocol 1 finds a frame by a raw 0x8F only: an escape pair in garbage is not a start.
    void framedStartIsRawByte()
    {
        auto port = std::make_shared<MemorySerialPort>();
        auto params = std::make_shared<TConnectionParams>();
        TPrinterProtocol2 p(port, params);
        // The garbage 11 9F81 22 contains an escape pair that would unstuff to 8F. Only the raw 8F
        // of the real frame may start it.
        const QByteArray input = hex("119f8122") + EncodeFramed(hex("ee00"), 0x1234);
        port->input = input;
        QCOMPARE(p.ReadFrame(), 0x1234);
        QCOMPARE(p.Output(), hex("ee00"));
        // RawOutput keeps everything read, including the garbage before the frame.
        QCOMPARE(p.RawOutput(), input);
    }

    void framedReadFrame_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<int>("number");
        QTest::addColumn<QByteArray>("data");
        // Number 0x9F8F needs stuffing in both of its bytes, and so does the data.
        const QByteArray frame = EncodeFramed(hex("ee008f9f"), 0x9f8f);
        QTest::newRow("stuffed data and number") << frame << 0x9f8f << hex("ee008f9f");
        QByteArray badCrc = EncodeFramed(hex("ee0001"), 3);
        badCrc[badCrc.size() - 1] = char(badCrc.back() ^ 0x10);
        QTest::newRow("bad crc") << badCrc << -1 << QByteArray();
        // LEN 0001 cannot even hold the two number bytes.
        QTest::newRow("len below 2") << hex("8f01000300aaaa") << -1 << QByteArray();
        QTest::newRow("truncated") << frame.left(frame.size() - 3) << -1 << QByteArray();
        QTest::newRow("bad escape in header") << hex("8f9f0100") << -1 << QByteArray();
        // A bad escape in the data ends in a plain Exception (-8). Every other fault here makes
        // ReadFrame return or signal -1.
        QTest::newRow("bad escape in data") << hex("8f0500010001") + hex("9f01") + hex("0000") << -8 << QByteArray();
        QTest::newRow("lone escape ends block, bad partner") << hex("8f0500010001029f02") << -1 << QByteArray();
        QTest::newRow("nothing") << QByteArray() << -1 << QByteArray();
    }
    void framedReadFrame()
    {
        QFETCH(QByteArray, input);
        QFETCH(int, number);
        QFETCH(QByteArray, data);
        auto port = std::make_shared<MemorySerialPort>();
        TPrinterProtocol2 p(port, std::make_shared<TConnectionParams>());
        port->input = input;
        // Uses the same number mapping as resultOf.
        int got;
        try {
            got = p.ReadFrame();
        } catch (const EDriverError &e) {
            got = e.ErrorCode();
        } catch (const Exception &) {
            got = -8;
        }
        QCOMPARE(got, number);
        // Output is compared only when a frame was accepted.
        if (number >= 0)
            QCOMPARE(p.Output(), data);
    }

    // Protocol 2 compares the answer's CRC.
    void channelCrcIsChecked_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("result");
        const QByteArray good = EncodeChannel(hex("ee0001"), 2);
        QTest::newRow("good") << good << 0;
        QByteArray bad = good;
        // Flipping a bit in the first of the two CRC bytes breaks the CRC.
        bad[bad.size() - 2] = char(bad.at(bad.size() - 2) ^ 1);
        QTest::newRow("bad crc") << bad << -1;
        QTest::newRow("no crc") << good.left(good.size() - 2) << -1;
        QTest::newRow("half crc") << good.left(good.size() - 1) << -1;
        QTest::newRow("len 0") << EncodeChannel(QByteArray(), 2) << -1;
        // The host sends this command as frame 2 (see TxData below), so an answer numbered 3 is
        // refused, as is one on channel 1.
        QTest::newRow("wrong number") << EncodeChannel(hex("ee0001"), 3) << -1;
        QTest::newRow("channel 1") << EncodeChannel(hex("ee0001"), 2, 1) << -1;
    }
    void channelCrcIsChecked()
    {
        QFETCH(QByteArray, answer);
        QFETCH(int, result);
        auto port = std::make_shared<MemorySerialPort>();
        auto params = std::make_shared<TConnectionParams>();
        // The command's own Timeout of 500 must leave the connection's Timeout and the port's
        // command timeout at 77 after the exchange.
        params->Timeout = 77;
        TPrinterProtocol3 p(port, params);
        port->onWrite = [&](MemorySerialPort &port, const QByteArray &w) {
            // The selection byte is confirmed; every other write is answered with the row's
            // answer.
            if (w == QByteArray(1, ProtocolSelect))
                port.input += ProtocolSelected;
            else
                port.input += answer;
        };
        TCommandRec command;
        command.Command = hex("ee01");
        command.Timeout = 500;
        QCOMPARE(resultOf(p, command), result);
        QCOMPARE(params->Timeout, 77);
        QCOMPARE(port->cmdTimeout, 77);
        if (result == 0) {
            QCOMPARE(command.Answer, hex("ee0001"));
            QCOMPARE(command.RxData, answer);
            QCOMPARE(command.TxData, EncodeChannel(hex("ee01"), 2));
        }
    }
};

QTEST_GUILESS_MAIN(TestProtocolFrames)
#include "tst_protocolframes.moc"

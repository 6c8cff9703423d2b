// The block codec of the TCP access: the documented bytes, typed values and the reader's limits.

#include "TarvoWire.h"

#include <QtTest>

using namespace TarvoWire;

// Checks the codec on its own, without a server: exact bytes, round trips of values, and what the
// readers refuse.
class TestTcpWire : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The first request of the example in docs/tcp-protocol.md.
    void documentedCreateObject()
    {
        // The 12-byte header carries the request id 1 in bytes 4 to 7 and the payload length 0x12
        // = 18 in bytes 8 to 11: a 4-byte length 0x0E = 14, then the 14 bytes of the name.
        Writer w;
        w.Str(QStringLiteral("TarvoLib.Tarvo"));
        QCOMPARE(EncodeBlock({kCreateObject, 1, w.Data()}).toHex(' ').toUpper(),
                 QByteArray("54 56 01 01 00 00 00 01 00 00 00 12 "
                            "00 00 00 0E 54 61 72 76 6F 4C 69 62 2E 54 61 72 76 6F"));
    }

    void documentedOpenPort()
    {
        Writer w;
        // Payload 0x1A = 26 bytes: handle 4, call kind 1, selector 1, dispatch id 4, argument
        // count 1, then three int32 values of 1 tag byte + 4 bytes each, 15 in all.
        w.U32(1).U8(1).U8(selDispID).I32(1).U8(3).Value(1).Value(6).Value(100);
        QCOMPARE(EncodeBlock({kInvoke, 2, w.Data()}).toHex(' ').toUpper(),
                 QByteArray("54 56 01 03 00 00 00 02 00 00 00 1A 00 00 00 01 01 00 00 00 00 01 03 "
                            "01 00 00 00 01 01 00 00 00 06 01 00 00 00 64"));
    }

    // Each value is a type tag byte and then its data, big-endian: -2 is 01 FFFFFFFE, a string or
    // byte array has a 4-byte length before its bytes (Ж takes 2 UTF-8 bytes).
    void values_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QVariant() << QByteArray::fromHex("00");
        QTest::newRow("int32") << QVariant(-2) << QByteArray::fromHex("01fffffffe");
        QTest::newRow("string") << QVariant(QStringLiteral("Ж")) << QByteArray::fromHex("0200000002d096");
        QTest::newRow("bool") << QVariant(true) << QByteArray::fromHex("0301");
        QTest::newRow("double") << QVariant(1.5) << QByteArray::fromHex("043ff8000000000000");
        QTest::newRow("int64") << QVariant(qint64(1) << 40) << QByteArray::fromHex("050000010000000000");
        QTest::newRow("bytes") << QVariant(QByteArray("\x01\x02", 2)) << QByteArray::fromHex("06000000020102");
    }
    void values()
    {
        QFETCH(QVariant, value);
        QFETCH(QByteArray, bytes);
        // The value must encode to exactly these bytes and decode back to an equal value; AtEnd
        // proves nothing was left unread.
        QCOMPARE(Writer().Value(value).Data(), bytes);
        Reader r(bytes);
        QCOMPARE(r.Value(), value);
        QVERIFY(r.AtEnd());
    }

    // Values that stop short or break a rule: 2 of an int's 4 bytes, a string claiming 255 bytes
    // with 1 present, a length of 0xFFFFFFFF, a bool byte of 2, type tag 07, and no bytes at all.
    void readerRefuses_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("short int") << QByteArray::fromHex("010000");
        QTest::newRow("string past end") << QByteArray::fromHex("02000000ff41");
        QTest::newRow("huge string") << QByteArray::fromHex("02ffffffff");
        QTest::newRow("bad bool") << QByteArray::fromHex("0302");
        QTest::newRow("unknown type") << QByteArray::fromHex("07");
        QTest::newRow("nothing") << QByteArray();
    }
    void readerRefuses()
    {
        QFETCH(QByteArray, bytes);
        Reader r(bytes);
        QVERIFY_THROWS_EXCEPTION(EWireError, r.Value());
    }

    // Two blocks fed one byte at a time: Next must give nothing until a block is complete, both
    // blocks must come out whole and in order, and no bytes may be left pending.
    void blockReaderInPieces()
    {
        const QByteArray a = EncodeBlock({kPing, 7, {}});
        const QByteArray b = EncodeBlock({kRelease, 8, Writer().U32(3).Data()});
        const QByteArray all = a + b;
        BlockReader reader;
        QList<Block> blocks;
        for (char c : all) {
            reader.Append(QByteArray(1, c));
            while (std::optional<Block> block = reader.Next())
                blocks << *block;
        }
        QCOMPARE(blocks.size(), 2);
        QCOMPARE(blocks[0].RequestID, 7u);
        QCOMPARE(blocks[1].Kind, quint8(kRelease));
        QCOMPARE(blocks[1].Payload, Writer().U32(3).Data());
        QCOMPARE(reader.Pending(), 0);
    }

    void headerLimits()
    {
        QByteArray h = EncodeBlock({kPing, 1, {}});
        // Bytes 8 to 11 are the length field; 0x00100000 is exactly MaxPayload and is accepted.
        h[8] = 0, h[9] = 0x10, h[10] = 0, h[11] = 0; // exactly 1 MiB is allowed
        QCOMPARE(ParseHeader(h.constData()).Length, MaxPayload);
        // 0x00100001, one byte over the limit, is refused.
        h[11] = 1;
        QVERIFY_THROWS_EXCEPTION(EWireError, ParseHeader(h.constData()));
        QByteArray magic = EncodeBlock({kPing, 1, {}});
        // A changed byte 1 makes the header unrecognisable.
        magic[1] = 'X';
        QVERIFY_THROWS_EXCEPTION(EWireError, ParseHeader(magic.constData()));
    }
};

QTEST_MAIN(TestTcpWire)
#include "tst_tcpwire.moc"

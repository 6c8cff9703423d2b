/*
 * Checks the checksum functions against the published check values for "123456789" and against
 * fixed results for generated data, and checks that a CRC-16 can be carried from one chunk into
 * the next. These functions need no application object, so the test runs without one.
 */
#include "Checksums.h"

#include <QtTest>

class TestChecksums : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void knownValues_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<quint32>("expected");
        QTest::newRow("ccitt-false check") << "ccitt" << QByteArray("123456789") << quint32(0x29B1);
        QTest::newRow("cms check") << "cms" << QByteArray("123456789") << quint32(0xAEE7);
        QTest::newRow("crc32 check") << "crc32" << QByteArray("123456789") << quint32(0xCBF43926);
        // Eight bytes a step and the rest one by one: lengths on and off a multiple of eight.
        auto bytes = [](int size) {
            QByteArray data(size, '\0');
            for (int i = 0; i < size; ++i)
                data[i] = char(i * 7 + 3);
            return data;
        };
        // 13 bytes are one eight-byte step plus five single bytes, and 1000 bytes are 125 whole
        // steps; each byte is i * 7 + 3 cut to a char.
        QTest::newRow("crc32 of 13 bytes") << "crc32" << bytes(13) << quint32(0xA97AD5C1);
        QTest::newRow("crc32 of 1000 bytes") << "crc32" << bytes(1000) << quint32(0x17BC2A46);
        // With no data, the CCITT-FALSE CRC stays at its initial value, 0xFFFF.
        QTest::newRow("ccitt-false empty") << "ccitt" << QByteArray() << quint32(0xFFFF);
        // 03 ^ 01 ^ 02 ^ 03 = 03.
        QTest::newRow("xor of frame body") << "xor" << QByteArray::fromHex("03010203") << quint32(0x03);
    }
    void knownValues()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, data);
        QFETCH(quint32, expected);
        quint32 actual = 0;
        if (kind == "ccitt")
            actual = Checksums::crc16CcittFalse(data);
        else if (kind == "cms")
            actual = Checksums::crc16Cms(data);
        else if (kind == "crc32")
            actual = Checksums::crc32(data);
        else
            actual = Checksums::xorSum(data);
        QCOMPARE(actual, expected);
    }
    void crc16ContinuesAcrossChunks()
    {
        const QByteArray all("123456789");
        const uint16_t first = Checksums::crc16CcittFalse(all.constData(), 4);
        // The third argument seeds the CRC with the result over the first four bytes, so two calls
        // together give the check value of the whole string.
        QCOMPARE(Checksums::crc16CcittFalse(all.constData() + 4, 5, first), uint16_t(0x29B1));
    }
};

QTEST_APPLESS_MAIN(TestChecksums)
#include "tst_checksums.moc"

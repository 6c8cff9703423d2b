/*
 * Tests the GS1 marking code parser. parse_gs1 is given the Latin-1 bytes, GetGTIN the text, and
 * gs1_check_ai_size identifier values. The table rows check the result code, the recognised data
 * type and the extracted GTIN together. The other tests check the offsets and sizes recorded in
 * TMarkingDesc for a full code, a variable field at its maximum, a four-digit identifier, and the
 * limit set by the length passed in.
 */
#include "gs1_parser.h"

#include <QtTest>

namespace {

// The group separator, character 29, ends a variable-length field before the next identifier.
const QString GS = QString(QChar(29));
const QString kGtin = QStringLiteral("04601234567890");

int parse(const QString &code, TMarkingDesc &desc)
{
    // Latin-1 gives one byte per character, so the offsets checked below are character positions
    // in the code. The length is cast to the parser's 16-bit size.
    const QByteArray bytes = code.toLatin1();
    return parse_gs1(bytes.constData(), uint16_t(bytes.size()), desc);
}

} // namespace

class TestGs1Parser : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void results_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("dataType");
        QTest::addColumn<QString>("gtin");

        const QString full = "01" + kGtin + "21" + "abc\"%&" + GS + "91" + "EE06" + GS + "92"
                             + QString(44, QLatin1Char('x'));
        QTest::newRow("gtin, serial, key, signature") << full << 0 << 0x444D << kGtin;
        // 29 characters without identifiers; the expected GTIN is "0" plus the first 13 digits of
        // kGtin, that is, the code's first 14 characters.
        QTest::newRow("29-character tobacco form")
            << "0" + kGtin + "ABCDEFGHIJKLMN" << 0 << 0x444D << "0" + kGtin.left(13);
        QTest::newRow("EAN-8") << "46012345" << 0 << 0x4508 << "";
        QTest::newRow("EAN-13") << "4601234567890" << 0 << 0x450D << "";
        QTest::newRow("ITF-14") << kGtin << 0 << 0x490E << "";
        QTest::newRow("fur item code") << "12-123456-1234567890" << 0 << 0x5246 << "";
        // Both malformed fur codes expect result 5, yet the data type still comes out as 0x5246.
        QTest::newRow("fur code without dash") << "12+123456-1234567890" << 5 << 0x5246 << "";
        QTest::newRow("fur code without second dash") << "12-123456+1234567890" << 5 << 0x5246 << "";
        QTest::newRow("letter for identifier") << "A1" + kGtin << 1 << 0x444D << "";
        QTest::newRow("letter after fixed field") << "01" + kGtin + "X1234" << 1 << 0x444D << "";
        QTest::newRow("unknown identifier 31") << "31" + kGtin << 1 << 0x444D << "";
        QTest::newRow("separator right after identifier") << "01" + kGtin + "21" + GS + "123" << 3 << 0x444D
                                                          << "";
        QTest::newRow("last field ends with the code") << "01" + kGtin + "21abc" << 0 << 0x444D << kGtin;
        // A code that ends one digit into an identifier still gives result 0 and the GTIN read so
        // far.
        QTest::newRow("code ends inside an identifier") << "01" + kGtin + "2" << 0 << 0x444D << kGtin;
        QTest::newRow("sscc") << "00" + kGtin + "1234" + "21abc" << 0 << 0x444D << kGtin;
        QTest::newRow("no product identifier") << "21abcdefghij" << 0 << 0x444D << "abcdefghij";
        QTest::newRow("short text") << "0123456" << 0 << 0x444D << "";
    }
    void results()
    {
        QFETCH(QString, code);
        QFETCH(int, result);
        QFETCH(int, dataType);
        QFETCH(QString, gtin);
        TMarkingDesc desc;
        QCOMPARE(parse(code, desc), result);
        QCOMPARE(int(desc.data_type), dataType);
        QCOMPARE(GetGTIN(code), gtin);
    }

    void recordsPositions()
    {
        // Offsets point at identifiers and sizes count data: "01" at 0, "21" at 16 with six
        // characters of data. After the separator at 24, "91" sits at 25 and the separator after
        // EE06 at 31, so "92" sits at 32.
        const QString code = "01" + kGtin + "21" + "abcdef" + GS + "91" + "EE06" + GS + "92" + "sig+/=";
        TMarkingDesc desc;
        QCOMPARE(parse(code, desc), 0);
        QVERIFY(desc.is_gtin_present);
        QVERIFY(!desc.is_sscc_present);
        QCOMPARE(desc.kiz_id_offset, uint16_t(0));
        QVERIFY(desc.is_serial_present);
        QCOMPARE(desc.serial_offset, uint16_t(16));
        QCOMPARE(desc.serial_size, uint16_t(6));
        QVERIFY(desc.is_crypto_asymmetric);
        QCOMPARE(desc.kpkiz_id_offset, uint16_t(25));
        // The walk stops at AI 92: the signature's characters are never examined.
        QCOMPARE(desc.kpkiz_sign_offset, uint16_t(32));
        QVERIFY(!desc.is_crypto_tobacco);
    }

    void variableFieldAtItsMaximum()
    {
        // A serial of the full 20 characters ends there; the next identifier follows directly.
        const QString code = "01" + kGtin + "21" + QString(20, QLatin1Char('s')) + "17" + "270101";
        TMarkingDesc desc;
        QCOMPARE(parse(code, desc), 0);
        QCOMPARE(desc.serial_size, uint16_t(20));
        QVERIFY(desc.is_expdate_present);
        QCOMPARE(desc.expdate_offset, uint16_t(38));
    }

    void fourDigitIdentifier()
    {
        // "8005" begins at 16 and is followed by six data characters, so "93" begins at 16 + 4 + 6
        // = 26.
        const QString code = "01" + kGtin + "8005" + "123456" + "93" + "ABCD";
        TMarkingDesc desc;
        QCOMPARE(parse(code, desc), 0);
        QCOMPARE(desc.up_offset, uint16_t(18));
        QCOMPARE(desc.up_size, uint16_t(6));
        QVERIFY(desc.is_crypto_symmetric);
        QCOMPARE(desc.kpkiz_id_offset, uint16_t(26));
    }

    void identifierSizes_data()
    {
        // Each row pairs an identifier value with its size; 24 and 240 both give 3, and 70 and 700
        // both give 4.
        QTest::addColumn<uint>("value");
        QTest::addColumn<int>("size");
        QTest::newRow("01") << 1u << 2;
        QTest::newRow("24") << 24u << 3;
        QTest::newRow("240") << 240u << 3;
        QTest::newRow("41") << 41u << 3;
        QTest::newRow("70") << 70u << 4;
        QTest::newRow("700") << 700u << 4;
        QTest::newRow("8005") << 8005u << 4;
        QTest::newRow("91") << 91u << 2;
    }
    void identifierSizes()
    {
        QFETCH(uint, value);
        QFETCH(int, size);
        QCOMPARE(gs1_check_ai_size(value), size);
    }

    void neverReadsBeyondLength()
    {
        // The bytes after the given length are not part of the code.
        const QByteArray bytes = QByteArray("0104601234567890") + "21" + QByteArray(1, 29) + "X";
        TMarkingDesc desc;
        QCOMPARE(parse_gs1(bytes.constData(), 17, desc), 0);
        QVERIFY(!desc.is_serial_present);
        QCOMPARE(parse_gs1(bytes.constData(), 19, desc), 3);
    }
};

QTEST_APPLESS_MAIN(TestGs1Parser)
#include "tst_gs1parser.moc"

/*
 * Checks the byte and text helpers with Qt Test's data-driven slots: each *_data slot fills a
 * table of named rows, and the matching slot fetches one row at a time and compares a helper's
 * result with it. The rows pin down rounding half away from zero, hex text in both directions,
 * little-endian integers cut from or packed into byte arrays at a 1-based offset, single-bit
 * tests, zero padding, and the splitting of comma- or blank-delimited text with quotes. The test
 * needs no GUI, so it runs under a core application.
 */
#include "BinUtils.h"
#include "StringUtils.h"

#include <QtTest>

class TestBinUtils : public QObject
{
    Q_OBJECT

private slots:
    void exRound_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("step");
        QTest::addColumn<double>("expected");
        QTest::newRow("half up") << 2.5 << 1.0 << 3.0;
        // Halves round away from zero, keeping the sign: -2.5 goes to -3, not -2.
        QTest::newRow("half away from zero") << -2.5 << 1.0 << -3.0;
        QTest::newRow("below half") << 2.4 << 1.0 << 2.0;
        QTest::newRow("negative below half") << -2.4 << 1.0 << -2.0;
        // With a step of 0.01, 0.125 is 12.5 steps and rounds up to 13 steps, 0.13. QCOMPARE
        // compares doubles fuzzily, so the result need not match bit for bit.
        QTest::newRow("cents half") << 0.125 << 0.01 << 0.13;
        QTest::newRow("cents below half") << 0.1249 << 0.01 << 0.12;
        QTest::newRow("just below a multiple") << 2.999995 << 1.0 << 3.0;
        QTest::newRow("exact multiple") << 12.35 << 0.01 << 12.35;
        QTest::newRow("zero") << 0.0 << 0.01 << 0.0;
    }

    void exRound()
    {
        QFETCH(double, value);
        QFETCH(double, step);
        QFETCH(double, expected);
        QCOMPARE(ExRound(value, step), expected);
    }

    void strToHex()
    {
        // Each byte becomes two upper-case digits, with one blank between bytes and none at the
        // end; no bytes give a null string.
        QCOMPARE(StrToHex(QByteArray("\x0A\x1B\xFF", 3)), QStringLiteral("0A 1B FF"));
        QCOMPARE(StrToHex(QByteArray()), QString());
        // The length-given constructor makes a single zero byte, which must print as "00" and not
        // end the input.
        QCOMPARE(BytesToHex(QByteArray(1, '\0')), QStringLiteral("00"));
    }

    void hexToStr_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("expected");
        const QByteArray ab("\x0A\x1B", 2);
        QTest::newRow("pairs") << "0A1B" << ab;
        QTest::newRow("pairs with blank") << "0A 1B" << ab;
        // A one-digit group is a whole byte: "A" gives 0x0A.
        QTest::newRow("single digit group") << "A 1B" << ab;
        QTest::newRow("lower case") << "0a 1b" << ab;
        QTest::newRow("blanks around") << "  0A   1B  " << ab;
        // Parsing stops at the first group that is not hex and keeps the bytes read so far, so the
        // 1B after ZZ is lost.
        QTest::newRow("stops at invalid group") << "0A ZZ 1B" << QByteArray("\x0A", 1);
        QTest::newRow("invalid first") << "G0" << QByteArray();
        // A lone digit left at the end still makes a byte: "0A1" gives 0x0A, then 0x01.
        QTest::newRow("trailing single digit") << "0A1" << QByteArray("\x0A\x01", 2);
        QTest::newRow("invalid trailing digit") << "0AG" << QByteArray("\x0A", 1);
        QTest::newRow("empty") << "" << QByteArray();
        // A letter outside Latin-1 ends parsing just as an invalid hex digit does.
        QTest::newRow("non-latin") << QStringLiteral("0AЖ1") << QByteArray("\x0A", 1);
    }

    void hexToStr()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, expected);
        QCOMPARE(HexToStr(text), expected);
        QCOMPARE(HexToBytes(text), expected);
    }

    void hexRoundTrip()
    {
        QByteArray all;
        for (int i = 0; i < 256; ++i)
            all.append(char(i));
        // Every byte value from 0 to 255 must survive the trip to text and back.
        QCOMPARE(HexToStr(StrToHex(all)), all);
    }

    void binToInt_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("size");
        QTest::addColumn<qint64>("expected");
        const QByteArray three("\x01\x02\x03", 3);
        // Offsets count from 1 and the bytes are little-endian: offset 2, size 2 of 01 02 03 takes
        // 02 and 03, giving 0x0302.
        QTest::newRow("bytes 2 and 3") << three << 2 << 2 << qint64(0x0302);
        // Bytes 2 to 4 run past the three-byte array, so the result is 0 and not a partial value.
        QTest::newRow("past the end") << three << 2 << 3 << qint64(0);
        QTest::newRow("whole") << three << 1 << 3 << qint64(0x030201);
        QTest::newRow("offset 0") << three << 0 << 1 << qint64(0);
        QTest::newRow("offset beyond") << three << 4 << 1 << qint64(0);
        QTest::newRow("size 0") << three << 1 << 0 << qint64(0);
        // More than eight bytes cannot fit a qint64, so size 9 gives 0 even when there is enough
        // data.
        QTest::newRow("size 9") << QByteArray(9, '\x01') << 1 << 9 << qint64(0);
        // Eight bytes are read as a signed value: all FF is -1, and 0x80 in the last, most
        // significant byte gives the minimum.
        QTest::newRow("size 8 all ones") << QByteArray(8, '\xFF') << 1 << 8 << qint64(-1);
        QTest::newRow("size 8 high bit") << QByteArray("\0\0\0\0\0\0\0\x80", 8) << 1 << 8
                                         << std::numeric_limits<qint64>::min();
        // INT_MAX plus a size of 8 lies beyond the range of int; the row expects 0.
        QTest::newRow("huge offset") << three << std::numeric_limits<int>::max() << 8 << qint64(0);
    }

    void binToInt()
    {
        QFETCH(QByteArray, data);
        QFETCH(int, offset);
        QFETCH(int, size);
        QFETCH(qint64, expected);
        QCOMPARE(BinToInt(data, offset, size), expected);
    }

    void intToBin_data()
    {
        QTest::addColumn<qint64>("value");
        QTest::addColumn<int>("size");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("two bytes") << qint64(0x0102) << 2 << QByteArray("\x02\x01", 2);
        QTest::newRow("size 0") << qint64(0x0102) << 0 << QByteArray();
        // Only sizes 1 to 8 give bytes; 0, 9 and negative sizes give an empty array.
        QTest::newRow("size 9") << qint64(0x0102) << 9 << QByteArray();
        QTest::newRow("negative size") << qint64(1) << -1 << QByteArray();
        // Higher bytes are dropped: 0x1234 packed into one byte keeps 0x34.
        QTest::newRow("cut to low byte") << qint64(0x1234) << 1 << QByteArray("\x34", 1);
        QTest::newRow("minus one, 8") << qint64(-1) << 8 << QByteArray(8, '\xFF');
    }

    void intToBin()
    {
        QFETCH(qint64, value);
        QFETCH(int, size);
        QFETCH(QByteArray, expected);
        QCOMPARE(IntToBin(value, size), expected);
        // At size 8 no byte is dropped, so reading the bytes back from offset 1 must give the
        // value again.
        if (!expected.isEmpty() && size == 8)
            QCOMPARE(BinToInt(expected, 1, size), value);
    }

    void bits()
    {
        QVERIFY(TestBit(0x80000000u, 31));
        QVERIFY(!TestBit(0x80000000u, 30));
        // Bit numbers outside 0 to 31 test false.
        QVERIFY(!TestBit(0xFFFFFFFFu, 32));
        QVERIFY(!TestBit(0xFFFFFFFFu, -1));
        quint8 b = 0x01;
        SetBit(b, 7);
        QCOMPARE(b, quint8(0x81));
        // Bit numbers outside the eight bits of a quint8 leave the value as it is, so b stays
        // 0x81.
        SetBit(b, 8);
        SetBit(b, -1);
        QCOMPARE(b, quint8(0x81));
        QCOMPARE(Min(-1, 2), -1);
    }

    void addLeadingZeros_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("len");
        QTest::addColumn<QString>("expected");
        QTest::newRow("padded") << "123" << 5 << "00123";
        // A longer text is cut to its first len characters, not its last.
        QTest::newRow("cut") << "abcdef" << 5 << "abcde";
        QTest::newRow("exact") << "12345" << 5 << "12345";
        QTest::newRow("empty") << "" << 3 << "000";
        QTest::newRow("zero length") << "12" << 0 << "";
        // A zero or negative length gives an empty string.
        QTest::newRow("negative length") << "12" << -1 << "";
    }

    void addLeadingZeros()
    {
        QFETCH(QString, text);
        QFETCH(int, len);
        QFETCH(QString, expected);
        QCOMPARE(AddLeadingZeros(text, len), expected);
    }

    void splitDelimitedText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("two with blank") << "+79001112233, +79004445566" << QStringList{"+79001112233", "+79004445566"};
        // A trailing comma adds an empty field, yet the next row, "a, ", expects only "a".
        QTest::newRow("trailing delimiter") << "a," << QStringList{"a", ""};
        QTest::newRow("trailing delimiter and blank") << "a, " << QStringList{"a"};
        QTest::newRow("leading delimiter") << ",a" << QStringList{"", "a"};
        QTest::newRow("empty between") << "a,,b" << QStringList{"a", "", "b"};
        // A blank on its own splits fields just as a comma does.
        QTest::newRow("blank splits") << "123 456" << QStringList{"123", "456"};
        QTest::newRow("quoted keeps delimiter and blanks") << "\"a, b\",c" << QStringList{"a, b", "c"};
        // Inside quotes, a doubled quote stands for one quote character.
        QTest::newRow("doubled quote") << "\"say \"\"hi\"\"\"" << QStringList{"say \"hi\""};
        // Text right after a closing quote starts a new field.
        QTest::newRow("text after closing quote") << "\"a\"b" << QStringList{"a", "b"};
        // A quote that is never closed runs to the end of the text, commas included.
        QTest::newRow("unclosed quote") << "\"a,b" << QStringList{"a,b"};
        // Tabs, carriage returns and line feeds around fields are trimmed like blanks.
        QTest::newRow("control characters") << "\t a\r\n,\tb " << QStringList{"a", "b"};
        QTest::newRow("blanks only") << "   " << QStringList{};
        QTest::newRow("empty") << "" << QStringList{};
        // A lone comma separates two empty fields, while blanks alone or no text give no fields at
        // all.
        QTest::newRow("delimiter only") << "," << QStringList{"", ""};
    }

    void splitDelimitedText()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        QCOMPARE(SplitDelimitedText(text), expected);
    }
};

QTEST_GUILESS_MAIN(TestBinUtils)
#include "tst_binutils.moc"

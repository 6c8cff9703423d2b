/*
 * Tests the registration-number helpers. CRCCITT16 is the CRC-16 checked against its standard
 * check value. GenerateRNM builds a number from a number, a taxpayer number and a serial: it cuts
 * long fields by default and keeps them whole with TRNMFieldFit::KeepWhole. CalcRNM matches the
 * kept-whole form, and ValidRNM checks a number against a taxpayer number and serial. Expected
 * results are pinned, so a change in padding or in CRC input shows as a mismatch.
 */
#include "RNMUtil.h"

#include <QtTest>

class TestRNMUtil : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void crcCheckValue()
    {
        // 0x29B1 is the standard CRC-16/CCITT-FALSE check value for "123456789", and empty input
        // returns the initial value 0xFFFF.
        QCOMPARE(CRCCITT16("123456789"), uint16_t(0x29B1));
        QCOMPARE(CRCCITT16(QByteArray()), uint16_t(0xFFFF));
    }

    // Rows give the number, taxpayer number, serial and expected result. The first ten characters
    // are the number left-padded with zeros, as "1" gives 0000000001 and "123" gives 0000000123.
    // An empty expected value only requires a different result once the serial's last character is
    // dropped.
    void generate_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("inn");
        QTest::addColumn<QString>("serial");
        QTest::addColumn<QString>("expected");
        QTest::newRow("worked example") << "1" << "1234567890" << "1" << "0000000001010564";
        QTest::newRow("all empty") << "" << "" << "" << "0000000000027160";
        QTest::newRow("full-width fields") << "123" << "7707083893" << "0012345678" << "0000000123025516";
        // The dot is part of the CRC input like a digit.
        QTest::newRow("dot counts") << "1" << "1234567890" << "1." << "";
    }
    void generate()
    {
        QFETCH(QString, number);
        QFETCH(QString, inn);
        QFETCH(QString, serial);
        QFETCH(QString, expected);
        const QString rnm = GenerateRNM(number, inn, serial);
        // Every row stays within the field widths, so the result is always 16 characters.
        QCOMPARE(rnm.size(), 16);
        if (expected.isEmpty())
            QVERIFY(rnm != GenerateRNM(number, inn, serial.left(serial.size() - 1)));
        else
            QCOMPARE(rnm, expected);
        // Fields within their widths give the same number whichever fit is chosen.
        QCOMPARE(GenerateRNM(number, inn, serial, TRNMFieldFit::KeepWhole), rnm);
    }

    // The number field is 10 characters and the serial field 20. By default longer input is cut to
    // those widths before the check digits are computed. KeepWhole lets the extra characters
    // through, so an 11-character number gives a 17-character result.
    void longFieldsCutOrKept()
    {
        const QString serial20 = QStringLiteral("12345678901234567890");
        const QString serial21 = serial20 + QLatin1Char('9');
        // Cut: only the first 20 characters of the serial count.
        QCOMPARE(GenerateRNM("1", "1234567890", serial21), GenerateRNM("1", "1234567890", serial20));
        // Kept whole: the extra character changes the check digits.
        QVERIFY(GenerateRNM("1", "1234567890", serial21, TRNMFieldFit::KeepWhole)
                != GenerateRNM("1", "1234567890", serial20, TRNMFieldFit::KeepWhole));

        const QString number11 = QStringLiteral("12345678901");
        const QString cut = GenerateRNM(number11, "", "");
        QCOMPARE(cut.size(), 16);
        QCOMPARE(cut.left(10), QStringLiteral("1234567890"));
        QCOMPARE(cut, GenerateRNM("1234567890", "", ""));
        const QString whole = GenerateRNM(number11, "", "", TRNMFieldFit::KeepWhole);
        QCOMPARE(whole.size(), 17);
        QCOMPARE(whole.left(11), number11);
    }

    // The wizard keeps long fields whole and checks a number against its own first 10
    // characters.
    void wizardNumbers_data()
    {
        // Rows cover a matching number, a different serial or taxpayer number, one changed check
        // digit, too many or too few characters, and a long serial where only the kept-whole
        // number validates.
        QTest::addColumn<QString>("rnm");
        QTest::addColumn<QString>("inn");
        QTest::addColumn<QString>("serial");
        QTest::addColumn<bool>("valid");
        const QString made = CalcRNM("1", "1234567890", "1");
        QTest::newRow("made from the same numbers") << made << "1234567890" << "1" << true;
        QTest::newRow("another serial") << made << "1234567890" << "2" << false;
        QTest::newRow("another taxpayer") << made << "1234567894" << "1" << false;
        // Swaps the last character between '0' and '1' so that it always differs from the
        // original.
        QTest::newRow("a check digit changed") << made.left(15) + QLatin1Char(made.at(15) == u'0' ? '1' : '0')
                                               << "1234567890" << "1" << false;
        QTest::newRow("trailing text") << made + QLatin1Char('0') << "1234567890" << "1" << false;
        QTest::newRow("short") << "123" << "1234567890" << "1" << false;
        QTest::newRow("empty") << "" << "" << "" << false;
        const QString longSerial = QStringLiteral("123456789012345678901");
        QTest::newRow("long serial kept whole") << CalcRNM("7", "7707083893", longSerial) << "7707083893"
                                                << longSerial << true;
        // GenerateRNM cuts the 21-character serial, so its number differs from what ValidRNM
        // expects for the whole serial.
        QTest::newRow("long serial, cut number") << GenerateRNM("7", "7707083893", longSerial) << "7707083893"
                                                 << longSerial << false;
    }

    void wizardNumbers()
    {
        QFETCH(QString, rnm);
        QFETCH(QString, inn);
        QFETCH(QString, serial);
        QFETCH(bool, valid);
        QCOMPARE(ValidRNM(rnm, inn, serial), valid);
    }

    // CalcRNM gives the pinned value for the worked example and the same result as GenerateRNM
    // with KeepWhole.
    void wizardNumberIsTheLibrarys()
    {
        QCOMPARE(CalcRNM("1", "1234567890", "1"), QStringLiteral("0000000001010564"));
        QCOMPARE(CalcRNM("12345678901", "", ""), GenerateRNM("12345678901", "", "", TRNMFieldFit::KeepWhole));
    }
};

QTEST_APPLESS_MAIN(TestRNMUtil)
#include "tst_rnmutil.moc"

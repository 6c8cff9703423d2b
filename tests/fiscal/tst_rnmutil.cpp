#include "RNMUtil.h"

#include <QtTest>

class TestRNMUtil : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void crcCheckValue()
    {
        QCOMPARE(CRCCITT16("123456789"), uint16_t(0x29B1));
        QCOMPARE(CRCCITT16(QByteArray()), uint16_t(0xFFFF));
    }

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
        QCOMPARE(rnm.size(), 16);
        if (expected.isEmpty())
            QVERIFY(rnm != GenerateRNM(number, inn, serial.left(serial.size() - 1)));
        else
            QCOMPARE(rnm, expected);
        // Fields within their widths give the same number whichever fit is chosen.
        QCOMPARE(GenerateRNM(number, inn, serial, TRNMFieldFit::KeepWhole), rnm);
    }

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
};

QTEST_APPLESS_MAIN(TestRNMUtil)
#include "tst_rnmutil.moc"

/*
 * Data-driven Qt tests of the wizard's helper functions: the INN check for 10 and 12 digits with
 * their check digits, the conversion error for a letter at one of those lengths, the four-part
 * version comparison, the mapping between baud rate codes and rates, and the texts for reason and
 * format codes. Each _data slot lists rows that the slot of the same name fetches and compares.
 */
#include "Exceptions.h"
#include "untUtils.h"
#include "untUtils2.h"

#include <QtTest>

class TestWizardUtils : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void validINN_data()
    {
        QTest::addColumn<QString>("inn");
        QTest::addColumn<bool>("valid");
        // 1234567894 is valid and the next row changes only its last digit, so that digit alone
        // decides the result.
        QTest::newRow("10 digits") << "1234567894" << true;
        QTest::newRow("10 digits, last changed") << "1234567895" << false;
        QTest::newRow("10 digits, other") << "7707083893" << true;
        QTest::newRow("12 digits") << "123456789047" << true;
        QTest::newRow("12 digits, 12th wrong") << "123456789048" << false;
        // The 11th digit is wrong here while the 12th matches what that wrong 11th would give, so
        // both check digits of a 12-digit number are checked.
        QTest::newRow("12 digits, 12th right for a wrong 11th") << "123456789054" << false;
        QTest::newRow("11 digits") << "12345678904" << false;
        QTest::newRow("empty") << "" << false;
        // A letter in a string of the wrong length gives false without a conversion error, unlike
        // the rows of nonDigitRaises, so the length is judged before the characters are converted.
        QTest::newRow("wrong length with a letter") << "12a" << false;
    }

    void validINN()
    {
        QFETCH(QString, inn);
        QFETCH(bool, valid);
        QCOMPARE(ValidINN(inn), valid);
    }

    // The pages show the conversion error or turn it into their own message.
    void nonDigitRaises_data()
    {
        QTest::addColumn<QString>("inn");
        QTest::newRow("10 characters") << "12345678x4";
        QTest::newRow("check digit") << "123456789x";
        // A blank is refused like a letter, with the conversion error.
        QTest::newRow("12 characters") << "1234567890 7";
    }

    void nonDigitRaises()
    {
        QFETCH(QString, inn);
        QVERIFY_THROWS_EXCEPTION(EConvertError, ValidINN(inn));
    }

    void compareVersion_data()
    {
        QTest::addColumn<QList<unsigned>>("a");
        QTest::addColumn<QList<unsigned>>("b");
        QTest::addColumn<int>("result");
        QTest::newRow("equal") << QList<unsigned>{4, 13, 0, 594} << QList<unsigned>{4, 13, 0, 594} << 0;
        QTest::newRow("older build") << QList<unsigned>{4, 13, 0, 593} << QList<unsigned>{4, 13, 0, 594} << -1;
        QTest::newRow("newer minor") << QList<unsigned>{4, 14, 0, 0} << QList<unsigned>{4, 13, 0, 594} << 1;
        QTest::newRow("first part decides") << QList<unsigned>{3, 99, 99, 9999} << QList<unsigned>{4, 0, 0, 0} << -1;
        // 0xFFFFFFFF compares above 1, so the parts are compared as unsigned numbers and not as
        // -1.
        QTest::newRow("unsigned") << QList<unsigned>{0xFFFFFFFFu, 0, 0, 0} << QList<unsigned>{1, 0, 0, 0} << 1;
    }

    void compareVersion()
    {
        QFETCH(QList<unsigned>, a);
        QFETCH(QList<unsigned>, b);
        QFETCH(int, result);
        // The result is -1, 0 or 1, decided by the first part that differs.
        QCOMPARE(CompareVersion(a[0], a[1], a[2], a[3], b[0], b[1], b[2], b[3]), result);
    }

    void baudrates()
    {
        const int rates[] = {2400, 4800, 9600, 19200, 38400, 57600, 115200, 230400, 460800, 921600};
        // Codes 0..9 map to the rates in order, both ways.
        for (int code = 0; code < 10; ++code) {
            QCOMPARE(TVelmoBaudrate::CodeToBaudrate(code), rates[code]);
            QCOMPARE(TVelmoBaudrate::BaudrateToCode(rates[code]), code);
        }
        // A rate not in the table gives code 6 and a code outside 0..9 gives 115200, the rate of
        // code 6, so both unknowns fall back to the same speed.
        QCOMPARE(TVelmoBaudrate::BaudrateToCode(1200), 6);
        QCOMPARE(TVelmoBaudrate::BaudrateToCode(0), 6);
        QCOMPARE(TVelmoBaudrate::CodeToBaudrate(12), 115200);
        QCOMPARE(TVelmoBaudrate::CodeToBaudrate(-1), 115200);
    }

    void codeTexts()
    {
        QCOMPARE(ReasonCodeToStr(1), QStringLiteral("Замена ФН"));
        QCOMPARE(ReasonCodeToStr(4), QStringLiteral("Изменение настроек ККТ"));
        // Codes without a text, below or above the known ones, give an empty string rather than
        // raising.
        QCOMPARE(ReasonCodeToStr(0), QString());
        QCOMPARE(ReasonCodeToStr(255), QString());
        QCOMPARE(FFDToStr(0), QStringLiteral("ФФД 1.0 beta"));
        QCOMPARE(FFDToStr(2), QStringLiteral("ФФД 1.05"));
        QCOMPARE(FFDToStr(4), QStringLiteral("ФФД 1.2"));
        QCOMPARE(FFDToStr(5), QString());
        QCOMPARE(FFDToStr(-1), QString());
    }
};

// No QApplication is built, since nothing tested here needs one.
QTEST_APPLESS_MAIN(TestWizardUtils)
#include "tst_wizardutils.moc"

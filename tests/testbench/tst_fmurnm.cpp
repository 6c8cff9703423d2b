/*
 * Tests the TfmRNM page through its widgets against the emulated device. It covers the number the
 * page builds from its number, INN and serial fields, the typing limits on those fields, and the
 * serial request. Each test gets a freshly shown page from init, after resetDevice, and cleanup
 * deletes it, so no field text or recorded call carries over. Messages the exception display would
 * show are collected in m_errors, so a test can assert that a path showed nothing.
 */
#include "ExceptionGuard.h"
#include "PageTest.h"
#include "TempHome.h"
#include "VelmoEmulator.h"
#include "fmuRNM.h"
#include "untDriver.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace PageTest;

class TestFmRNM : public QObject
{
    Q_OBJECT

    TempHome m_home;
    // Created in init and deleted in cleanup, so it is null between tests and owned only by this
    // object.
    TfmRNM *m_page = nullptr;
    QStringList m_errors;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        // Set once for the whole run; the lambda captures this, which outlives every test.
        setExceptionDisplay([this](const QString &message) { m_errors << message; });
    }

    void init()
    {
        // The device is reset before the page exists, because generate and serialFromDevice
        // compare the recorded call list exactly.
        resetDevice();
        m_errors.clear();
        m_page = new TfmRNM;
        m_page->show();
    }

    void cleanup()
    {
        delete m_page;
        m_page = nullptr;
    }

    void controls()
    {
        QCOMPARE(m_page->objectName(), QStringLiteral("fmRNM"));
        // The generate action sits on the button named btnOpenDrawer, as this text check shows.
        QCOMPARE(m_page->btnOpenDrawer->text(), QStringLiteral("Сгенерировать РНМ"));
        QCOMPARE(m_page->btnGetSerial->text(), QStringLiteral("Запросить зав. номер"));
        QVERIFY(m_page->edtRNM->isReadOnly());
    }

    void generate_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("inn");
        QTest::addColumn<QString>("serial");
        QTest::addColumn<QString>("rnm");
        // In every row the first ten characters of the result are the number field, left-padded
        // with zeros to ten, and the last six vary with all three inputs.
        QTest::newRow("example") << "1" << "1234567890" << "1" << "0000000001010564";
        QTest::newRow("all empty: 42 zeros") << "" << "" << "" << "0000000000027160";
        // The widths are 10 + 12 + 20 = 42 characters, the 42 zeros the empty row stands for.
        QTest::newRow("full widths") << "1234567890" << "123456789012" << "12345678901234567890" << "1234567890044827";
        // Compared with the next row, "1.5" and "15" give different results, so the dot is not
        // stripped before the computation.
        QTest::newRow("dot counts like a digit") << "7" << "1.5" << "3" << "0000000007033630";
        QTest::newRow("without the dot") << "7" << "15" << "3" << "0000000007005273";
    }

    void generate()
    {
        QFETCH(QString, number);
        QFETCH(QString, inn);
        QFETCH(QString, serial);
        QFETCH(QString, rnm);
        m_page->edtNumber->setText(number);
        m_page->edtINN->setText(inn);
        m_page->edtSerial->setText(serial);
        m_page->btnOpenDrawer->click();
        QCOMPARE(m_page->edtRNM->text(), rnm);
        // No driver call.
        QVERIFY(world().callNames().isEmpty());
        QVERIFY(m_page->btnGetSerial->isEnabled());
    }

    void typingIsLimited()
    {
        // Letters and the minus are refused, one dot is taken, and the text stops at ten
        // characters: "1234" + "." + "56789".
        QTest::keyClicks(m_page->edtNumber, QStringLiteral("12a3-4.5678901234"));
        QCOMPARE(m_page->edtNumber->text(), QStringLiteral("1234.56789"));
        QTest::keyClicks(m_page->edtINN, QStringLiteral("1234567890123"));
        QCOMPARE(m_page->edtINN->text(), QStringLiteral("123456789012"));
    }

    void serialFromDevice()
    {
        m_page->btnGetSerial->click();
        // Exactly one driver call is made, and the emulator's default serial fills the field.
        QCOMPARE(world().callNames(), QStringList{"ReadSerialNumber"});
        QCOMPARE(m_page->edtSerial->text(), QStringLiteral("0000000000001234"));
    }

    void longSerialIsCutForTheNumber()
    {
        // A 24-character serial is scripted. With the 14-character number set directly, the result
        // equals the "full widths" row, so the number is cut to 10 characters and the serial to
        // 20.
        script(VelmoId::ReadSerialNumber, {{VelmoId::SerialNumber, "123456789012345678901234"}});
        m_page->btnGetSerial->click();
        // Shown whole; the number uses its first 20 characters.
        QCOMPARE(m_page->edtSerial->text(), QStringLiteral("123456789012345678901234"));
        m_page->edtNumber->setText("12345678901234");
        m_page->edtINN->setText("123456789012");
        m_page->btnOpenDrawer->click();
        QCOMPARE(m_page->edtRNM->text(), QStringLiteral("1234567890044827"));
    }

    void failedSerialRequestKeepsTheField()
    {
        m_page->edtSerial->setText("42");
        // The request is scripted to return -1, so the page gets a failing result and must leave
        // the old "42" in place.
        script(VelmoId::ReadSerialNumber, {{VelmoId::SerialNumber, "999"}}, -1);
        m_page->btnGetSerial->click();
        QCOMPARE(m_page->edtSerial->text(), QStringLiteral("42"));
        QVERIFY(m_errors.isEmpty()); // ends silently; the information panel shows the code
        QVERIFY(m_page->btnGetSerial->isEnabled());
        QVERIFY(m_page->btnOpenDrawer->isEnabled());
    }
};

QTEST_MAIN(TestFmRNM)
#include "tst_fmurnm.moc"

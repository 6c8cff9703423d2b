/*
 * Tests the register page: each of its three buttons reads one kind of register by the number in
 * the spin box and fills the read-only name and content edits, whose amount form depends on the
 * driver's point position. A failed read, here a number the emulator rejects with 51, clears both
 * edits and leaves every button enabled. PageFixture holds the temporary home, the page and the
 * collected exception messages, and its initTestCase, init and cleanup are forwarded from this
 * class's slots.
 */
#include "ExceptionGuard.h"
#include "PageTest.h"
#include "TempHome.h"
#include "VelmoEmulator.h"
#include "fmuTotalizers.h"
#include "untDriver.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

using namespace PageTest;

class TestFmTotalizers : public QObject
{
    Q_OBJECT

    PageFixture<TfmTotalizers> m_fixture;
    // These references point into the fixture; m_page refers to the fixture's pointer itself, so
    // it follows the page the fixture creates anew in each init.
    TempHome &m_home = m_fixture.home;
    TfmTotalizers *&m_page = m_fixture.page;
    QStringList &m_errors = m_fixture.errors;

    // Finds a button of the page by object name through the fixture, so data rows can name the
    // button they press.
    QPushButton *button(const QString &name) const { return m_fixture.button(name); }

private Q_SLOTS:
    void initTestCase() { m_fixture.initTestCase(); }
    void init() { m_fixture.init(); }
    void cleanup() { m_fixture.cleanup(); }

    void controls()
    {
        QCOMPARE(m_page->windowTitle(), "Регистры");
        QCOMPARE(m_page->seRegisterNumber->value(), 0);
        QVERIFY(m_page->edtRegName->isReadOnly());
        QVERIFY(m_page->edtRegContent->isReadOnly());
        QCOMPARE(m_page->btnGetOperationReg->text(), "Операционный регистр");
        QCOMPARE(m_page->btnGetCashReg->text(), "Денежный регистр");
        QCOMPARE(m_page->btnGetCashRegEx->text(), "Денежный регистр (K)");
    }

    void readShowsNameAndContent_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("method");
        QTest::addColumn<int>("number");
        QTest::addColumn<bool>("pointPosition");
        QTest::addColumn<QString>("regName");
        QTest::addColumn<QString>("content");
        // A count shows in the amount form as that many whole units.
        QTest::newRow("operation") << "btnGetOperationReg" << int(VelmoId::GetOperationReg) << 12 << true
                                   << "Количество продаж в 13 отдел" << "5,00";
        QTest::newRow("operation, whole units") << "btnGetOperationReg" << int(VelmoId::GetOperationReg) << 12
                                                << false << "Количество продаж в 13 отдел" << "5";
        QTest::newRow("cash") << "btnGetCashReg" << int(VelmoId::GetCashReg) << 2 << true
                              << "Накопление продаж в 3 отдел" << "247,40";
        QTest::newRow("cash, whole units") << "btnGetCashReg" << int(VelmoId::GetCashReg) << 2 << false
                                           << "Накопление продаж в 3 отдел" << "247";
        QTest::newRow("extended") << "btnGetCashRegEx" << int(VelmoId::GetCashRegEx) << 4100 << true
                                  << "Расширенный денежный регистр 4100" << "12,00";
    }
    void readShowsNameAndContent()
    {
        QFETCH(QString, name);
        QFETCH(int, method);
        QFETCH(int, number);
        QFETCH(bool, pointPosition);
        QFETCH(QString, regName);
        QFETCH(QString, content);
        // Operation register 12 holds 5 and cash register 2 holds raw 2474000; with point position
        // on these show as "5,00" and "247,40", with it off as "5" and "247".
        device([](EmulatedDevice &d) {
            d.registers.operation[12] = 5;
            d.registers.cash[2] = Currency::fromRaw(2474000);
        });
        // Sets the driver's point position before the read, so the same stored value is shown with
        // or without its fraction.
        Driver().setPointPosition(pointPosition);
        m_page->seRegisterNumber->setValue(number);
        button(name)->click();
        // Exactly one device call is made, of the method that belongs to the pressed button,
        // carrying the spin box number.
        QCOMPARE(world().callIds(), QList<int>{method});
        QCOMPARE(world().lastCall(method).input(VelmoId::RegisterNumber), QVariant(number));
        QCOMPARE(m_page->edtRegName->text(), regName);
        QCOMPARE(m_page->edtRegContent->text(), content);
        QVERIFY(allButtonsEnabled(m_page));
    }

    void failedReadClearsBothEdits_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("operation") << "btnGetOperationReg";
        QTest::newRow("cash") << "btnGetCashReg";
        QTest::newRow("extended") << "btnGetCashRegEx";
    }
    void failedReadClearsBothEdits()
    {
        QFETCH(QString, name);
        m_page->edtRegName->setText("name");
        m_page->edtRegContent->setText("1,00");
        // Register 5000 makes the emulator fail with 51, and the text preset in both edits must be
        // cleared by the failed read.
        m_page->seRegisterNumber->setValue(5000);
        button(name)->click();
        QCOMPARE(Driver().ResultCode(), 51);
        QCOMPARE(m_page->edtRegName->text(), QString());
        QCOMPARE(m_page->edtRegContent->text(), QString());
        QVERIFY(allButtonsEnabled(m_page));
    }
};

QTEST_MAIN(TestFmTotalizers)
#include "tst_fmutotalizers.moc"

/*
 * Checks the print operations page: each button must make exactly one device call, and that call
 * must write exactly the inputs listed for it, in the listed order. The data rows give each
 * button's name, the expected method and name/value pairs. The test sets every control away from
 * its default first, so each expected value shows which control feeds which input. The emulated
 * device is reset and a new page is built before each test.
 */
#include "ExceptionGuard.h"
#include "PageTest.h"
#include "TempHome.h"
#include "VelmoEmulator.h"
#include "fmuPrintOperations.h"
#include "untDriver.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

using namespace PageTest;

class TestFmPrintOperations : public QObject
{
    Q_OBJECT

    TempHome m_home;
    // Created in init() and deleted in cleanup().
    TfmPrintOperations *m_page = nullptr;

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_home.isValid()); }

    void init()
    {
        resetDevice();
        m_page = new TfmPrintOperations;
        m_page->show();
    }

    void cleanup()
    {
        delete m_page;
        m_page = nullptr;
    }

    void controls()
    {
        QCOMPARE(m_page->objectName(), QStringLiteral("fmPrintOperations"));
        QVERIFY(m_page->chbUseReceiptRibbon2->isChecked());
        QVERIFY(m_page->chbUseJournalRibbon2->isChecked());
        QVERIFY(!m_page->chkUseSlipDocument->isChecked());
        QCOMPARE(m_page->seStringQuantity->value(), 15);
        QCOMPARE(m_page->sePeriod->value(), 1);
        QCOMPARE(m_page->sePeriod->maximum(), 99);
        QCOMPARE(m_page->cbCutType->itemText(1), QStringLiteral("неполная"));
        QCOMPARE(m_page->cbJrnOperationType->itemText(1), QStringLiteral("Очистка"));
    }

    void buttons_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("method");
        // The inputs are looked up by name with findVelmoMember, so each name must match a known
        // member.
        QTest::addColumn<QVariantList>("inputs"); // name, value, name, value ... in the order set
        QTest::newRow("продвинуть") << "btnFeedDocument" << "FeedDocument"
                                    << QVariantList{"UseReceiptRibbon", false, "UseJournalRibbon", true,
                                                    "UseSlipDocument", true, "StringQuantity", 3};
        QTest::newRow("начать") << "btnTest" << "Test" << QVariantList{"RunningPeriod", 5};
        QTest::newRow("прервать") << "btnInterruptTest" << "InterruptTest" << QVariantList();
        // Index 1 of the cut type box ("неполная") is sent as CutType true.
        QTest::newRow("отрезать неполностью") << "btnCutCheck" << "CutCheck" << QVariantList{"CutType", true};
        QTest::newRow("продолжить") << "btnContinuePrint" << "ContinuePrint" << QVariantList();
        QTest::newRow("контрольная лента") << "btnJournalOperation" << "JournalOperation"
                                           << QVariantList{"OperationType", 1};
    }

    void buttons()
    {
        QFETCH(QString, button);
        QFETCH(QString, method);
        QFETCH(QVariantList, inputs);
        // These values differ from the defaults, so each expected input shows where it came from.
        m_page->chbUseReceiptRibbon2->setChecked(false);
        m_page->chkUseSlipDocument->setChecked(true);
        m_page->seStringQuantity->setValue(3);
        m_page->sePeriod->setValue(5);
        m_page->cbCutType->setCurrentIndex(1);
        m_page->cbJrnOperationType->setCurrentIndex(1);
        m_page->findChild<QPushButton *>(button)->click();
        // Exactly one call, to the expected method.
        QCOMPARE(world().callNames(), QStringList{method});
        const VelmoCall c = world().lastCall();
        QStringList names;
        for (int i = 0; i < inputs.size(); i += 2) {
            names << inputs[i].toString();
            QCOMPARE(c.input(findVelmoMember(inputs[i].toString())->id), inputs[i + 1]);
        }
        // Every input is written, and only those inputs, in the same order as the row lists them.
        QCOMPARE(c.writtenNames(), names);
        QVERIFY(allButtonsEnabled(m_page));
    }

    void fullCutIsFalse()
    {
        m_page->cbCutType->setCurrentIndex(0);
        m_page->btnCutCheck->click();
        // Index 0 of the cut type box is sent as false.
        QCOMPARE(world().lastCall(VelmoId::CutCheck).input(VelmoId::CutType).toBool(), false);
    }
};

// Builds the Qt application object and runs every private slot as a test.
QTEST_MAIN(TestFmPrintOperations)
#include "tst_fmuprintoperations.moc"

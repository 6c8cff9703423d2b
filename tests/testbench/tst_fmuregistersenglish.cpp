/*
 * Builds the reports, table and register pages with the interface language switched to English for
 * the whole run, on a device reset once in initTestCase. It checks captions and what the pages
 * write to their memos. A single TempHome member lives for the whole run, and each test builds its
 * own pages.
 */
#include "LangUtils.h"
#include "PageTest.h"
#include "TempHome.h"
#include "VelmoEmulator.h"
#include "fmuCashTotalizer.h"
#include "fmuReports.h"
#include "fmuTable.h"
#include "fmuTotalizers.h"
#include "fmuWorkTotalizer.h"
#include "untDriver.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

// The reports, tables and register pages with the English catalogue: their texts and the names the
// driver gives the registers come through the catalogue, the device's tables keep their own texts.
class TestFmRegistersEnglish : public QObject
{
    Q_OBJECT

    TempHome m_home;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        // The language is set and read back before any page is built, so every page constructed
        // later in the run is created under English.
        SetLanguage(QStringLiteral("EN"));
        QCOMPARE(GetLanguage(), QStringLiteral("EN"));
        // The device is reset once; later tests read its tables and registers as they stand.
        PageTest::resetDevice();
    }

    void reports()
    {
        TfmReports page;
        QCOMPARE(page.windowTitle(), QStringLiteral("Reports"));
        QCOMPARE(page.btnPrintReportWithCleaning->text(), QStringLiteral("Close shift"));
        QCOMPARE(page.btnFNBuildCalculationStateReport->text(), QStringLiteral("Settlement state report"));
    }

    void table()
    {
        TfmTable page;
        QCOMPARE(page.btnReadTable->text(), QStringLiteral("Read table"));
        page.seTableNumber->setValue(2);
        page.btnReadTable->click();
        // Table 2's first field comes back with the device's own name "Пароль", while the labels
        // around it and the type word are English.
        QCOMPARE(PageTest::memoLines(page.Memo),
                 (QStringList{"Field name: Пароль", "Field type: number", "Field size: 4", "Min. value: 0",
                              "Max. value: 99999999"}));
    }

    void registers()
    {
        TfmTotalizers single;
        QCOMPARE(single.btnGetCashRegEx->text(), QStringLiteral("Cash register (K)"));
        TfmWorkTotalizer work;
        QCOMPARE(work.btnReadAll->text(), QStringLiteral("Read all"));
        TfmCashTotalizer cash;
        QCOMPARE(cash.btnStop->text(), QStringLiteral("Stop"));
        cash.btnReadCashRegsEx->click();
        const QStringList lines = PageTest::memoLines(cash.Memo);
        QCOMPARE(lines.at(1), QStringLiteral(" CASH REGISTERS (K):"));
        QVERIFY2(lines.at(3).startsWith(QStringLiteral(" 4096.Extended cash register 4096")), qPrintable(lines.at(3)));
    }
};

QTEST_MAIN(TestFmRegistersEnglish)
#include "tst_fmuregistersenglish.moc"

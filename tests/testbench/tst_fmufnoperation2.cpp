/*
 * Tests the correction-receipt page TfmFNOperation2 against the emulated device. Each test fills
 * the page's widgets, may script the device's reply with script(), and clicks a button. It then
 * checks the logged call (its method, the property names written in order, and their values) and
 * the lines in the memo. init builds a fresh, shown page over a reset device before every test,
 * and cleanup deletes it, so nothing carries over between tests. Messages the page would display
 * are collected in m_errors by the handler set once in initTestCase. The later tests also drive
 * the emulator directly through TVelmo and compare totals taken by counted() before and after a
 * correction.
 */
#include "ExceptionGuard.h"
#include "PageTest.h"
#include "TempHome.h"
#include "VelmoEmulator.h"
#include "fmuFNOperation2.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using namespace PageTest;

namespace {

// What a correction of a sale adds up in: the shift's corrections, a department's sales and the
// non-clearable sum of corrections of sales.
struct Counted
{
    // Currency totals read from the emulator's registers; the defaulted == below lets a whole
    // snapshot be compared at once.
    Currency corrections, department, nonClearable;
    // Number of corrections made in the shift, read from an operation register rather than a cash
    // register.
    int count = 0;
    bool operator==(const Counted &) const = default;
};

// Takes a snapshot of the totals a correction may touch, so a test can subtract one snapshot taken
// before from one taken after.
Counted counted()
{
    Counted c;
    c.corrections = cashRegister(EmuRegisters::Corrections);
    c.count = operationRegister(EmuRegisters::Corrections);
    c.department = cashRegister(EmuRegisters::Departments + 2); // sales in department 3
    // Row 5, entry 0 of the device's non-clearable table is the figure compared. value() returns a
    // default Currency when that row or entry is absent, instead of indexing past the end.
    c.nonClearable = world().withDevice({}, [](EmulatedDevice *d) { return d->params.nonClearableEx.value(5).value(0); });
    return c;
}

} // namespace

class TestFmFNOperation2 : public QObject
{
    Q_OBJECT

    TempHome m_home;
    TfmFNOperation2 *m_page = nullptr;
    QStringList m_errors;

    // Expected memo for the reply scripted by results(). FiscalSign -1 is shown as 4294967295, its
    // unsigned 32-bit reading.
    QStringList resultLines() const
    {
        return {line("Номер чека", "7"), line("Номер ФД", "42"), line("Фискальный признак", "4294967295")};
    }

    // Device reply scripted for the build calls; resultLines() is the memo the page must print
    // from it.
    VelmoValues results() const
    {
        return {{VelmoId::ReceiptNumber, 7}, {VelmoId::DocumentNumber, 42}, {VelmoId::FiscalSign, -1}};
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        // Errors the page would show go into m_errors instead of a dialog, so tests can assert on
        // their exact text or on their absence.
        setExceptionDisplay([this](const QString &message) { m_errors << message; });
    }

    void init()
    {
        // The device is reset before the page is built, so nothing a previous test left on the
        // emulator is seen.
        resetDevice();
        m_errors.clear();
        m_page = new TfmFNOperation2;
        m_page->show();
        // Waits until the page is really on screen before its buttons are clicked.
        QVERIFY(QTest::qWaitForWindowExposed(m_page));
    }

    void cleanup()
    {
        delete m_page;
        m_page = nullptr;
    }

    void v1SendsOnlyTheSumAndType()
    {
        m_page->edtSumms[0]->setText("100");
        // A non-number here would raise an error if the version-1 build parsed the second sum; the
        // empty m_errors check proves it does not.
        m_page->edtSumms[1]->setText("x"); // not read
        m_page->cbCalculationSign->setCurrentIndex(1);
        m_page->cbCorrectionType->setCurrentIndex(1);
        // The reply is scripted before the click, so the call returns these results and the memo
        // can be compared.
        script(VelmoId::FNBuildCorrectionReceipt, results());
        m_page->btnBuildCorrection->click();
        QVERIFY(m_errors.isEmpty());
        const VelmoCall c = world().lastCall();
        QCOMPARE(c.methodName(), QStringLiteral("FNBuildCorrectionReceipt"));
        // Version 1 writes exactly these two properties; with both combos at index 1 the type
        // written is 3.
        QCOMPARE(c.writtenNames(), (QStringList{"Summ1", "CheckType"}));
        QCOMPARE(c.input(VelmoId::CheckType).toInt(), 3);
        QCOMPARE(memoLines(m_page->Memo), resultLines());
    }

    // Each combo index maps to the bit 1 << index: index 0 gives 1, index 3 gives 8, index 5 gives
    // 32.
    void taxSystemBits_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("code");
        QTest::newRow("Общая") << 0 << 1;
        QTest::newRow("ЕНВД") << 3 << 8;
        QTest::newRow("ПСН") << 5 << 32;
    }

    void taxSystemBits()
    {
        QFETCH(int, index);
        QFETCH(int, code);
        m_page->cbTaxSystem->setCurrentIndex(index);
        m_page->btnBuildCorrection2->click();
        QCOMPARE(world().lastCall().input(VelmoId::TaxType).toInt(), code);
    }

    void buildsSendTheirSums_data()
    {
        QTest::addColumn<bool>("v3");
        QTest::addColumn<int>("count");
        // v2 writes Summ1 to Summ12 and v3 writes Summ1 to Summ16, each followed by the same three
        // type properties.
        QTest::newRow("v2") << false << 12;
        QTest::newRow("v3") << true << 16;
    }

    void buildsSendTheirSums()
    {
        QFETCH(bool, v3);
        QFETCH(int, count);
        // Every field i holds i + 1, so the last sum written must equal count units, e.g. Summ16 =
        // 16 for v3.
        for (int i = 0; i < 16; ++i)
            m_page->edtSumms[i]->setText(QString::number(i + 1));
        m_page->cbCorrectionType->setCurrentIndex(1);
        const int method = v3 ? VelmoId::FNBuildCorrectionReceipt3 : VelmoId::FNBuildCorrectionReceipt2;
        script(method, results());
        (v3 ? m_page->btnBuildCorrection3 : m_page->btnBuildCorrection2)->click();
        const VelmoCall c = world().lastCall();
        QCOMPARE(c.method, method);
        QStringList expected;
        for (int i = 1; i <= count; ++i)
            expected << QStringLiteral("Summ%1").arg(i);
        expected << "CorrectionType" << "CalculationSign" << "TaxType";
        QCOMPARE(c.writtenNames(), expected);
        // Checks that the highest field the method uses is the right one: Summ12 carries 12 for
        // v2, and Summ16 carries 16 for v3.
        QCOMPARE(c.input(findVelmoMember(QStringLiteral("Summ%1").arg(count))->id), QVariant::fromValue(Currency::fromUnits(count)));
        QCOMPARE(c.input(VelmoId::CorrectionType).toInt(), 1);
        QCOMPARE(c.input(VelmoId::CalculationSign).toInt(), 1);
        QCOMPARE(memoLines(m_page->Memo), resultLines());
    }

    // The combined button opens the receipt, sends the basis as two tags and then builds with
    // version 2. The document number goes as tag 1179 of type 7 (string), and the date as tag 1178
    // of type 6 (date-time).
    void combinedSendsTheBasis()
    {
        m_page->edtDocNumber->setText("П-17");
        m_page->dtpDate->setDate(QDate(2026, 4, 1));
        script(VelmoId::FNBuildCorrectionReceipt2, results());
        m_page->btnBuildCorrectionWithBasis->click();
        QVERIFY(m_errors.isEmpty());
        QCOMPARE(world().callNames(), (QStringList{"FNBeginCorrectionReceipt", "FNSendTag", "FNSendTag",
                                                   "FNBuildCorrectionReceipt2"}));
        const auto tags = world().calls(VelmoId::FNSendTag);
        QCOMPARE(tags[0].input(VelmoId::TagNumber).toInt(), 1179);
        QCOMPARE(tags[0].input(VelmoId::TagType).toInt(), 7);
        QCOMPARE(tags[0].input(VelmoId::TagValueStr).toString(), QStringLiteral("П-17"));
        QCOMPARE(tags[1].input(VelmoId::TagNumber).toInt(), 1178);
        QCOMPARE(tags[1].input(VelmoId::TagType).toInt(), 6);
        // Only a date is picked, so the time sent is midnight.
        QCOMPARE(tags[1].input(VelmoId::TagValueDateTime).toDateTime(), QDateTime(QDate(2026, 4, 1), QTime(0, 0)));
        QCOMPARE(memoLines(m_page->Memo), resultLines());
    }

    // Each row makes one step fail; the expected log ends at that step.
    void combinedStopsAfterAFailedStep_data()
    {
        QTest::addColumn<int>("failing");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("begin") << int(VelmoId::FNBeginCorrectionReceipt) << QStringList{"FNBeginCorrectionReceipt"};
        QTest::newRow("first tag") << int(VelmoId::FNSendTag) << QStringList{"FNBeginCorrectionReceipt", "FNSendTag"};
    }

    void combinedStopsAfterAFailedStep()
    {
        QFETCH(int, failing);
        QFETCH(QStringList, calls);
        m_page->Memo->setPlainText("old");
        // Makes the chosen method return code 2, so the remaining steps must not be called.
        world().scriptResults(failing, {2});
        m_page->btnBuildCorrectionWithBasis->click();
        QVERIFY(m_errors.isEmpty());
        QCOMPARE(world().callNames(), calls);
        // A failed step still clears the old memo text and leaves it empty, shows no error
        // message, and re-enables the buttons.
        QCOMPARE(m_page->Memo->toPlainText(), QString());
        QVERIFY(allButtonsEnabled(m_page));
    }

    // A correction receipt begun is the document open: every status shows it, and what an open
    // document refuses it refuses, until it is built or dropped.
    void begunCorrectionIsTheOpenDocument()
    {
        // The correction receipt is begun through the page, then inspected and refused through a
        // separate TVelmo on the same emulator.
        m_page->btnBeginCorrection->click();
        QCOMPARE(Driver().ResultCode(), 0);
        TVelmo v;
        QCOMPARE(v.GetShortECRStatus(), 0);
        QCOMPARE(v.ECRMode(), 8);
        QCOMPARE(v.GetECRStatus(), 0);
        QCOMPARE(v.ECRMode(), 8);
        QCOMPARE(v.FNGetStatus(), 0);
        // While the correction is open, the current document reads 0x14 and mode 8; the opening
        // calls below each return 74.
        QCOMPARE(v.FNCurrentDocument(), 0x14);
        QCOMPARE(v.FNSessionState(), 1); // begun, it opened the shift
        v.setCheckType(0);
        QCOMPARE(v.OpenCheck(), 74);
        QCOMPARE(v.PrintReportWithCleaning(), 74);
        QCOMPARE(v.PrintReportWithoutCleaning(), 74);
        v.setSumm1(Currency::fromUnits(5));
        QCOMPARE(v.CashIncome(), 74);
        // Rebooting drops the open document: the mode falls back to 2 and the current document to
        // 0.
        QCOMPARE(v.RebootKKT(), 0);
        QCOMPARE(v.GetShortECRStatus(), 0);
        QCOMPARE(v.ECRMode(), 2);
        QCOMPARE(v.FNGetStatus(), 0);
        QCOMPARE(v.FNCurrentDocument(), 0);
        m_page->btnBuildCorrection2->click();
        // With the begun document gone, the version-2 build returns 2.
        QCOMPARE(Driver().ResultCode(), 2); // nothing begun to build
    }

    // A correction counts the same whichever way it is made: among the shift's corrections and in
    // the non-clearable sums of corrections, never among a department's sales.
    void oneCorrectionOneRule_data()
    {
        QTest::addColumn<int>("road"); // 0 with its basis, 1 the older build, 2 opened and closed with an item
        QTest::newRow("with basis") << 0;
        QTest::newRow("older build") << 1;
        QTest::newRow("of an item") << 2;
    }
    void oneCorrectionOneRule()
    {
        QFETCH(int, road);
        // Snapshot before the correction; each path must add the same amounts to it.
        const Counted before = counted();
        if (road == 2) {
            TVelmo v;
            v.setCheckType(0);
            QCOMPARE(v.FNOpenCheckCorrection(), 0);
            // The item is added and the receipt closed through the test helpers. Even so, the
            // department total compared below must not change.
            QCOMPARE(addItem(v, Currency::fromUnits(100), 1, 3), 0);
            QCOMPARE(closeReceipt(v, Currency::fromUnits(100)), 0);
        } else {
            m_page->edtSumms[0]->setText("100");
            (road == 0 ? m_page->btnBuildCorrectionWithBasis : m_page->btnBuildCorrection)->click();
            // Both page paths make one correction of 100 from the first sum field.
            QCOMPARE(Driver().ResultCode(), 0);
        }
        const Counted after = counted();
        // Each path adds 100 to the corrections and to the non-clearable sum, adds one to the
        // count, and leaves the department untouched.
        QCOMPARE(after.corrections - before.corrections, Currency::fromUnits(100));
        QCOMPARE(after.count - before.count, 1);
        QCOMPARE(after.nonClearable - before.nonClearable, Currency::fromUnits(100));
        QCOMPARE(after.department, before.department);
    }

    // A negative correction would make a non-clearable sum go down: refused.
    void negativeCorrectionRefused_data()
    {
        QTest::addColumn<QString>("buttonName");
        QTest::newRow("with basis") << "btnBuildCorrectionWithBasis";
        QTest::newRow("older build") << "btnBuildCorrection";
    }
    void negativeCorrectionRefused()
    {
        QFETCH(QString, buttonName);
        const Counted before = counted();
        TVelmo v;
        QCOMPARE(v.FNGetStatus(), 0);
        // The last document number is kept so the test can bound how many documents the refused
        // attempt produced.
        const int last = v.DocumentNumber();
        m_page->edtSumms[0]->setText("-1000");
        m_page->findChild<QPushButton *>(buttonName)->click();
        // A sum of -1000 is refused with code 51, and every total in the snapshot is left as it
        // was.
        QCOMPARE(Driver().ResultCode(), 51);
        QVERIFY(counted() == before);
        QCOMPARE(v.FNGetStatus(), 0);
        QVERIFY(v.DocumentNumber() <= last + 1); // at most the shift's opening report
        QVERIFY(m_errors.isEmpty());
    }

    // An unparseable fifth field stops the v3 build before any device call; the message names
    // Summ5 (index 4 plus one).
    void badSumStopsBeforeTheBuild()
    {
        m_page->edtSumms[4]->setText("1.2.3");
        m_page->btnBuildCorrection3->click();
        QCOMPARE(m_errors, QStringList{QStringLiteral("Некорректное значение в поле\r\n\"Summ5\"")});
        QVERIFY(world().callNames().isEmpty());
    }
};

// QTEST_MAIN supplies main() and runs every private slot as a test, with init and cleanup around
// each.
QTEST_MAIN(TestFmFNOperation2)
#include "tst_fmufnoperation2.moc"

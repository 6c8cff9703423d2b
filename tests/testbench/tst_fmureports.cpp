/*
 * Tests the reports page TfmReports against the emulated device. The checks cover the captions and
 * hints of its twelve buttons, the call and password each report button sends, and what the page
 * writes to memResult on success and on refusal. They also cover key-update output after opening a
 * shift on model 254, the calculation-state report, and how the device keeps the shift, its report
 * buffer, registers and printed reports as the buttons drive it. PageFixture holds the page,
 * temporary home and collected errors; the slots forward initTestCase, init and cleanup to it.
 * Helpers make receipts through a separate driver object and read the print log.
 */
#include "ExceptionGuard.h"
#include "PageTest.h"
#include "PrinterTypes.h"
#include "TempHome.h"
#include "VelmoEmulator.h"
#include "fmuReports.h"
#include "untDriver.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using namespace PageTest;

namespace {

// A receipt of one item of the type (1 sale .. 4 purchase return) in a department, paid in cash
// (and by card); 0 when the device took it.
int receipt(int type, const char *price, int department, const char *cash, const char *card = "0")
{
    // Each amount text is parsed with Currency::parse and the result is taken as is, so callers
    // pass only valid amounts such as "100.50".
    auto money = [](const char *text) { return *Currency::parse(QString::fromLatin1(text)); };
    TVelmo v;
    // A nonzero code from addItem is returned at once, and the receipt is never closed.
    if (const int code = addItem(v, money(price), type, department))
        return code;
    return closeReceipt(v, money(cash), money(card));
}

QStringList printedTexts()
{
    // Texts of every entry in the device's print log, in log order. Tests clear the log first to
    // see only one report.
    QStringList texts;
    for (const VelmoPrinted &p : world().printLog())
        texts << p.text;
    return texts;
}

// The value of a printed line "NAME: value".
QString printedValue(const QStringList &lines, const QString &name)
{
    for (const QString &line : lines)
        if (line.startsWith(name + QStringLiteral(": ")))
            return line.mid(name.size() + 2);
    return QStringLiteral("<none>");
}

} // namespace

class TestFmReports : public QObject
{
    Q_OBJECT

    PageFixture<TfmReports> m_fixture;
    // These references bind to the fixture's members, which works because m_fixture is declared
    // above them and so is built first.
    TempHome &m_home = m_fixture.home;
    TfmReports *&m_page = m_fixture.page;
    QStringList &m_errors = m_fixture.errors;

    QPushButton *button(const QString &name) const { return m_fixture.button(name); }

    // Rows for the ten report buttons, each paired with the method id the emulator records for it;
    // shared by two data-driven tests.
    static void addReportRows()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("method");
        QTest::newRow("departments") << "btnPrintDepartmentReport" << int(VelmoId::PrintDepartmentReport);
        QTest::newRow("close shift") << "btnPrintReportWithCleaning" << int(VelmoId::PrintReportWithCleaning);
        QTest::newRow("taxes") << "btnPrintTaxReport" << int(VelmoId::PrintTaxReport);
        QTest::newRow("operation registers") << "btnPrintOperationReg" << int(VelmoId::PrintOperationReg);
        QTest::newRow("x report") << "btnPrintReportWithoutCleaning" << int(VelmoId::PrintReportWithoutCleaning);
        QTest::newRow("into buffer") << "btnPrintZReportInBuffer" << int(VelmoId::PrintZReportInBuffer);
        QTest::newRow("from buffer") << "btnPrintZReportFromBuffer" << int(VelmoId::PrintZReportFromBuffer);
        QTest::newRow("cashiers") << "btnPrintCashierReport" << int(VelmoId::PrintCashierReport);
        QTest::newRow("hourly") << "btnPrintHourlyReport" << int(VelmoId::PrintHourlyReport);
        QTest::newRow("wares") << "btnPrintWareReport" << int(VelmoId::PrintWareReport);
    }

private Q_SLOTS:
    void initTestCase() { m_fixture.initTestCase(); }
    void init() { m_fixture.init(); }
    void cleanup() { m_fixture.cleanup(); }

    void controls_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("hint");
        QTest::newRow("1") << "btnPrintDepartmentReport" << "Снять отчёт по отделам" << "PrintDepartmentReport";
        QTest::newRow("2") << "btnPrintReportWithCleaning" << "Закрыть смену" << "PrintReportWithCleaning";
        QTest::newRow("3") << "btnPrintTaxReport" << "Снять отчет по налогам" << "PrintTaxReport";
        QTest::newRow("4") << "btnPrintOperationReg" << "Печать операционных регистров" << "PrintOperationReg";
        QTest::newRow("5") << "btnPrintReportWithoutCleaning" << "Снять отчёт без гашения" << "PrintReportWithoutCleaning";
        QTest::newRow("6") << "btnOpenSession" << "Открыть смену" << "OpenSession";
        QTest::newRow("7") << "btnPrintZReportInBuffer" << "Снять отчёт с гашением в буфер" << "PrintZReportInBuffer";
        QTest::newRow("8") << "btnPrintZReportFromBuffer" << "Распечатать отчёт с гашением из буфера"
                           << "PrintZReportFromBuffer";
        QTest::newRow("9") << "btnPrintCashierReport" << "Снять отчёт по кассирам" << "PrintCashierReport";
        QTest::newRow("10") << "btnPrintHourlyReport" << "Снять отчёт почасовой" << "PrintHourlyReport";
        QTest::newRow("11") << "btnPrintWareReport" << "Снять отчёт по товарам" << "PrintWareReport";
        QTest::newRow("12") << "btnFNBuildCalculationStateReport" << "Отчет о состоянии расчетов"
                            << "FNBuildCalculationStateReport";
    }
    void controls()
    {
        QFETCH(QString, name);
        QFETCH(QString, caption);
        QFETCH(QString, hint);
        QCOMPARE(m_page->windowTitle(), "Отчеты");
        // Every row also rechecks the page-wide facts: twelve buttons in all and a read-only
        // result memo.
        QCOMPARE(m_page->findChildren<QPushButton *>().size(), 12);
        QCOMPARE(button(name)->text(), caption);
        QCOMPARE(button(name)->toolTip(), hint);
        QVERIFY(m_page->memResult->isReadOnly());
        QCOMPARE(m_page->memResult->objectName(), "memResult");
    }

    // The page sets nothing: the report goes with the driver's current password.
    void reportSendsItsMethodWithThePassword_data() { addReportRows(); }
    void reportSendsItsMethodWithThePassword()
    {
        QFETCH(QString, name);
        QFETCH(int, method);
        // An open shift and one buffered report let every row succeed, including closing the shift
        // and printing from the buffer.
        device([](EmulatedDevice &d) {
            d.openSession();
            d.reports.buffered = {{QStringLiteral("СУТОЧНЫЙ ОТЧЕТ С ГАШЕНИЕМ")}};
        });
        Driver().setPassword(29);
        m_page->memResult->setPlainText("old");
        button(name)->click();
        // Exactly one call, and the only input written into it is the password 29 set on the
        // shared driver just before.
        QCOMPARE(world().callIds(), QList<int>{method});
        const VelmoCall c = world().lastCall(method);
        QCOMPARE(c.input(VelmoId::Password), QVariant(29));
        QCOMPARE(c.writtenIds(), QList<int>{VelmoId::Password});
        QCOMPARE(c.resultCode, 0);
        // A successful report clears the "old" text and writes nothing.
        QCOMPARE(m_page->memResult->toPlainText(), QString());
        QVERIFY(allButtonsEnabled(m_page));
    }

    // A refused report leaves its result to the information panel.
    void refusedReportShowsNothing_data() { addReportRows(); }
    void refusedReportShowsNothing()
    {
        QFETCH(QString, name);
        QFETCH(int, method);
        // The emulator answers this method with result 74. The driver then reports 74, the memo
        // stays empty, and all buttons are enabled again.
        world().scriptResults(method, {74});
        button(name)->click();
        QCOMPARE(Driver().ResultCode(), 74);
        QCOMPARE(m_page->memResult->toPlainText(), QString());
        QVERIFY(allButtonsEnabled(m_page));
    }

    void openShiftShowsKeyUpdatesOnModel254_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("updated") << 0 << 12 << QStringList{"ОБНОВЛЕНО КЛЮЧЕЙ: 3, ОШИБОК НЕТ"};
        // Both bits: the longer advice only.
        QTest::newRow("bits 0 and 1")
            << 254 << 3
            << QStringList{"Обновление не требуется",
                           "Обновление ключей проверки не выполнено. Обратитесь в службу технической поддержки"};
        QTest::newRow("bit 0") << 255 << 1 << QStringList{"НЕТ СВЯЗИ", "Обновление ключей проверки не выполнено."};
        // Result code 3 gives only the storage error description, with no advice line, since the
        // status is 0.
        QTest::newRow("storage error") << 3 << 0 << QStringList{GetFNErrorDescription(3)};
    }
    void openShiftShowsKeyUpdatesOnModel254()
    {
        QFETCH(int, code);
        QFETCH(int, status);
        QFETCH(QStringList, expected);
        // On model id 254 the page follows OpenSession with ReadModelParamValue and
        // GetShortECRStatus, and writes a heading plus the expected lines.
        setModelParam(ModelParam::ModelID, 254);
        script(VelmoId::GetShortECRStatus, {{VelmoId::UpdateKeysResultCode, code}, {VelmoId::UpdateKeysStatus, status}});
        button("btnOpenSession")->click();
        QCOMPARE(memoLines(m_page->memResult), QStringList{"Состояние обновления ключей:"} + expected);
        QCOMPARE(world().callNames(), (QStringList{"OpenSession", "ReadModelParamValue", "GetShortECRStatus"}));
        QVERIFY(device([](EmulatedDevice &d) { return d.fn.sessionOpen; }));
    }

    void openShiftOnOtherModelsWritesNothing()
    {
        m_page->memResult->setPlainText("old");
        button("btnOpenSession")->click();
        QCOMPARE(m_page->memResult->toPlainText(), QString());
        // On the default model the page reads the model parameter, stops there and leaves the memo
        // empty.
        QCOMPARE(world().callNames(), (QStringList{"OpenSession", "ReadModelParamValue"}));
    }

    void openShiftFailureEndsTheHandler()
    {
        setModelParam(ModelParam::ModelID, 254);
        // A shift that is already open makes OpenSession fail, so even on model 254 the handler
        // stops after that single call.
        device([](EmulatedDevice &d) { d.fn.sessionOpen = true; });
        button("btnOpenSession")->click();
        QCOMPARE(world().callNames(), QStringList{"OpenSession"});
        QVERIFY(Driver().ResultCode() != 0);
        QCOMPARE(m_page->memResult->toPlainText(), QString());
        QVERIFY(allButtonsEnabled(m_page));
    }

    void calculationStateReport()
    {
        // The fiscal sign 3000000000 does not fit an int, so int(...) makes it negative. The page
        // must still print it as the unsigned 3000000000. Date and time come as separate values,
        // the time on the base day, and the page joins them into one date-time.
        script(VelmoId::FNBuildCalculationStateReport,
               {{VelmoId::DocumentNumber, 12},
                {VelmoId::FiscalSign, int(3000000000u)},
                {VelmoId::DocumentCount, 4},
                {VelmoId::Date, QDateTime(QDate(2026, 3, 5), QTime(0, 0))},
                {VelmoId::Time, QDateTime(QDate(1899, 12, 30), QTime(14, 7))}});
        m_page->memResult->setPlainText("old");
        button("btnFNBuildCalculationStateReport")->click();
        // The expected text uses the current locale's short format, so the check holds under any
        // locale.
        const QString when = QLocale().toString(QDateTime(QDate(2026, 3, 5), QTime(14, 7)), QLocale::ShortFormat);
        QCOMPARE(memoLines(m_page->memResult),
                 (QStringList{line("Номер ФД", "12"), line("Фискальный признак", "3000000000"),
                              line("Кол-во неподтвержденных документов", "4"),
                              line("Дата первого неподтвержденного документа", when)}));
    }

    void calculationStateReportFailureShowsNothing()
    {
        // Result 2 for the report: the page clears the memo and shows nothing.
        world().scriptResults(VelmoId::FNBuildCalculationStateReport, {2});
        m_page->memResult->setPlainText("old");
        button("btnFNBuildCalculationStateReport")->click();
        QCOMPARE(m_page->memResult->toPlainText(), QString());
        QVERIFY(allButtonsEnabled(m_page));
    }

    // The device keeps its shift and its report buffer as the buttons change them; a report kept
    // in the buffer prints nothing until it is printed from there, with its document's number and
    // fiscal sign.
    void shiftAndReportBuffer()
    {
        button("btnOpenSession")->click();
        QCOMPARE(Driver().ResultCode(), 0);
        const qsizetype opened = world().printLog().size(); // the shift's opening report
        QVERIFY(opened > 0);
        button("btnPrintZReportInBuffer")->click();
        QCOMPARE(Driver().ResultCode(), 0);
        // Closing into the buffer ends the shift and leaves the print log as it was.
        QVERIFY(!device([](EmulatedDevice &d) { return d.fn.sessionOpen; }));
        QCOMPARE(world().printLog().size(), opened);
        // A second driver object reads the last document number from the storage status and finds
        // that document in the archive, where it has type 5.
        TVelmo v;
        QCOMPARE(v.FNGetStatus(), 0);
        const int closing = v.DocumentNumber();
        v.setDocumentNumber(closing);
        QCOMPARE(v.FNFindDocument(), 0);
        QCOMPARE(v.DocumentType(), 5);
        button("btnPrintZReportFromBuffer")->click();
        QCOMPARE(Driver().ResultCode(), 0);
        const QList<VelmoPrinted> printed = world().printLog().mid(opened);
        QVERIFY(!printed.isEmpty());
        // Every entry printed from the buffer carries the buffered method, the closing document's
        // number and its fiscal sign.
        QVERIFY(std::all_of(printed.cbegin(), printed.cend(), [&](const VelmoPrinted &p) {
            return p.method == VelmoId::PrintZReportFromBuffer && p.documentNumber == closing
                && p.fiscalSign == quint32(v.FiscalSign());
        }));
        QCOMPARE(printed.constFirst().text, QStringLiteral("СУТОЧНЫЙ ОТЧЕТ С ГАШЕНИЕМ"));
        QCOMPARE(printedValue(printedTexts(), "СМЕНА"), QStringLiteral("2"));
        // The buffer is empty now.
        button("btnPrintZReportFromBuffer")->click();
        // Printing again from the now empty buffer is refused with code 8.
        QCOMPARE(Driver().ResultCode(), 8);

        // A new shift then closes directly, with a printed report, and the shift ends again.
        button("btnOpenSession")->click();
        button("btnPrintReportWithCleaning")->click();
        QCOMPARE(Driver().ResultCode(), 0);
        QVERIFY(!device([](EmulatedDevice &d) { return d.fn.sessionOpen; }));
    }

    // With the shift closed there is no shift to close: the device refuses, makes no document and
    // prints nothing.
    void closingAClosedShiftIsRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("close shift") << "btnPrintReportWithCleaning";
        QTest::newRow("into buffer") << "btnPrintZReportInBuffer";
    }
    void closingAClosedShiftIsRefused()
    {
        QFETCH(QString, name);
        TVelmo v;
        QCOMPARE(v.FNGetStatus(), 0);
        // The document number is read before the click, so an unchanged number afterwards shows
        // that no document was made.
        const int last = v.DocumentNumber();
        button(name)->click();
        QCOMPARE(Driver().ResultCode(), 2);
        QCOMPARE(v.FNGetStatus(), 0);
        QCOMPARE(v.DocumentNumber(), last);
        QVERIFY(world().printLog().isEmpty());
        // The refusal also leaves the report buffer empty for the buffered road.
        QCOMPARE(device([](EmulatedDevice &d) { return d.reports.buffered.size(); }), 0);
    }

    // The shift-closing report, by either road, clears what counts the shift: the departments'
    // sums and counts, the shift's receipts, cash put in and paid out. What counts on stays: the
    // non-clearable sums and the cash in the drawer.
    void closingTheShiftClearsItsRegisters_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("close shift") << "btnPrintReportWithCleaning";
        QTest::newRow("into buffer") << "btnPrintZReportInBuffer";
    }
    void closingTheShiftClearsItsRegisters()
    {
        QFETCH(QString, name);
        using R = EmuRegisters;
        // Department n's register is R::Departments + n - 1, so department 3 is at offset 2.
        const int department3 = R::Departments + 2; // sales in department 3
        QCOMPARE(cashRegister(department3), Currency());
        QCOMPARE(operationRegister(department3), 0);
        const Currency drawer = cashRegister(R::CashInDrawer);
        // A sale of 50 in department 3 paid in cash, then a cash-in of 20 set through Summ1,
        // together raise the drawer by 70.
        QCOMPARE(receipt(1, "50", 3, "50"), 0);
        Driver().setSumm1(Currency::fromUnits(20));
        QCOMPARE(Driver().CashIncome(), 0);
        QCOMPARE(cashRegister(department3), Currency::fromUnits(50));
        QCOMPARE(operationRegister(department3), 1);
        QCOMPARE(cashRegister(R::Receipts), Currency::fromUnits(50));
        QCOMPARE(cashRegister(R::CashIn), Currency::fromUnits(20));
        QCOMPARE(cashRegister(R::CashInDrawer), drawer + Currency::fromUnits(70));
        TVelmo v;
        // The call's result code is 0. Summ1 then holds the non-clearable sum, which the clearing
        // must not change.
        QCOMPARE(v.FNGetNonClearableSumm(), 0);
        const Currency sales = v.Summ1();

        button(name)->click();
        QCOMPARE(Driver().ResultCode(), 0);
        // The department's, receipts' and cash-in registers all drop to zero sums and zero counts.
        for (int n : {department3, int(R::Receipts), int(R::CashIn)}) {
            QCOMPARE(cashRegister(n), Currency());
            QCOMPARE(operationRegister(n), 0);
        }
        // The drawer still holds the 70 added before, because this device is not set to zero its
        // cash.
        QCOMPARE(cashRegister(R::CashInDrawer), drawer + Currency::fromUnits(70));
        QCOMPARE(v.FNGetNonClearableSumm(), 0);
        QCOMPARE(v.Summ1(), sales);

        // The next shift counts from zero.
        QCOMPARE(receipt(1, "7", 3, "7"), 0);
        // The new sale of 7 is the only one counted.
        QCOMPARE(cashRegister(department3), Currency::fromUnits(7));
        QCOMPARE(operationRegister(department3), 1);
    }

    // A device set to zero its cash at the shift-closing report (table 1, field 2) does so.
    void closingTheShiftZeroesTheCashWhenSetTo()
    {
        TVelmo v;
        // Table 1, row 1, field 2 is written with 1 before any sale.
        v.setTableNumber(1);
        v.setRowNumber(1);
        v.setFieldNumber(2);
        v.setValueOfFieldInteger(1);
        QCOMPARE(v.WriteTable(), 0);
        QCOMPARE(receipt(1, "50", 1, "50"), 0);
        button("btnPrintReportWithCleaning")->click();
        // With that setting the drawer is empty after closing, unlike in the previous test.
        QCOMPARE(cashRegister(EmuRegisters::CashInDrawer), Currency());
    }

    // The shift's reports print what the registers hold; the shift-closing report also its
    // document's number and fiscal sign as the archive holds them.
    void reportsPrintTheShift()
    {
        using R = EmuRegisters;
        // A clock that stands still: both reports carry the same moment.
        device([](EmulatedDevice &d) { d.status.clock = QDateTime(QDate(2026, 6, 1), QTime(12, 0)); });
        // 100.50 paid as 100 in cash and 0.50 by card, so the drawer gains only 100 from this
        // sale.
        QCOMPARE(receipt(1, "100.50", 1, "100", "0.50"), 0);
        QCOMPARE(receipt(1, "20", 2, "20"), 0);
        QCOMPARE(receipt(2, "5", 1, "5"), 0); // a sale return, paid back in cash
        Driver().setSumm1(Currency::fromUnits(30));
        QCOMPARE(Driver().CashOutcome(), 0);

        world().withDevice({}, [](EmulatedDevice *d) { d->printing.log.clear(); }); // the receipts
        // Clearing the log just before leaves only the X report's lines for printedTexts.
        button("btnPrintReportWithoutCleaning")->click();
        QCOMPARE(Driver().ResultCode(), 0);
        const QStringList x = printedTexts();
        QCOMPARE(x.first(), QStringLiteral("СУТОЧНЫЙ ОТЧЕТ БЕЗ ГАШЕНИЯ"));
        QCOMPARE(printedValue(x, "СМЕНА"), QStringLiteral("2"));
        // The printed figures are compared both with the registers and with the fixed values the
        // three receipts give.
        QCOMPARE(printedValue(x, "ЧЕКОВ ПРОДАЖ"), QString::number(operationRegister(R::Receipts)));
        QCOMPARE(printedValue(x, "ЧЕКОВ ПРОДАЖ"), QStringLiteral("2"));
        QCOMPARE(printedValue(x, "ПРОДАЖИ"), cashRegister(R::Receipts).toString(2));
        QCOMPARE(printedValue(x, "ПРОДАЖИ"), QStringLiteral("120.50"));
        QCOMPARE(printedValue(x, "ВОЗВРАТЫ ПРОДАЖ"), QStringLiteral("5.00"));
        QCOMPARE(printedValue(x, "ВЫПЛАЧЕНО"), QStringLiteral("30.00"));
        QCOMPARE(printedValue(x, "НАЛИЧНОСТЬ В КАССЕ"), cashRegister(R::CashInDrawer).toString(2));
        QCOMPARE(printedValue(x, "НАЛИЧНОСТЬ В КАССЕ"), QStringLiteral("208.45")); // 123.45 + 100 + 20 - 5 - 30
        // The X report prints no document number line.
        QCOMPARE(printedValue(x, "ФД"), QStringLiteral("<none>"));

        world().withDevice({}, [](EmulatedDevice *d) { d->printing.log.clear(); });
        button("btnPrintReportWithCleaning")->click();
        QCOMPARE(Driver().ResultCode(), 0);
        const QStringList z = printedTexts();
        QCOMPARE(z.first(), QStringLiteral("СУТОЧНЫЙ ОТЧЕТ С ГАШЕНИЕМ"));
        // z.mid(1, x.size() - 1) compares only as many lines after the heading as the X report
        // has, so the lines match one for one, and the Z report's extra lines come after them.
        QCOMPARE(z.mid(1, x.size() - 1), x.mid(1)); // the same figures, as the shift left them
        TVelmo v;
        QCOMPARE(v.FNGetStatus(), 0);
        const int last = v.DocumentNumber();
        // The Z report's ФД is the last document number in the storage status, and its ФП is that
        // document's fiscal sign as the archive holds it.
        QCOMPARE(printedValue(z, "ФД"), QString::number(last));
        v.setDocumentNumber(last);
        QCOMPARE(v.FNFindDocument(), 0);
        QCOMPARE(v.DocumentType(), 5);
        QCOMPARE(printedValue(z, "ФП"), v.FiscalSignAsString());
    }
};

QTEST_MAIN(TestFmReports)
#include "tst_fmureports.moc"

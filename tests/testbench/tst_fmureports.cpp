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

class TestFmReports : public QObject
{
    Q_OBJECT

    PageFixture<TfmReports> m_fixture;
    TempHome &m_home = m_fixture.home;
    TfmReports *&m_page = m_fixture.page;
    QStringList &m_errors = m_fixture.errors;

    QPushButton *button(const QString &name) const { return m_fixture.button(name); }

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
        device([](EmulatedDevice &d) { d.reports.zReportsInBuffer = 1; });
        Driver().setPassword(29);
        m_page->memResult->setPlainText("old");
        button(name)->click();
        QCOMPARE(world().callIds(), QList<int>{method});
        const VelmoCall c = world().lastCall(method);
        QCOMPARE(c.input(VelmoId::Password), QVariant(29));
        QCOMPARE(c.writtenIds(), QList<int>{VelmoId::Password});
        QCOMPARE(c.resultCode, 0);
        QCOMPARE(m_page->memResult->toPlainText(), QString());
        QVERIFY(allButtonsEnabled(m_page));
    }

    // A refused report leaves its result to the information panel.
    void refusedReportShowsNothing_data() { addReportRows(); }
    void refusedReportShowsNothing()
    {
        QFETCH(QString, name);
        QFETCH(int, method);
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
        QTest::newRow("storage error") << 3 << 0 << QStringList{GetFNErrorDescription(3)};
    }
    void openShiftShowsKeyUpdatesOnModel254()
    {
        QFETCH(int, code);
        QFETCH(int, status);
        QFETCH(QStringList, expected);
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
        QCOMPARE(world().callNames(), (QStringList{"OpenSession", "ReadModelParamValue"}));
    }

    void openShiftFailureEndsTheHandler()
    {
        setModelParam(ModelParam::ModelID, 254);
        device([](EmulatedDevice &d) { d.fn.sessionOpen = true; });
        button("btnOpenSession")->click();
        QCOMPARE(world().callNames(), QStringList{"OpenSession"});
        QVERIFY(Driver().ResultCode() != 0);
        QCOMPARE(m_page->memResult->toPlainText(), QString());
        QVERIFY(allButtonsEnabled(m_page));
    }

    void calculationStateReport()
    {
        script(VelmoId::FNBuildCalculationStateReport,
               {{VelmoId::DocumentNumber, 12},
                {VelmoId::FiscalSign, int(3000000000u)},
                {VelmoId::DocumentCount, 4},
                {VelmoId::Date, QDateTime(QDate(2026, 3, 5), QTime(0, 0))},
                {VelmoId::Time, QDateTime(QDate(1899, 12, 30), QTime(14, 7))}});
        m_page->memResult->setPlainText("old");
        button("btnFNBuildCalculationStateReport")->click();
        const QString when = QLocale().toString(QDateTime(QDate(2026, 3, 5), QTime(14, 7)), QLocale::ShortFormat);
        QCOMPARE(memoLines(m_page->memResult),
                 (QStringList{line("Номер ФД", "12"), line("Фискальный признак", "3000000000"),
                              line("Кол-во неподтвержденных документов", "4"),
                              line("Дата первого неподтвержденного документа", when)}));
    }

    void calculationStateReportFailureShowsNothing()
    {
        world().scriptResults(VelmoId::FNBuildCalculationStateReport, {2});
        m_page->memResult->setPlainText("old");
        button("btnFNBuildCalculationStateReport")->click();
        QCOMPARE(m_page->memResult->toPlainText(), QString());
        QVERIFY(allButtonsEnabled(m_page));
    }

    // The device keeps its shift and its report buffer as the buttons change them.
    void shiftAndReportBuffer()
    {
        button("btnOpenSession")->click();
        QCOMPARE(Driver().ResultCode(), 0);
        button("btnPrintZReportInBuffer")->click();
        QCOMPARE(Driver().ResultCode(), 0);
        QVERIFY(!device([](EmulatedDevice &d) { return d.fn.sessionOpen; }));
        button("btnPrintZReportFromBuffer")->click();
        QCOMPARE(Driver().ResultCode(), 0);
        QCOMPARE(world().printLog().size(), 1);
        QCOMPARE(world().printLog().constFirst().method, int(VelmoId::PrintZReportFromBuffer));
        // The buffer is empty now.
        button("btnPrintZReportFromBuffer")->click();
        QCOMPARE(Driver().ResultCode(), 8);

        button("btnOpenSession")->click();
        button("btnPrintReportWithCleaning")->click();
        QCOMPARE(Driver().ResultCode(), 0);
        QVERIFY(!device([](EmulatedDevice &d) { return d.fn.sessionOpen; }));
    }
};

QTEST_MAIN(TestFmReports)
#include "tst_fmureports.moc"

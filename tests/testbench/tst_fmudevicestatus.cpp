/*
 * Tests of the status request page ("Запросы") against the emulated device. A PageFixture creates
 * a fresh page before each test and removes it afterwards, and the reference members below give
 * short names to its temporary home, page pointer and collected exception messages. Each test
 * clicks a button, then checks the memo text, the driver calls that world() recorded, and the
 * emulator state read through device(). Each _data function feeds the test of the same name, which
 * fetches its columns one row at a time.
 */
#include "ExceptionGuard.h"
#include "PageTest.h"
#include "TempHome.h"
#include "VelmoEmulator.h"
#include "VelmoTablesDialog.h"
#include "fmuDeviceStatus.h"
#include "untDriver.h"

#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

using namespace PageTest;

namespace {
// One blank and then 40 dashes: the rule each report draws above and below its title.
const QString Sep40 = QLatin1Char(' ') + QString(40, QLatin1Char('-'));
}

class TestFmDeviceStatus : public QObject
{
    Q_OBJECT

    PageFixture<TfmDeviceStatus> m_fixture;
    TempHome &m_home = m_fixture.home;
    // A reference to the fixture's pointer, not a copy, so it follows the new page the fixture
    // creates in each init.
    TfmDeviceStatus *&m_page = m_fixture.page;
    QStringList &m_errors = m_fixture.errors;

    // Finds a push button on the current page by its object name.
    QPushButton *button(const QString &name) const { return m_fixture.button(name); }

private Q_SLOTS:
    // Qt Test runs initTestCase once and runs init and cleanup around every test function and
    // every data row; all three are handed to the fixture.
    void initTestCase() { m_fixture.initTestCase(); }
    void init() { m_fixture.init(); }
    void cleanup() { m_fixture.cleanup(); }

    void controls_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("hint");
        // The hint column is the expected tooltip, which names the driver method the button calls;
        // an empty string means the button has no tooltip.
        QTest::newRow("long") << "btnEcrStatus" << "Длинный запрос" << "GetECRStatus";
        QTest::newRow("short") << "btnShortEcrStatus" << "Краткий запрос" << "GetShortECRStatus";
        QTest::newRow("metrics") << "btnDeviceMetrics" << "Параметры устройства" << "GetDeviceMetrics";
        QTest::newRow("model") << "btnGetModelParams" << "Параметры модели" << "";
        QTest::newRow("errors") << "btnErrorList" << "Описания ошибок" << "";
        QTest::newRow("version") << "btnDriverVersion" << "Версия драйвера" << "";
        QTest::newRow("reset") << "btnResetPrinter" << "Сбросить состояние" << "ResetECR";
        QTest::newRow("tables") << "btnTables" << "Таблицы..." << "ShowTablesDlg";
        QTest::newRow("serial") << "btnSerial" << "Заводской номер" << "ReadSerialNumber";
        QTest::newRow("beep") << "btnBeep" << "Гудок" << "Beep";
    }

    void controls()
    {
        QFETCH(QString, name);
        QFETCH(QString, caption);
        QFETCH(QString, hint);
        QCOMPARE(m_page->windowTitle(), "Запросы");
        // Ten matches the ten rows above, so adding a button to the page fails every row.
        QCOMPARE(m_page->findChildren<QPushButton *>().size(), 10);
        QVERIFY(m_page->Memo->isReadOnly());
        QCOMPARE(button(name)->text(), caption);
        QCOMPARE(button(name)->toolTip(), hint);
    }

    void reports_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("methods");
        QTest::addColumn<QString>("title");
        // The methods column lists the distinct driver calls in the order they were first made;
        // each title keeps its leading blank.
        QTest::newRow("long") << "btnEcrStatus" << QStringList{"GetECRStatus"} << " Запрос состояния:";
        QTest::newRow("short") << "btnShortEcrStatus" << QStringList{"GetShortECRStatus"} << " Краткий запрос состояния:";
        QTest::newRow("metrics") << "btnDeviceMetrics" << QStringList{"GetDeviceMetrics"} << " Параметры принтера:";
        // The model and error reports read the device metrics first, then call their own method.
        QTest::newRow("model") << "btnGetModelParams" << QStringList{"GetDeviceMetrics", "ReadModelParam"} << " Параметры Модели:";
        QTest::newRow("errors") << "btnErrorList" << QStringList{"GetDeviceMetrics", "ReadErrorDescription"} << " Описания ошибок";
        // The driver version comes from the driver alone, so no device call is expected.
        QTest::newRow("version") << "btnDriverVersion" << QStringList() << " Версия драйвера:";
    }

    // Each report replaces the memo, starts with its header, shows its start and gives the buttons back.
    void reports()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, methods);
        QFETCH(QString, title);
        // The memo is filled with "old" first, so the header check proves the report replaced the
        // text and did not append to it.
        m_page->Memo->setPlainText("old");
        button(name)->click();
        const QStringList lines = memoLines(m_page->Memo);
        // The first four lines are an empty line, the rule, the title and the rule again.
        QCOMPARE(lines.mid(0, 4), (QStringList{"", Sep40, title, Sep40}));
        QVERIFY(lines.size() > 8);
        // Cursor position 0 means the memo is left showing the start of the report.
        QCOMPARE(m_page->Memo->textCursor().position(), 0);
        QVERIFY(allButtonsEnabled(m_page));
        QStringList called = world().callNames();
        // The per-value reads are dropped and repeats collapsed; removeDuplicates keeps first
        // occurrences, so a list A, X, B, X, B becomes A, B.
        called.removeAll("ReadModelParamValue");
        called.removeAll("ReadTable");
        called.removeDuplicates();
        QCOMPARE(called, methods);
    }

    void failedFirstCallEndsTheReport_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("method");
        // The method column is the first call each report makes; the model and error reports both
        // start with GetDeviceMetrics.
        QTest::newRow("long") << "btnEcrStatus" << int(VelmoId::GetECRStatus);
        QTest::newRow("short") << "btnShortEcrStatus" << int(VelmoId::GetShortECRStatus);
        QTest::newRow("metrics") << "btnDeviceMetrics" << int(VelmoId::GetDeviceMetrics);
        QTest::newRow("model") << "btnGetModelParams" << int(VelmoId::GetDeviceMetrics);
        QTest::newRow("errors") << "btnErrorList" << int(VelmoId::GetDeviceMetrics);
    }

    void failedFirstCallEndsTheReport()
    {
        QFETCH(QString, name);
        QFETCH(int, method);
        m_page->Memo->setPlainText("old");
        // Only the first call of that method returns -1; the report must stop there and leave the
        // memo empty, not showing "old".
        world().scriptResults(method, {-1});
        button(name)->click();
        QCOMPARE(m_page->Memo->toPlainText(), "");
        // Exactly one recorded call shows that nothing was asked after the failure.
        QCOMPARE(world().callIds(), QList<int>{method});
        QVERIFY(allButtonsEnabled(m_page));
    }

    void serialLineWhateverTheResult()
    {
        // The first ReadSerialNumber returns code 1 with an empty serial number, yet the page
        // still writes its line and shows "не введен"; the second click gets the emulator's own
        // number.
        VelmoScriptStep failed;
        failed.code = 1;
        failed.outputs = {{VelmoId::SerialNumber, ""}};
        world().scriptStep(VelmoId::ReadSerialNumber, failed);
        button("btnSerial")->click();
        QCOMPARE(memoLines(m_page->Memo), QStringList{line("Заводской номер", "не введен", 26)});
        button("btnSerial")->click();
        QCOMPARE(memoLines(m_page->Memo), QStringList{line("Заводской номер", "0000000000001234", 26)});
    }

    void actionsWithoutOutput_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("method");
        // These three buttons only act on the device and write nothing to the memo.
        QTest::newRow("reset") << "btnResetPrinter" << int(VelmoId::ResetECR);
        QTest::newRow("tables") << "btnTables" << int(VelmoId::ShowTablesDlg);
        QTest::newRow("beep") << "btnBeep" << int(VelmoId::Beep);
    }

    // A failure is left to the information panel; the memo keeps what it shows.
    void actionsWithoutOutput()
    {
        QFETCH(QString, name);
        QFETCH(int, method);
        m_page->Memo->setPlainText("old");
        // Result 80 on the single call; the test checks that the memo still shows "old" and that
        // the buttons are enabled again.
        world().scriptResults(method, {80});
        button(name)->click();
        QCOMPARE(world().callIds(), QList<int>{method});
        QCOMPARE(m_page->Memo->toPlainText(), "old");
        QVERIFY(allButtonsEnabled(m_page));
    }

    void tablesEditorWritesTheDevice_data()
    {
        QTest::addColumn<int>("table");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QVariant>("kept"); // what the device keeps afterwards
        QTest::addColumn<bool>("refused");
        // The leading blank in " 1234" is accepted; number fields are compared as unsigned values
        // such as 1234u.
        QTest::newRow("number") << 2 << 3 << 1 << " 1234" << QVariant(1234u) << false;
        QTest::newRow("text") << 2 << 5 << 2 << "Иванов" << QVariant("Иванов") << false;
        // A refused value leaves the field as it was (1 here) and must raise a message box, which
        // the test answers with OK.
        QTest::newRow("number above the field's maximum") << 1 << 1 << 1 << "100" << QVariant(1u) << true;
        QTest::newRow("not a number") << 6 << 2 << 1 << "10%" << QVariant(0u) << true;
        // Twenty-two characters are more than the field takes, so the earlier text "Кассир 1"
        // stays.
        QTest::newRow("text longer than the field") << 2 << 1 << 2 << QString(22, 'x') << QVariant("Кассир 1") << true;
        // The storage's table shows the registration in force, which a table write does not change.
        QTest::newRow("registration number of the storage")
            << 18 << 1 << 3 << "0000000002012345" << QVariant("0000000001023748    ") << true;
    }

    // "Таблицы..." opens the device's table editor modal to the page's window; a value typed
    // there is written to the device, one the field refuses is reported and not written.
    void tablesEditorWritesTheDevice()
    {
        QFETCH(int, table);
        QFETCH(int, row);
        QFETCH(int, field);
        QFETCH(QString, typed);
        QFETCH(QVariant, kept);
        QFETCH(bool, refused);
        // The table is copied from the emulator before the dialog opens, to check the grid's size
        // and column headers against it.
        const VelmoTable expected = device([&](EmulatedDevice &d) { return *d.table(table); });
        // These locals are filled inside the dialog handler and checked only after the click
        // returns, because the modal dialog blocks the click until it is closed.
        QWidget *parent = nullptr;
        bool modal = false;
        int rows = -1;
        int columns = -1;
        QString header;
        QString cell;
        Shown box;
        // The handler must be armed before the click, since it runs while the modal dialog is
        // showing.
        answerDialog<VelmoTablesDialog>(m_page, [&](VelmoTablesDialog *dialog) {
            parent = dialog->parentWidget();
            modal = dialog->isModal();
            QListWidget *list = dialog->tableList();
            // Each list item stores its table number under Qt::UserRole, and the item with the
            // wanted number is made current.
            for (int i = 0; i < list->count(); ++i)
                if (list->item(i)->data(Qt::UserRole).toInt() == table)
                    list->setCurrentRow(i);
            QTableWidget *grid = dialog->grid();
            rows = grid->rowCount();
            columns = grid->columnCount();
            // Rows and fields are 1-based in the data and 0-based in the grid, so field 1 is
            // column 0.
            header = grid->horizontalHeaderItem(field - 1)->text();
            // The message box answer is armed before the edit, so the box shown for a refused
            // value is closed with OK.
            if (refused)
                answerMessageBox(dialog, QMessageBox::Ok, &box);
            grid->item(row - 1, field - 1)->setText(typed);
            // Read back after the edit: for a refused value the grid shows the kept value again,
            // so it must equal kept.toString(), for example "1234" for 1234u.
            cell = grid->item(row - 1, field - 1)->text();
            dialog->findChild<QPushButton *>("btnClose")->click();
        });
        button("btnTables")->click();

        QCOMPARE(parent, m_page->window());
        QVERIFY(modal);
        QCOMPARE(rows, expected.rowCount);
        QCOMPARE(columns, expected.fields.size());
        QCOMPARE(header, expected.fields[field - 1].name);
        QCOMPARE(device([&](EmulatedDevice &d) { return d.tableValue(table, row, field); }), kept);
        QCOMPARE(cell, kept.toString());
        QCOMPARE(box.seen, refused);
        const VelmoCall call = world().lastCall(VelmoId::ShowTablesDlg);
        QCOMPARE(call.writtenNames(), QStringList{"ParentWnd"});
        // ParentWnd holds the window id narrowed through int, so the expected value is narrowed
        // the same way.
        QCOMPARE(call.input(VelmoId::ParentWnd).toLongLong(), qint64(int(m_page->window()->winId())));
        QCOMPARE(call.resultCode, 0);
        QVERIFY(allButtonsEnabled(m_page));
    }

    // "Сбросить состояние" cancels what is under way and keeps what the device has stored.
    void resetCancelsTheOpenDocument()
    {
        // Sets up an open shift with an open receipt, a begun correction, an open non-fiscal
        // document, pending busy answers, a running test and a date waiting for confirmation, all
        // of which the reset must clear.
        device([](EmulatedDevice &d) {
            d.fn.sessionOpen = true;
            d.receipt.open = true;
            d.receipt.items.append(EmuReceiptItem{});
            d.receipt.total = Currency::fromRaw(10000);
            d.receipt.correctionBegun = true;
            d.printing.nonFiscalOpen = true;
            d.printing.busyAnswers = 3;
            d.status.testRunning = true;
            d.status.ecrAdvancedMode = 3;
            d.service.dateToConfirm = QDate(2026, 12, 1);
            d.fn.currentDocument = 0x04;
            d.fn.reportBegun = 1;
            d.registers.cash[241] = Currency::fromRaw(50000);
        });
        // Collects what the reset must keep: the last document, the shift number and open flag,
        // cash register 241 and the value at row 30, field 1 of table 2.
        const auto stored = [](EmulatedDevice &d) {
            return QVariantList{d.fn.lastDocument(), d.fn.sessionNumber, d.fn.sessionOpen,
                                QVariant::fromValue(d.registers.cash.value(241).raw()), d.table(2)->value(30, 1)};
        };
        const QVariantList before = device(stored);
        button("btnResetPrinter")->click();
        QCOMPARE(world().lastCall().resultCode, 0);
        device([](EmulatedDevice &d) {
            QVERIFY(!d.receipt.open);
            QVERIFY(d.receipt.items.isEmpty());
            QCOMPARE(d.receipt.total, Currency());
            QVERIFY(!d.receipt.correctionBegun);
            QVERIFY(!d.printing.nonFiscalOpen);
            QCOMPARE(d.printing.busyAnswers, 0);
            QVERIFY(!d.status.testRunning);
            QCOMPARE(d.status.ecrAdvancedMode, 0);
            QVERIFY(!d.service.dateToConfirm);
            QCOMPARE(d.fn.currentDocument, 0);
            QVERIFY(!d.fn.reportBegun);
        });
        // Equal lists mean the reset changed nothing the device had stored.
        QCOMPARE(device(stored), before);
        // The page's own status request sees a shift open and no document.
        button("btnShortEcrStatus")->click();
        QVERIFY(memoLines(m_page->Memo).contains(" 2, Открытая смена, 24 часа не кончились"));
    }

    // "Последняя закрытая смена" is the last shift closed, also while the next one is open; a shift
    // open for more than 24 hours shows as mode 3 in both requests.
    void lastClosedShiftAndTheShiftsHours_data()
    {
        QTest::addColumn<int>("ops"); // 0 as made; 1 a shift opened; 2 and closed; 3 opened two days ago
        QTest::addColumn<QString>("lastClosed");
        QTest::addColumn<QString>("mode");
        QTest::newRow("as made") << 0 << "1" << "4, Закрытая смена";
        QTest::newRow("shift open") << 1 << "1" << "2, Открытая смена, 24 часа не кончились";
        QTest::newRow("shift closed") << 2 << "2" << "4, Закрытая смена";
        QTest::newRow("shift over 24 hours") << 3 << "1" << "3, Открытая смена, 24 часа кончились";
    }
    void lastClosedShiftAndTheShiftsHours()
    {
        QFETCH(int, ops);
        QFETCH(QString, lastClosed);
        QFETCH(QString, mode);
        TVelmo v;
        // Rows with ops 1 to 3 open a shift; ops 2 also closes it with a report with cleaning, and
        // ops 3 moves the clock two days ahead while the shift stays open.
        if (ops >= 1)
            QCOMPARE(v.OpenSession(), 0);
        if (ops == 2)
            QCOMPARE(v.PrintReportWithCleaning(), 0);
        if (ops == 3)
            device([](EmulatedDevice &d) { d.setClock(d.clock().addDays(2)); });
        button("btnEcrStatus")->click();
        const QStringList lines = memoLines(m_page->Memo);
        // QVERIFY2 prints the whole memo when the line is missing.
        QVERIFY2(lines.contains(line("Последняя закрытая смена", lastClosed, 26)), qPrintable(lines.join('\n')));
        // The mode line has two leading blanks in the full request and one in the short request.
        QVERIFY(lines.contains("  " + mode));
        button("btnShortEcrStatus")->click();
        QVERIFY(memoLines(m_page->Memo).contains(" " + mode));
    }

    void beepSoundsTheDevice()
    {
        button("btnBeep")->click();
        button("btnBeep")->click();
        // Each click counts one beep in the emulator, so two clicks give 2.
        QCOMPARE(device([](EmulatedDevice &d) { return d.service.beeps; }), 2);
    }
};

QTEST_MAIN(TestFmDeviceStatus)
#include "tst_fmudevicestatus.moc"

/*
 * Tests the fiscal storage registration page: the bit masks its checkboxes build, the INN length
 * rules, the OSU support question asked before a report, the device timeout around the report, the
 * storage table fields written before it, the reading back of registration results and documents,
 * and the reason code dialog. init gives each test a reset emulator and a new, shown page. Errors
 * the page raises are collected in m_errors through the exception display installed once in
 * initTestCase. Tests script result codes or outputs per emulator method, click a page button,
 * then check the call log from world() and the memo lines. cleanup deletes the reason codes dialog
 * and the page after each test.
 */
#include "ExceptionGuard.h"
#include "PageTest.h"
#include "TempHome.h"
#include "VelmoEmulator.h"
#include "fmuFNFiscalization.h"
#include "fmuReasonCodes.h"
#include "untDriver.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace PageTest;

namespace {

// Builds an expected flag line in the layout the page uses for result bits: the name indented by
// two spaces, width 40 passed to line, and the value from yesNo.
QString boolLine(const QString &name, bool flag)
{
    return line(QStringLiteral("  ") + name, yesNo(flag), 40);
}

// Models whose fiscal storage table has no fields 21 and 22 (16 is the emulator's default).
constexpr int ModelType2 = 16;
// Any model other than 16. With model parameter 32 set to it, the reports write fields 21 and 22
// and the result reads the OFD INN from table 18.
constexpr int OtherModel = 6;

// The question expected when the OSU query itself returns result 55 or 51, whatever status it
// gives.
const QString FirmwareWarning = QStringLiteral(
    "Текущая прошивка ККТ \nне поддерживает следующие параметры: \n ККТ в обществ. питании,\n"
    " Опт. торговля с организациями и ИП,\n ККТ с торговым автоматом.\nПродолжить в любом случае?");
// The question expected when the OSU query succeeds but reports status 255.
const QString StorageWarning = QStringLiteral(
    "ФН не поддерживает ОСУ.\nСледующие параметры не поддерживаются:\n ККТ в обществ. питании,\n"
    " Опт. торговля с организациями и ИП,\n ККТ с торговым автоматом.\nПродолжить в любом случае?");

} // namespace

class TestFmFNFiscalization : public QObject
{
    Q_OBJECT

    TempHome m_home;
    // Created in init and deleted in cleanup; null between tests.
    TfmFNFiscalization *m_page = nullptr;
    // Each message the page sends to the exception display; init clears it before each test.
    QStringList m_errors;

    // Answers the reason codes dialog once it shows: OK after checking, or closing it.
    void answerReasonCodes(bool ok, quint32 *shownCode = nullptr)
    {
        // The zero timer fires from the event loop that the modal dialog runs, while the click
        // that opened it has not yet returned. If the dialog is not up yet, the handler arms
        // itself again and retries on the next pass.
        QTimer::singleShot(0, this, [=, this] {
            auto *dlg = qobject_cast<TfmReasonCodes *>(QApplication::activeModalWidget());
            if (!dlg) {
                answerReasonCodes(ok, shownCode);
                return;
            }
            // The code is read before the answer, so the test sees the value the dialog opened
            // with, even when the dialog is then closed.
            if (shownCode)
                *shownCode = dlg->GetCode();
            if (ok)
                dlg->btnOk->click();
            else
                dlg->close();
        });
    }

    // A report the emulated storage accepts: begun first, in the right life state.
    void readyForRegistration()
    {
        // Life state 1 with reportBegun at 0; beginReport, its only caller, clears reportBegun
        // again right after.
        device([](EmulatedDevice &d) {
            d.fn.lifeState = 1;
            d.fn.reportBegun = 0;
        });
    }

    // The expected memo after a successful report: the title with a leading space, the separator,
    // then the document number and fiscal sign read from the driver. The casts to quint32 make
    // negative values print unsigned.
    QStringList reportLines(const QString &title)
    {
        return {QLatin1Char(' ') + title, Separator,
                line("Номер ФД", QString::number(quint32(Driver().DocumentNumber()))),
                line("Фискальный признак", QString::number(quint32(Driver().FiscalSign())))};
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        // A fixed default locale keeps the QLocale() formatting in the memo and in the expected
        // lines from depending on the machine.
        QLocale::setDefault(QLocale::c());
        // Installed once for all tests. Errors are collected rather than shown, so a test can
        // check for none or compare them exactly.
        setExceptionDisplay([this](const QString &message) { m_errors << message; });
    }

    void init()
    {
        // Each test starts from a reset emulator, so call logs, scripts and table values do not
        // carry over.
        resetDevice();
        m_errors.clear();
        m_page = new TfmFNFiscalization;
        m_page->show();
        // The page is shown and exposed before use, because the tests send key presses to it and
        // answer modal questions it opens.
        QVERIFY(QTest::qWaitForWindowExposed(m_page));
    }

    void cleanup()
    {
        // The reason codes dialog is deleted before the page that opened it.
        delete fmReasonCodes;
        delete m_page;
        m_page = nullptr;
    }

    // Defaults set at construction: a 12-digit INN, owner type 0, reason code index 1, three
    // report types and read-only mask edits. The automatic device number edit stays disabled until
    // work mode box 2 is checked.
    void controls()
    {
        QCOMPARE(m_page->windowTitle(), QStringLiteral("Фискализация ФН"));
        QCOMPARE(m_page->edtINN->text(), QStringLiteral("123456789012"));
        QCOMPARE(m_page->cbINNType->currentIndex(), 0);
        QCOMPARE(m_page->cbReasonCode->currentIndex(), 1);
        QCOMPARE(m_page->cbReportTypeInt->count(), 3);
        QCOMPARE(m_page->edtRegistrationNumber->text(), QStringLiteral("1"));
        QCOMPARE(m_page->edtTagNumber->text(), QStringLiteral("0"));
        QCOMPARE(m_page->edtReasonCodeEx->text(), QStringLiteral("0"));
        QVERIFY(m_page->edtTaxType->isReadOnly());
        QVERIFY(m_page->edtWorkMode->isReadOnly());
        QVERIFY(m_page->edtWorkModeEx->isReadOnly());
        QCOMPARE(m_page->chbWorkMode[7]->text(), QStringLiteral("Опт. торговля с организациями и ИП*"));
        QCOMPARE(m_page->chkWorkModeEx[7]->toolTip(), QStringLiteral("Требуется ФФД 1.2 и ФН с поддержкой ОСУ"));
        QCOMPARE(m_page->chbTax5->text(), QStringLiteral("ПСН"));
        QCOMPARE(m_page->btnFNFiscalization->text(), QStringLiteral("Сформировать отчет о регистрации ККТ"));
        QVERIFY(!m_page->edtAutomatNumber->isEnabled());
    }

    void masksFollowTheBoxes()
    {
        // Tax boxes 0 and 5 set bits 0 and 5: 1 + 32 = 33.
        m_page->chbTax0->click();
        m_page->chbTax5->click();
        QCOMPARE(m_page->edtTaxType->text(), QStringLiteral("33"));
        // Work mode boxes 2 and 7 give 4 + 128 = 132, and box 2 enables the automatic device
        // number edit.
        m_page->chbWorkMode[2]->click();
        m_page->chbWorkMode[7]->click();
        QCOMPARE(m_page->edtWorkMode->text(), QStringLiteral("132"));
        QVERIFY(m_page->edtAutomatNumber->isEnabled());
        // Extended boxes 0 and 7 give 1 + 128 = 129.
        m_page->chkWorkModeEx[0]->click();
        m_page->chkWorkModeEx[7]->click();
        QCOMPARE(m_page->edtWorkModeEx->text(), QStringLiteral("129"));
        m_page->chbWorkMode[2]->setChecked(false); // set in code: as a click
        // The mask drops bit 2 (132 - 4 = 128) and the number edit is disabled again.
        QCOMPARE(m_page->edtWorkMode->text(), QStringLiteral("128"));
        QVERIFY(!m_page->edtAutomatNumber->isEnabled());
    }

    void innTyping()
    {
        m_page->edtINN->clear();
        // Only digits are accepted while typing; letters, dots and dashes are dropped, and input
        // stops at 12 digits for owner type 0.
        QTest::keyClicks(m_page->edtINN, QStringLiteral("12a.34-5678901234"));
        QCOMPARE(m_page->edtINN->text(), QStringLiteral("123456789012"));
        // Owner type 1 limits the field to 10 digits.
        m_page->cbINNType->setCurrentIndex(1);
        // The shorter limit applies to typing only; the text already there stays, and a paste
        // over it is held to the limit, as typing over it is.
        QCOMPARE(m_page->edtINN->text(), QStringLiteral("123456789012"));
        const auto pasteOverAll = [this](const char *pasted) {
            m_page->edtINN->selectAll();
            QGuiApplication::clipboard()->setText(QString::fromLatin1(pasted));
            QTest::keyClick(m_page->edtINN, Qt::Key_V, Qt::ControlModifier);
            return m_page->edtINN->text();
        };
        // Pasting 11 digits over the selection is refused as a whole, so the 12 digits stay; 10
        // digits fit and replace them.
        QCOMPARE(pasteOverAll("12345678901"), QStringLiteral("123456789012"));
        QCOMPARE(pasteOverAll("1234567890"), QStringLiteral("1234567890"));
        m_page->edtINN->clear();
        // After clearing, typing stops at 10 digits under owner type 1.
        QTest::keyClicks(m_page->edtINN, QStringLiteral("123456789012"));
        QCOMPARE(m_page->edtINN->text(), QStringLiteral("1234567890"));
    }

    void innLengthRefusedBeforeAnyCall_data()
    {
        // ownerType 0 needs 12 digits and 1 needs 10. Both buttons are covered, and an empty INN
        // is refused like any other wrong length.
        QTest::addColumn<int>("ownerType");
        QTest::addColumn<QString>("inn");
        QTest::addColumn<bool>("reregistration");
        QTest::addColumn<QString>("message");
        const QString need12 = QStringLiteral("Длина ИНН должна быть 12 символов");
        const QString need10 = QStringLiteral("Длина ИНН должна быть 10 символов");
        QTest::newRow("person, 11 digits") << 0 << "12345678901" << false << need12;
        QTest::newRow("person, empty") << 0 << "" << false << need12;
        QTest::newRow("company, 12 digits") << 1 << "123456789012" << false << need10;
        QTest::newRow("company, 9 digits, re-registration") << 1 << "123456789" << true << need10;
        QTest::newRow("person, 10 digits, re-registration") << 0 << "1234567890" << true << need12;
    }

    // The length check comes before any device call: the error is raised, the call log stays
    // empty, the memo keeps its old text and the buttons are enabled again afterwards.
    void innLengthRefusedBeforeAnyCall()
    {
        QFETCH(int, ownerType);
        QFETCH(QString, inn);
        QFETCH(bool, reregistration);
        QFETCH(QString, message);
        m_page->cbINNType->setCurrentIndex(ownerType);
        m_page->edtINN->setText(inn);
        m_page->Memo->setPlainText("old");
        (reregistration ? m_page->btnFNBuildReregistrationReport : m_page->btnFNFiscalization)->click();
        QCOMPARE(m_errors, QStringList{message});
        QVERIFY(world().callNames().isEmpty());
        QCOMPARE(m_page->Memo->toPlainText(), QStringLiteral("old"));
        QVERIFY(allButtonsEnabled(m_page));
    }

    void noOSUQueryWithoutMarkedBoxes()
    {
        script(VelmoId::FNBuildRegistrationReport, {{VelmoId::DocumentNumber, 5}, {VelmoId::FiscalSign, 77}});
        // Neither work mode box 0 nor extended box 6 is among the boxes that trigger the OSU query
        // (6, 7 and extended 7 in osuQuery). The report is therefore built without
        // FNGetOSUSupportStatus being called.
        m_page->chbWorkMode[0]->click();
        m_page->chkWorkModeEx[6]->click();
        m_page->btnFNFiscalization->click();
        QVERIFY(m_errors.isEmpty());
        QVERIFY(!world().callNames().contains("FNGetOSUSupportStatus"));
        QCOMPARE(world().callNames().last(), QStringLiteral("FNBuildRegistrationReport"));
        QCOMPARE(memoLines(m_page->Memo), QStringList({" Сформировать отчет о регистрации ККТ", Separator,
                                                       line("Номер ФД", "5"), line("Фискальный признак", "77")}));
    }

    void osuQuery_data()
    {
        // Box 17 stands for extended box 7. result is the OSU query's result code and status its
        // FNOSUSupportStatus output.
        QTest::addColumn<int>("box"); // 6, 7: work mode boxes; 17: extended box 7
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("warning"); // empty: no question
        QTest::addColumn<bool>("ok");
        // Result 55 or 51 asks the firmware question; result 0 with status 255 asks the storage
        // question. Status 1, or another failing result such as 2, asks nothing and the report
        // goes on.
        QTest::newRow("firmware 55, cancel") << 6 << 55 << 0 << FirmwareWarning << false;
        QTest::newRow("firmware 51, ok") << 7 << 51 << 255 << FirmwareWarning << true;
        QTest::newRow("storage 255, cancel") << 17 << 0 << 255 << StorageWarning << false;
        QTest::newRow("storage 255, ok") << 6 << 0 << 255 << StorageWarning << true;
        QTest::newRow("supported, active") << 17 << 0 << 1 << QString() << true;
        QTest::newRow("other error, no question") << 7 << 2 << 0 << QString() << true;
    }

    void osuQuery()
    {
        QFETCH(int, box);
        QFETCH(int, result);
        QFETCH(int, status);
        QFETCH(QString, warning);
        QFETCH(bool, ok);
        (box == 17 ? m_page->chkWorkModeEx[7] : m_page->chbWorkMode[box])->click();
        // The third argument is the result code the emulated call returns.
        script(VelmoId::FNGetOSUSupportStatus, {{VelmoId::FNOSUSupportStatus, status}}, result);
        script(VelmoId::FNBuildRegistrationReport, {{VelmoId::DocumentNumber, 5}, {VelmoId::FiscalSign, 77}});
        m_page->Memo->setPlainText("old");
        Shown shown;
        // The answer is armed before the click, because the question is modal and the click
        // returns only after it has been answered.
        if (!warning.isEmpty())
            answerMessageBox(this, ok ? QMessageBox::Ok : QMessageBox::Cancel, &shown);
        m_page->btnFNFiscalization->click();

        QCOMPARE(shown.seen, !warning.isEmpty());
        if (shown.seen) {
            QCOMPARE(shown.text, warning);
            QCOMPARE(shown.title, QStringLiteral("Внимание"));
            QCOMPARE(shown.icon, QMessageBox::Warning);
            // Cancel is the default button of the warning.
            QCOMPARE(shown.defaultButton, QMessageBox::Cancel);
        }
        // When one of these boxes is checked, the OSU query is the first call made, before any
        // table write or report.
        QCOMPARE(world().callNames().first(), QStringLiteral("FNGetOSUSupportStatus"));
        if (ok) {
            QCOMPARE(world().callNames().last(), QStringLiteral("FNBuildRegistrationReport"));
        } else {
            // Cancel: nothing sent, nothing cleared.
            QCOMPARE(world().callNames(), QStringList{"FNGetOSUSupportStatus"});
            QCOMPARE(m_page->Memo->toPlainText(), QStringLiteral("old"));
        }
        // The buttons are enabled again whether the report was made or cancelled.
        QVERIFY(allButtonsEnabled(m_page));
    }

    void osuCancelBeforeBegin()
    {
        // The same question also guards beginning a report. Cancel leaves the OSU query as the
        // only call, so FNBeginRegistrationReport is never sent.
        m_page->chbWorkMode[6]->click();
        script(VelmoId::FNGetOSUSupportStatus, {{VelmoId::FNOSUSupportStatus, 255}});
        Shown shown;
        answerMessageBox(this, QMessageBox::Cancel, &shown);
        m_page->btnFNBeginFiscalization->click();
        QVERIFY(shown.seen);
        QCOMPARE(world().callNames(), QStringList{"FNGetOSUSupportStatus"});
    }

    void timeoutAroundTheReport_data()
    {
        // timeout is the driver's setting before the click, and during is the value the report
        // call must carry.
        QTest::addColumn<bool>("reregistration");
        QTest::addColumn<int>("timeout");
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("during");
        // Anything below 10000 is raised to 10000 for the report, even when the report fails with
        // 2 or 80. 30000 and exactly 10000 go through unchanged.
        QTest::newRow("raised") << false << 3000 << 0 << 10000;
        QTest::newRow("raised, report fails") << false << 3000 << 2 << 10000;
        QTest::newRow("long enough") << false << 30000 << 0 << 30000;
        QTest::newRow("exactly 10000") << false << 10000 << 0 << 10000;
        QTest::newRow("re-registration raised") << true << 3000 << 0 << 10000;
        QTest::newRow("re-registration fails") << true << 3000 << 80 << 10000;
    }

    void timeoutAroundTheReport()
    {
        QFETCH(bool, reregistration);
        QFETCH(int, timeout);
        QFETCH(int, result);
        QFETCH(int, during);
        const int method = reregistration ? VelmoId::FNBuildReregistrationReport : VelmoId::FNBuildRegistrationReport;
        Driver().setTimeout(timeout);
        script(method, {{VelmoId::DocumentNumber, 9}, {VelmoId::FiscalSign, 1}}, result);
        (reregistration ? m_page->btnFNBuildReregistrationReport : m_page->btnFNFiscalization)->click();
        // The timeout is recorded as an input on the report call, so this is the value in force
        // when the call was made.
        QCOMPARE(world().lastCall(method).input(VelmoId::Timeout).toInt(), during);
        // The driver's own timeout is restored afterwards, whether the report succeeded or failed.
        QCOMPARE(Driver().Timeout(), timeout);
        QVERIFY(m_errors.isEmpty());
        QVERIFY(allButtonsEnabled(m_page));
        // A failed report is not an error for the page; only the title and separator remain in the
        // memo.
        if (result != 0) // the title and separator only
            QCOMPARE(memoLines(m_page->Memo).size(), 2);
    }

    void storageTableFields_data()
    {
        // Model 16 writes neither field. Other models always write 21, and write 22 only when the
        // format value is 3 or 4; format 2 gives 21 alone.
        QTest::addColumn<bool>("reregistration");
        QTest::addColumn<int>("model");
        QTest::addColumn<int>("ffd");
        QTest::addColumn<bool>("field21");
        QTest::addColumn<bool>("field22");
        QTest::newRow("type 2: neither") << false << ModelType2 << 4 << false << false;
        QTest::newRow("format 4: both") << false << OtherModel << 4 << true << true;
        QTest::newRow("format 3: both") << false << OtherModel << 3 << true << true;
        QTest::newRow("format 2: only 21") << false << OtherModel << 2 << true << false;
        QTest::newRow("re-registration, type 2: neither") << true << ModelType2 << 4 << false << false;
        QTest::newRow("re-registration, format 4: both") << true << OtherModel << 4 << true << true;
        QTest::newRow("re-registration, format 2: only 21") << true << OtherModel << 2 << true << false;
    }

    void storageTableFields()
    {
        QFETCH(bool, reregistration);
        QFETCH(int, model);
        QFETCH(int, ffd);
        QFETCH(bool, field21);
        QFETCH(bool, field22);
        // Model parameter 32 selects the model type this row stands for.
        setModelParam(32, model);
        // The model keeps its storage parameters in table 13: both reports write there.
        setModelParam(72, 13);
        // Stores the format value in table 17, field 17, where the rows expect the page to find
        // it.
        setTableValue(17, 17, quint32(ffd));
        // Extended boxes 0 and 3 give the mask 1 + 8 = 9, expected in field 21.
        m_page->chkWorkModeEx[0]->click();
        m_page->chkWorkModeEx[3]->click();
        m_page->edtReasonCodeEx->setText("2147483648"); // bit 31 only
        const int method = reregistration ? VelmoId::FNBuildReregistrationReport : VelmoId::FNBuildRegistrationReport;
        script(method, {{VelmoId::DocumentNumber, 9}, {VelmoId::FiscalSign, 1}});
        (reregistration ? m_page->btnFNBuildReregistrationReport : m_page->btnFNFiscalization)->click();
        QVERIFY(m_errors.isEmpty());
        QCOMPARE(world().callIds().last(), method);

        QList<int> fields;
        // Field numbers are collected in call order, so the expected list also fixes 21 before 22.
        // Every write must go to table 13 and succeed.
        for (const VelmoCall &c : world().calls(VelmoId::WriteTable)) {
            QCOMPARE(c.input(VelmoId::TableNumber).toInt(), 13);
            QCOMPARE(c.resultCode, 0);
            fields << c.input(VelmoId::FieldNumber).toInt();
            if (fields.last() == 21)
                QCOMPARE(c.input(VelmoId::ValueOfFieldInteger).toInt(), 9);
            if (fields.last() == 22)
                QCOMPARE(quint32(c.input(VelmoId::ValueOfFieldInteger).toInt()), 0x80000000u);
        }
        QList<int> expected;
        if (field21)
            expected << 21;
        if (field22)
            expected << 22;
        QCOMPARE(fields, expected);
        if (field22)
            QCOMPARE(tableValue(13, 22).toUInt(), 0x80000000u);
        // Only the table named by model parameter 72 is written; fields 21 and 22 of table 18 keep
        // 0.
        QCOMPARE(tableValue(18, 21).toUInt(), 0u); // table 18 itself is left alone
        QCOMPARE(tableValue(18, 22).toUInt(), 0u);
    }

    void inputsOfTheReports_data()
    {
        // written is the order of the named inputs recorded on the first call. Re-registration
        // sets the reason code before the INN.
        QTest::addColumn<bool>("reregistration");
        QTest::addColumn<QStringList>("written");
        QTest::newRow("registration") << false << QStringList{"INN", "KKTRegistrationNumber", "TaxType", "WorkMode"};
        QTest::newRow("re-registration: reason code first")
            << true << QStringList{"RegistrationReasonCode", "INN", "KKTRegistrationNumber", "TaxType", "WorkMode"};
    }

    void inputsOfTheReports()
    {
        QFETCH(bool, reregistration);
        QFETCH(QStringList, written);
        m_page->edtINN->setText("771234567890");
        m_page->edtKKTRegistrationNumber->setText("  0000000001010564 ");
        // Tax box 1 gives TaxType 2 and work mode box 5 gives 32. Reason code index 3 is sent as
        // code 4.
        m_page->chbTax1->click();
        m_page->chbWorkMode[5]->click();
        m_page->cbReasonCode->setCurrentIndex(3);
        const int method = reregistration ? VelmoId::FNBuildReregistrationReport : VelmoId::FNBuildRegistrationReport;
        script(method, {{VelmoId::DocumentNumber, 9}, {VelmoId::FiscalSign, 1}});
        (reregistration ? m_page->btnFNBuildReregistrationReport : m_page->btnFNFiscalization)->click();

        // The inputs go before the first call (the storage table's number).
        QCOMPARE(world().callLog().first().writtenNames().mid(0, written.size()), written);
        const VelmoCall report = world().lastCall(method);
        QCOMPARE(report.input(VelmoId::INN).toString(), QStringLiteral("771234567890"));
        // The registration number is sent without the spaces around it in the edit.
        QCOMPARE(report.input(VelmoId::KKTRegistrationNumber).toString(), QStringLiteral("0000000001010564"));
        QCOMPARE(report.input(VelmoId::TaxType).toInt(), 2);
        QCOMPARE(report.input(VelmoId::WorkMode).toInt(), 32);
        if (reregistration)
            QCOMPARE(report.input(VelmoId::RegistrationReasonCode).toInt(), 4);
        QCOMPARE(memoLines(m_page->Memo), reportLines(reregistration ? "Сформировать отчет о перерегистрации"
                                                                     : "Сформировать отчет о регистрации ККТ"));
    }

    void automaticDeviceNumber()
    {
        // With box 2 checked, the first two calls are the read of model parameter 75 and then a
        // write of the edit's text to table 24, row 1, field 1.
        m_page->chbWorkMode[2]->click();
        m_page->edtAutomatNumber->setText("AV-0042");
        script(VelmoId::FNBuildRegistrationReport, {{VelmoId::DocumentNumber, 9}, {VelmoId::FiscalSign, 1}});
        m_page->btnFNFiscalization->click();
        const QList<VelmoCall> log = world().callLog();
        QCOMPARE(log[0].method, int(VelmoId::ReadModelParamValue));
        QCOMPARE(log[0].input(VelmoId::ModelParamNumber).toInt(), 75);
        QCOMPARE(log[1].method, int(VelmoId::WriteTable));
        QCOMPARE(log[1].input(VelmoId::TableNumber).toInt(), 24);
        QCOMPARE(log[1].input(VelmoId::RowNumber).toInt(), 1);
        QCOMPARE(log[1].input(VelmoId::FieldNumber).toInt(), 1);
        QCOMPARE(tableValue(24, 1).toString(), QStringLiteral("AV-0042"));
    }

    void failedTableWriteEndsSilently()
    {
        // With model 6 the page writes table fields before the report.
        setModelParam(32, OtherModel);
        // WriteTable fails with 93. Registration stops before the report without raising an error,
        // and the driver timeout is 3000 again afterwards.
        world().scriptResults(VelmoId::WriteTable, {93});
        Driver().setTimeout(3000);
        m_page->btnFNFiscalization->click();
        QVERIFY(m_errors.isEmpty());
        QVERIFY(!world().callNames().contains("FNBuildRegistrationReport"));
        QCOMPARE(Driver().Timeout(), 3000);
        QVERIFY(allButtonsEnabled(m_page));
    }

    void badMaskIsAConversionError()
    {
        setModelParam(32, OtherModel);
        // An extended reason code that is not a whole number raises one error naming the text, and
        // no report is sent.
        m_page->edtReasonCodeEx->setText("1.5");
        m_page->btnFNFiscalization->click();
        QCOMPARE(m_errors.size(), 1);
        QVERIFY(m_errors.first().contains("1.5"));
        QVERIFY(!world().callNames().contains("FNBuildRegistrationReport"));
        QVERIFY(allButtonsEnabled(m_page));
    }

    void beginReport()
    {
        readyForRegistration();
        // Clears reportBegun so that no report counts as begun.
        device([](EmulatedDevice &d) { d.fn.reportBegun.reset(); });
        m_page->cbReportTypeInt->setCurrentIndex(0);
        m_page->Memo->setPlainText("old");
        // Index 0 is sent as ReportTypeInt 0, and a successful begin clears the memo.
        m_page->btnFNBeginFiscalization->click();
        QCOMPARE(world().callNames(), QStringList{"FNBeginRegistrationReport"});
        QCOMPARE(world().lastCall().input(VelmoId::ReportTypeInt).toInt(), 0);
        QCOMPARE(world().lastCall().resultCode, 0);
        QVERIFY(m_page->Memo->toPlainText().isEmpty());
        // The storage is not in fiscal mode yet: a re-registration report cannot begin.
        m_page->cbReportTypeInt->setCurrentIndex(2);
        m_page->btnFNBeginFiscalization->click();
        QCOMPARE(world().lastCall().input(VelmoId::ReportTypeInt).toInt(), 2);
        QCOMPARE(world().lastCall().resultCode, 2);
    }

    // The whole road on the emulated device: begin, register, read the result back.
    void registrationOnTheDevice()
    {
        // Nothing is scripted here: the emulator runs the begin, the registration and the reads
        // from its own state, so the values make a full round trip.
        setModelParam(32, OtherModel);
        device([](EmulatedDevice &d) { d.fn.lifeState = 1; });
        m_page->edtINN->setText("771234567890");
        m_page->edtKKTRegistrationNumber->setText("0000000001010564");
        m_page->chbTax0->click();
        m_page->chbWorkMode[3]->click();
        m_page->chkWorkModeEx[1]->click();
        m_page->btnFNBeginFiscalization->click();
        m_page->btnFNFiscalization->click();
        QVERIFY(m_errors.isEmpty());
        QCOMPARE(world().lastCall().method, int(VelmoId::FNBuildRegistrationReport));
        QCOMPARE(world().lastCall().resultCode, 0);
        // The low three bits of the life state read 3 after registration, up from 1.
        QCOMPARE(device([](EmulatedDevice &d) { return d.fn.lifeState; }) & 7, 3);
        const int number = Driver().DocumentNumber();
        QCOMPARE(memoLines(m_page->Memo), reportLines("Сформировать отчет о регистрации ККТ"));

        // Everything is changed on the page, then read back from the device.
        m_page->edtINN->clear();
        m_page->chbTax0->click();
        m_page->chbWorkMode[3]->click();
        m_page->chkWorkModeEx[1]->click();
        // Reading the result back overwrites the page: the INN, the tax box, the work mode box and
        // extended box 1 return to what was registered, and extended box 1 gives the mask 2.
        m_page->btnFNGetFiscalizationResult->click();
        QVERIFY(m_errors.isEmpty());
        const QStringList lines = memoLines(m_page->Memo);
        QCOMPARE(lines.first(), QStringLiteral(" Запрос итогов фискализации ФН"));
        QVERIFY(lines.contains(line("ИНН", "771234567890")));
        QVERIFY(lines.contains(line("Номер ФД", QString::number(number))));
        QCOMPARE(m_page->edtINN->text(), QStringLiteral("771234567890"));
        QCOMPARE(m_page->edtKKTRegistrationNumber->text(), QStringLiteral("0000000001010564"));
        QVERIFY(m_page->chbTax0->isChecked());
        QVERIFY(m_page->chbWorkMode[3]->isChecked());
        QVERIFY(m_page->chkWorkModeEx[1]->isChecked());
        QCOMPARE(m_page->edtWorkModeEx->text(), QStringLiteral("2"));

        // The device already held one registration: this one is number 2.
        m_page->edtRegistrationNumber->setText("2");
        m_page->btnFNGetFiscalizationResultByNumber->click();
        QCOMPARE(memoLines(m_page->Memo).first(), QStringLiteral(" Запрос итогов фискализации ФН по номеру"));
        QVERIFY(memoLines(m_page->Memo).contains(line("Номер ФД", QString::number(number))));

        // With tag numbers shown, the registration document includes the INN under tag 1018.
        // Reading tag 1018 alone puts its TLV bytes into the memo as space-separated hex.
        m_page->btnReadRegistrationDoc->click();
        QVERIFY(m_page->Memo->toPlainText().contains("(1018) ИНН ПОЛЬЗОВАТЕЛЯ: 771234567890"));
        m_page->edtTagNumber->setText("1018");
        m_page->btnReadRegistrationTag->click();
        QCOMPARE(m_page->Memo->toPlainText(), QStringLiteral("FA 03 0C 00 37 37 31 32 33 34 35 36 37 38 39 30"));
    }

    void reportNeedsABegunReport_data()
    {
        QTest::addColumn<int>("lifeState");
        QTest::addColumn<bool>("reregistration");
        QTest::newRow("registration") << 1 << false;
        QTest::newRow("re-registration") << 3 << true;
    }

    void reportNeedsABegunReport()
    {
        QFETCH(int, lifeState);
        QFETCH(bool, reregistration);
        // Life state 1 for registration and 3 for re-registration, with no report begun in either
        // case.
        device([&](EmulatedDevice &d) { d.fn.lifeState = lifeState; });
        const int method = reregistration ? VelmoId::FNBuildReregistrationReport : VelmoId::FNBuildRegistrationReport;
        (reregistration ? m_page->btnFNBuildReregistrationReport : m_page->btnFNFiscalization)->click();
        // Without a begun report, both builds return 2 and the life state is unchanged. The page
        // raises no error and leaves only the title and separator in the memo.
        QCOMPARE(world().lastCall(method).resultCode, 2);
        QCOMPARE(device([](EmulatedDevice &d) { return d.fn.lifeState; }), lifeState);
        QCOMPARE(memoLines(m_page->Memo).size(), 2); // the title and the separator only
        QVERIFY(m_errors.isEmpty());
    }

    void reregistrationOnTheDevice()
    {
        setModelParam(32, OtherModel);
        // Index 2 begins a re-registration. Reason code index 3 is read back as code 4.
        m_page->cbReportTypeInt->setCurrentIndex(2);
        m_page->cbReasonCode->setCurrentIndex(3);
        // 2147483649 has bits 0 and 31 set; the read-back shows each of them as a [yes] line.
        m_page->edtReasonCodeEx->setText("2147483649");
        m_page->btnFNBeginFiscalization->click();
        m_page->btnFNBuildReregistrationReport->click();
        QCOMPARE(world().lastCall().resultCode, 0);
        m_page->btnFNGetFiscalizationResult->click();
        const QStringList lines = memoLines(m_page->Memo);
        QVERIFY(lines.contains(line("Код причины перерегистрации", "4, Изменение настроек ККТ")));
        QVERIFY(lines.contains(line("Код причины изменения сведений о ККТ", "2147483649")));
        QVERIFY(lines.contains(boolLine("Замена фискального накопителя", true)));
        QVERIFY(lines.contains(boolLine("Иные причины", true)));
    }

    // A re-registration is refused with a shift open or a receipt being formed, as closing the
    // fiscal mode is; once the shift is closed it is made.
    void reregistrationNeedsAClosedShift_data()
    {
        // A receipt is opened, or only a shift, through a second driver object acting on the same
        // emulated device as the page.
        QTest::addColumn<bool>("receipt"); // a receipt being formed, else only the shift open
        QTest::newRow("shift open") << false;
        QTest::newRow("receipt being formed") << true;
    }
    void reregistrationNeedsAClosedShift()
    {
        QFETCH(bool, receipt);
        setModelParam(32, OtherModel);
        TVelmo v;
        if (receipt) {
            v.setCheckType(0);
            QCOMPARE(v.OpenCheck(), 0);
        } else {
            QCOMPARE(v.OpenSession(), 0);
        }
        QCOMPARE(v.FNGetStatus(), 0);
        const int last = v.DocumentNumber();
        // Closing the fiscal mode is refused with 2 in this state; beginning and building the
        // re-registration are refused the same way.
        QCOMPARE(v.FNCloseFiscalMode(), 2);
        m_page->cbReportTypeInt->setCurrentIndex(2);
        m_page->btnFNBeginFiscalization->click();
        QCOMPARE(world().lastCall(VelmoId::FNBeginRegistrationReport).resultCode, 2);
        m_page->btnFNBuildReregistrationReport->click();
        QCOMPARE(world().lastCall(VelmoId::FNBuildReregistrationReport).resultCode, 2);
        QCOMPARE(v.FNGetStatus(), 0);
        // The refusals change nothing: the same document number, and registration number still 1.
        QCOMPARE(v.DocumentNumber(), last);
        QCOMPARE(v.FNGetExpirationTime(), 0);
        QCOMPARE(v.RegistrationNumber(), 1);

        // After SysAdminCancelCheck and PrintReportWithCleaning both return 0, begin and build
        // succeed and the registration number becomes 2.
        QCOMPARE(v.SysAdminCancelCheck(), 0);
        QCOMPARE(v.PrintReportWithCleaning(), 0);
        m_page->btnFNBeginFiscalization->click();
        m_page->btnFNBuildReregistrationReport->click();
        QCOMPARE(world().lastCall(VelmoId::FNBuildReregistrationReport).resultCode, 0);
        QCOMPARE(v.FNGetExpirationTime(), 0);
        QCOMPARE(v.RegistrationNumber(), 2);
    }

    void resultReadBack()
    {
        setModelParam(32, OtherModel);
        // With model 6 and an empty INNOFD in the answer, the OFD INN is taken from table 18,
        // field 12. Field 21 holds 5, which becomes the extended mask although the answer says 0.
        setTableValue(18, 12, QStringLiteral("7704211201"));
        setTableValue(18, 21, quint32(5));
        const QDateTime date(QDate(2026, 3, 4), QTime(0, 0));
        // Date and time arrive as separate values; only the time part of this one is shown.
        const QDateTime time(QDate(1899, 12, 30), QTime(13, 45));
        // TaxType 9 sets bits 0 and 3, and WorkMode 0x44 is 68, bits 2 and 6. Reason code
        // 0x80000002 prints as 2147483650. DocumentNumber -2 and FiscalSign -1 print unsigned, as
        // 4294967294 and 4294967295.
        script(VelmoId::FNGetFiscalizationResult,
               {{VelmoId::INN, "7707083893  "}, {VelmoId::INNOFD, ""}, {VelmoId::KKTRegistrationNumber, "0000000001010564    "},
                {VelmoId::TaxType, 9}, {VelmoId::WorkMode, 0x44}, {VelmoId::WorkModeEx, 0}, {VelmoId::Date, date}, {VelmoId::Time, time},
                {VelmoId::RegistrationReasonCode, 0}, {VelmoId::RegistrationReasonCodeEx, int(0x80000002u)},
                {VelmoId::DocumentNumber, -2}, {VelmoId::FiscalSign, -1}});
        // Tax box 1 is checked beforehand so the test can show that the read-back clears it.
        m_page->chbTax1->click();
        m_page->cbINNType->setCurrentIndex(1);
        m_page->btnFNGetFiscalizationResult->click();
        QVERIFY(m_errors.isEmpty());
        const QStringList expected = {
            " Запрос итогов фискализации ФН",
            Separator,
            line("ИНН", "7707083893  "),
            line("ИНН ОФД", "7704211201"), // from the storage table when the answer has none
            line("Рег. номер ККТ", "0000000001010564    "),
            line("Код сист. налогообложения", "9"),
            boolLine("ОСН", true),
            boolLine("УСН доход", false),
            boolLine("УСН доход минус расход", false),
            boolLine("ЕНВД", true), // no box shows this bit
            boolLine("ЕСХН", false),
            boolLine("Патент", false),
            line("Режим работы", "68"),
            boolLine("Шифрование", false),
            boolLine("Автономный режим", false),
            boolLine("Автоматический режим", true),
            boolLine("Применение в сфере услуг", false),
            boolLine("Режим БСО", false),
            boolLine("Применение в Интернет", false),
            boolLine("ККТ в общественном питании", true),
            boolLine("Оптовая торговля с организациями и ИП", false),
            line("Расширенные признаки работы ККТ", "5"),
            boolLine("Продажа подакцизного товара", true),
            boolLine("Признак проведения азартных игр", false),
            boolLine("Признак проведения лотереи", true),
            boolLine("Признак установки принтера в автомате", false),
            boolLine("Признак торговли маркиров. товарами (1.2)", false),
            boolLine("Признак ломбардной деятельности (1.2)", false),
            boolLine("Признак страховой деятельности (1.2)", false),
            boolLine("ККТ с торговым автоматом (1.2)", false),
            line("Дата", QLocale().toString(date.date(), QLocale::ShortFormat)),
            line("Время", QLocale().toString(time.time(), QLocale::ShortFormat)),
            line("Код причины перерегистрации", "0, "),
            line("Код причины изменения сведений о ККТ", "2147483650"),
            boolLine("Замена оператора фискальных данных", true),
            boolLine("Иные причины", true),
            line("Номер ФД", "4294967294"),
            line("Фискальный признак", "4294967295"),
        };
        QCOMPARE(memoLines(m_page->Memo), expected);
        // The edits lose the trailing spaces that the memo lines keep.
        QCOMPARE(m_page->edtINN->text(), QStringLiteral("7707083893"));
        QCOMPARE(m_page->edtKKTRegistrationNumber->text(), QStringLiteral("0000000001010564"));
        QCOMPARE(m_page->edtTaxType->text(), QStringLiteral("9"));
        QVERIFY(m_page->chbTax0->isChecked());
        QVERIFY(!m_page->chbTax1->isChecked());
        QCOMPARE(m_page->edtWorkMode->text(), QStringLiteral("68"));
        QVERIFY(m_page->chbWorkMode[2]->isChecked());
        QVERIFY(m_page->chbWorkMode[6]->isChecked());
        QVERIFY(m_page->edtAutomatNumber->isEnabled());
        QCOMPARE(m_page->edtWorkModeEx->text(), QStringLiteral("5"));
        QVERIFY(m_page->chkWorkModeEx[0]->isChecked());
        QVERIFY(m_page->chkWorkModeEx[2]->isChecked());
        QVERIFY(allButtonsEnabled(m_page));
    }

    void resultOnModelType2ReadsNoTable()
    {
        // Model 16, the emulator's default, reads no table, so an empty OFD INN stays empty.
        script(VelmoId::FNGetFiscalizationResult, {{VelmoId::INNOFD, ""}, {VelmoId::WorkModeEx, 0}});
        m_page->btnFNGetFiscalizationResult->click();
        QVERIFY(!world().callNames().contains("ReadTable"));
        QVERIFY(memoLines(m_page->Memo).contains(line("ИНН ОФД", "")));
    }

    void resultByNumber()
    {
        setModelParam(32, OtherModel);
        setTableValue(18, 21, quint32(5));
        // Even with model 6 and table 18, field 21 set to 5, the read by number makes no other
        // call. The OFD INN stays empty, the extended mask shows 0, and the INN edit is trimmed on
        // both sides.
        script(VelmoId::FNGetFiscalizationResultByNumber, {{VelmoId::INN, " 7707083893 "}, {VelmoId::INNOFD, ""}, {VelmoId::WorkModeEx, 0}});
        m_page->edtRegistrationNumber->setText("3");
        m_page->btnFNGetFiscalizationResultByNumber->click();
        QCOMPARE(world().callNames(), QStringList{"FNGetFiscalizationResultByNumber"});
        QCOMPARE(world().lastCall().input(VelmoId::RegistrationNumber).toInt(), 3);
        const QStringList lines = memoLines(m_page->Memo);
        QCOMPARE(lines[0], QStringLiteral(" Запрос итогов фискализации ФН по номеру"));
        QCOMPARE(lines[3], line("ИНН ОФД", ""));
        QVERIFY(lines.contains(line("Расширенные признаки работы ККТ", "0")));
        QCOMPARE(m_page->edtINN->text(), QStringLiteral("7707083893"));
    }

    void failedResultShowsNothing()
    {
        m_page->Memo->setPlainText("old");
        m_page->edtINN->setText("111111111111");
        // Result 8 clears the memo and leaves the INN edit as it was.
        world().scriptResults(VelmoId::FNGetFiscalizationResultByNumber, {8});
        m_page->btnFNGetFiscalizationResultByNumber->click();
        QVERIFY(m_page->Memo->toPlainText().isEmpty());
        QCOMPARE(m_page->edtINN->text(), QStringLiteral("111111111111"));
        QVERIFY(allButtonsEnabled(m_page));
    }

    void registrationDocument_data()
    {
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("memo");
        QTest::newRow("read") << 0 << "ОТЧЕТ О РЕГИСТРАЦИИ\n(1018) ИНН: 7707083893";
        // A failure shows nothing, not the document read before.
        QTest::newRow("failed") << 8 << "";
    }

    void registrationDocument()
    {
        QFETCH(int, result);
        QFETCH(QString, memo);
        // The driver holds an older text first, so a failed read that showed the stale string
        // would fail the comparison.
        Driver().setStringForPrinting("an older document");
        script(VelmoId::FNGetDocumentAsString, {{VelmoId::StringForPrinting, "ОТЧЕТ О РЕГИСТРАЦИИ\n(1018) ИНН: 7707083893"}}, result);
        // On failure the scripted text is dropped and the call is scripted again with no outputs.
        if (result != 0) {
            world().clearScripts();
            script(VelmoId::FNGetDocumentAsString, {}, result);
        }
        m_page->Memo->setPlainText("old");
        m_page->edtRegistrationNumber->setText("2");
        m_page->btnReadRegistrationDoc->click();
        QCOMPARE(m_page->Memo->toPlainText(), memo);
        const VelmoCall c = world().lastCall(VelmoId::FNGetDocumentAsString);
        // The request asks for document type 1 with tag numbers, and takes the registration number
        // from the edit.
        QCOMPARE(c.input(VelmoId::RequestDocumentType).toInt(), 1);
        QCOMPARE(c.input(VelmoId::ShowTagNumber).toBool(), true);
        QCOMPARE(c.input(VelmoId::RegistrationNumber).toInt(), 2);
        QVERIFY(m_errors.isEmpty());
    }

    void registrationTag_data()
    {
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("memo");
        QTest::newRow("read") << 0 << "F9 03 01 00 8F";
        QTest::newRow("failed") << 8 << "";
    }

    void registrationTag()
    {
        QFETCH(int, result);
        QFETCH(QString, memo);
        // The driver holds older TLV bytes first; a failure must clear the memo rather than show
        // them.
        Driver().setTLVData(QByteArray::fromHex("0102"));
        if (result == 0)
            script(VelmoId::FNRequestRegistrationTLV, {{VelmoId::TLVData, QByteArray::fromHex("F90301008F")}});
        else
            world().scriptResults(VelmoId::FNRequestRegistrationTLV, {result});
        m_page->Memo->setPlainText("old");
        m_page->edtTagNumber->setText("1017");
        m_page->btnReadRegistrationTag->click();
        QCOMPARE(m_page->Memo->toPlainText(), memo);
        const VelmoCall c = world().lastCall(VelmoId::FNRequestRegistrationTLV);
        // The page writes TLVData before the tag and the registration number. The registration
        // number sent is 1, not the 2 used elsewhere.
        QCOMPARE(c.writtenNames(), QStringList({"TLVData", "TagNumber", "RegistrationNumber"}));
        QCOMPARE(c.input(VelmoId::TagNumber).toInt(), 1017);
        QCOMPARE(c.input(VelmoId::RegistrationNumber).toInt(), 1);
    }

    void reasonCodesDialog_data()
    {
        // 0xFFFFFFFF opens the dialog as 0x803FFFFF, with bits 22 to 30 dropped, and Ok writes it
        // back unsigned as 2151677951. 4294967298 keeps its low 32 bits, which is 2. Closing the
        // dialog leaves the edit untouched.
        QTest::addColumn<QString>("before");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<quint32>("shown");
        QTest::addColumn<QString>("after");
        QTest::newRow("ok drops bits 22 to 30") << "4294967295" << true << 0x803FFFFFu << "2151677951";
        QTest::newRow("ok, bit 31 stays unsigned") << "2147483649" << true << 0x80000001u << "2147483649";
        QTest::newRow("64-bit value: low 32 bits") << "4294967298" << true << 2u << "2";
        QTest::newRow("closed: the edit stays") << "4294967295" << false << 0x803FFFFFu << "4294967295";
    }

    void reasonCodesDialog()
    {
        QFETCH(QString, before);
        QFETCH(bool, ok);
        QFETCH(quint32, shown);
        QFETCH(QString, after);
        m_page->edtReasonCodeEx->setText(before);
        quint32 code = 0;
        // The answer is armed before btn1 opens the modal dialog; the dialog makes no device call.
        answerReasonCodes(ok, &code);
        m_page->btn1->click();
        QCOMPARE(code, shown);
        QCOMPARE(m_page->edtReasonCodeEx->text(), after);
        QVERIFY(world().callNames().isEmpty());
    }

    void reasonCodesDialogRefusesText()
    {
        // An empty edit raises one error before the dialog is created.
        m_page->edtReasonCodeEx->setText("");
        m_page->btn1->click();
        QCOMPARE(m_errors.size(), 1);
        QCOMPARE(fmReasonCodes, nullptr); // not even created
    }
};

QTEST_MAIN(TestFmFNFiscalization)
#include "tst_fmufnfiscalization.moc"

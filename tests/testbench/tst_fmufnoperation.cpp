/*
 * Tests the receipt operation page (TfmFNOperation) together with its agent page and its payment
 * dialogs. The tests check how edits and combo boxes turn into driver inputs and in what order
 * those inputs are written, and how bad input is refused before any device call. They also check
 * how the emulated device answers whole receipts, range errors, rounding, card overpayment, drawer
 * payouts and long shifts. init puts the operation and agent pages into one TPages list, and
 * cleanup deletes the payment dialogs, the stored test params key and that list. onPaymentDialog
 * lets a test drive the modal payment dialog while the click that opened it is still blocked.
 */
#include "ExceptionGuard.h"
#include "PageTest.h"
#include "Registry.h"
#include "TempHome.h"
#include "fmuExpayments.h"
#include "fmuExpayments2.h"
#include "fmuFNAgent.h"
#include "fmuFNOperation.h"
#include "untTestParams.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace PageTest;

namespace {

Currency money(const char *text)
{
    // Dereferences the result of Currency::parse directly, so callers pass only text known to
    // parse.
    return *Currency::parse(QString::fromLatin1(text));
}

QVariant moneyValue(const char *text)
{
    // Wrapped in a QVariant so it compares directly with recorded call inputs.
    return QVariant::fromValue(money(text));
}

} // namespace

class TestFmFNOperation : public QObject
{
    Q_OBJECT

    TempHome m_home;
    // Created in init and deleted in cleanup, after which the three page pointers are cleared.
    TPages *m_pages = nullptr;
    TfmFNOperation *m_page = nullptr;
    TfmFNAgent *m_agent = nullptr;
    // Every text passed to the exception display during the current test.
    QStringList m_errors;

    // Runs f on the payment dialog once it shows modally.
    void onPaymentDialog(std::function<void(TfmExPayments *)> f)
    {
        // The zero-delay shot runs once an event loop spins, including the loop of the dialog's
        // modal run. If no TfmExPayments is the active modal widget yet, the shot requeues itself
        // and keeps trying until the dialog shows.
        QTimer::singleShot(0, this, [=, this] {
            auto *dlg = qobject_cast<TfmExPayments *>(QApplication::activeModalWidget());
            if (!dlg) {
                onPaymentDialog(f);
                return;
            }
            f(dlg);
        });
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        // The default locale is C, so the page's locale-aware formatting and parsing are the same
        // in every test.
        QLocale::setDefault(QLocale::c());
        setExceptionDisplay([this](const QString &message) { m_errors << message; });
    }

    void init()
    {
        resetDevice();
        m_errors.clear();
        // The receipt page finds the agent page through the list both are in.
        m_pages = new TPages;
        m_page = new TfmFNOperation;
        m_agent = new TfmFNAgent;
        m_page->SetOwner(m_pages);
        m_agent->SetOwner(m_pages);
        m_page->show();
        // Clicks start only after the page is exposed.
        QVERIFY(QTest::qWaitForWindowExposed(m_page));
    }

    void cleanup()
    {
        // The global payment dialogs are deleted so the next test creates them fresh.
        delete fmExPayments;
        delete fmExPayments2;
        // The dialogs stored their texts; the next test starts from the defaults.
        TRegistry().DeleteKey(TestParamsKey);
        delete m_pages;
        m_pages = nullptr;
        m_page = nullptr;
        m_agent = nullptr;
    }

    void codeLists()
    {
        QCOMPARE(m_page->cbPaymentItemSign->count(), 31);
        // Combo positions differ from the codes: item 27 holds code 30, and item 28 (used below)
        // holds 31.
        QCOMPARE(m_page->cbPaymentItemSign->itemData(27).toInt(), 30);
        QCOMPARE(m_page->cbMeasureUnit->count(), 24);
        QCOMPARE(m_page->cbMeasureUnit->itemData(23).toInt(), 255);
        QCOMPARE(m_page->cbTax1->count(), 12);
        QCOMPARE(m_page->cbDepartment->itemText(16), QStringLiteral("16 отдел"));
        QList<int> systems;
        for (int i = 0; i < m_page->cbTaxSystem->count(); ++i)
            systems << m_page->cbTaxSystem->itemData(i).toInt();
        // The tax system codes are 1, 2, 4, 16 and 32, so list index 3 sends 16.
        QCOMPARE(systems, (QList<int>{1, 2, 4, 16, 32}));
    }

    void itemPropertiesInOrder()
    {
        // Each combo index maps to the code checked below: Tax1 index 6 sends 7, CheckType index 2
        // sends 3, PaymentTypeSign index 3 sends 4, and MeasureUnit index 2 sends 11. The tax
        // value "1,5" with a comma is read as 1.5.
        m_page->chbTaxValue->setChecked(true);
        m_page->edtTaxValue->setText("1,5");
        m_page->edtSumm1Position->setText("200");
        m_page->cbTax1->setCurrentIndex(6);
        m_page->cbCheckType->setCurrentIndex(2);
        m_page->cbPaymentTypeSign->setCurrentIndex(3);
        m_page->cbPaymentItemSign->setCurrentIndex(28); // "31. АТМ"
        m_page->cbDepartment->setCurrentIndex(5);
        m_page->edtPrice->setText("99.99");
        m_page->edtQuantity->setText("2.5");
        m_page->edtName->setText("Хлеб");
        m_page->cbMeasureUnit->setCurrentIndex(2); // "11. Килограмм"
        m_page->edtNumerator->setText("1");
        m_page->edtDenominator->setText("3");
        m_page->btnFNOperation->click();

        QVERIFY(m_errors.isEmpty());
        const VelmoCall c = world().lastCall();
        QCOMPARE(c.methodName(), QStringLiteral("FNOperation"));
        // The order is compared as well: both enable flags are written first, then the values.
        QCOMPARE(c.writtenNames(),
                 (QStringList{"TaxValueEnabled", "Summ1Enabled", "CheckType", "TaxValue", "Tax1", "Summ1",
                              "PaymentTypeSign", "PaymentItemSign", "Department", "Price", "Quantity",
                              "StringForPrinting", "MeasureUnit", "DivisionalQuantity", "Numerator", "Denominator"}));
        QCOMPARE(c.input(VelmoId::TaxValueEnabled).toBool(), true);
        // Summ1Enabled is false, yet Summ1 still carries 200 from the item-sum edit.
        QCOMPARE(c.input(VelmoId::Summ1Enabled).toBool(), false);
        QCOMPARE(c.input(VelmoId::CheckType).toInt(), 3);
        QCOMPARE(c.input(VelmoId::TaxValue), moneyValue("1.5"));
        QCOMPARE(c.input(VelmoId::Tax1).toInt(), 7);
        QCOMPARE(c.input(VelmoId::Summ1), moneyValue("200"));
        QCOMPARE(c.input(VelmoId::PaymentTypeSign).toInt(), 4);
        QCOMPARE(c.input(VelmoId::PaymentItemSign).toInt(), 31);
        QCOMPARE(c.input(VelmoId::Department).toInt(), 5);
        QCOMPARE(c.input(VelmoId::Price), moneyValue("99.99"));
        QCOMPARE(c.input(VelmoId::Quantity).toDouble(), 2.5);
        QCOMPARE(c.input(VelmoId::StringForPrinting).toString(), QStringLiteral("Хлеб"));
        QCOMPARE(c.input(VelmoId::MeasureUnit).toInt(), 11);
        QCOMPARE(c.input(VelmoId::DivisionalQuantity).toBool(), false);
        // The denominator is sent as text, not as a number.
        QCOMPARE(c.input(VelmoId::Denominator).toString(), QStringLiteral("3"));
    }

    void divisionalQuantityStillSendsTheQuantity()
    {
        // The divisional-quantity checkbox disables the quantity edit and enables the numerator.
        // The quantity is still sent and still validated, so "x" below raises one error and makes
        // no call.
        m_page->chkDivisionalQuantity->click();
        QVERIFY(!m_page->edtQuantity->isEnabled());
        QVERIFY(m_page->edtNumerator->isEnabled());
        m_page->edtQuantity->setText("3");
        m_page->btnFNOperation->click();
        QCOMPARE(world().lastCall().input(VelmoId::Quantity).toDouble(), 3.0);
        QCOMPARE(world().lastCall().input(VelmoId::DivisionalQuantity).toBool(), true);
        m_page->edtQuantity->setText("x");
        world().clearLog();
        m_page->btnFNOperation->click();
        QCOMPARE(m_errors.size(), 1);
        QVERIFY(world().callNames().isEmpty());
    }

    void receiptTypeCodings_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("openCode");
        QTest::addColumn<int>("itemCode");
        // The opening code and the item code differ. For the third type, the receipt opens with 1
        // but the item sends 3, and the item code is always index + 1.
        QTest::newRow("Приход") << 0 << 0 << 1;
        QTest::newRow("Возврат прихода") << 1 << 2 << 2;
        QTest::newRow("Расход") << 2 << 1 << 3;
        QTest::newRow("Возврат расхода") << 3 << 3 << 4;
    }

    void receiptTypeCodings()
    {
        QFETCH(int, index);
        QFETCH(int, openCode);
        QFETCH(int, itemCode);
        m_page->cbCheckType->setCurrentIndex(index);
        m_page->btnOpenCheck->click();
        m_page->btnOpenCheckCorrection->click();
        m_page->btnFNOperation->click();
        QCOMPARE(world().callNames(), (QStringList{"OpenCheck", "FNOpenCheckCorrection", "FNOperation"}));
        QCOMPARE(world().calls(VelmoId::OpenCheck).first().input(VelmoId::CheckType).toInt(), openCode);
        QCOMPARE(world().calls(VelmoId::FNOpenCheckCorrection).first().input(VelmoId::CheckType).toInt(), openCode);
        QCOMPARE(world().calls(VelmoId::FNOperation).first().input(VelmoId::CheckType).toInt(), itemCode);
    }

    void closeSendsItsTaxValues_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<int>("method");
        QTest::addColumn<int>("taxCount");
        // Each version picks its close method and how many TaxValue fields it writes: 6, 10 or 12.
        QTest::newRow("v2") << 2 << int(VelmoId::FNCloseCheckEx) << 6;
        QTest::newRow("v3") << 3 << int(VelmoId::FNCloseCheckEx3) << 10;
        QTest::newRow("v4") << 4 << int(VelmoId::FNCloseCheckEx4) << 12;
    }

    void closeSendsItsTaxValues()
    {
        QFETCH(int, version);
        QFETCH(int, method);
        QFETCH(int, taxCount);
        // Tax edit i holds i + 1, so the last TaxValueN written must equal N. For v3, TaxValue10
        // carries 10 units.
        for (int i = 0; i < 12; ++i)
            m_page->edtTaxValues[i]->setText(QString::number(i + 1));
        m_page->edtSumm1->setText("500");
        m_page->edtSumm16->setText("7");
        m_page->edtRoundingSumm->setText("12");
        m_page->cbTaxSystem->setCurrentIndex(3);
        m_page->edtStringForPrint->setText("Спасибо");
        m_page->memResult->setPlainText("old");
        // FiscalSign -2 shows as 4294967294, and the change 12.3 shows with two decimals as 12.30.
        script(method, {{VelmoId::Change, moneyValue("12.3")}, {VelmoId::DocumentNumber, 41}, {VelmoId::FiscalSign, -2}});
        (version == 2 ? m_page->btnFNCloseCheckEx : version == 3 ? m_page->btnFNCloseCheckEx3 : m_page->btnFNCloseCheckEx4)->click();

        QVERIFY(m_errors.isEmpty());
        const VelmoCall c = world().lastCall();
        QCOMPARE(c.method, method);
        QStringList expected;
        // The expected order is Summ1 to Summ16, then TaxValue1 up to the version's count, then
        // RoundingSumm, TaxType and StringForPrinting.
        for (int i = 1; i <= 16; ++i)
            expected << QStringLiteral("Summ%1").arg(i);
        for (int i = 1; i <= taxCount; ++i)
            expected << QStringLiteral("TaxValue%1").arg(i);
        expected << "RoundingSumm" << "TaxType" << "StringForPrinting";
        QCOMPARE(c.writtenNames(), expected);
        QCOMPARE(c.input(VelmoId::Summ1), moneyValue("500"));
        QCOMPARE(c.input(VelmoId::Summ16), moneyValue("7"));
        QCOMPARE(c.input(findVelmoMember(QStringLiteral("TaxValue%1").arg(taxCount))->id), QVariant::fromValue(Currency::fromUnits(taxCount)));
        // The rounding edit's "12" goes out as the integer 12.
        QCOMPARE(c.input(VelmoId::RoundingSumm).toInt(), 12);
        QCOMPARE(c.input(VelmoId::TaxType).toInt(), 16);
        QCOMPARE(c.input(VelmoId::StringForPrinting).toString(), QStringLiteral("Спасибо"));
        QCOMPARE(memoLines(m_page->memResult), (QStringList{"Сдача: 12.30", "№ ФД : 41", "ФП   : 4294967294"}));
    }

    void wholeReceiptOnTheDevice()
    {
        // The sale is 40 × 2 = 80. Paying 100 gives a subtotal of 80.00 and change of 20.00, and
        // the non-clearable Summ1 then reads 80.
        device([](EmulatedDevice &d) { d.params.nonClearableEx[1] = QList<Currency>(16); }); // nothing sold yet
        m_page->edtPrice->setText("40");
        m_page->edtQuantity->setText("2");
        m_page->btnOpenCheck->click();
        m_page->btnFNOperation->click();
        m_page->btnCheckSubTotal->click();
        QCOMPARE(memoLines(m_page->memResult), QStringList{"Подытог чека: 80.00"});
        m_page->edtSumm1->setText("100");
        m_page->btnFNCloseCheckEx->click();
        const VelmoCall close = world().lastCall();
        QCOMPARE(close.resultCode, 0);
        QCOMPARE(memoLines(m_page->memResult),
                 (QStringList{"Сдача: 20.00", QStringLiteral("№ ФД : %1").arg(Driver().DocumentNumber()),
                              QStringLiteral("ФП   : %1").arg(quint32(Driver().FiscalSign()))}));
        m_page->btnFNGetNonClearableSumm->click();
        QCOMPARE(memoLines(m_page->memResult).first(), QStringLiteral("Сумма 1: 80"));
    }

    void failedCloseShowsNothing()
    {
        m_page->memResult->setPlainText("old");
        // Result 69 fails the close. The memo is cleared, no error is raised, and the buttons are
        // enabled again.
        world().scriptResults(VelmoId::FNCloseCheckEx, {69});
        m_page->btnFNCloseCheckEx->click();
        QVERIFY(m_errors.isEmpty());
        QCOMPARE(m_page->memResult->toPlainText(), QString());
        QVERIFY(allButtonsEnabled(m_page, Qt::FindDirectChildrenOnly));
    }

    void closeRefusals_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error");
        // A bad field is named in quotes after a CRLF. A fractional rounding sum gets its own
        // not-an-integer message.
        QTest::newRow("bad amount") << "edtSumm2" << "12x" << "Некорректное значение в поле\r\n\"Summ2\"";
        QTest::newRow("bad tax sum") << "edtTaxValue6" << "x" << "Некорректное значение в поле\r\n\"TaxValue6\"";
        QTest::newRow("fraction of a kopeck") << "edtRoundingSumm" << "0,5" << "\"0,5\" не является целым числом";
    }

    void closeRefusals()
    {
        QFETCH(QString, edit);
        QFETCH(QString, text);
        QFETCH(QString, error);
        // The edit is found by its object name, so the row's name must match the widget.
        m_page->findChild<QLineEdit *>(edit)->setText(text);
        m_page->btnFNCloseCheckEx->click();
        QCOMPARE(m_errors, QStringList{error});
        // A refused field stops the close before any device call.
        QVERIFY(world().callNames().isEmpty());
    }

    void closeUsesStoredPaymentSumsWithoutOpeningTheDialog()
    {
        {
            TfmExPayments stored;
            stored.SummEdit(3)->setText("3.33");
            stored.SummEdit(13)->setText("13");
        } // stored with the dialog
        QCOMPARE(fmExPayments, nullptr);
        // The v4 close loads the stored sums without showing the dialog. Summ3 is 3.33, the
        // untouched Summ4 is 0 and Summ13 is 13, and afterwards the global dialog exists.
        m_page->btnFNCloseCheckEx4->click();
        const VelmoCall c = world().lastCall();
        QCOMPARE(c.input(VelmoId::Summ3), moneyValue("3.33"));
        QCOMPARE(c.input(VelmoId::Summ4), moneyValue("0"));
        QCOMPARE(c.input(VelmoId::Summ13), moneyValue("13"));
        QVERIFY(fmExPayments);
        QCOMPARE(m_page->FSumm[3], money("3.33"));
    }

    void badAmountKeepsThePaymentDialogOpen()
    {
        bool stillOpen = false;
        // Fields are taken in order and stop at the first bad one. Field 3 keeps 3, field 6 after
        // the bad field 5 stays 0, and the dialog stays open. Once field 5 is fixed, the second OK
        // closes the dialog and lets the click return.
        onPaymentDialog([&](TfmExPayments *dlg) {
            dlg->SummEdit(3)->setText("3");
            dlg->SummEdit(5)->setText("5x");
            dlg->SummEdit(6)->setText("6");
            dlg->btnOK->click();
            stillOpen = dlg->isVisible();
            QCOMPARE(dlg->Summ[3], money("3"));
            QCOMPARE(dlg->Summ[6], money("0")); // after the bad one: not taken
            dlg->SummEdit(5)->setText("5");
            dlg->btnOK->click();
        });
        m_page->btnExPayments->click();
        QVERIFY(stillOpen);
        QCOMPARE(m_errors, QStringList{QStringLiteral("Некорректное значение в поле\r\n\"Summ5\"")});
        QVERIFY(!fmExPayments->isVisible());
        QCOMPARE(fmExPayments->Summ[6], money("6"));
        m_page->btnFNCloseCheckEx->click();
        QCOMPARE(world().lastCall().input(VelmoId::Summ5), moneyValue("5"));
    }

    void closingThePaymentDialogKeepsTheLastSums()
    {
        // OK commits 7. The next opening types 70 and rejects, which keeps the text 70 but leaves
        // Summ[7] at 7, so only OK updates the sums.
        onPaymentDialog([](TfmExPayments *dlg) {
            dlg->SummEdit(7)->setText("7");
            dlg->btnOK->click();
        });
        m_page->btnExPayments->click();
        onPaymentDialog([](TfmExPayments *dlg) {
            dlg->SummEdit(7)->setText("70");
            dlg->reject();
        });
        m_page->btnExPayments->click();
        QCOMPARE(fmExPayments->SummEdit(7)->text(), QStringLiteral("70"));
        QCOMPARE(fmExPayments->Summ[7], money("7"));
    }

    void secondPaymentDialogKeepsItsTexts()
    {
        {
            // In the second dialog, index 16 is the edit named edtSumm17 with the tooltip Summ16,
            // and index 4 has no edit. The text typed here is stored on destruction and comes back
            // in the next instance, together with Summ[16] = 16.
            TfmExPayments2 dlg;
            QCOMPARE(dlg.SummEdit(16)->objectName(), QStringLiteral("edtSumm17"));
            QCOMPARE(dlg.SummEdit(16)->toolTip(), QStringLiteral("Summ16"));
            QCOMPARE(dlg.SummEdit(4), nullptr);
            dlg.SummEdit(16)->setText("16");
        }
        TfmExPayments2 again;
        QCOMPARE(again.SummEdit(16)->text(), QStringLiteral("16"));
        QCOMPARE(again.Summ[16], money("16"));
    }

    void itemWithAgentData()
    {
        // With every agent box cleared, the item is followed by tag 1222 with value 0 and an empty
        // 1224 block.
        const auto boxes = m_agent->findChildren<QCheckBox *>();
        for (QCheckBox *box : boxes)
            box->setChecked(false);
        m_page->btnFNOperationAgent->click();
        QVERIFY(m_errors.isEmpty());
        QCOMPARE(world().callNames(),
                 (QStringList{"FNOperation", "FNSendTagOperation", "FNBeginSTLVTag", "FNSendSTLVTagOperation"}));
        const VelmoCall sign = world().calls(VelmoId::FNSendTagOperation).first();
        QCOMPARE(sign.input(VelmoId::TagNumber).toInt(), 1222);
        QCOMPARE(sign.input(VelmoId::TagValueInt).toInt(), 0);
        QCOMPARE(world().calls(VelmoId::FNBeginSTLVTag).first().input(VelmoId::TagNumber).toInt(), 1224);

        world().clearLog();
        // Checking 1075 and the supplier INN adds two FNAddTag calls inside the 1224 block, then
        // tag 1226 and a second block.
        m_agent->chb1075->setChecked(true);
        m_agent->edt1075->setText("1,2");
        m_agent->chbSupplierINN->setChecked(true);
        m_page->btnFNOperationAgent->click();
        QCOMPARE(world().callNames(),
                 (QStringList{"FNOperation", "FNSendTagOperation", "FNBeginSTLVTag", "FNAddTag", "FNAddTag",
                              "FNSendSTLVTagOperation", "FNSendTagOperation", "FNBeginSTLVTag",
                              "FNSendSTLVTagOperation"}));
        QCOMPARE(world().calls(VelmoId::FNSendTagOperation).last().input(VelmoId::TagNumber).toInt(), 1226);
    }

    void failedItemSendsNoAgentTags()
    {
        // Result 2 on FNOperation stops the agent tags without raising an error.
        world().scriptResults(VelmoId::FNOperation, {2});
        m_page->btnFNOperationAgent->click();
        QVERIFY(m_errors.isEmpty());
        QCOMPARE(world().callNames(), QStringList{"FNOperation"});
    }

    void missingAgentPage()
    {
        // With the agent page out of the list, the item is still sent, then the page reports that
        // it cannot find the agent page and sends no tags.
        m_agent->SetOwner(nullptr);
        m_page->btnFNOperationAgent->click();
        QCOMPARE(m_errors, QStringList{QStringLiteral("Cannot find Agent page")});
        QCOMPARE(world().callNames(), QStringList{"FNOperation"});
        // The agent page has left the list, so the test deletes it itself and clears the pointer.
        delete m_agent;
        m_agent = nullptr;
    }

    void nonClearableSums()
    {
        // Sums print without padding: 2.5, 0.1234 and 0 appear as given.
        script(VelmoId::FNGetNonClearableSumm, {{VelmoId::Summ1, moneyValue("1")},
                                         {VelmoId::Summ2, moneyValue("2.5")},
                                         {VelmoId::Summ3, moneyValue("0.1234")},
                                         {VelmoId::Summ4, moneyValue("0")}});
        m_page->btnFNGetNonClearableSumm->click();
        QCOMPARE(memoLines(m_page->memResult), (QStringList{"Сумма 1: 1", "Сумма 2: 2.5", "Сумма 3: 0.1234", "Сумма 4: 0"}));
    }

    void subtotal()
    {
        // With the point position on, 123.456 shows as 123.46, and a failing subtotal (code 2)
        // clears the memo.
        Driver().setPointPosition(true);
        script(VelmoId::CheckSubTotal, {{VelmoId::Summ1, moneyValue("123.456")}});
        m_page->btnCheckSubTotal->click();
        QCOMPARE(memoLines(m_page->memResult), QStringList{"Подытог чека: 123.46"});
        world().scriptResults(VelmoId::CheckSubTotal, {2});
        m_page->btnCheckSubTotal->click();
        QCOMPARE(m_page->memResult->toPlainText(), QString());
        // Without the point position the whole units.
        Driver().setPointPosition(false);
        script(VelmoId::CheckSubTotal, {{VelmoId::Summ1, moneyValue("123.456")}});
        m_page->btnCheckSubTotal->click();
        QCOMPARE(memoLines(m_page->memResult), QStringList{"Подытог чека: 123"});
    }

    // A receipt begun in a closed shift opens the shift, as the storage then forms its receipt.
    void receiptOpensTheShift()
    {
        // In a closed shift, session state 0 becomes 1 with session number 2 once the receipt
        // opens. FNGetStatus then reads current document 0x04.
        TVelmo v;
        QCOMPARE(v.FNGetCurrentSessionParams(), 0);
        QCOMPARE(v.FNSessionState(), 0);
        m_page->btnOpenCheck->click();
        QCOMPARE(Driver().ResultCode(), 0);
        QCOMPARE(v.FNGetCurrentSessionParams(), 0);
        QCOMPARE(v.FNSessionState(), 1);
        QCOMPARE(v.SessionNumber(), 2);
        QCOMPARE(v.FNGetStatus(), 0);
        QCOMPARE(v.FNCurrentDocument(), 0x04);
    }

    // Paid by card above the total: the device says so (change is given in cash only), and the
    // receipt stays open.
    void cardAboveTheTotal()
    {
        // The item costs 100. Card 200 gives 77 with its description, card 50 with cash 0 gives
        // 69, and card 100 closes with 0.
        m_page->edtPrice->setText("100");
        m_page->btnFNOperation->click();
        m_page->edtSumm1->setText("0");
        m_page->edtSumm2->setText("200");
        m_page->btnFNCloseCheckEx->click();
        QCOMPARE(Driver().ResultCode(), 77);
        QCOMPARE(Driver().ResultCodeDescription(), QStringLiteral("Сумма безналичных оплат больше итога чека"));
        m_page->edtSumm2->setText("50");
        m_page->btnFNCloseCheckEx->click();
        QCOMPARE(Driver().ResultCode(), 69);
        m_page->edtSumm2->setText("100");
        m_page->btnFNCloseCheckEx->click();
        QCOMPARE(Driver().ResultCode(), 0);
    }

    // Rounding to the ruble takes the kopecks off the total: paid, archived and counted so.
    void roundingToTheRuble_data()
    {
        QTest::addColumn<QString>("rounding");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("total");
        // With 50 kopecks of rounding, a total of 100.50 closes as 100.00, so the change is 100.50
        // − 100.00 = 0.50. A rounding of a whole ruble or a negative one is refused with 51.
        QTest::newRow("none") << "0" << 0 << "100.50";
        QTest::newRow("50 kopecks") << "50" << 0 << "100.00";
        QTest::newRow("a ruble") << "100" << 51 << "";
        QTest::newRow("below zero") << "-1" << 51 << "";
    }
    void roundingToTheRuble()
    {
        QFETCH(QString, rounding);
        QFETCH(int, code);
        QFETCH(QString, total);
        m_page->edtPrice->setText("100.50");
        m_page->btnFNOperation->click();
        m_page->edtRoundingSumm->setText(rounding);
        m_page->edtSumm1->setText("100.50");
        m_page->btnFNCloseCheckEx->click();
        QCOMPARE(Driver().ResultCode(), code);
        TVelmo v;
        if (code != 0) {
            // A subtotal that still succeeds means the receipt stays open, with its sum unchanged.
            QCOMPARE(v.CheckSubTotal(), 0); // still open, as it was
            QCOMPARE(v.Summ1(), money("100.50"));
            return;
        }
        QCOMPARE(Driver().Change(), money("100.50") - money(total.toLatin1().constData()));
        // The closed document is found by its number, and its sum and both cash registers hold the
        // rounded total.
        v.setDocumentNumber(Driver().DocumentNumber());
        QCOMPARE(v.FNFindDocument(), 0);
        QCOMPARE(v.Summ1(), money(total.toLatin1().constData()));
        QCOMPARE(cashRegister(EmuRegisters::Receipts), money(total.toLatin1().constData()));
        QCOMPARE(cashRegister(EmuRegisters::Departments), money(total.toLatin1().constData()));
    }

    // An item the device cannot hold is refused with its range error; the receipt stays as it was.
    void itemBeyondRange_data()
    {
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("quantity");
        QTest::addColumn<int>("code");
        // Each row first adds a 10 item, then the faulty one. The faulty item fails with its code,
        // and the subtotal stays 10.00 with one item held.
        QTest::newRow("infinite quantity") << "1" << "inf" << 98;
        QTest::newRow("huge quantity") << "100" << "1e15" << 98;
        QTest::newRow("price times quantity") << "10995116277" << "1000000000" << 96;
        QTest::newRow("beyond the total") << "10995116277" << "1" << 72;
    }
    void itemBeyondRange()
    {
        QFETCH(QString, price);
        QFETCH(QString, quantity);
        QFETCH(int, code);
        m_page->edtPrice->setText("10");
        m_page->btnFNOperation->click();
        QCOMPARE(Driver().ResultCode(), 0);
        m_page->edtPrice->setText(price);
        m_page->edtQuantity->setText(quantity);
        m_page->btnFNOperation->click();
        QVERIFY(m_errors.isEmpty());
        QCOMPARE(Driver().ResultCode(), code);
        m_page->btnCheckSubTotal->click();
        QCOMPARE(memoLines(m_page->memResult), QStringList{"Подытог чека: 10.00"});
        QCOMPARE(device([](EmulatedDevice &d) { return d.receipt.items.size(); }), 1);
    }

    // A negative item sum would lower a department's sales: refused.
    void negativeItemSum()
    {
        // The item-sum override of -50 is refused with 51, and the device is left with no receipt
        // forming.
        m_page->chkSumm1EnabledPosition->setChecked(true);
        m_page->edtSumm1Position->setText("-50");
        m_page->btnFNOperation->click();
        QCOMPARE(Driver().ResultCode(), 51);
        QVERIFY(!device([](EmulatedDevice &d) { return d.receipt.forming(); }));
    }

    // The device takes an item's name up to its field's length.
    void longNameIsCut()
    {
        // The 300 characters are cut to 128 in the stored item.
        m_page->edtName->setText(QString(300, QLatin1Char('x')));
        m_page->btnFNOperation->click();
        QCOMPARE(Driver().ResultCode(), 0);
        QCOMPARE(device([](EmulatedDevice &d) { return d.receipt.items.last().name; }), QString(128, QLatin1Char('x')));
    }

    // The drawer pays out what it holds, no more.
    void payoutBeyondTheDrawer()
    {
        // A payout of 1000000000 fails with 70 and changes neither register. Paying exactly the
        // drawer's sum empties it and moves the same sum into CashOut.
        const Currency drawer = cashRegister(EmuRegisters::CashInDrawer);
        m_page->edtSumm1->setText("1000000000");
        m_page->btnCashOutcome->click();
        QCOMPARE(Driver().ResultCode(), 70);
        QCOMPARE(cashRegister(EmuRegisters::CashInDrawer), drawer);
        QCOMPARE(cashRegister(EmuRegisters::CashOut), Currency());
        m_page->edtSumm1->setText(drawer.toString(2));
        m_page->btnCashOutcome->click();
        QCOMPARE(Driver().ResultCode(), 0);
        QCOMPARE(cashRegister(EmuRegisters::CashInDrawer), Currency());
        QCOMPARE(cashRegister(EmuRegisters::CashOut), drawer);
    }

    // A shift open for more than 24 hours takes no receipt; its closing report is still made.
    void shiftOver24Hours()
    {
        // Opening and cancelling a receipt leaves the shift open. Moving the clock two days ahead
        // then makes item, receipt and cash-in calls fail with 22.
        m_page->btnOpenCheck->click();
        m_page->btnSysAdminCancelCheck->click();
        device([](EmulatedDevice &d) { d.setClock(d.clock().addDays(2)); });
        m_page->btnFNOperation->click();
        QCOMPARE(Driver().ResultCode(), 22);
        QCOMPARE(Driver().ResultCodeDescription(), QStringLiteral("Продолжительность смены более 24 часов"));
        m_page->btnOpenCheck->click();
        QCOMPARE(Driver().ResultCode(), 22);
        m_page->edtSumm1->setText("10");
        m_page->btnCashIncome->click();
        QCOMPARE(Driver().ResultCode(), 22);
        TVelmo v;
        // The mode reads 3, and the closing report still succeeds. After it, an item is accepted
        // again.
        QCOMPARE(v.GetShortECRStatus(), 0);
        QCOMPARE(v.ECRMode(), 3);
        QCOMPARE(v.PrintReportWithCleaning(), 0);
        m_page->btnFNOperation->click();
        QCOMPARE(Driver().ResultCode(), 0);
    }

    void cashAndServiceKeepTheMemo()
    {
        // Cash, print continuation and repeat calls leave the memo as it was. The outcome call
        // also sends the 250 from Summ1.
        m_page->memResult->setPlainText("old");
        m_page->edtSumm1->setText("250");
        m_page->btnCashIncome->click();
        m_page->btnCashOutcome->click();
        m_page->btnContinuePrint->click();
        m_page->btnRepeatDocument->click();
        QCOMPARE(world().callNames(), (QStringList{"CashIncome", "CashOutcome", "ContinuePrint", "RepeatDocument"}));
        QCOMPARE(world().calls(VelmoId::CashOutcome).first().input(VelmoId::Summ1), moneyValue("250"));
        QCOMPARE(m_page->memResult->toPlainText(), QStringLiteral("old"));
        // Cancelling clears the memo, and OperationBlockFirstString reads 0 afterwards.
        m_page->btnSysAdminCancelCheck->click();
        QCOMPARE(world().lastCall().methodName(), QStringLiteral("SysAdminCancelCheck"));
        QCOMPARE(Driver().OperationBlockFirstString(), 0);
        QCOMPARE(m_page->memResult->toPlainText(), QString());
    }
};

QTEST_MAIN(TestFmFNOperation)
#include "tst_fmufnoperation.moc"

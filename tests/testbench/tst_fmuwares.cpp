// The ware base, boot loader and non-clearable sums pages.
#include "ExceptionGuard.h"
#include "PageTest.h"
#include "TempHome.h"
#include "VelmoEmulator.h"
#include "fmuLoader.h"
#include "fmuNonClearableSumm.h"
#include "fmuWares.h"
#include "untDriver.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>

using namespace PageTest;

namespace {

// Builds an amount from whole cents. The raw value counts ten-thousandths, so Cents(1250) is raw
// 125000, which prints as "12.5000" at four decimals.
Currency Cents(std::int64_t cents)
{
    return Currency::fromRaw(cents * 100);
}

// Formats with two decimals and the running locale's decimal point, the form the pages write into
// their memos. The expected lines therefore follow the locale the test runs in.
QString Money(const Currency &value)
{
    return value.toString(2, QLocale().decimalPoint().at(0));
}

} // namespace

class TestFmWares : public QObject
{
    Q_OBJECT

    TempHome m_home;
    // Collects the messages the exception display would show. It is cleared before each test, so a
    // test sees only its own messages.
    QStringList m_errors;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        // Exceptions are sent here instead of to a dialog, so a test can check their text without
        // blocking.
        setExceptionDisplay([this](const QString &message) { m_errors << message; });
    }

    void init()
    {
        // The tests rely on the device's state after this reset. Ware 1 reads as 45.50 in
        // department 1, named "Хлеб", with the first tax at index 1. Codes 77 and 2 have no ware
        // to read.
        resetDevice();
        m_errors.clear();
    }

    // Wares ------------------------------------------------------------------------------------

    void readWareFillsTheFields()
    {
        TfmWares page;
        page.edtWareCode->setValue(1);
        page.btnReadWare->click();
        // The spin box value reaches the driver as WareCode. The price is compared through the
        // driver's own AmountToStr, so the check follows its formatting.
        QCOMPARE(world().lastCall(VelmoId::ReadWare).input(VelmoId::WareCode), QVariant(1));
        QCOMPARE(page.edtPrice->text(), Driver().AmountToStr(Cents(4550)));
        QCOMPARE(page.edtDepartment->value(), 1);
        QCOMPARE(page.edtStringForPrinting->text(), QStringLiteral("Хлеб"));
        QCOMPARE(page.cbTax1->currentIndex(), 1);
        QCOMPARE(page.cbTax2->currentIndex(), 0);
        QVERIFY(allButtonsEnabled(&page));
    }

    void failedReadKeepsTheFields()
    {
        TfmWares page;
        page.edtWareCode->setValue(77);
        page.edtPrice->setText(QStringLiteral("3"));
        page.btnReadWare->click();
        // Code 77 has no ware, so ReadWare returns 8. The price the user typed stays in the field.
        QCOMPARE(world().lastCall(VelmoId::ReadWare).resultCode, 8);
        QCOMPARE(page.edtPrice->text(), QStringLiteral("3"));
        QVERIFY(allButtonsEnabled(&page));
    }

    void updateWare_data()
    {
        QTest::addColumn<QString>("price");
        // Comma, point and surrounding blanks must all parse to the same 12.50.
        QTest::newRow("comma") << "12,5";
        QTest::newRow("point") << "12.5";
        QTest::newRow("blanks") << " 12.50 ";
    }

    void updateWare()
    {
        QFETCH(QString, price);
        TfmWares page;
        page.edtWareCode->setValue(5);
        page.edtDepartment->setValue(2);
        page.edtPrice->setText(price);
        // Only the third tax is changed; the first tax combo is left at index 0 and is sent as 0.
        page.cbTax3->setCurrentIndex(4);
        page.edtStringForPrinting->setText(QStringLiteral("Молоко"));
        page.btnUpdateWare->click();
        const VelmoCall c = world().lastCall(VelmoId::UpdateWare);
        // The sent price equals 12.50 and prints as "12.5000", so no part of the half is lost in
        // parsing.
        QCOMPARE(c.input(VelmoId::Price).value<Currency>(), Cents(1250));
        QCOMPARE(c.input(VelmoId::Price).value<Currency>().toString(), QStringLiteral("12.5000"));
        QCOMPARE(c.input(VelmoId::WareCode), QVariant(5));
        QCOMPARE(c.input(VelmoId::Department), QVariant(2));
        QCOMPARE(c.input(VelmoId::Tax1), QVariant(0));
        QCOMPARE(c.input(VelmoId::Tax3), QVariant(4));
        QCOMPARE(c.input(VelmoId::StringForPrinting), QVariant(QStringLiteral("Молоко")));
        QCOMPARE(c.resultCode, 0);

        // What was stored reads back.
        TfmWares other;
        // A second, separate page reads ware 5 back. This shows the update reached the device's
        // ware base, not just the first page's fields.
        other.edtWareCode->setValue(5);
        other.btnReadWare->click();
        QCOMPARE(other.edtStringForPrinting->text(), QStringLiteral("Молоко"));
        QCOMPARE(other.cbTax3->currentIndex(), 4);
        QCOMPARE(other.edtDepartment->value(), 2);
    }

    void badPriceSendsNothing()
    {
        TfmWares page;
        // The trailing letter makes the text no number. The page reports this before any driver
        // call, so the call list stays empty and the buttons come back on.
        page.edtPrice->setText(QStringLiteral("12,5р"));
        page.btnUpdateWare->click();
        QCOMPARE(world().callNames(), QStringList());
        QCOMPARE(m_errors, QStringList{QStringLiteral("\"12,5р\" не является числом")});
        QVERIFY(allButtonsEnabled(&page));
    }

    void taxOutsideTheListIsNotSent()
    {
        TfmWares page;
        page.edtWareCode->setValue(1);
        // The next ReadWare returns 7 for the second tax, beyond the combo's items, so the combo
        // shows no selection (-1). Updating then refuses to send and names the field "Налог 2:" in
        // its one message.
        script(VelmoId::ReadWare, {{VelmoId::Tax2, 7}, {VelmoId::Price, QVariant::fromValue(Cents(100))}});
        page.btnReadWare->click();
        QCOMPARE(page.cbTax2->currentIndex(), -1);
        page.btnUpdateWare->click();
        QVERIFY(!world().callNames().contains(QStringLiteral("UpdateWare")));
        QCOMPARE(m_errors.size(), 1);
        QVERIFY2(m_errors.first().contains(QStringLiteral("Налог 2:")), qPrintable(m_errors.first()));
        QVERIFY(allButtonsEnabled(&page));
    }

    void removeWare()
    {
        TfmWares page;
        page.edtWareCode->setValue(1);
        page.btnRemoveWare->click();
        // After removal, reading the same code fails with 8, just as the unknown code 77 does.
        QCOMPARE(world().lastCall(VelmoId::RemoveWare).input(VelmoId::WareCode), QVariant(1));
        page.btnReadWare->click();
        QCOMPARE(world().lastCall(VelmoId::ReadWare).resultCode, 8);
    }

    void wareRegisters()
    {
        // Register i of ware 1 holds i+1 units and one cent: i=0 gives Cents(101), 1.01, and i=7
        // gives Cents(801), 8.01.
        device([](EmulatedDevice &d) {
            for (int i = 0; i < 8; ++i)
                d.params.wares[1].regs[i] = Cents(100 * (i + 1) + 1);
        });
        TfmWares page;
        page.edtWareCode->setValue(1);
        page.btnGetWareBaseCashRegs->click();
        const QStringList lines = memoLines(page.memOut);
        QCOMPARE(lines.size(), 10);
        QCOMPARE(lines.at(0), QStringLiteral("Запрос денежных регистров по коду товара: 1"));
        QCOMPARE(lines.at(1), QString());
        QCOMPARE(lines.at(2), QStringLiteral("Регистр продаж по данному товару в чеке: ") + Money(Cents(101)));
        QCOMPARE(lines.at(9),
                 QStringLiteral("Регистр возврата покупок по данному товару за смену: ") + Money(Cents(801)));

        // A failure leaves the memo cleared.
        page.edtWareCode->setValue(2);
        page.btnGetWareBaseCashRegs->click();
        QCOMPARE(memoLines(page.memOut), QStringList());
    }

    // Loader -----------------------------------------------------------------------------------

    void loaderVersion()
    {
        TfmLoader page;
        page.btnReadLoaderVersion->click();
        // The first read shows the device's default version. The scripted read then returns "9.9"
        // with result 55, and that non-zero result leaves the earlier text in place.
        QCOMPARE(page.edtLoaderVersion->text(), QStringLiteral("1.4.2"));
        script(VelmoId::ReadLoaderVersion, {{VelmoId::LoaderVersion, QStringLiteral("9.9")}}, 55);
        page.btnReadLoaderVersion->click();
        QCOMPARE(page.edtLoaderVersion->text(), QStringLiteral("1.4.2"));
        QVERIFY(allButtonsEnabled(&page));
    }

    // Non-clearable sums -----------------------------------------------------------------------

    // Each total is what the sums by payment kind of its receipt type add up to.
    void nonClearableSums()
    {
        // All four receipt types get 16 zero sums. Type 3 holds 1000.00 under payment kind 0 and
        // 234.56 under kind 15, so its total is 1234.56, which is Cents(123456). It appears on the
        // third line, "Расход".
        device([](EmulatedDevice &d) {
            for (int type = 1; type <= 4; ++type)
                d.params.nonClearableEx[type] = QList<Currency>(16);
            d.params.nonClearableEx[3][0] = Cents(100000);
            d.params.nonClearableEx[3][15] = Cents(23456);
        });
        TfmNonClearableSumm page;
        page.btnGetNonClearableSumm->click();
        const QString zero = Money(Currency());
        QCOMPARE(memoLines(page.Memo),
                 (QStringList{QStringLiteral("Приход: ") + zero, QStringLiteral("Возврат прихода: ") + zero,
                              QStringLiteral("Расход: ") + Money(Cents(123456)),
                              QStringLiteral("Возврат расхода: ") + zero}));
    }

    void extendedSumsOfOneType()
    {
        TfmNonClearableSumm page;
        // The sent CheckType is the combo index plus one, so index 1 asks for type 2, the refund
        // of income.
        page.cbCheckType->setCurrentIndex(1);
        page.btnGetNonClearableSummEx->click();
        QCOMPARE(world().lastCall(VelmoId::FNGetNonClearableSummEx).input(VelmoId::CheckType), QVariant(2));
        const QStringList lines = memoLines(page.Memo);
        // Nineteen lines: the heading, 16 sums, a 25-dash rule and the total. Sum i is 20000.00 +
        // i * 10.01 + 0.01, so sum 1 is 2001002 cents and sum 16 is 2016017.
        QCOMPARE(lines.size(), 19);
        QCOMPARE(lines.at(0), QStringLiteral("Необн. суммы возврата прихода:"));
        QCOMPARE(lines.at(1), QStringLiteral("Summ1 : ") + Money(Cents(2001002)));
        QCOMPARE(lines.at(16), QStringLiteral("Summ16: ") + Money(Cents(2016017)));
        QCOMPARE(lines.at(17), QString(25, QLatin1Char('-')));
        // Sixteen sums with odd cents add up exactly.
        std::int64_t total = 0;
        // The sixteen sums add to 16 * 2000000 + 1001 * 136 + 16 = 32136152 cents, that is
        // 321361.52.
        for (int i = 1; i <= 16; ++i)
            total += 2000000 + i * 1001 + 1;
        QCOMPARE(lines.at(18), QStringLiteral("Total : ") + Money(Cents(total)));
    }

    void correctionSums()
    {
        TfmNonClearableSumm page;
        // Index 4 picks the correction sums. These print four labelled lines, one per receipt
        // type, instead of 16 sums and a total.
        page.cbCheckType->setCurrentIndex(4);
        page.btnGetNonClearableSummEx->click();
        QCOMPARE(memoLines(page.Memo),
                 (QStringList{QStringLiteral("Необн. суммы коррекции:"),
                              QStringLiteral("Коррекция прихода         : ") + Money(Cents(50001)),
                              QStringLiteral("Коррекция возврата прихода: ") + Money(Cents(20002)),
                              QStringLiteral("Коррекция расхода         : ") + Money(Cents(30003)),
                              QStringLiteral("Коррекция возврата расхода: ") + Money(Cents(40004))}));
    }

    void allExtendedSums()
    {
        TfmNonClearableSumm page;
        page.btnGetAllNonClearableSummEx->click();
        const QStringList lines = memoLines(page.Memo);
        // Each of the four blocks takes 20 lines: the 19 of a single type, then one more rule that
        // closes the block.
        QCOMPARE(lines.size(), 4 * 20);
        const QStringList names{"прихода", "возврата прихода", "расхода", "возврата расхода"};
        for (int block = 0; block < 4; ++block) {
            QCOMPARE(lines.at(block * 20), QStringLiteral("Необн. суммы %1:").arg(names.at(block)));
            QVERIFY(lines.at(block * 20 + 18).startsWith(QStringLiteral("Total : ")));
            QCOMPARE(lines.at(block * 20 + 19), QString(25, QLatin1Char('-')));
        }
        // Exactly four calls are made, one per receipt type, and none for corrections.
        QCOMPARE(world().callNames(), QStringList(4, QStringLiteral("FNGetNonClearableSummEx")));
        // The cursor is put back at the start, so the memo shows its first block.
        QCOMPARE(page.Memo->textCursor().position(), 0);
    }

    void allExtendedSumsStopAtAFailure()
    {
        // The third call returns 2. The first two blocks (40 lines) stay, no fourth call is made,
        // and the buttons come back on.
        world().scriptResults(VelmoId::FNGetNonClearableSummEx, {0, 0, 2});
        TfmNonClearableSumm page;
        page.btnGetAllNonClearableSummEx->click();
        const QStringList lines = memoLines(page.Memo);
        QCOMPARE(lines.size(), 2 * 20);
        QCOMPARE(world().callNames().size(), 3);
        QVERIFY(allButtonsEnabled(&page));
    }
};

QTEST_MAIN(TestFmWares)
#include "tst_fmuwares.moc"

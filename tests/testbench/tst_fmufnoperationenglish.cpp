/*
 * Switches the language to English once, before any page is built. It then constructs each receipt
 * page and compares chosen button, combo-item and title texts with their English forms. Three
 * kinds of scripted device replies are clicked through to check the memo output: the correction
 * result, a barcode reply whose labels stay in the device's own text, and the operation page's
 * subtotal, close and non-clearable lines.
 */
#include "LangUtils.h"
#include "PageTest.h"
#include "TempHome.h"
#include "fmuExpayments.h"
#include "fmuFNAgent.h"
#include "fmuFNCheckAttributes.h"
#include "fmuFNKTN.h"
#include "fmuFNKTN2.h"
#include "fmuFNOperation.h"
#include "fmuFNOperation2.h"
#include "fmuFNTag.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

// The receipt pages with the English catalogue: their texts come through the catalogue, the
// memo lines included, but for what the device gives.
class TestFmFNOperationEnglish : public QObject
{
    Q_OBJECT

    TempHome m_home;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        // The language is set and read back before any page exists, so every page below is built
        // with English texts.
        SetLanguage(QStringLiteral("EN"));
        QCOMPARE(GetLanguage(), QStringLiteral("EN"));
        // One reset serves the whole case, since the only device calls made are scripted replies.
        PageTest::resetDevice();
    }

    void translatedTexts()
    {
        TfmFNOperation operation;
        QCOMPARE(operation.btnFNOperationAgent->text(), QStringLiteral("Add item v2 + Agent*"));
        QCOMPARE(operation.cbMeasureUnit->itemText(2), QStringLiteral("11. Kilogram"));
        QCOMPARE(operation.cbDepartment->itemText(3), QStringLiteral("Department 3"));
        TfmFNTag tag;
        QCOMPARE(tag.cbTagType->itemText(7), QStringLiteral("7. \"String\" type\""));
        TfmFNOperation2 correction;
        QCOMPARE(correction.btnBuildCorrection3->text(), QStringLiteral("Make correction receipt v3"));
        TfmFNAgent agent;
        QCOMPARE(agent.chb1171->text(), QStringLiteral("Supplier phone*:"));
        TfmExPayments payments;
        QCOMPARE(payments.windowTitle(), QStringLiteral("Additional payment types"));

        // A version-2 build is scripted so its memo can be checked; only the first line, with its
        // translated label, is compared.
        PageTest::script(VelmoId::FNBuildCorrectionReceipt2,
                         {{VelmoId::ReceiptNumber, 1}, {VelmoId::DocumentNumber, 2}, {VelmoId::FiscalSign, 3}});
        correction.btnBuildCorrection2->click();
        QCOMPARE(PageTest::memoLines(correction.Memo).first(), PageTest::line("Receipt no.", "1"));

        TfmFNCheckAttributes attributes;
        QCOMPARE(attributes.btnSendCashlessPayments->text(), QStringLiteral("Send all cashless payments of the receipt"));
        QCOMPARE(attributes.cbCustomerDocumentType->itemText(0),
                 QStringLiteral("21. Passport of a citizen of the Russian Federation"));
        TfmFNKTN itemCode;
        QCOMPARE(itemCode.cbMarkingType->itemText(4), QStringLiteral("GS1 Data Matrix code (17485)"));
        TfmFNKTN2 marking;
        QCOMPARE(marking.cbItemStatus->itemText(6), QStringLiteral("255. Item status unchanged"));
        // The memo's labels are the device's texts; the code type's name is translated.
        PageTest::script(VelmoId::FNSendItemBarcode,
                         {{VelmoId::MarkingType, 17485}, {VelmoId::MarkingTypeEx, 3},
                          {VelmoId::CheckItemLocalResult, -1}});
        marking.btnFNSendItemBarcode->click();
        // The labels stay in the device's Russian text while the code type name inside is the
        // English one.
        QCOMPARE(PageTest::memoLines(marking.memResult),
                 QStringList{"Распознанный тип КТ: GS1 Data Matrix code: КМ-44"});

        // The page's own names of the values are translated, their values lined up.
        PageTest::script(VelmoId::CheckSubTotal, {{VelmoId::Summ1, QVariant::fromValue(Currency::fromUnits(5))}});
        // The subtotal of 5 units is printed with two decimals under an English label.
        operation.btnCheckSubTotal->click();
        QCOMPARE(PageTest::memoLines(operation.memResult), QStringList{"Receipt subtotal: 5.00"});
        PageTest::script(VelmoId::FNCloseCheckEx, {{VelmoId::Change, QVariant::fromValue(Currency::fromUnits(2))},
                                                   {VelmoId::DocumentNumber, 41},
                                                   {VelmoId::FiscalSign, -2}});
        operation.btnFNCloseCheckEx->click();
        QCOMPARE(PageTest::memoLines(operation.memResult),
                 (QStringList{"Change: 2.00", "Document no. : 41", "Fiscal sign  : 4294967294"}));
        PageTest::script(VelmoId::FNGetNonClearableSumm, {{VelmoId::Summ4, QVariant::fromValue(Currency::fromUnits(7))}});
        operation.btnFNGetNonClearableSumm->click();
        // Only the last memo line is checked; this sum is printed as 7, without decimals.
        QCOMPARE(PageTest::memoLines(operation.memResult).last(), QStringLiteral("Amount 4: 7"));
    }
};

QTEST_MAIN(TestFmFNOperationEnglish)
#include "tst_fmufnoperationenglish.moc"

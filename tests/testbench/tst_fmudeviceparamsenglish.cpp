// The font, ware, sums and bit-field pages with the English catalogue.
#include "LangUtils.h"
#include "PageTest.h"
#include "TempHome.h"
#include "fmuFont.h"
#include "fmuMinimizeEF.h"
#include "fmuNonClearableSumm.h"
#include "fmuWares.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QTest>

// Each test function builds its pages itself on the stack, so every page starts from a fresh
// constructor and reads the language set once below.
class TestFmDeviceParamsEnglish : public QObject
{
    Q_OBJECT

    TempHome m_home;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        SetLanguage(QStringLiteral("EN"));
        QCOMPARE(GetLanguage(), QStringLiteral("EN"));
        // The emulator is reset after the language switch, so the print width of 576 and the other
        // values checked below come from its starting state.
        PageTest::resetDevice();
    }

    void translatedTexts()
    {
        TfmFont font;
        QCOMPARE(font.btnLoadSmallFont->text(), QStringLiteral("Load small font"));
        font.btnGetFontMetrics->click();
        QCOMPARE(PageTest::memoLines(font.Memo).at(1), PageTest::line(QStringLiteral("Print width, dots"), "576"));

        TfmWares wares;
        QCOMPARE(wares.cbTax1->itemText(2), QStringLiteral("group 2"));

        TfmNonClearableSumm sums;
        // Check type index 2 makes the request report the purchase sums, as the expected header
        // shows.
        sums.cbCheckType->setCurrentIndex(2);
        sums.btnGetNonClearableSummEx->click();
        QCOMPARE(PageTest::memoLines(sums.Memo).first(), QStringLiteral("Non-clearable sums of purchase:"));

        TfmMinimizeEF minimize;
        // Only the first bit-field check box is sampled for its translated tooltip.
        QCOMPARE(minimize.CheckBoxes.first()->toolTip(), QStringLiteral("Optional in the electronic form"));
    }
};

QTEST_MAIN(TestFmDeviceParamsEnglish)
#include "tst_fmudeviceparamsenglish.moc"

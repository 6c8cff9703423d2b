/*
 * Runs the printing pages with the English language, set once in initTestCase and read back with
 * GetLanguage. It checks that widget texts and the buffer page's memo lines are in English, while
 * the strings sent to the device stay as they are. init resets the device before each test. Pages
 * are built on the stack, so each one is destroyed when its test ends.
 */
#include "LangUtils.h"
#include "PageTest.h"
#include "TempHome.h"
#include "VelmoEmulator.h"
#include "fmuPrintBuffer.h"
#include "fmuPrintTest.h"
#include "fmuPrintText.h"
#include "fmuTestEncoding.h"
#include "untDriver.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

// The printing pages with the English catalogue: their texts come through the catalogue, the
// texts they print stay as they are.
class TestFmPrintTextEnglish : public QObject
{
    Q_OBJECT

    TempHome m_home;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        // Set before any page is constructed, because the tests read the texts right after
        // construction.
        SetLanguage(QStringLiteral("EN"));
        QCOMPARE(GetLanguage(), QStringLiteral("EN"));
    }

    void init() { PageTest::resetDevice(); }

    void translatedTexts()
    {
        TfmPrintText text;
        QCOMPARE(text.windowTitle(), QStringLiteral("Text"));
        QCOMPARE(text.btnPrintStringWithWrap->text(), QStringLiteral("Print string with wrap"));
        QCOMPARE(text.edtStringForPrinting->text(), QStringLiteral("String for printing"));
        QCOMPARE(text.dlgOpen->nameFilters().constFirst(), QStringLiteral("Text files (*.txt)"));

        TfmTestEncoding encoding;
        QCOMPARE(encoding.btnDeviceCodePage->text(), QStringLiteral("Device code page"));

        TfmPrintTest test;
        QCOMPARE(test.btnStartPrintWithLock->text(), QStringLiteral("Start"));
    }

    void bufferMemo()
    {
        TfmPrintBuffer page;
        page.btnReadLineCount->click();
        QCOMPARE(PageTest::memoLines(page.Memo),
                 (QStringList{"Lines in the print buffer : 0", "Lines printed : 0"}));
    }

    void printedTextsStay()
    {
        TfmPrintTest page;
        page.btnStartSpeedPrintTest->click();
        // The speed test still sends its own string unchanged, even with the English catalogue
        // active.
        QCOMPARE(PageTest::world().lastCall(VelmoId::PrintString).input(VelmoId::StringForPrinting).toString(),
                 QStringLiteral("Строка  1"));
    }
};

QTEST_MAIN(TestFmPrintTextEnglish)
#include "tst_fmuprinttextenglish.moc"

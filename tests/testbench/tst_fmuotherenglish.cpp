/*
 * Checks that, with the English catalogue chosen, the command, tax mapping, test, receiver and IBM
 * printer pages show English captions and English status lines. initTestCase sets and confirms the
 * language before any page is built, then resets the emulated device once. Every page is built on
 * the stack inside translatedTexts and destroyed when it returns.
 */
#include "LangUtils.h"
#include "PageTest.h"
#include "TempHome.h"
#include "fmuCommand.h"
#include "fmuIBMPrinter.h"
#include "fmuTaxMapping.h"
#include "fmuTest.h"
#include "fmuVaskorin.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

// The other device pages with the English catalogue: their texts come through the catalogue.
class TestFmOtherEnglish : public QObject
{
    Q_OBJECT

    TempHome m_home;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        SetLanguage(QStringLiteral("EN"));
        QCOMPARE(GetLanguage(), QStringLiteral("EN"));
        // The reset gives the device its starting state, which is where the operator number 30
        // read below comes from.
        PageTest::resetDevice();
    }

    void translatedTexts()
    {
        TfmCommand command;
        QCOMPARE(command.btnUnsupported->text(), QStringLiteral("List of unsupported commands"));
        TfmTaxMapping mapping;
        QCOMPARE(mapping.btnDefault->text(), QStringLiteral("Default"));
        TfmTest test;
        QCOMPARE(test.chbStopOnError->text(), QStringLiteral("Stop on error"));
        TfmVaskorin receiver;
        QCOMPARE(receiver.btnOpen->text(), QStringLiteral("Open port"));

        TfmIBMPrinter printer;
        // The short status request writes its answer into Memo line by line, with the operator
        // number first and flags shown as "[x]" entries.
        printer.btnShortStatus->click();
        const QStringList lines = PageTest::memoLines(printer.Memo);
        QCOMPARE(lines.first(), QStringLiteral("Operator number: 30"));
        QVERIFY(lines.contains(QStringLiteral("[x] Print buffer empty")));
        QVERIFY(lines.contains(QStringLiteral("Status byte 1: 1 = 0x1h")));
    }
};

QTEST_MAIN(TestFmOtherEnglish)
#include "tst_fmuotherenglish.moc"

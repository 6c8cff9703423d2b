/*
 * Checks that the fiscal storage status page, with the language set to English, takes its title,
 * tooltips and memo titles from the catalogue while texts supplied by the device stay in Russian.
 * The single test scripts the emulator's answer for a method, clicks the page's button and reads
 * the memo, three times over.
 */
#include "LangUtils.h"
#include "PageTest.h"
#include "TempHome.h"
#include "VelmoEmulator.h"
#include "fmuFN.h"
#include "untDriver.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

// The page with the English catalogue: its texts come through the catalogue, the fixed ones stay.
class TestFmFNEnglish : public QObject
{
    Q_OBJECT

    TempHome m_home;

private Q_SLOTS:
    void initTestCase()
    {
        // The temporary home must exist before the language is set; the language is then checked,
        // because every text compared below depends on it.
        QVERIFY(m_home.isValid());
        SetLanguage(QStringLiteral("EN"));
        QCOMPARE(GetLanguage(), QStringLiteral("EN"));
        PageTest::resetDevice();
    }

    void translatedTexts()
    {
        TfmFN page;
        QCOMPARE(page.windowTitle(), QStringLiteral("FS status"));
        QCOMPARE(page.btnFNUpdateOKPKeys->toolTip(), QStringLiteral("Requires firmware of 13.02.23 or later"));

        // One set of outputs serves two calls. The extended reason code has only bit 19 set
        // (0x00080000), and it comes out as the lottery mode line with [yes].
        const VelmoValues outputs = {{VelmoId::DocumentType, 11},
                                     {VelmoId::OFDTicketReceived, false},
                                     {VelmoId::RegistrationReasonCodeEx, int(0x00080000)},
                                     {VelmoId::FNOSUSupportStatus, 1}};
        PageTest::script(VelmoId::FNFindDocument, outputs);
        page.btnFNFindDocument->click();
        const QString text = page.Memo->toPlainText();
        QVERIFY2(text.contains(QStringLiteral(" OFD ticket received     : [no]")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("  Cash register switched from a mode allowing its use for lottery tickets, "
                                              "lottery bets and winnings to a mode not allowing it: [yes]")),
                 qPrintable(text));

        // The same outputs are scripted again for the OSU query, where FNOSUSupportStatus 1 gives
        // the device's text ending the memo.
        PageTest::script(VelmoId::FNGetOSUSupportStatus, outputs);
        page.btnFNGetOSUSupportStatus->click();
        // A fixed text of the device: not translated.
        QVERIFY2(page.Memo->toPlainText().endsWith(QStringLiteral(": 1, ФН поддерживает ОСУ, функция активна")),
                 qPrintable(page.Memo->toPlainText()));

        // The key update state's title comes through the catalogue; the state is a fixed text.
        PageTest::script(VelmoId::GetShortECRStatus,
                         {{VelmoId::UpdateKeysResultCode, 255}, {VelmoId::UpdateKeysStatus, 0}});
        // The open session button is the one that runs GetShortECRStatus here. With result code
        // 255 and status 0 scripted, the memo holds only the translated title and the state's
        // fixed text.
        page.btnFNOpenSession->click();
        QCOMPARE(page.Memo->toPlainText(), QStringLiteral("Key update state:\nНЕТ СВЯЗИ"));
    }
};

QTEST_MAIN(TestFmFNEnglish)
#include "tst_fmufnenglish.moc"

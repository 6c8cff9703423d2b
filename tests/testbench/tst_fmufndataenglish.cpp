/*
 * Checks that, with the language set to English, the documents page, its range dialog, the OFD
 * page and the notification archive page take their captions and memo lines from the catalogue,
 * while some labels and device texts stay in Russian. initTestCase sets the language and resets
 * the emulated device once, before any page is built. Each test scripts the emulator's answer for
 * one method with PageTest::script, clicks the page's button and reads the memo. The archive test
 * replaces the exception display with a collecting lambda and puts the old one back through a
 * scope guard.
 */
#include "ExceptionGuard.h"
#include "LangUtils.h"
#include "PageTest.h"
#include "ServiceStatus.h"
#include "TempHome.h"
#include "VelmoEmulator.h"
#include "fmuFNArchive.h"
#include "fmuFNData.h"
#include "fmuFNOFD.h"
#include "fmuSelectFNDocumentRange.h"
#include "untDriver.h"

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>

// The documents, OFD and archive pages with the English catalogue: their captions and memo names
// come through the catalogue; the fixed texts of the list and the device stay.
class TestFNDataEnglish : public QObject
{
    Q_OBJECT

    TempHome m_home;

private Q_SLOTS:
    void initTestCase()
    {
        // Fails at once if the temporary home could not be made, so no test runs without it; the
        // language is checked after it is set because every text compared below depends on it.
        QVERIFY(m_home.isValid());
        SetLanguage(QStringLiteral("EN"));
        QCOMPARE(GetLanguage(), QStringLiteral("EN"));
        PageTest::resetDevice();
    }

    void documentsPage()
    {
        TfmFNData page;
        QCOMPARE(page.btnReadFiscalDocumentTLV->text(), QStringLiteral("Read whole fiscal doc. as TLV"));
        QCOMPARE(page.chbShowTag->text(), QStringLiteral("Show tag numbers"));
        QCOMPARE(page.lblDocs->text(), QStringLiteral("Документы ФН:"));
        // The static converter also gives the untranslated text, here for document type 3.
        QCOMPARE(TfmFNData::FNDocumentTypeToStr(3), QStringLiteral("чек"));
        // The dialog puts the count it is given at the end of its label, so 7 gives the text
        // ending in ": 7".
        TfmSelectFNDocumentRange dialog(7);
        QCOMPARE(dialog.lblAvailable->text(), QStringLiteral("Documents available in the fiscal storage: 7"));

        // Scripts the next answer with type 1 and length 9; the click prints each on its own memo
        // line under a translated title.
        PageTest::script(VelmoId::FNRequestFiscalDocumentTLV, {{VelmoId::DocumentType, 1}, {VelmoId::DataLength, 9}});
        page.btnFNRequestFiscalDocumentTLV->click();
        QCOMPARE(page.Memo->toPlainText(), QStringLiteral("Document type: 1\nDocument length: 9"));
    }

    void ofdPage()
    {
        // The model parameter is set before the page is built and before the click, so both see
        // it.
        setModelParam(ModelParam::CapDervalis, false);
        TfmFNOFD page;
        QCOMPARE(page.btnFNGetInfoExchangeStatusEx->text(), QStringLiteral("Get exchange status (extended)"));
        // No answer is scripted, so the emulator's own state gives the transport connection line
        // with [no].
        page.btnFNGetInfoExchangeStatusEx->click();
        const QString text = page.Memo->toPlainText();
        QVERIFY2(text.contains(QStringLiteral(" Transport connection established        : [no]")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("\n OFD exchange log\n")), qPrintable(text));
        // Where the service manager cannot be asked, the service counts as not installed.
        QVERIFY2(text.endsWith(QStringLiteral(" Pontarel    : Service not installed")), qPrintable(text));
        // The OFD answer code and its description come from the device and stay in Russian.
        QVERIFY2(text.contains(QStringLiteral(" Код ответа ОФД: 0, Нет ошибок")), qPrintable(text));
    }

    void archivePage()
    {
        TfmFNArchive page;
        QCOMPARE(page.chkDownloadAll->text(), QStringLiteral("Export all notifications"));
        QCOMPARE(page.btnStop->text(), QStringLiteral("Stop"));

        // A notification that stops growing: the reading's error comes through the catalogue.
        QStringList messages;
        // setExceptionDisplay hands back the handler it replaces; the guard restores it even when
        // a QCOMPARE below returns early.
        const ExceptionDisplay previous =
            setExceptionDisplay([&messages](const QString &message) { messages << message; });
        const auto restore = qScopeGuard([&previous] { setExceptionDisplay(previous); });
        // The first block gives notification 5 with 40 bytes and 10 bytes at offset 0; the next
        // read, at offset 10, gets an empty block, so the reading cannot move forward.
        PageTest::script(VelmoId::FNReadNotificationBlock, {{VelmoId::NotificationNumber, 5},
                                                            {VelmoId::NotificationSize, 40},
                                                            {VelmoId::DataOffset, 0},
                                                            {VelmoId::DataBlock, QByteArray(10, 'x')}});
        PageTest::script(VelmoId::FNReadNotificationBlock,
                         {{VelmoId::DataOffset, 10}, {VelmoId::DataBlock, QByteArray()}});
        page.btnSaveNotifications->click();
        // Exactly one error reaches the display, its text taken from the English catalogue.
        QCOMPARE(messages, QStringList{QStringLiteral("Notification 5: empty data block")});
    }

private:
    static void setModelParam(int number, const QVariant &value) { PageTest::setModelParam(number, value); }
};

QTEST_MAIN(TestFNDataEnglish)
#include "tst_fmufndataenglish.moc"

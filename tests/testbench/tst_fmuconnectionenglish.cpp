/*
 * Switches the language to English and then builds the connection, logical-device,
 * receipt-database and device-search pages. It checks that their captions, the browse dialog's
 * status and the search output all come out translated.
 */
#include "CompName.h"
#include "ComputerDiscovery.h"
#include "LangUtils.h"
#include "PageTest.h"
#include "TempHome.h"
#include "fmuConnection.h"
#include "fmuDBSession.h"
#include "fmuFindDevice.h"
#include "fmuLogicDevice.h"

#include <QDBusConnection>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

// The connection and receipt database pages with the English catalogue.
class TestFmConnectionEnglish : public QObject
{
    Q_OBJECT

    TempHome m_home;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        // The language is set once, before any page exists, so every page built in the tests takes
        // the English catalogue.
        SetLanguage(QStringLiteral("EN"));
        QCOMPARE(GetLanguage(), QStringLiteral("EN"));
        PageTest::resetDevice();
    }

    void translatedTexts()
    {
        TfmConnection connection;
        QCOMPARE(connection.btnConnect->text(), QStringLiteral("Connect"));
        QCOMPARE(connection.btnWaitForCheckClose->text(), QStringLiteral("Wait for receipt close"));

        TfmLogicDevice ld;
        QCOMPARE(ld.btnGetActiveLD->text(), QStringLiteral("Get active LD"));
        // A connection named no bus is not connected, so the browse dialog cannot reach
        // avahi-daemon and shows its not-running status.
        SetComputerDiscoveryBus(QDBusConnection(QStringLiteral("no bus")));
        TBrowseComputerDlg browse(&ld, QString(), QString());
        QCOMPARE(browse.lblStatus->text(),
                 QStringLiteral("The avahi-daemon service is not running: the network's computers are not shown"));

        TfmDBSession session;
        QCOMPARE(session.btnPrintSession->text(), QStringLiteral("Print control tape"));

        TfmFindDevice find;
        // The search runs against the emulator reset in initTestCase and prints its lines in
        // English.
        find.btnFindDevice->click();
        QCOMPARE(PageTest::memoLines(find.Memo), (QStringList{"Device found.", "Port: COM1, Baud rate: 115200"}));
    }
};

QTEST_MAIN(TestFmConnectionEnglish)
#include "tst_fmuconnectionenglish.moc"

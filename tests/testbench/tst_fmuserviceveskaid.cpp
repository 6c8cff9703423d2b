/*
 * Tests the scanner service page against the emulated cash register. Each test gets a new page
 * over a reset device, presses its buttons, and checks both the widgets and the driver calls the
 * emulator logged. Exception messages go into a list instead of being shown, so a test can require
 * that there were none or match one exactly. Key agreement depends on call order: the key must
 * first be read into the auth key field, because the agreement sends that field's text. Only a
 * successful agreement leads on to the 2D barcode print, and only a successful print leads on to
 * the feed.
 */
#include "ExceptionGuard.h"
#include "PageTest.h"
#include "TempHome.h"
#include "VelmoEmulator.h"
#include "fmuServiceVeskaID.h"
#include "untDriver.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace PageTest;

// Test fixture for the scanner page. The fixture owns a temporary home, one page per test, and the
// exception messages collected during that test.
class TestFmServiceVeskaID : public QObject
{
    Q_OBJECT

    TempHome m_home;
    // Created in init and deleted in cleanup, so every test starts with controls at their
    // constructor defaults.
    TfmServiceVeskaID *m_page = nullptr;
    // Filled by the exception display installed in initTestCase and emptied in init, so it holds
    // only the current test's messages.
    QStringList m_errors;

    // The scanner of the emulated device.
    static void scanner(const std::function<void(EmuScanner &)> &f)
    {
        // Narrows device() to the emulated scanner, so a test can change only the scanner's
        // settings.
        device([&](EmulatedDevice &d) { f(d.scanner); });
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Every test runs under the temporary home, so the whole run stops here if that home could
        // not be set up.
        QVERIFY(m_home.isValid());
        // Installed once for the run. Per-test isolation comes from clearing the list in init, not
        // from reinstalling the handler.
        setExceptionDisplay([this](const QString &message) { m_errors << message; });
    }

    void init()
    {
        // Resets the device before the page is built, so scanner changes made by an earlier test
        // cannot leak into this one.
        resetDevice();
        m_errors.clear();
        m_page = new TfmServiceVeskaID;
        m_page->show();
    }

    void cleanup()
    {
        delete m_page;
        m_page = nullptr;
    }

    void controls()
    {
        // Ports COM1 to COM255 fill the list in order, so a port's index is always its number
        // minus one.
        QCOMPARE(m_page->cbPorts->count(), 255);
        QCOMPARE(m_page->cbPorts->itemText(0), QStringLiteral("COM1"));
        QCOMPARE(m_page->cbPorts->itemText(254), QStringLiteral("COM255"));
        QCOMPARE(m_page->cbPorts->currentIndex(), 0);
        QCOMPARE(m_page->edtBarcodeDataLength->text(), QStringLiteral("0"));
        QCOMPARE(m_page->edtBarcodeParameter3->text(), QStringLiteral("8"));
        QCOMPARE(m_page->edtBarcodeParameter5->text(), QStringLiteral("1"));
        QCOMPARE(m_page->edtBarcodeParameter3->maxLength(), 1);
        for (QLineEdit *e : {m_page->edtScannerStatus, m_page->edtAuthKey, m_page->edtBarcodeDataLength,
                             m_page->edtMCScannerStatusHex})
            QVERIFY(e->isReadOnly());
    }

    void initializeSelectsTheDriversPort_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<int>("index");
        // Index is number minus one, e.g. COM12 gives 11. Numbers 0 and 256 have no entry, so
        // nothing is selected and the index is -1.
        QTest::newRow("COM12") << 12 << 11;
        QTest::newRow("COM255") << 255 << 254;
        QTest::newRow("0: none") << 0 << -1;
        QTest::newRow("256: none") << 256 << -1;
    }

    void initializeSelectsTheDriversPort()
    {
        QFETCH(int, number);
        QFETCH(int, index);
        // Initialize takes the port from the driver's stored number, so the number is set before
        // the call.
        Driver().setMCScannerComNumber(number);
        m_page->Initialize();
        QCOMPARE(m_page->cbPorts->currentIndex(), index);
    }

    void searchFindsTheScanner()
    {
        scanner([](EmuScanner &s) {
            // The scanner moves to COM7, so a successful search must move the combo box to index
            // 6.
            s.comNumber = 7;
            s.deviceName = QStringLiteral("Scan-1");
            s.deviceType = 0x0A;
            s.firmwareVersion = 0x1F;
            s.hardwareVersion = 0xBEEF;
        });
        m_page->btnSearchDevice->click();
        // A search is exactly one driver call. The page must not make a status read or any other
        // call afterwards.
        QCOMPARE(world().callNames(), QStringList{"MCScannerSearchDevice"});
        QCOMPARE(m_page->cbPorts->currentText(), QStringLiteral("COM7"));
        // The device type is shown as two hex digits and the versions as four, so 0x1F becomes
        // 0x001F.
        QCOMPARE(m_page->edtScannerStatus->text(),
                 QStringLiteral("Найден: Scan-1 (0x0A); Fw ver: 0x001F; Hw ver: 0xBEEF"));
        QVERIFY(allButtonsEnabled(m_page));
    }

    void searchWithoutScanner()
    {
        // A missing scanner is not an error. There is no exception, and the port chosen at index 3
        // stays selected.
        scanner([](EmuScanner &s) { s.present = false; });
        m_page->cbPorts->setCurrentIndex(3);
        m_page->btnSearchDevice->click();
        QCOMPARE(m_page->edtScannerStatus->text(), QStringLiteral("Сканер не найден"));
        QCOMPARE(m_page->cbPorts->currentIndex(), 3);
        QVERIFY(m_errors.isEmpty());
        QVERIFY(allButtonsEnabled(m_page));
    }

    void linkCheckOnTheSelectedPort()
    {
        m_page->cbPorts->setCurrentIndex(6); // COM7, where the scanner is
        m_page->btnReadDeviceStatus->click();
        // The port is sent as the combo index plus one, so index 6 goes out as 7.
        QCOMPARE(world().lastCall(VelmoId::MCScannerReadDeviceStatus).input(VelmoId::MCScannerComNumber), QVariant(7));
        QCOMPARE(m_page->edtScannerStatus->text(),
                 QStringLiteral("Связь есть: Веска ID (0x01); Fw ver: 0x0105; Hw ver: 0x0002"));

        // Index 2 is COM3, where no scanner answers. The -1 result shows as a status text, not as
        // an exception.
        m_page->cbPorts->setCurrentIndex(2);
        m_page->btnReadDeviceStatus->click();
        QCOMPARE(world().lastCall(VelmoId::MCScannerReadDeviceStatus).resultCode, -1);
        QCOMPARE(m_page->edtScannerStatus->text(), QStringLiteral("Нет связи со сканером"));
        QVERIFY(m_errors.isEmpty());
        QVERIFY(allButtonsEnabled(m_page));
    }

    void readKey()
    {
        m_page->cbPorts->setCurrentIndex(6);
        m_page->btnReadKey->click();
        QCOMPARE(world().lastCall(VelmoId::MCScannerReadKey).input(VelmoId::MCScannerComNumber), QVariant(7));
        // The 16-byte key is shown as uppercase hex bytes separated by spaces. The agreement later
        // sends this text unchanged.
        QCOMPARE(m_page->edtAuthKey->text(), QStringLiteral("01 23 45 67 89 AB CD EF 01 23 45 67 89 AB CD EF"));

        // A failed read leaves the field empty.
        m_page->cbPorts->setCurrentIndex(0);
        m_page->btnReadKey->click();
        QVERIFY(m_page->edtAuthKey->text().isEmpty());
    }

    // With the defaults: the key goes to the cash register, which prints the agreement as a
    // centred QR code of dot size 8 and error correction 1 and feeds 14 lines.
    void keyAgreementPrintsTheQRCode()
    {
        m_page->cbPorts->setCurrentIndex(6);
        m_page->btnReadKey->click();
        Driver().setMCScannerComNumber(9); // the agreement does not set the port
        Driver().MCScannerGetLastMCStatus();    // takes that write with it
        // Clears the log so callNames below lists only the calls made by the agreement button.
        world().clearLog();

        Shown shown;
        // Answers the page's information box with Ok and records its text and icon in shown.
        answerMessageBox(m_page, QMessageBox::Ok, &shown);
        m_page->btnKeyAgreement->click();

        QCOMPARE(world().callNames(), (QStringList{"MCScannerKeyAgreement", "Print2DBarcode", "FeedDocument"}));
        const VelmoCall agreement = world().lastCall(VelmoId::MCScannerKeyAgreement);
        // Only the key is written. The port the agreement uses (9) comes from the driver's earlier
        // state; the combo box would have given 7.
        QCOMPARE(agreement.writtenNames(), QStringList{"MCScannerKeyHex"});
        QCOMPARE(agreement.input(VelmoId::MCScannerKeyHex), QVariant("01 23 45 67 89 AB CD EF 01 23 45 67 89 AB CD EF"));
        QCOMPARE(agreement.input(VelmoId::MCScannerComNumber), QVariant(9));
        // The data length reported by the agreement is copied into the read-only field, replacing
        // the default 0.
        QCOMPARE(m_page->edtBarcodeDataLength->text(), QStringLiteral("52"));

        const VelmoCall print = world().lastCall(VelmoId::Print2DBarcode);
        // The print sets every barcode property in this fixed order before printing.
        QCOMPARE(print.writtenNames(),
                 (QStringList{"BarcodeType", "BarcodeStartBlockNumber", "BarcodeParameter1", "BarcodeParameter2",
                              "BarcodeParameter3", "BarcodeParameter4", "BarcodeParameter5", "BarcodeAlignment"}));
        QCOMPARE(print.input(VelmoId::BarcodeType), QVariant(3));
        QCOMPARE(print.input(VelmoId::BarcodeParameter3), QVariant(8));
        QCOMPARE(print.input(VelmoId::BarcodeParameter5), QVariant(1));
        QCOMPARE(print.input(VelmoId::BarcodeAlignment), QVariant(1));
        QCOMPARE(print.input(VelmoId::BarcodeStartBlockNumber), QVariant(0));
        QCOMPARE(world().lastCall(VelmoId::FeedDocument).writtenNames(), QStringList{"StringQuantity"});
        QCOMPARE(world().lastCall(VelmoId::FeedDocument).input(VelmoId::StringQuantity), QVariant(14));

        QVERIFY(shown.seen);
        QCOMPARE(shown.icon, QMessageBox::NoIcon);
        QCOMPARE(shown.text, QStringLiteral("QR код распечатан на ККТ.\nОтсканируйте его сканером\nдля согласования сканера и ККТ"));
        // The emulated scanner stores the key as bytes equal to the hex text the page sent.
        QCOMPARE(device([](EmulatedDevice &d) { return d.scanner.agreedKey; }),
                 QByteArray::fromHex("0123456789ABCDEF0123456789ABCDEF"));
        QVERIFY(allButtonsEnabled(m_page));
    }

    void failedKeyAgreementPrintsNothing()
    {
        // Starts from a nonzero length so the test can show that a failed agreement resets the
        // field to 0.
        m_page->edtBarcodeDataLength->setText(QStringLiteral("52"));
        // An empty key field: the cash register refuses it.
        m_page->btnKeyAgreement->click();
        // The failed agreement stops the chain with no print and no feed, and it reports no
        // exception.
        QCOMPARE(world().callNames(), QStringList{"MCScannerKeyAgreement"});
        QCOMPARE(m_page->edtBarcodeDataLength->text(), QStringLiteral("0"));
        QVERIFY(m_errors.isEmpty());
        QVERIFY(allButtonsEnabled(m_page));
    }

    void nonIntegerQRFieldStopsBeforeThePrint_data()
    {
        QTest::addColumn<QString>("dotSize");
        QTest::addColumn<QString>("correction");
        QTest::addColumn<QString>("shown");
        // Each row spoils one QR field and gives the exact exception text. An empty field counts
        // as a non-integer too.
        QTest::newRow("dot size") << "x" << "1" << "\"x\" не является целым числом";
        QTest::newRow("error correction") << "8" << "" << "\"\" не является целым числом";
    }

    void nonIntegerQRFieldStopsBeforeThePrint()
    {
        QFETCH(QString, dotSize);
        QFETCH(QString, correction);
        QFETCH(QString, shown);
        // Scripts the agreement's answer with a data length of 60, so the flow gets as far as
        // reading the QR fields.
        script(VelmoId::MCScannerKeyAgreement, {{VelmoId::BarcodeDataLength, 60}});
        m_page->edtBarcodeParameter3->setText(dotSize);
        m_page->edtBarcodeParameter5->setText(correction);
        m_page->btnKeyAgreement->click();
        // The bad field is found after the length is shown (60) and before Print2DBarcode is
        // called.
        QCOMPARE(world().callNames(), QStringList{"MCScannerKeyAgreement"});
        QCOMPARE(m_page->edtBarcodeDataLength->text(), QStringLiteral("60"));
        // Exactly one message reaches the exception display, quoting the bad field text.
        QCOMPARE(m_errors, QStringList{shown});
        QVERIFY(allButtonsEnabled(m_page));
    }

    void failedPrintDoesNotFeed()
    {
        script(VelmoId::MCScannerKeyAgreement, {});
        // A nonzero print result counts as a failure, so FeedDocument must not follow.
        world().scriptResults(VelmoId::Print2DBarcode, {80});
        m_page->btnKeyAgreement->click();
        QCOMPARE(world().callNames(), (QStringList{"MCScannerKeyAgreement", "Print2DBarcode"}));
        QVERIFY(allButtonsEnabled(m_page));
    }

    void lastStatusGoesFromTheRegisterToTheScanner()
    {
        m_page->btnGetLastMCStatus->click();
        // The register's last status is shown as four hex bytes.
        QCOMPARE(m_page->edtMCScannerStatusHex->text(), QStringLiteral("01 0F 00 00"));
        m_page->cbPorts->setCurrentIndex(6);
        m_page->btnSendMCStatus->click();
        // Only the port is written. The scanner still receives the status fetched above, so the
        // status travels through the driver, not through the text field.
        QCOMPARE(world().lastCall(VelmoId::MCScannerSendMCStatus).writtenNames(), QStringList{"MCScannerComNumber"});
        QCOMPARE(world().lastCall(VelmoId::MCScannerSendMCStatus).input(VelmoId::MCScannerComNumber), QVariant(7));
        QCOMPARE(device([](EmulatedDevice &d) { return d.scanner.statusesSent; }),
                 QList<QByteArray>{QByteArray::fromHex("010F0000")});

        // A failed request leaves the field empty.
        world().scriptResults(VelmoId::MCScannerGetLastMCStatus, {8});
        m_page->btnGetLastMCStatus->click();
        QVERIFY(m_page->edtMCScannerStatusHex->text().isEmpty());
        QVERIFY(allButtonsEnabled(m_page));
    }
};

// Builds the test executable's main around this fixture.
QTEST_MAIN(TestFmServiceVeskaID)
#include "tst_fmuserviceveskaid.moc"

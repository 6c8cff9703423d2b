/*
 * Sets the language to English once, before any page is built. It then builds service pages and
 * checks that titles, buttons, list items and read-back values appear in English. The device is
 * reset only in initTestCase, so both tests share one emulator state.
 */
#include "LangUtils.h"
#include "PageTest.h"
#include "TempHome.h"
#include "VelmoEmulator.h"
#include "fmuDateTime.h"
#include "fmuExtendedService.h"
#include "fmuFirmwareUpdate.h"
#include "fmuReadDump.h"
#include "fmuSDCard.h"
#include "fmuServiceVeskaID.h"
#include "untDriver.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

// The service pages with the English catalogue: their texts come through the catalogue.
class TestFmServiceEnglish : public QObject
{
    Q_OBJECT

    TempHome m_home;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        // The language must be set before the pages are constructed, because their texts are
        // checked straight after construction. The GetLanguage check confirms the setting took.
        SetLanguage(QStringLiteral("EN"));
        QCOMPARE(GetLanguage(), QStringLiteral("EN"));
        PageTest::resetDevice();
    }

    void translatedTexts()
    {
        TfmDateTime dateTime;
        QCOMPARE(dateTime.windowTitle(), QStringLiteral("Date and time"));
        QCOMPARE(dateTime.btnSetCurrentDateTime->text(), QStringLiteral("Set current date and time"));

        TfmServiceVeskaID scanner;
        // Searching fills the status line from the emulated scanner's answer, formatted with the
        // English labels.
        scanner.btnSearchDevice->click();
        QCOMPARE(scanner.edtScannerStatus->text(),
                 QStringLiteral("Found: Веска ID (0x01); Fw ver: 0x0105; Hw ver: 0x0002"));

        TfmExtendedService extended;
        QCOMPARE(extended.cbLogSettings->itemText(3), QStringLiteral("3 - SD card"));
        // The typed item text of the translated list still names its item.
        extended.cbLogSettings->setCurrentText(QStringLiteral("2 - Network "));
        extended.btnWriteLogSettings->click();
        // Writing the chosen item stores its number, 2, in table 10, field 15.
        QCOMPARE(PageTest::tableValue(10, 15), QVariant(quint32(2)));
        PageTest::device([](EmulatedDevice &d) {
            // The answer to this command is scripted, so the OSU read gets a value the page has no
            // text for and shows the English unknown-value text.
            d.exchangeAnswers.insert(TfmExtendedService::Command(0x0F, 2), QByteArray::fromHex("FE0009"));
        });
        extended.btnOSUSupport->click();
        QCOMPARE(extended.edtOSUSupport->text(), QStringLiteral("9, Unknown value"));
    }

    void firmwareAndDumpPages()
    {
        TfmFirmwareUpdate firmware;
        QCOMPARE(firmware.btnStart->text(), QStringLiteral("Start firmware update"));
        QCOMPARE(firmware.cbUpdateMethod->itemText(1), QStringLiteral("XMODEM (RS-232 connection)"));

        TfmSDCard card;
        QCOMPARE(card.lblLoading->text(), QStringLiteral("Loading: 0%"));
        QCOMPARE(card.btnLoadFirmware->text(), QStringLiteral("Write firmware file to SD card..."));

        TfmReadDump dump;
        // The device-code list is read only after Initialize.
        dump.Initialize();
        QCOMPARE(dump.cbDeviceCode->itemText(3), QStringLiteral("03h Clock"));
        QCOMPARE(dump.btnLoad->text(), QStringLiteral("Download data"));
    }
};

QTEST_MAIN(TestFmServiceEnglish)
#include "tst_fmuserviceenglish.moc"

/*
 * Drives the connection page and the device-search page against the emulated device, checking what
 * each button sends to the driver and how the fields follow the driver's settings. init resets the
 * emulated device and builds a fresh TfmConnection for each test, and cleanup frees it, so no page
 * or field value carries over between tests. world() keeps the log of driver calls the pages make,
 * and script() makes one method answer with given outputs and a result code.
 */
#include "PageTest.h"
#include "TempHome.h"
#include "VelmoEmulator.h"
#include "fmuConnection.h"
#include "fmuFindDevice.h"
#include "untDriver.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

using namespace PageTest;

class TestFmConnection : public QObject
{
    Q_OBJECT

    TempHome m_home;
    // Page under test, created in init and deleted in cleanup.
    TfmConnection *m_page = nullptr;

private Q_SLOTS:
    // Every test needs the temporary home; a failure in initTestCase stops the whole run.
    void initTestCase() { QVERIFY(m_home.isValid()); }

    void init()
    {
        // resetDevice must also drop the driver, because showTakesTheDriverSettings expects that
        // no driver exists when a test starts.
        resetDevice();
        m_page = new TfmConnection;
    }

    void cleanup()
    {
        delete m_page;
        m_page = nullptr;
    }

    void controls()
    {
        // There are 256 port entries, from COM1 at index 0 to COM256 at index 255; connecting
        // sends the index plus 1 as the COM number.
        QCOMPARE(m_page->cbCOMNumber->count(), 256);
        QCOMPARE(m_page->cbCOMNumber->itemText(255), QStringLiteral("COM256"));
        // There are ten speeds, from 2400 at index 0 to 921600 at index 9; the driver gets the
        // index, not the speed, so index 2 is 9600 and index 6 is 115200.
        QCOMPARE(m_page->cbBaudRate->count(), 10);
        QCOMPARE(m_page->cbBaudRate->itemText(0), QStringLiteral("2400"));
        QCOMPARE(m_page->cbBaudRate->itemText(9), QStringLiteral("921600"));
        QCOMPARE(m_page->cbPortNumber->currentText(), QStringLiteral("RS-232"));
        QCOMPARE(m_page->chkConnected->property("tag").toInt(), 1000);
        QVERIFY(m_page->edtTCPPortReal->isReadOnly());
    }

    // The TCP-port fields are on only for the TCP socket, also when the selection is restored.
    void interfaceRule()
    {
        // The default interface is RS-232 (checked in controls), so the TCP fields start disabled.
        QVERIFY(!m_page->seTCPPortCode->isEnabled());
        QVERIFY(!m_page->edtTCPPortReal->isEnabled());
        QVERIFY(!m_page->lblTCPPortCode->isEnabled());
        // Index 4 is the TCP socket, which PortNumber reports as 128; index 3 is another interface
        // and turns the fields off again.
        m_page->cbPortNumber->setCurrentIndex(4);
        QCOMPARE(m_page->PortNumber(), 128);
        QVERIFY(m_page->seTCPPortCode->isEnabled());
        QVERIFY(m_page->edtTCPPortReal->isEnabled());
        QVERIFY(m_page->lblTCPPortReal->isEnabled());
        m_page->cbPortNumber->setCurrentIndex(3);
        QVERIFY(!m_page->seTCPPortCode->isEnabled());
    }

    void showTakesTheDriverSettings()
    {
        // Showing the page before any driver exists must neither create one nor fill the fields,
        // so the COM box stays at index 0.
        m_page->show();
        QCOMPARE(m_page->cbCOMNumber->currentIndex(), 0); // no driver yet: nothing read
        QVERIFY(!DriverExists());
        m_page->hide();
        // Driver() creates the driver; the page reads its settings on the next show, which is why
        // the page is hidden and shown again.
        TDriver &d = Driver();
        // COM number 3 shows as COM3 (index 2), and speed index 2 shows as 9600.
        d.setComNumber(3);
        d.setBaudRate(2);
        d.setTimeout(250);
        // Port 0x1032 (4146) shows unchanged in the read-only field and as code 0x12 in the spin
        // box.
        d.setTCPPort(0x1032);
        d.setConnectionTimeout(900);
        m_page->show();
        QCOMPARE(m_page->cbCOMNumber->currentText(), QStringLiteral("COM3"));
        QCOMPARE(m_page->cbBaudRate->currentText(), QStringLiteral("9600"));
        QCOMPARE(m_page->seTimeout->value(), 250);
        QCOMPARE(m_page->edtTCPPortReal->text(), QStringLiteral("4146"));
        QCOMPARE(m_page->seTCPPortCode->value(), 0x12);
        QCOMPARE(m_page->seConnectionTimeout->value(), 900);
    }

    void connectWritesTheFieldsAndShowsTheState()
    {
        m_page->show();
        Driver().setTCPPort(7778); // middle bits not 0x03: the code field's port replaces it
        m_page->cbCOMNumber->setCurrentIndex(0);
        // Speed index 6 is 115200 baud; the driver receives 6.
        m_page->cbBaudRate->setCurrentIndex(6);
        m_page->seTimeout->setValue(150);
        m_page->seTCPPortCode->setValue(0x12);
        // Connect writes the fields into the driver before connecting: COM index 0 goes out as 1,
        // and code 0x12 rebuilds port 0x1032 whatever port the driver held.
        m_page->btnConnect->click();
        const VelmoCall c = world().lastCall(VelmoId::Connect);
        QCOMPARE(c.input(VelmoId::ComNumber), QVariant(1));
        QCOMPARE(c.input(VelmoId::BaudRate), QVariant(6));
        QCOMPARE(c.input(VelmoId::Timeout), QVariant(150));
        QCOMPARE(c.input(VelmoId::TCPPort), QVariant(0x1032));
        QVERIFY(m_page->chkConnected->isChecked());
        // Every button must be enabled again once the call has returned.
        QVERIFY(allButtonsEnabled(m_page));

        m_page->btnDisconnect->click();
        QCOMPARE(world().callNames().last(), QStringLiteral("Disconnect"));
        QVERIFY(!m_page->chkConnected->isChecked());
    }

    // A failed connection is left to the information panel: no message, the buttons come back.
    void failedConnectLeavesTheResultToThePanel()
    {
        m_page->cbCOMNumber->setCurrentIndex(7); // no device at COM8
        m_page->btnConnect->click();
        // The emulator reports -1 with its no-connection text; the page shows no message of its
        // own and leaves the box unchecked.
        QCOMPARE(Driver().ResultCode(), -1);
        QCOMPARE(Driver().ResultCodeDescription(), QStringLiteral("Нет связи"));
        QVERIFY(!m_page->chkConnected->isChecked());
        QVERIFY(allButtonsEnabled(m_page));
    }

    // Showing the driver's state does not write it back; only a click does.
    void connectedBoxActsOnClickOnly()
    {
        // The driver is marked connected directly and the log is cleared, so any call made by
        // UpdatePage would show up in callLog.
        Driver().setConnected(true);
        world().clearLog();
        m_page->UpdatePage();
        QVERIFY(m_page->chkConnected->isChecked());
        QVERIFY(world().callLog().isEmpty());
        QCOMPARE(Driver().Connected(), true);

        // A click is the only way the box reaches the driver: it turns Connected off, and the box
        // follows.
        m_page->chkConnected->click();
        QCOMPARE(Driver().Connected(), false);
        QVERIFY(!m_page->chkConnected->isChecked());
    }

    void exchangeParameters()
    {
        m_page->cbPortNumber->setCurrentIndex(4); // TCP socket
        m_page->seTimeout->setValue(300);
        m_page->cbBaudRate->setCurrentIndex(6); // the driver reaches the device at this speed
        // Code 0x1F is sent as port 0x103F, by the same rule that turns 0x12 into 0x1032.
        m_page->seTCPPortCode->setValue(0x1F);
        m_page->btnSetExchangeParam->click();
        const VelmoCall set = world().lastCall(VelmoId::SetExchangeParam);
        QCOMPARE(set.input(VelmoId::PortNumber), QVariant(128));
        QCOMPARE(set.input(VelmoId::TCPPort), QVariant(0x103F));
        QCOMPARE(set.input(VelmoId::BaudRate), QVariant(6));
        QCOMPARE(set.resultCode, 0);

        // The fields are spoiled before Get, so the read-back values 300, index 6 and 0x1F can
        // only have come from the device.
        m_page->seTimeout->setValue(1);
        m_page->seTCPPortCode->setValue(0);
        m_page->btnGetExchangeParam->click();
        // Get asks for the interface chosen in the box, which is 128 here.
        QCOMPARE(world().lastCall(VelmoId::GetExchangeParam).input(VelmoId::PortNumber), QVariant(128));
        QCOMPARE(m_page->seTimeout->value(), 300);
        QCOMPARE(m_page->cbBaudRate->currentIndex(), 6);
        QCOMPARE(m_page->seTCPPortCode->value(), 0x1F);
    }

    void failedGetKeepsTheFields()
    {
        m_page->seTimeout->setValue(42);
        // Get answers with a timeout of 7 but result code 51; the non-zero result must leave the
        // field at 42.
        script(VelmoId::GetExchangeParam, {{VelmoId::Timeout, 7}}, 51);
        m_page->btnGetExchangeParam->click();
        QCOMPARE(m_page->seTimeout->value(), 42);
        QVERIFY(allButtonsEnabled(m_page));
    }

    void waits_data()
    {
        // Each row gives a wait button's object name, found with findChild, and the only driver
        // method its click may call.
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("method");
        QTest::newRow("connection") << "btnWaitConnection" << int(VelmoId::WaitConnection);
        QTest::newRow("printing") << "btnWaitForPrinting" << int(VelmoId::WaitForPrinting);
        QTest::newRow("receipt close") << "btnWaitForCheckClose" << int(VelmoId::WaitForCheckClose);
    }

    void waits()
    {
        QFETCH(QString, button);
        QFETCH(int, method);
        // The connection-timeout field is the one argument that each wait passes on.
        m_page->seConnectionTimeout->setValue(5000);
        m_page->findChild<QPushButton *>(button)->click();
        QCOMPARE(world().callIds(), QList<int>{method});
        QCOMPARE(world().lastCall(method).input(VelmoId::ConnectionTimeout), QVariant(5000));
    }

    void findDevice()
    {
        TfmFindDevice page;
        // The emulated device answers at COM1 with speed index 6, which the page prints as two
        // memo lines.
        page.btnFindDevice->click();
        QCOMPARE(memoLines(page.Memo), (QStringList{"Устройство найдено.", "Порт: COM1, Скорость: 115200"}));
        // FoundText turns a COM number and a speed index into text: 3 and 6 give COM3 at 115200,
        // and 12 and 0 give COM12 at 2400.
        QCOMPARE(TfmFindDevice::FoundText(3, 6), QStringLiteral("Порт: COM3, Скорость: 115200"));
        QCOMPARE(TfmFindDevice::FoundText(12, 0), QStringLiteral("Порт: COM12, Скорость: 2400"));

        // With the search scripted to fail with -1, the memo holds only the not-found line, so the
        // earlier result is gone.
        script(VelmoId::FindDevice, {}, -1);
        page.btnFindDevice->click();
        QCOMPARE(memoLines(page.Memo), QStringList{"Устройство не найдено."});
        QCOMPARE(Driver().ResultCode(), -1);
        QVERIFY(allButtonsEnabled(&page));
        // The memo's updates must be on again after a failed search.
        QVERIFY(page.Memo->updatesEnabled());
    }
};

QTEST_MAIN(TestFmConnection)
#include "tst_fmuconnection.moc"

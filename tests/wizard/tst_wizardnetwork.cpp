// The OFD connection job's network pages: the kind of link, the Ethernet, Wi-Fi and RNDIS
// settings written into the device's tables (and nothing written for a bad input), the network
// check on its worker with repeat and stop, the OFD exchange state, and the job's road through
// the wizard's window.
// With MORVANTEL_SCREENSHOT_DIR set, a picture of the window with each page of the road is saved.

#include "CheckLanWorkTask.h"
#include "ExceptionGuard.h"
#include "Exceptions.h"
#include "IPAddressEdit.h"
#include "TempHome.h"
#include "WizardTest.h"
#include "fmuCheckEthernet.h"
#include "fmuCheckRNDIS.h"
#include "fmuEthernetParams.h"
#include "fmuFinalMessage.h"
#include "fmuMain.h"
#include "fmuOFDExchangeState.h"
#include "fmuOFDParams.h"
#include "fmuRNDISParams.h"
#include "fmuSelectNetType.h"
#include "fmuSelectWorkType.h"
#include "fmuWiFiParams.h"
#include "ComportUtils.h"
#include "untWizardDriver.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <memory>

using namespace WizardTest;

namespace {

// Every table write, in order, as "table/field=value".
QStringList writes()
{
    QStringList result;
    // Each logged WriteTable call becomes one entry, in the order of the log; the table and field
    // numbers come from the call's inputs, the value from what it wrote.
    for (const VelmoCall &c : world().calls(VelmoId::WriteTable)) {
        QVariant value;
        // When both an integer and a string value were written, the later one in the list is used;
        // with neither, the QVariant stays invalid and the entry ends in a bare "=".
        for (const auto &[id, v] : c.written)
            if (id == VelmoId::ValueOfFieldInteger || id == VelmoId::ValueOfFieldString)
                value = v;
        result << QStringLiteral("%1/%2=%3")
                      .arg(c.input(VelmoId::TableNumber).toInt())
                      .arg(c.input(VelmoId::FieldNumber).toInt())
                      .arg(value.toString());
    }
    return result;
}

// Writes of four address bytes from the first field on.
QStringList addressWrites(int firstField, const QString &address)
{
    QStringList result;
    const QStringList bytes = address.split(QLatin1Char('.'));
    for (int i = 0; i < 4; ++i)
        result << QStringLiteral("16/%1=%2").arg(firstField + i).arg(bytes[i]);
    return result;
}

// The settings page of the link kind: "Ethernet", "RNDIS" or "WiFi".
std::unique_ptr<TNetParamsPage> settingsPage(const QString &kind)
{
    // Any kind other than "Ethernet" or "RNDIS", "WiFi" included, gets the Wi-Fi page.
    if (kind == QLatin1String("Ethernet"))
        return std::make_unique<TfmEthernetParams>();
    if (kind == QLatin1String("RNDIS"))
        return std::make_unique<TfmRNDISParams>();
    return std::make_unique<TfmWiFiParams>();
}

// The device's Ethernet settings in table 16 and its TCP port.
void setEthernet(int mode, const QString &address, const QString &gateway, const QString &mask, int port)
{
    // Field 1 holds the mode: the tests use 0 for DHCP and 1 for a static address.
    setTableValue(16, 1, mode);
    const QString addresses[] = {address, gateway, mask};
    for (int a = 0; a < 3; ++a) {
        const QStringList bytes = addresses[a].split(QLatin1Char('.'));
        for (int i = 0; i < 4; ++i)
            setTableValue(16, 3 + 4 * a + i, bytes[i].toInt());
    }
    // The port is kept apart from the addresses, in table 21, field 4.
    setTableValue(21, 4, port);
}

// The default device answers over TCP at this address and port too (as after a restart with
// its new settings).
void answerAt(const QString &address, int port)
{
    // The endpoint is appended, so the device's earlier endpoints stay and it answers at this
    // address as well.
    device([&](EmulatedDevice &d) { d.endpoints.append(VelmoEndpoint::tcp(address, port)); });
}

} // namespace

// Holds the state that the test slots share: a temporary home, an empty folder for the serial-port
// lookup, a fake frame that records the calls the pages make on it, the exception messages shown,
// and the folder and counter for the screenshots.
class WizardNetworkTest : public QObject
{
    Q_OBJECT
    TempHome m_home;
    QTemporaryDir m_sysfs;
    FakeFrame m_frame;
    QStringList m_messages;
    QString m_shots;
    int m_shot = 0;

    // The page's Next, its message box answered; the message it showed ("" when none).
    QString nextWithMessage(TParamPage &page)
    {
        // Shown records whether a box appeared and its text. The box is answered with Ok before
        // Next runs, so a modal box cannot hold the test.
        Shown shown;
        answerMessageBox(&page, QMessageBox::Ok, &shown);
        page.Next();
        return shown.seen ? shown.text : QString();
    }

    // Next on a page that must refuse: its message ("" when it did not refuse).
    static QString nextError(TParamPage &page)
    {
        // Only Exception is caught; any other exception escapes and fails the test. A Next that
        // returns normally gives the empty string.
        try {
            page.Next();
        } catch (const Exception &e) {
            return e.message();
        }
        return {};
    }

    // "Далее >" on the window; the page it leads to.
    QString go(TfmMain &w)
    {
        w.btnNext->click();
        // Lets queued events run, so that the page change the click caused is done before the
        // current page is read.
        QCoreApplication::processEvents();
        const QString name = w.CurrentPage()->objectName();
        // Screenshots are taken only when the environment variable gave a folder. The counter is
        // padded to two digits: shot 3 of fmOFDParams is saved as "network-03-fmOFDParams.png".
        if (!m_shots.isEmpty())
            w.grab().save(QDir(m_shots).filePath(QStringLiteral("network-%1-%2.png").arg(m_shot++, 2, 10, QLatin1Char('0')).arg(name)));
        return name;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Runs once, before any test. The temporary folders must exist, or every later test would
        // run on a bad fixture.
        QVERIFY(m_home.isValid());
        QVERIFY(m_sysfs.isValid());
        // Serial-port discovery is pointed at an empty temporary folder.
        TSerialPorts::SetSysClassFolder(m_sysfs.path());
        // Exception messages are collected in m_messages instead of being displayed, so tests can
        // assert that none was shown or count them.
        setExceptionDisplay([this](const QString &message) { m_messages << message; });
        m_shots = qEnvironmentVariable("MORVANTEL_SCREENSHOT_DIR");
    }

    void init()
    {
        // Runs before each test: a new fake frame with no recorded calls, a wizard reset onto it,
        // and no messages left over from the test before.
        m_frame = FakeFrame();
        resetWizard(&m_frame);
        m_messages.clear();
        GetDriver();
    }

    // ---- the kind of link ----

    void netType_data()
    {
        // The row of the list, the page class Next must choose, and the RNDIS flag it must set.
        // NetType is expected to equal the row: 0 Ethernet, 1 Wi-Fi, 2 RNDIS.
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("next");
        QTest::addColumn<bool>("rndis");
        QTest::newRow("Ethernet") << 0 << "TfmEthernetParams" << false;
        QTest::newRow("WiFi") << 1 << "TfmWiFiParams" << false;
        QTest::newRow("RNDIS") << 2 << "TfmRNDISParams" << true;
    }

    void netType()
    {
        QFETCH(int, row);
        QFETCH(QString, next);
        QFETCH(bool, rndis);
        TfmSelectNetType page;
        QCOMPARE(page.listBox->count(), 3);
        // Row 2 is picked before FormShow, so the next check proves that FormShow moves the
        // selection back to row 0.
        page.listBox->setCurrentRow(2);
        page.FormShow();
        QCOMPARE(page.listBox->currentRow(), 0);
        page.listBox->setCurrentRow(row);
        // For the RNDIS row this starts the flag at false, and for the other rows at true, so Next
        // has to write it both ways.
        Controller().IsRNDIS = !rndis; // a choice made before is undone
        page.Next();
        QCOMPARE(Controller().NetType, row);
        QCOMPARE(Controller().IsRNDIS, rndis);
        QCOMPARE(QString::fromLatin1(Controller().NextPageClass->className()), next);
        // Choosing the link kind makes no driver call.
        QVERIFY(world().callNames().isEmpty());
        // A double click on a row moves on.
        emit page.listBox->itemDoubleClicked(page.listBox->item(row));
        QCOMPARE(m_frame.calls, QStringList{"Next"});
    }

    // ---- the settings pages ----

    void ethernetShown_data()
    {
        // Mode 0 must check the DHCP box and mode 1 clear it.
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("dhcp");
        QTest::newRow("DHCP") << 0 << true;
        QTest::newRow("static") << 1 << false;
    }

    void ethernetShown()
    {
        QFETCH(int, mode);
        QFETCH(bool, dhcp);
        // The table values differ from the page's defaults, so the checks after FormShow show they
        // were read from the device.
        setEthernet(mode, QStringLiteral("10.1.2.3"), QStringLiteral("10.1.2.254"), QStringLiteral("255.255.0.0"), 5001);
        TfmEthernetParams page;
        // Before FormShow the page shows its own defaults: DHCP checked and port 7779.
        QVERIFY(page.chkDHCP->isChecked());
        QCOMPARE(page.edtTCPPort->text(), QStringLiteral("7779"));
        page.FormShow();
        QCOMPARE(page.chkDHCP->isChecked(), dhcp);
        QCOMPARE(page.ipStatic->text(), QStringLiteral("10.1.2.3"));
        QCOMPARE(page.ipGateway->text(), QStringLiteral("10.1.2.254"));
        QCOMPARE(page.ipMask->text(), QStringLiteral("255.255.0.0"));
        // setEthernet writes no DNS value, so this text is not one of the table values set here.
        QCOMPARE(page.ipDNS->text(), QStringLiteral("192.168.137.1"));
        QCOMPARE(page.edtTCPPort->text(), QStringLiteral("5001"));
        // All eight address edits and their labels are enabled exactly when the address is static.
        for (QWidget *w : std::initializer_list<QWidget *>{page.ipStatic, page.ipMask, page.ipGateway, page.ipDNS,
                                                           page.lblStatic, page.lblMask, page.lblGateway, page.lblDNS})
            QCOMPARE(w->isEnabled(), !dhcp);
        // Reading the settings ends with Disconnect as the last driver call.
        QCOMPARE(world().callNames().last(), QStringLiteral("Disconnect"));
        // The box switches the address controls at once.
        page.chkDHCP->click();
        QCOMPARE(page.ipStatic->isEnabled(), dhcp);
        QCOMPARE(page.lblDNS->isEnabled(), dhcp);
    }

    void wifiShown()
    {
        // The network name and password sit in table 21, fields 7 and 8. Table 22 holds the Wi-Fi
        // mode and its four addresses as strings, unlike the single bytes of table 16.
        setTableValue(21, 7, QStringLiteral("Склад"));
        setTableValue(21, 8, QStringLiteral("пароль 1"));
        setTableValue(22, 1, 1);
        setTableValue(22, 2, QStringLiteral("10.0.0.5"));
        setTableValue(22, 3, QStringLiteral("255.0.0.0"));
        setTableValue(22, 4, QStringLiteral("10.0.0.1"));
        setTableValue(22, 5, QStringLiteral("10.0.0.2"));
        TfmWiFiParams page;
        // The page is shown so that isVisible can be true below.
        page.show();
        page.FormShow();
        QCOMPARE(page.edtWiFiSSID->text(), QStringLiteral("Склад"));
        QCOMPARE(page.edtWiFiPass->text(), QStringLiteral("пароль 1"));
        QCOMPARE(page.edtWiFiPass->echoMode(), QLineEdit::Normal);
        QVERIFY(!page.chkDHCP->isChecked());
        QVERIFY(page.ipStatic->isVisible() && page.ipStatic->isEnabled());
        QCOMPARE(page.ipStatic->text(), QStringLiteral("10.0.0.5"));
        QCOMPARE(page.ipMask->text(), QStringLiteral("255.0.0.0"));
        QCOMPARE(page.ipGateway->text(), QStringLiteral("10.0.0.1"));
        QCOMPARE(page.ipDNS->text(), QStringLiteral("10.0.0.2"));
        // Field 21/4 is not set in this test.
        QCOMPARE(page.edtTCPPort->text(), QStringLiteral("7778"));
        QCOMPARE(world().callNames().last(), QStringLiteral("Disconnect"));
    }

    void rndisShown()
    {
        // Mode 0 (DHCP) is stored, but the RNDIS page has no DHCP box, and its address edit stays
        // enabled.
        setEthernet(0, QStringLiteral("192.168.7.2"), QStringLiteral("192.168.7.1"), QStringLiteral("255.255.255.252"), 7790);
        TfmRNDISParams page;
        page.show();
        // Waiting for exposure lets the focus check below see a real focus widget.
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QVERIFY(!page.chkDHCP);
        page.FormShow();
        QCOMPARE(page.ipStatic->text(), QStringLiteral("192.168.7.2"));
        QCOMPARE(page.ipGateway->text(), QStringLiteral("192.168.7.1"));
        QCOMPARE(page.ipMask->text(), QStringLiteral("255.255.255.252"));
        QCOMPARE(page.edtTCPPort->text(), QStringLiteral("7790"));
        QVERIFY(page.ipStatic->isEnabled());
        // The focus is on the first octet of the address edit.
        QCOMPARE(QApplication::focusWidget(), page.ipStatic->octetEdit(0));
    }

    // What each page's Next writes, in order, with the address edits set to 10.0.0.7, mask
    // 255.255.255.0, gateway 10.0.0.1 and DNS 10.0.0.2 and the port to 7790.
    void settingsWritten_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("dhcp");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("next");
        QTest::addColumn<QString>("message");
        // Ethernet and RNDIS write 21/3 and 21/6=0 first, then the mode in 16/1, then the twelve
        // address bytes if the address is static, then the port and 21/9. Static Ethernet
        // therefore makes 2 + 1 + 12 + 2 = 17 writes and DHCP Ethernet makes 5. The DNS edit is
        // never written for these kinds.
        const QStringList head = {"21/3=1", "21/6=0"};
        const QStringList tail = {"21/4=7790", "21/9=0"};
        const QStringList addresses = addressWrites(3, "10.0.0.7") + addressWrites(7, "10.0.0.1")
                                      + addressWrites(11, "255.255.255.0");
        const QString restart = "\nПерезагрузите устройство и нажмите \"ОК\"";
        QTest::newRow("Ethernet DHCP") << "Ethernet" << true << head + QStringList{"16/1=0"} + tail << "TfmCheckEthernet"
                                       << "Настройки Ethernet успешно записаны." + restart;
        QTest::newRow("Ethernet static") << "Ethernet" << false << head + QStringList{"16/1=1"} + addresses + tail
                                         << "TfmCheckEthernet" << "Настройки Ethernet успешно записаны." + restart;
        // RNDIS always writes the static mode and addresses, and it sets 21/9 to 1 where Ethernet
        // writes 0.
        QTest::newRow("RNDIS") << "RNDIS" << false
                               << head + QStringList{"16/1=1"} + addresses + QStringList{"21/4=7790", "21/9=1"}
                               << "TfmCheckRNDIS" << "Настройки RNDIS успешно записаны." + restart;
        // Wi-Fi writes 21/6=1 with the name and password, then its mode and addresses as strings
        // in table 22, with DNS in 22/5. It writes 21/9 before the port, the reverse of the other
        // kinds.
        const QStringList wifiHead = {"21/3=1", "21/6=1", "21/7=Склад", "21/8=пароль 1"};
        const QStringList wifiTail = {"21/9=0", "21/4=7790"};
        QTest::newRow("WiFi DHCP") << "WiFi" << true << wifiHead + QStringList{"22/1=0"} + wifiTail
                                   << "TfmOFDExchangeState" << "Настройки WiFi успешно записаны." + restart;
        QTest::newRow("WiFi static") << "WiFi" << false
                                     << wifiHead
                                            + QStringList{"22/1=1", "22/2=10.0.0.7", "22/3=255.255.255.0",
                                                          "22/4=10.0.0.1", "22/5=10.0.0.2"}
                                            + wifiTail
                                     << "TfmOFDExchangeState" << "Настройки WiFi успешно записаны." + restart;
    }

    void settingsWritten()
    {
        QFETCH(QString, kind);
        QFETCH(bool, dhcp);
        QFETCH(QStringList, expected);
        QFETCH(QString, next);
        QFETCH(QString, message);
        // The device took its address by DHCP before: RNDIS sets a static one all the same.
        setTableValue(16, 1, 0);
        const std::unique_ptr<TNetParamsPage> page = settingsPage(kind);
        page->FormShow();
        // Only the Wi-Fi page has name and password edits; qobject_cast gives null for the other
        // pages.
        if (auto *wifi = qobject_cast<TfmWiFiParams *>(page.get())) {
            wifi->edtWiFiSSID->setText(QStringLiteral("Склад"));
            wifi->edtWiFiPass->setText(QStringLiteral("пароль 1"));
        }
        // The RNDIS page has no box, so its dhcp column has no effect.
        if (page->chkDHCP)
            page->chkDHCP->setChecked(dhcp);
        page->ipStatic->setText(QStringLiteral("10.0.0.7"));
        page->ipMask->setText(QStringLiteral("255.255.255.0"));
        page->ipGateway->setText(QStringLiteral("10.0.0.1"));
        page->ipDNS->setText(QStringLiteral("10.0.0.2"));
        // The spaces around the port are expected to be trimmed, since the expected write is
        // 21/4=7790.
        page->edtTCPPort->setText(QStringLiteral(" 7790 "));
        // The controller is preset to values that no page would write, so the checks below show
        // which fields Next changed.
        Controller().IP = QStringLiteral("1.1.1.1");
        Controller().TCPPort = 1;
        Controller().DHCP = !dhcp;
        // Clearing the log leaves writes() with only the calls made by this Next.
        world().clearLog();
        QCOMPARE(nextWithMessage(*page), message);
        QCOMPARE(writes(), expected);
        QCOMPARE(world().callNames().last(), QStringLiteral("Disconnect"));
        QCOMPARE(QString::fromLatin1(Controller().NextPageClass->className()), next);
        // The network check reads back what the controller keeps: the static address and port
        // of Ethernet and RNDIS; Wi-Fi keeps nothing.
        const bool keeps = kind == "RNDIS" || (kind == "Ethernet" && !dhcp);
        QCOMPARE(Controller().IP, keeps ? QStringLiteral("10.0.0.7") : QStringLiteral("1.1.1.1"));
        QCOMPARE(Controller().TCPPort, keeps ? 7790 : 1);
        // Only the Ethernet page is checked for storing the DHCP choice.
        if (kind == "Ethernet")
            QCOMPARE(Controller().DHCP, dhcp);
        // A successful write goes through the message box, never through the exception display.
        QVERIFY(m_messages.isEmpty());
    }

    // Every address part and the port are checked before the first write: a bad one leaves the
    // device as it was and the wizard on the page, with a message naming the field.
    void badInputWritesNothing_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("dhcp");
        QTest::addColumn<QString>("edit"); // the address edit with its third part emptied, or ""
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("message");
        // The port range 1 to 65535 is tested at both ends, with 0 and 65536, and with a
        // non-number and an empty text.
        const QString badPort = "Порт должен быть числом от 1 до 65535";
        const QString badAddress = "Неверный адрес в поле \"%1\": каждая из четырех частей должна быть числом от 0 до 255";
        QTest::newRow("port not a number") << "Ethernet" << false << "" << "77x9" << badPort;
        // An empty port is refused even with DHCP, where no address is checked.
        QTest::newRow("port empty") << "Ethernet" << true << "" << "" << badPort;
        QTest::newRow("port 0") << "RNDIS" << false << "" << "0" << badPort;
        QTest::newRow("port 65536") << "WiFi" << true << "" << "65536" << badPort;
        QTest::newRow("Ethernet address") << "Ethernet" << false << "ipStatic" << "7790" << badAddress.arg("IP адрес");
        QTest::newRow("Ethernet gateway") << "Ethernet" << false << "ipGateway" << "7790" << badAddress.arg("Шлюз");
        QTest::newRow("RNDIS mask") << "RNDIS" << false << "ipMask" << "7790" << badAddress.arg("Маска");
        QTest::newRow("WiFi DNS") << "WiFi" << false << "ipDNS" << "7790" << badAddress.arg("DNS");
    }

    void badInputWritesNothing()
    {
        QFETCH(QString, kind);
        QFETCH(bool, dhcp);
        QFETCH(QString, edit);
        QFETCH(QString, port);
        QFETCH(QString, message);
        const std::unique_ptr<TNetParamsPage> page = settingsPage(kind);
        page->FormShow();
        if (page->chkDHCP)
            page->chkDHCP->setChecked(dhcp);
        // The edit is found by its object name, and its third octet is emptied to make the address
        // invalid. Rows with an empty edit name change only the port.
        if (!edit.isEmpty())
            page->findChild<IPAddressEdit *>(edit)->octetEdit(2)->clear();
        page->edtTCPPort->setText(port);
        // A sentinel page class: if Next left it unchanged, it chose no next page.
        Controller().NextPageClass = &TfmSelectNetType::staticMetaObject;
        world().clearLog();
        Shown success; // answered, should the page wrongly write and say so
        answerMessageBox(page.get(), QMessageBox::Ok, &success);
        QCOMPARE(nextError(*page), message);
        QVERIFY(!success.seen);
        // Validation fails before the first table write, so the device's tables are untouched.
        QVERIFY(world().calls(VelmoId::WriteTable).isEmpty());
        QCOMPARE(Controller().NextPageClass, &TfmSelectNetType::staticMetaObject);
    }

    // A network name or password longer than the device's field is refused before the link
    // kind is switched: nothing is written, the edit gets the focus.
    void wifiTextTooLongWritesNothing_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("message");
        // Each length is one over the limit that the message names.
        QTest::newRow("name") << "edtWiFiSSID" << 33 << "Текст в поле \"Точка доступа WiFI\" длиннее 32 символов";
        QTest::newRow("password") << "edtWiFiPass" << 65 << "Текст в поле \"Пароль WiFi\" длиннее 64 символов";
    }

    void wifiTextTooLongWritesNothing()
    {
        QFETCH(QString, edit);
        QFETCH(int, length);
        QFETCH(QString, message);
        TfmWiFiParams page;
        page.show();
        page.FormShow();
        // The other field is set exactly at its limit, so only the target is too long, and the
        // limits themselves are accepted.
        page.edtWiFiSSID->setText(QString(32, QLatin1Char('n')));
        page.edtWiFiPass->setText(QString(64, QLatin1Char('p')));
        auto *target = page.findChild<QLineEdit *>(edit);
        target->setText(QString(length, QLatin1Char('x')));
        Controller().NextPageClass = &TfmSelectNetType::staticMetaObject;
        world().clearLog();
        QCOMPARE(nextError(page), message);
        QVERIFY(world().calls(VelmoId::WriteTable).isEmpty());
        // A refused Next still ends with Disconnect.
        QCOMPARE(world().callNames().last(), QStringLiteral("Disconnect"));
        // The page was shown at the start, so the focus can move to the edit that is too long.
        QCOMPARE(page.focusWidget(), target);
        QCOMPARE(Controller().NextPageClass, &TfmSelectNetType::staticMetaObject);
    }

    // An address not written is not checked: with DHCP the address edits may hold anything.
    void dhcpIgnoresTheAddresses()
    {
        TfmEthernetParams page;
        page.FormShow();
        page.chkDHCP->setChecked(true);
        // The emptied address would be refused if it were checked; with DHCP on, Next succeeds
        // anyway.
        page.ipStatic->clear();
        // Only the first line of the success message is compared; the restart line is left out.
        QCOMPARE(nextWithMessage(page).section(QLatin1Char('\n'), 0, 0), QStringLiteral("Настройки Ethernet успешно записаны."));
        // Only the DHCP mode is stored.
        QCOMPARE(tableValue(16, 1).toInt(), 0);
    }

    // A driver error stops the writes where it happens and keeps the wizard on the page.
    void driverErrorKeepsThePage()
    {
        TfmEthernetParams page;
        page.FormShow();
        page.chkDHCP->setChecked(false);
        // The first WriteTable call runs normally and the next one is scripted to fail with -3.
        VelmoScriptStep ok;
        ok.runHandler = true;
        world().scriptStep(VelmoId::WriteTable, ok);
        script(VelmoId::WriteTable, {}, -3);
        Controller().NextPageClass = &TfmSelectNetType::staticMetaObject;
        world().clearLog();
        QVERIFY(nextError(page).startsWith(QStringLiteral("Ошибка -3, ")));
        // The log holds exactly the successful write and the failing one; nothing is written after
        // the error.
        QCOMPARE(world().calls(VelmoId::WriteTable).size(), 2);
        QCOMPARE(world().callNames().last(), QStringLiteral("Disconnect"));
        QCOMPARE(Controller().NextPageClass, &TfmSelectNetType::staticMetaObject);
    }

    // ---- the network check ----

    void checkSucceeds_data()
    {
        QTest::addColumn<bool>("rndis");
        QTest::addColumn<QString>("address");
        // Ethernet connects to the static address stored in table 16, and RNDIS to
        // Controller().IP. The device answers only at the row's address, so the wrong source would
        // fail the check.
        QTest::newRow("Ethernet: the device's table") << false << "10.9.8.7";
        QTest::newRow("RNDIS: the address entered") << true << "192.168.7.2";
    }

    void checkSucceeds()
    {
        QFETCH(bool, rndis);
        QFETCH(QString, address);
        setEthernet(1, QStringLiteral("10.9.8.7"), QStringLiteral("10.9.8.1"), QStringLiteral("255.255.255.0"), 7790);
        answerAt(address, 7790);
        Controller().IsRNDIS = rndis;
        // Both rows set this address, so the Ethernet row also shows that the controller's address
        // is ignored there.
        Controller().IP = QStringLiteral("192.168.7.2");
        Controller().TCPPort = 7790;
        std::unique_ptr<TCheckConnectionPage> page;
        if (rndis)
            page = std::make_unique<TfmCheckRNDIS>();
        else
            page = std::make_unique<TfmCheckEthernet>();
        // Before FormShow the status already says it is connecting.
        QCOMPARE(page->lblStatus->text(), QStringLiteral("Подключение..."));
        page->FormShow();
        // FormShow disables the four frame buttons first, in this order, before any result comes.
        QCOMPARE(m_frame.calls, QStringList({"EnablePrev 0", "EnableNext 0", "EnableHome 0", "EnableSettings 0"}));
        // The 200 ms timer runs while the check is under way.
        QVERIFY(page->Timer->isActive());
        QCOMPARE(page->Timer->interval(), 200);
        // QTRY polls, letting events run, until the worker's result re-enables Next.
        QTRY_VERIFY(m_frame.calls.contains(QStringLiteral("EnableNext 1")));
        // The success state: the address and port used are shown, Start is back, Stop is off, the
        // timer has stopped, and Prev and Home are enabled again.
        QCOMPARE(page->lblStatus->text(), QStringLiteral("Связь успешно установлена: %1:7790\nНажмите \"Далее\"").arg(address));
        QVERIFY(page->btnStart->isEnabled());
        QVERIFY(!page->btnStop->isEnabled());
        QVERIFY(!page->Timer->isActive());
        QVERIFY(m_frame.calls.contains(QStringLiteral("EnablePrev 1")));
        QVERIFY(m_frame.calls.contains(QStringLiteral("EnableHome 1")));
        // The status request went to the emulated device named "default".
        QCOMPARE(world().lastCall(VelmoId::GetECRStatus).device, QStringLiteral("default"));
        page->Next();
        QCOMPARE(Controller().NextPageClass, &TfmOFDExchangeState::staticMetaObject);
    }

    // A failed check still lets the user go on; "Повторить" checks again.
    void failedCheckAndRepeat()
    {
        setEthernet(1, QStringLiteral("10.9.8.7"), QStringLiteral("10.9.8.1"), QStringLiteral("255.255.255.0"), 7790);
        TfmCheckEthernet page;
        page.FormShow();
        QTRY_VERIFY(page.btnStart->isEnabled() && !page.btnStop->isEnabled());
        // The failure text names the stored address and port.
        QVERIFY2(page.lblStatus->text().startsWith(QStringLiteral("Ошибка подключения к : 10.9.8.7:7790, ")),
                 qPrintable(page.lblStatus->text()));
        // Home is the last button re-enabled once the check has ended.
        QVERIFY(m_frame.calls.endsWith(QStringLiteral("EnableHome 1")));
        // Next is allowed even after a failure.
        page.Next();
        QCOMPARE(Controller().NextPageClass, &TfmOFDExchangeState::staticMetaObject);

        // The device now answers at the address, so the repeat succeeds.
        answerAt(QStringLiteral("10.9.8.7"), 7790);
        m_frame.calls.clear();
        page.btnStart->click();
        // The click disables navigation at once, before the worker runs.
        QCOMPARE(m_frame.calls.mid(0, 3), QStringList({"EnablePrev 0", "EnableNext 0", "EnableHome 0"}));
        QTRY_VERIFY(m_frame.calls.contains(QStringLiteral("EnableNext 1")));
        QCOMPARE(page.lblStatus->text(), QStringLiteral("Связь успешно установлена: 10.9.8.7:7790\nНажмите \"Далее\""));
        QVERIFY(m_messages.isEmpty());
    }

    // "Остановить" during the wait for the DHCP address: the cancellation shows, and
    // "Повторить" and the navigation come back.
    void stopDuringTheDHCPWait()
    {
        // With mode 0 and field 2 of table 16 at zero, the check stays in its wait for an address,
        // which gives Stop something to cancel.
        setTableValue(16, 1, 0);
        setTableValue(16, 2, 0);
        TfmCheckEthernet page;
        page.FormShow();
        QTRY_COMPARE(page.lblStatus->text(), QStringLiteral("Ожидание получения IP адреса..."));
        QVERIFY(!page.btnStart->isEnabled());
        QVERIFY(!m_frame.calls.contains(QStringLiteral("EnableNext 1")));
        // The stop takes effect at once: the label, the task's cancelled state, the buttons and
        // the timer are checked without waiting.
        page.btnStop->click();
        QCOMPARE(page.lblStatus->text(), QStringLiteral("Операция отменена"));
        QVERIFY(page.Task().State().UserCancelled());
        QVERIFY(page.btnStart->isEnabled());
        QVERIFY(!page.btnStop->isEnabled());
        QVERIFY(!page.Timer->isActive());
        QVERIFY(m_frame.calls.endsWith(QStringLiteral("EnableHome 1")));
        // Next is enabled again after the cancellation.
        QVERIFY(m_frame.calls.contains(QStringLiteral("EnableNext 1")));
    }

    // A page freed while its check waits stops the check first.
    void freedWhileChecking()
    {
        setTableValue(16, 1, 0);
        setTableValue(16, 2, 0);
        auto page = std::make_unique<TfmCheckEthernet>();
        page->FormShow();
        QTRY_COMPARE(page->lblStatus->text(), QStringLiteral("Ожидание получения IP адреса..."));
        // The page is destroyed while its worker waits; no exception message may come of it.
        page.reset();
        QVERIFY(m_messages.isEmpty());
    }

    // ---- the OFD exchange state ----

    void exchangeState()
    {
        // The emulated device holds three documents that have not been sent to the OFD.
        device([](EmulatedDevice &d) { d.cutOffOFD(3); });
        TfmOFDExchangeState page;
        QVERIFY(page.lblWait->isHidden());
        page.FormShow();
        QCOMPARE(page.lblInfo->text(),
                 QStringLiteral("Кол-во неотправленных документов в ОФД: 3\nПроверьте настройки соединения с Интернет"));
        // Showing the page makes exactly these two driver calls, in this order.
        QCOMPARE(world().callNames(), QStringList({"FNGetInfoExchangeStatus", "Disconnect"}));
        device([](EmulatedDevice &d) { d.reachOFD(); });
        page.btnRefresh->click();
        QCOMPARE(page.lblInfo->text(), QStringLiteral("Все документы успешно отправлены в ОФД\nНажмите \"Далее\""));
        // A driver error is shown and leaves the text as it was.
        script(VelmoId::FNGetInfoExchangeStatus, {{VelmoId::MessageCount, 5}}, -1);
        page.btnRefresh->click();
        // Exactly one message comes from the failed refresh.
        QCOMPARE(m_messages.size(), 1);
        QVERIFY(m_messages[0].startsWith(QStringLiteral("Ошибка -1, ")));
        QCOMPARE(page.lblInfo->text(), QStringLiteral("Все документы успешно отправлены в ОФД\nНажмите \"Далее\""));
        QCOMPARE(world().callNames().last(), QStringLiteral("Disconnect"));
        // The wait label is hidden again after the error.
        QVERIFY(page.lblWait->isHidden());
        page.Next();
        QCOMPARE(Controller().NextPageClass, &TfmFinalMessage::staticMetaObject);
    }

    // ---- the job's road through the window ----

    void road_data()
    {
        QTest::addColumn<int>("netType");
        QTest::addColumn<QString>("settings");
        QTest::addColumn<QString>("check"); // "" for none
        // Pages are matched by object name. Wi-Fi has no check page and goes straight to the OFD
        // exchange state.
        QTest::newRow("Ethernet") << 0 << "fmEthernetParams" << "fmCheckEthernet";
        QTest::newRow("RNDIS") << 2 << "fmRNDISParams" << "fmCheckRNDIS";
        QTest::newRow("WiFi") << 1 << "fmWiFiParams" << "";
    }

    // From the job page to the final page: the OFD parameters kept in the device, the link set
    // up with a static address of its own, the device checked at it, three documents waiting
    // and then none.
    void road()
    {
        QFETCH(int, netType);
        QFETCH(QString, settings);
        QFETCH(QString, check);
        Controller().SetFrame(nullptr);
        // The OFD parameters are stored in tables 19 and 18 before the window opens.
        const struct
        {
            int table, field;
            QVariant value;
        } ofd[] = {{19, 1, "ofd.example.test"}, {19, 2, 21101}, {18, 10, "ОФД Тест"}, {18, 11, "www.ofd.example.test"},
                   {18, 12, "7704211201"}, {18, 15, "kkt@example.test"}};
        for (const auto &f : ofd)
            setTableValue(f.table, f.field, f.value);
        // Three documents are left unsent, and the device also answers at the static address the
        // road enters.
        device([](EmulatedDevice &d) { d.cutOffOFD(3); });
        answerAt(QStringLiteral("10.0.0.7"), 7790);

        TfmMain w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // The job page is found by its class, shown, and made the controller's current page before
        // the first Next.
        TParamPage *jobs = w.PageByClass(&TfmSelectWorkType::staticMetaObject);
        w.ShowPage(w.Pages().IndexOf(jobs));
        Controller().CurrentPage = jobs;
        auto *jobList = static_cast<TfmSelectWorkType *>(jobs)->listBox;
        // The last job in the list is chosen; it must lead to the OFD parameters page.
        jobList->setCurrentRow(jobList->count() - 1);
        QCOMPARE(go(w), QStringLiteral("fmOFDParams"));
        QCOMPARE(go(w), QStringLiteral("fmSelectNetType"));
        static_cast<TfmSelectNetType *>(w.CurrentPage())->listBox->setCurrentRow(netType);
        QCOMPARE(go(w), settings);
        auto *net = static_cast<TNetParamsPage *>(w.CurrentPage());
        // Only the DHCP box, the address and the port are set; the other address edits keep what
        // FormShow put in them.
        if (net->chkDHCP)
            net->chkDHCP->setChecked(false);
        net->ipStatic->setText(QStringLiteral("10.0.0.7"));
        net->edtTCPPort->setText(QStringLiteral("7790"));
        // The success box from the settings write is answered with Ok.
        answerMessageBox(&w, QMessageBox::Ok);
        if (!check.isEmpty()) {
            // The check's worker is held at its first driver call while the page is looked at:
            // it must not be able to finish before.
            QSemaphore reached, release;
            QThread *const ui = QThread::currentThread();
            // The hook runs on every driver call. Only the first call from a thread other than the
            // UI thread blocks, because exchange(true) returns false just once. That call signals
            // reached and then waits on release.
            VelmoWorld::instance().setCallHook([&, held = std::make_shared<std::atomic<bool>>(false)](int) {
                if (QThread::currentThread() != ui && !held->exchange(true)) {
                    reached.release();
                    release.acquire();
                }
            });
            // The guard frees the worker and removes the hook on any exit, a failing QCOMPARE's
            // early return included, so the worker is never left blocked.
            const auto unhook = qScopeGuard([&] {
                release.release();
                VelmoWorld::instance().setCallHook(nullptr);
            });
            QCOMPARE(go(w), check);
            // Waits up to 60 seconds for the worker to reach its first driver call.
            const bool workerHeld = reached.tryAcquire(1, 60000);
            // Read while the worker is held, this proves that Next stays disabled during the
            // check.
            const bool nextWhileChecking = w.btnNext->isEnabled();
            // The worker is freed before the checks. The guard's later release only adds a permit
            // that nothing waits for, since the hook blocks once.
            release.release();
            QVERIFY(workerHeld);
            QVERIFY(!nextWhileChecking);
            QTRY_VERIFY(w.btnNext->isEnabled());
            auto *page = static_cast<TCheckConnectionPage *>(w.CurrentPage());
            QCOMPARE(page->lblStatus->text(), QStringLiteral("Связь успешно установлена: 10.0.0.7:7790\nНажмите \"Далее\""));
            // An extra "-done" screenshot shows the finished check.
            if (!m_shots.isEmpty())
                w.grab().save(QDir(m_shots).filePath(QStringLiteral("network-%1-%2-done.png").arg(m_shot++, 2, 10, QLatin1Char('0')).arg(check)));
        }
        QCOMPARE(go(w), QStringLiteral("fmOFDExchangeState"));
        auto *exchange = static_cast<TfmOFDExchangeState *>(w.CurrentPage());
        QVERIFY(exchange->lblInfo->text().startsWith(QStringLiteral("Кол-во неотправленных документов в ОФД: 3\n")));
        device([](EmulatedDevice &d) { d.reachOFD(); });
        exchange->btnRefresh->click();
        QCOMPARE(exchange->lblInfo->text(), QStringLiteral("Все документы успешно отправлены в ОФД\nНажмите \"Далее\""));
        QCOMPARE(go(w), QStringLiteral("fmFinalMessage"));
        QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join(QStringLiteral(" | "))));
        // Every link kind stores port 7790 in 21/4. Only Wi-Fi sets 21/6 to 1 and stores its
        // static address as a string in 22/2.
        QCOMPARE(tableValue(21, 4).toInt(), 7790);
        QCOMPARE(tableValue(21, 6).toInt(), netType == 1 ? 1 : 0);
        if (netType == 1)
            QCOMPARE(tableValue(22, 2).toString(), QStringLiteral("10.0.0.7"));
    }
};

// QTEST_MAIN creates the application and runs the private slots. The moc include is needed because
// the Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(WizardNetworkTest)
#include "tst_wizardnetwork.moc"

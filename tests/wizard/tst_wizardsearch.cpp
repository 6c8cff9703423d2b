// The serial-port list (a fake tty class folder and mapped pseudo-terminals), the search for a
// cash register on one port, and the search page with its rows, its Next and its firmware check.

#include "ComportUtils.h"
#include "ExceptionGuard.h"
#include "FakeSerialSystem.h"
#include "Exceptions.h"
#include "PortNames.h"
#include "PtyPair.h"
#include "TempHome.h"
#include "VelmoSearchDevice.h"
#include "WizardTest.h"
#include "fmuMain.h"
#include "fmuSearchDevice.h"
#include "fmuSelectWorkType.h"
#include "untUtils2.h"
#include "untWizardDriver.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

#include <cerrno>
#include <memory>
#include <vector>

using namespace WizardTest;

namespace {

// A fake system's serial devices and ports mapped to pseudo-terminals.
class FakePorts
{
public:
    // Holds only when both the temporary ports folder and the fake system were set up, since every
    // helper below writes links or nodes into those two folders.
    bool isValid() const { return m_ports.isValid() && m_system.isValid(); }

    // A built-in port ttyS<index>; type 0 is a port without a UART.
    void addBuiltIn(int index, int type) { m_system.addBuiltIn(index, type); }

    // A tty without a device behind it (a console).
    void addVirtual(const QString &name) { m_system.addVirtual(name); }

    // A USB adapter; with a by-id name it gets a number of its own.
    void addUsb(const QString &name, const QByteArray &vid, const QByteArray &pid, const QByteArray &product,
                const QString &byIdName = QString())
    {
        // The by-id name is passed ahead of the vendor data. usbDeviceFoundAtItsNumber shows such
        // an adapter listed as COM2 once ttyS0 has taken COM1.
        m_system.plugUsb(name, byIdName, vid, pid, product);
    }

    // COM<number> leads to the device node <name>, here a pseudo-terminal.
    void map(int number, const QString &name)
    {
        // A failed QVERIFY in this helper marks the test failed but returns only from map, so the
        // calling test goes on with that port missing.
        auto pty = std::make_unique<PtyPair>(m_pty.path(), 100 + number);
        QVERIFY(pty->isOpen());
        const QString node = m_system.devFolder() + QLatin1Char('/') + name;
        // The node may already exist. map(9, "ttyS3") in portsOfTheSystemAndTheMappedOnes replaces
        // the node that addBuiltIn(3, 4) made, and QFile::link does not overwrite an existing
        // file.
        QFile::remove(node);
        QVERIFY(QFile::link(pty->slaveName(), node));
        // The chain runs COM<number> to the device node to the pseudo-terminal slave. The port
        // list then names the port after the node, such as ttyS3 for COM9, while a probe opening
        // it reaches the pty.
        QVERIFY(QFile::link(node, m_ports.portsFolder() + QStringLiteral("/COM") + QString::number(number)));
        // Each pty stays open for as long as this object lives. Every test declares FakePorts
        // before the page, so the ptys outlive the page and its searches.
        m_ptys.push_back(std::move(pty));
    }

    // COM<number> leads nowhere: the adapter is unplugged.
    void mapDangling(int number)
    {
        // The target in the device folder is never created. The COM6 link from
        // portsOfTheSystemAndTheMappedOnes therefore leads nowhere and is missing from the
        // expected list.
        QVERIFY(QFile::link(m_system.devFolder() + QStringLiteral("/gone"),
                            m_ports.portsFolder() + QStringLiteral("/COM") + QString::number(number)));
    }

private:
    TempPortsFolder m_ports;
    FakeSerialSystem m_system;
    QTemporaryDir m_pty;
    // Members are destroyed in reverse order, so the ptys close before the folder that holds them
    // (m_pty) is removed.
    std::vector<std::unique_ptr<PtyPair>> m_ptys;
};

// An emulated cash register on a serial port at a rate.
void addSerialDevice(const QString &name, int com, int baudRate, const QDate &softDate = QDate(2025, 11, 14))
{
    // Each such device has a single serial endpoint at COM<com>, with the rate stored as its
    // baud-rate code and turned back into a rate in the row texts.
    EmulatedDevice d = EmulatedDevice::standard(name, {VelmoEndpoint::serial(com, TVelmoBaudrate::BaudrateToCode(baudRate))});
    // Next checks this firmware date; firmwareDate passes its own dates through here.
    d.status.ecrSoftDate = softDate;
    world().addDevice(d);
}

} // namespace

// Tests of the port list, of one-port searches (TVelmoSearchDevice) and of the search page.
// m_frame records the page's calls to the wizard frame, and m_messages collects what the exception
// display would have shown.
class WizardSearchTest : public QObject
{
    Q_OBJECT
    TempHome m_home;
    // Records each frame call as text such as "EnableNext 0"; init replaces it before every test.
    FakeFrame m_frame;
    QStringList m_messages;

    // Ports COM3 (built in), COM5 (an adapter of the skipped vendor) and COM7 (an adapter);
    // devices at COM3 (4800 baud), COM5 and COM7 (115200).
    static void setUpTwoDevices(FakePorts &ports)
    {
        // Built-in ttyS<n> is listed as COM<n+1> (ttyS0 gives COM1 in the list test), so ttyS2
        // gives COM3, where device A answers at 4800.
        ports.addBuiltIn(2, 4);
        ports.addUsb(QStringLiteral("ttyUSB0"), "0e8d", "2000", "MT65xx Preloader");
        ports.addUsb(QStringLiteral("ttyACM0"), "1a86", "7523", "USB Serial");
        ports.map(5, QStringLiteral("ttyUSB0"));
        ports.map(7, QStringLiteral("ttyACM0"));
        // Clearing first keeps devices added by an earlier test from answering this one.
        world().clear();
        addSerialDevice(QStringLiteral("A"), 3, 4800);
        addSerialDevice(QStringLiteral("B"), 5, 115200);
        addSerialDevice(QStringLiteral("C"), 7, 115200);
    }

    // Sorting makes the comparison independent of the order in which rows were added.
    static QStringList rows(const TfmSearchDevice &page)
    {
        QStringList texts;
        for (int i = 0; i < page.lvDevices->topLevelItemCount(); ++i)
            texts << page.lvDevices->topLevelItem(i)->text(0);
        texts.sort();
        return texts;
    }

    // The page keeps each row's COM number under Qt::UserRole in column 0. Without a match this
    // returns nullptr, and setCurrentItem then selects nothing.
    static QTreeWidgetItem *rowOfPort(const TfmSearchDevice &page, int port)
    {
        for (int i = 0; i < page.lvDevices->topLevelItemCount(); ++i) {
            if (page.lvDevices->topLevelItem(i)->data(0, Qt::UserRole).toInt() == port)
                return page.lvDevices->topLevelItem(i);
        }
        return nullptr;
    }

    // The page shown as the wizard shows it; the error its search start raised, if any.
    static QString shownError(TfmSearchDevice &page)
    {
        // Set first, because hiddenPageLeavesTheButtonsAlone shows that a page which is not
        // current leaves the frame alone.
        Controller().CurrentPage = &page;
        try {
            // FormShow starts the search and may throw. The message is returned rather than passed
            // on, so the caller can still check the page's state afterwards.
            page.FormShow();
        } catch (const Exception &e) {
            return e.message();
        }
        return {};
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        // Messages are collected instead of being shown, so inTheWindow can require that none came
        // up.
        setExceptionDisplay([this](const QString &message) { m_messages << message; });
    }

    void init()
    {
        m_frame = FakeFrame();
        // Each test gets an empty call record and a wizard pointed at it.
        resetWizard(&m_frame);
        m_messages.clear();
        GetDriver();
    }

    void portsOfTheSystemAndTheMappedOnes()
    {
        FakePorts ports;
        QVERIFY(ports.isValid());
        ports.addBuiltIn(0, 4);
        ports.addBuiltIn(1, 0); // no UART
        ports.addBuiltIn(2, 4); // replaced by the mapped COM3
        ports.addBuiltIn(3, 4); // the device of the mapped COM9
        ports.addVirtual(QStringLiteral("tty1"));
        ports.addUsb(QStringLiteral("ttyUSB0"), "0e8d", "2000", "MT65xx Preloader");
        ports.addUsb(QStringLiteral("ttyACM0"), "1a86", "7523", "");
        ports.map(3, QStringLiteral("ttyUSB0"));
        ports.map(12, QStringLiteral("ttyACM0"));
        ports.map(9, QStringLiteral("ttyS3"));
        ports.mapDangling(6);

        TSerialPorts list;
        list.Update();
        QStringList got;
        // Format is Name|FriendlyName|HWStr|VID|PID, with VID and PID as four hex digits padded
        // with zeros; built-in ports show 0000 for both.
        for (const TSerialPortRec &p : list)
            got << QStringLiteral("%1|%2|%3|%4|%5")
                       .arg(p.Name, p.FriendlyName, p.HWStr)
                       .arg(p.GetVID(), 4, 16, QLatin1Char('0'))
                       .arg(p.GetPID(), 4, 16, QLatin1Char('0'));
        // ttyS1 (no UART), tty1 (a console), ttyS2 (its COM3 taken by the mapping) and dangling
        // COM6 are missing. COM9 comes before COM12, so the order is by number and not by text.
        // The adapter whose product is empty is named after its node.
        QCOMPARE(got, (QStringList{
                          "COM1|ttyS0 (COM1)||0000|0000",
                          "COM3|MT65xx Preloader (COM3)|USB\\VID_0E8D&PID_2000|0e8d|2000",
                          "COM9|ttyS3 (COM9)||0000|0000",
                          "COM12|ttyACM0 (COM12)|USB\\VID_1A86&PID_7523|1a86|7523",
                      }));
        for (const TSerialPortRec &p : list)
            QCOMPARE(ParseComNumber(p.FriendlyName), p.ComNumber);
        // COM9 is third in the list, so its index is 2; COM2 is absent, so the result is -1.
        QCOMPARE(list.IndexOfComNumber(9), 2);
        QCOMPARE(list.IndexOfComNumber(2), -1);
    }

    // A USB device that nobody mapped is searched at the number the port list gives it.
    void usbDeviceFoundAtItsNumber()
    {
        FakePorts ports;
        QVERIFY(ports.isValid());
        ports.addBuiltIn(0, 4);
        ports.addUsb(QStringLiteral("ttyACM0"), "2fe3", "0100", "KKT Virtual COM", QStringLiteral("usb-Maker_KKT_0042-if00"));
        world().clear();
        // The device is placed at COM2, the number the port list gives the unmapped adapter.
        addSerialDevice(QStringLiteral("usb"), 2, 115200);
        TfmSearchDevice page;
        Controller().CurrentPage = &page;
        page.FormShow();
        QCOMPARE(page.Ports().size(), 2);
        QCOMPARE(page.Ports().at(1).FriendlyName, QStringLiteral("KKT Virtual COM (COM2)"));
        QTRY_COMPARE(page.lvDevices->topLevelItemCount(), 1);
        const QTreeWidgetItem *row = page.lvDevices->topLevelItem(0);
        QVERIFY2(row->text(0).startsWith(QStringLiteral("ККТ (эмулятор), COM2, 115200, ЗН: ")), qPrintable(row->text(0)));
        // The row's data holds the port number that Next connects to.
        QCOMPARE(row->data(0, Qt::UserRole).toInt(), 2);
        page.Next();
        // Next reached device "usb", which answers only at COM2.
        QCOMPARE(world().lastCall(VelmoId::GetECRStatus).device, QStringLiteral("usb"));
    }

    // Where the ports folder cannot be used the search ends at once, probes no port, and the
    // error names the folder.
    void unusablePortsFolder()
    {
        FakePorts ports;
        QVERIFY(ports.isValid());
        ports.addBuiltIn(0, 4);
        world().clear();
        addSerialDevice(QStringLiteral("A"), 1, 115200);
        QTemporaryDir dir;
        // The folder is never created inside the temporary directory.
        const QString missing = dir.filePath(QStringLiteral("ports"));
        // The old value is put back right after the page is shown and before any QVERIFY, which
        // could otherwise return early and leave the variable changed for later tests.
        const QByteArray folder = qgetenv("MORVANTEL_PORTS_DIR");
        qputenv("MORVANTEL_PORTS_DIR", QFile::encodeName(missing));
        TfmSearchDevice page;
        const QString error = shownError(page);
        qputenv("MORVANTEL_PORTS_DIR", folder);
        QVERIFY2(error.contains(missing), qPrintable(error));
        QVERIFY(page.Ports().isEmpty());
        QVERIFY(page.SearchDevices().isEmpty());
        QCOMPARE(page.lblStatus->text(), QStringLiteral("Поиск завершен"));
        QVERIFY(page.btnStart->isEnabled());
        QVERIFY(!page.btnStop->isEnabled());
        QVERIFY(page.gifProgress->isHidden());
        // No probe was sent to any port.
        QVERIFY(world().calls(VelmoId::GetDeviceMetrics).isEmpty());
    }

    // A new device that cannot be numbered (its link cannot be made) does not stop the search:
    // the ports that have their numbers are searched, and the error names the device.
    void newDeviceThatCannotBeNumbered()
    {
        FakePorts ports;
        QVERIFY(ports.isValid());
        ports.addBuiltIn(0, 4);
        ports.addUsb(QStringLiteral("ttyACM0"), "2fe3", "0100", "KKT Virtual COM", QStringLiteral("usb-Maker_KKT_0042-if00"));
        world().clear();
        addSerialDevice(QStringLiteral("A"), 1, 115200);
        // The hook fails every numbering with EROFS. The scope guard puts the default back even
        // when a QVERIFY returns early.
        SetComPortNumberingHook([](int) { return EROFS; });
        const auto restore = qScopeGuard([] { SetComPortNumberingHook({}); });
        TfmSearchDevice page;
        const QString error = shownError(page);
        // The message names the new device and its product, includes the ports folder and ends
        // with the text for the read-only error.
        QVERIFY2(error.startsWith(QStringLiteral("Новое устройство ttyACM0 (KKT Virtual COM) не получило номер COM порта"))
                     && error.contains(QString::fromLocal8Bit(qgetenv("MORVANTEL_PORTS_DIR")))
                     && error.endsWith(QStringLiteral(": файловая система только для чтения")),
                 qPrintable(error));
        // Only COM1 is listed; the adapter that got no number is left out instead of ending the
        // search.
        QCOMPARE(page.Ports().size(), 1);
        QCOMPARE(page.Ports().at(0).Name, QStringLiteral("COM1"));
        QTRY_COMPARE(page.lvDevices->topLevelItemCount(), 1);
        QCOMPARE(page.lvDevices->topLevelItem(0)->data(0, Qt::UserRole).toInt(), 1);
        QTRY_COMPARE(page.lblStatus->text(), QStringLiteral("Поиск завершен"));
    }

    // What a finished search showed does not stand for the next one, and before any search
    // the page claims nothing.
    void newSearchShowsItsStateAtOnce()
    {
        FakePorts ports;
        ports.addBuiltIn(0, 4);
        world().clear();
        addSerialDevice(QStringLiteral("A"), 1, 115200);
        TfmSearchDevice page;
        Controller().CurrentPage = &page;
        // Before FormShow the label still holds its initial text and the timer has not started.
        QCOMPARE(page.lblStatus->text(), QStringLiteral("Поиск устройств..."));
        QVERIFY(!page.Timer->isActive());
        page.FormShow();
        QTRY_COMPARE(page.lvDevices->topLevelItemCount(), 1);
        QTRY_COMPARE(page.lblStatus->text(), QStringLiteral("Поиск завершен"));
        // Holding device A keeps the new search from finishing inside the lambda, so the checks
        // below see the running state: buttons swapped and the old row cleared at once.
        world().withDevice(QStringLiteral("A"), [&](EmulatedDevice *) {
            page.btnStart->click();
            QCOMPARE(page.lblStatus->text(), QStringLiteral("Поиск устройств.."));
            QVERIFY(!page.btnStart->isEnabled());
            QVERIFY(page.btnStop->isEnabled());
            QCOMPARE(page.lvDevices->topLevelItemCount(), 0);
        });
        QTRY_COMPARE(page.lvDevices->topLevelItemCount(), 1);
        QTRY_COMPARE(page.lblStatus->text(), QStringLiteral("Поиск завершен"));
    }

    void twoDevicesAtTheirRates()
    {
        FakePorts ports;
        setUpTwoDevices(ports);
        TfmSearchDevice page;
        Controller().CurrentPage = &page;
        page.FormShow();
        // Straight after FormShow the search is running: Start is disabled and the progress
        // animation shows.
        QVERIFY(!page.btnStart->isEnabled());
        QVERIFY(!page.gifProgress->isHidden());
        QTRY_COMPARE(page.lblStatus->text(), QStringLiteral("Поиск завершен"));
        QVERIFY(page.btnStart->isEnabled());
        QVERIFY(!page.btnStop->isEnabled());
        QVERIFY(page.gifProgress->isHidden());
        // The adapter of vendor 0E8D is never probed.
        QCOMPARE(page.SearchDevices().size(), 2);
        // No logged call of any method carries COM number 5 as input.
        for (const VelmoCall &c : world().callLog())
            QVERIFY2(c.input(VelmoId::ComNumber).toInt() != 5, qPrintable(c.methodName()));
        QVERIFY(world().calls(VelmoId::GetDeviceMetrics).size() >= 2);
        // Both expected rows use the first search's serial, so the emulated devices report the
        // same one.
        const QString serial = page.SearchDevices().first()->GetSerial();
        QVERIFY(!serial.isEmpty());
        QCOMPARE(rows(page), (QStringList{"ККТ (эмулятор), COM3, 4800, ЗН: " + serial,
                                          "ККТ (эмулятор), COM7, 115200, ЗН: " + serial}));
        // Next is disabled when the search starts and enabled once it ends with devices found.
        QCOMPARE(m_frame.calls.first(), QStringLiteral("EnableNext 0"));
        QCOMPARE(m_frame.calls.last(), QStringLiteral("EnableNext 1"));
    }

    void nextConnectsToTheSelectedDevice()
    {
        FakePorts ports;
        setUpTwoDevices(ports);
        TfmSearchDevice page;
        Controller().CurrentPage = &page;
        page.FormShow();
        QTRY_COMPARE(page.lvDevices->topLevelItemCount(), 2);
        // Selects the COM3 row, the one for device A at 4800.
        page.lvDevices->setCurrentItem(rowOfPort(page, 3));
        // Clearing the log makes lastCall below refer only to what Next sent.
        world().clearLog();
        page.Next();
        QCOMPARE(Controller().NextPageClass, &TfmSelectWorkType::staticMetaObject);
        QCOMPARE(Controller().KKTName, QStringLiteral("ККТ (эмулятор)"));
        QVERIFY(!Controller().KKTSN.isEmpty());
        const VelmoCall status = world().lastCall(VelmoId::GetECRStatus);
        QCOMPARE(status.device, QStringLiteral("A"));
        QCOMPARE(status.input(VelmoId::ComNumber).toInt(), 3);
        // The baud-rate input is the code for the rate the search found at COM3, not the first
        // rate it tried.
        QCOMPARE(status.input(VelmoId::BaudRate).toInt(), 1);
        QCOMPARE(status.input(VelmoId::Timeout).toInt(), 1000);
        QCOMPARE(status.input(VelmoId::ConnectionType).toInt(), 0);
    }

    void firmwareDate_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("message");
        // The older firmware is refused with this message; a firmware one day newer passes with no
        // message.
        QTest::newRow("23.10.2018") << QDate(2018, 10, 23)
                                    << "Прошивка ККТ устарела (23.10.2018).\n Требуется обновить прошивку";
        QTest::newRow("24.10.2018") << QDate(2018, 10, 24) << QString();
    }

    void firmwareDate()
    {
        QFETCH(QDate, date);
        QFETCH(QString, message);
        FakePorts ports;
        ports.addBuiltIn(0, 4);
        world().clear();
        addSerialDevice(QStringLiteral("old"), 1, 115200, date);
        TfmSearchDevice page;
        Controller().CurrentPage = &page;
        page.FormShow();
        QTRY_COMPARE(page.lvDevices->topLevelItemCount(), 1);
        QString raised;
        try {
            page.Next();
        } catch (const Exception &e) {
            raised = e.message();
        }
        // An empty expected message means Next must not throw.
        QCOMPARE(raised, message);
        // The status is read from the device even when the firmware check then refuses it.
        QCOMPARE(world().lastCall(VelmoId::GetECRStatus).device, QStringLiteral("old"));
    }

    void noPortsFinishAtOnce()
    {
        FakePorts ports;
        TfmSearchDevice page;
        Controller().CurrentPage = &page;
        page.FormShow();
        // Called directly, so the finished state shows without waiting for the timer.
        page.UpdateView();
        QCOMPARE(page.lblStatus->text(), QStringLiteral("Поиск завершен"));
        QCOMPARE(page.lvDevices->topLevelItemCount(), 0);
        QVERIFY(!m_frame.calls.contains(QStringLiteral("EnableNext 1")));
        // Next without a device goes nowhere and does not talk to any device.
        QVERIFY_THROWS_EXCEPTION(EAbort, page.Next());
        // EAbort is thrown before any status request is sent.
        QVERIFY(world().calls(VelmoId::GetECRStatus).isEmpty());
    }

    // A page that is not shown leaves the navigation to the page that is.
    void hiddenPageLeavesTheButtonsAlone()
    {
        FakePorts ports;
        ports.addBuiltIn(0, 4);
        world().clear();
        addSerialDevice(QStringLiteral("A"), 1, 115200);
        TfmSearchDevice page;
        // CurrentPage is never pointed at this page here, so the search runs without the page
        // touching the frame.
        page.Start();
        QTRY_COMPARE(page.lvDevices->topLevelItemCount(), 1);
        QVERIFY(m_frame.calls.isEmpty());
    }

    void foundAfterTheFirstRateFailed()
    {
        world().clear();
        addSerialDevice(QStringLiteral("A"), 4, 4800);
        TVelmoSearchDevice search;
        search.SetParams({4, 0, 300});
        search.Search();
        search.WaitFor();
        const TSearchState state = search.GetState();
        QVERIFY(state.Finished && state.Succeded);
        // The search keeps the rate at which it found the device.
        QCOMPARE(search.GetParams().Baudrate, 4800);
        QVERIFY2(state.Text.startsWith(QStringLiteral("ККТ (эмулятор), COM4, 4800, ЗН: ")), qPrintable(state.Text));
        // Two locks: the first rate tried, 115200, failed, and the second, 4800, answered.
        QCOMPARE(world().calls(VelmoId::LockPort).size(), 2);
        // Only a port that was locked is unlocked.
        QCOMPARE(world().calls(VelmoId::UnlockPort).size(), 1);
        const VelmoCall probe = world().lastCall(VelmoId::GetDeviceMetrics);
        QCOMPARE(probe.input(VelmoId::SearchTimeout).toInt(), 600);
        QCOMPARE(probe.input(VelmoId::MaxCommandSendCount).toInt(), 1);
    }

    void deviceErrorStillCountsAsFound()
    {
        // GetDeviceMetrics returns code 5, and its handler still runs without keeping its own
        // code.
        VelmoScriptStep step;
        step.code = 5;
        step.runHandler = true;
        step.keepHandlerCode = false;
        world().scriptStep(VelmoId::GetDeviceMetrics, step);
        // ReadSerialNumber then returns result 2, whose text becomes the serial.
        world().scriptResults(VelmoId::ReadSerialNumber, {2});
        TVelmoSearchDevice search;
        search.SetParams({1, 0, 300});
        search.Search();
        search.WaitFor();
        const TSearchState state = search.GetState();
        QVERIFY(state.Succeded);
        QCOMPARE(search.GetSerial(), VelmoWorld::resultText(2));
        // The row text adds the error code and its text after the serial, but the search still
        // counts as successful.
        QCOMPARE(state.Text, QStringLiteral("ККТ (эмулятор), COM1, 115200, ЗН: %1: 5, %2")
                                 .arg(VelmoWorld::resultText(2), VelmoWorld::resultText(5)));
    }

    void nothingAnswers()
    {
        world().clear();
        TVelmoSearchDevice search;
        search.SetParams({2, 0, 300});
        search.Search();
        search.WaitFor();
        QCOMPARE(search.GetState().Text, QStringLiteral("Не найдено"));
        QVERIFY(search.GetState().Finished && !search.GetState().Succeded);
        // One lock per rate, ten in all, in the order GetBaudrates gives, then the search reports
        // "not found".
        QCOMPARE(world().calls(VelmoId::LockPort).size(), 10);
        QList<int> rates;
        for (const VelmoCall &c : world().calls(VelmoId::LockPort))
            rates << TVelmoBaudrate::CodeToBaudrate(c.input(VelmoId::BaudRate).toInt());
        QCOMPARE(rates, search.GetBaudrates());
        QCOMPARE(rates, (QList<int>{115200, 4800, 230400, 460800, 921600, 57600, 19200, 9600, 38400, 2400}));
    }

    // The device world is held while the first rate is probed; the stop comes then.
    void stopDuringTheFirstRate()
    {
        world().clear();
        addSerialDevice(QStringLiteral("A"), 3, 4800);
        TVelmoSearchDevice search;
        search.SetParams({3, 0, 300});
        // While device A is held, the probe at 115200 cannot finish, so Stop arrives during the
        // first rate.
        world().withDevice(QStringLiteral("A"), [&](EmulatedDevice *) {
            search.Search();
            QTRY_COMPARE(search.GetState().Text, QStringLiteral("Поиск: 115200"));
            search.Stop();
        });
        search.WaitFor();
        const TSearchState state = search.GetState();
        QVERIFY(state.Finished && !state.Succeded);
        QCOMPARE(state.Text, QStringLiteral("Поиск отменен"));
        // The cancelled search never moved on to a second rate.
        QCOMPARE(world().calls(VelmoId::LockPort).size(), 1);
    }

    // Leaving the page asks its probes to stop; going back enables Next for the page before.
    void prevStopsTheSearch()
    {
        FakePorts ports;
        ports.addBuiltIn(0, 4);
        world().clear();
        addSerialDevice(QStringLiteral("A"), 1, 4800);
        TfmSearchDevice page;
        Controller().CurrentPage = &page;
        world().withDevice(QStringLiteral("A"), [&](EmulatedDevice *) {
            page.FormShow();
            QCOMPARE(page.SearchDevices().size(), 1);
            QTRY_COMPARE(page.SearchDevices().first()->GetState().Text, QStringLiteral("Поиск: 115200"));
            // Prev is called while the probe is still held, so the stop request reaches a running
            // search.
            page.Prev();
        });
        // Going back enables Next for the previous page.
        QCOMPARE(m_frame.calls.last(), QStringLiteral("EnableNext 1"));
        QTRY_COMPARE(page.lblStatus->text(), QStringLiteral("Поиск завершен"));
        QCOMPARE(page.SearchDevices().first()->GetState().Text, QStringLiteral("Поиск отменен"));
        // The cancelled search left no row.
        QCOMPARE(page.lvDevices->topLevelItemCount(), 0);
    }

    // In the wizard's window: Next comes with the first row and leads to the job page.
    void inTheWindow()
    {
        FakePorts ports;
        setUpTwoDevices(ports);
        TfmMain w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // The window holds one page per class; this one is looked up by its meta-object.
        auto *page = qobject_cast<TfmSearchDevice *>(w.PageByClass(&TfmSearchDevice::staticMetaObject));
        QVERIFY(page);
        Controller().CurrentPage = page;
        w.ShowPage(w.Pages().IndexOf(page));
        // Next stays disabled until the search finishes with devices.
        QVERIFY(!w.btnNext->isEnabled());
        QTRY_COMPARE(page->lvDevices->topLevelItemCount(), 2);
        QTRY_COMPARE(page->lblStatus->text(), QStringLiteral("Поиск завершен"));
        QVERIFY(w.btnNext->isEnabled());
        // The screenshot is saved only when the variable names a folder.
        const QString shots = qEnvironmentVariable("MORVANTEL_SCREENSHOT_DIR");
        if (!shots.isEmpty())
            w.grab().save(QDir(shots).filePath(QStringLiteral("wizard-search.png")));
        w.btnNext->click();
        // Next led to the job-type page.
        QVERIFY(qobject_cast<TfmSelectWorkType *>(w.CurrentPage()));
        QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join('\n')));
    }
};

// The moc output is included because a Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(WizardSearchTest)
#include "tst_wizardsearch.moc"

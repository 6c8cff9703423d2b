// The road over TCP: listening for the devices' announcements (on the loopback, at a port of the
// system's choice) and the TCP parameters page with its connection check.

#include "ExceptionGuard.h"
#include "Exceptions.h"
#include "IPAddressEdit.h"
#include "WizardTest.h"
#include "fmuSelectWorkType.h"
#include "fmuTCPParams.h"
#include "untWizardDriver.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QUdpSocket>
#include <QtTest>

using namespace WizardTest;

namespace {

void announce(quint16 port, const QByteArray &datagram)
{
    QUdpSocket sender;
    QCOMPARE(sender.writeDatagram(datagram, QHostAddress::LocalHost, port), qint64(datagram.size()));
}

// The datagrams are read once the event loop runs; the last one sent marks the end.
bool waitForRows(QTreeWidget *list, int rows)
{
    return QTest::qWaitFor([&] { return list->topLevelItemCount() >= rows; }, 5000);
}

} // namespace

class WizardTcpTest : public QObject
{
    Q_OBJECT
    FakeFrame m_frame;

private Q_SLOTS:
    void init()
    {
        m_frame = FakeFrame();
        resetWizard(&m_frame);
        GetDriver();
    }

    void searchKeepsOneItemPerSerial()
    {
        TTCPDeviceSearch search;
        QList<TTCPSearchItem> found;
        search.OnFound = [&found](const TTCPSearchItem &item) { found << item; };
        search.UDPRead("SN=0012;IP=10.0.0.5; port=7778");
        search.UDPRead("SN=0012;IP=10.0.0.9; port=7779"); // known serial: ignored
        search.UDPRead("SN=0013;IP=10.0.0.6; port=7778");
        search.UDPRead("SN=0014;IP=10.0.0.7; port=x"); // malformed: ignored
        QCOMPARE(found.size(), 2);
        QCOMPARE(found[0].IP, QStringLiteral("10.0.0.5"));
        QCOMPARE(found[1].Serial, QStringLiteral("0013"));
        QCOMPARE(search.Items().GetCount(), 2);
        // After a stop the same device is new again.
        search.Stop();
        QCOMPARE(search.Items().GetCount(), 0);
        search.UDPRead("SN=0012;IP=10.0.0.5; port=7778");
        QCOMPARE(found.size(), 3);
    }

    // Datagrams sent to the page's port: one row per serial, the first address kept, the rows
    // hold their own copy of what was heard.
    void announcementsFillTheList()
    {
        TfmTCPParams page;
        page.FormShow();
        QVERIFY(page.Search().Active());
        QVERIFY(page.gifProgress->isVisibleTo(&page));
        const quint16 port = page.Search().LocalPort();
        QVERIFY(port != 0);
        announce(port, "SN=0000000000001234;IP=127.0.0.1; port=7778");
        announce(port, "SN=0000000000001234;IP=127.0.0.2; port=7000");
        announce(port, "no announcement");
        announce(port, "SN=0000000000005678;IP=127.0.0.3; port= 7780 ");
        QVERIFY(waitForRows(page.ListView, 2));
        QCoreApplication::processEvents();
        QCOMPARE(page.ListView->topLevelItemCount(), 2);
        QTreeWidgetItem *first = page.ListView->topLevelItem(0);
        QCOMPARE(first->text(0), QStringLiteral("0000000000001234"));
        QCOMPARE(first->text(1), QStringLiteral("127.0.0.1"));
        QCOMPARE(first->text(2), QStringLiteral("7778"));
        QCOMPARE(page.ListView->topLevelItem(1)->text(2), QStringLiteral("7780"));

        // Leaving stops listening and forgets the devices; the rows still say what they said.
        Controller().KKTName.clear();
        page.Next();
        QVERIFY(!page.Search().Active());
        QVERIFY(!page.gifProgress->isVisibleTo(&page));
        page.ListView->setCurrentItem(first);
        page.ListViewClick();
        QCOMPARE(page.edtIP->text(), QStringLiteral("127.0.0.1"));
        QCOMPARE(page.edtTCPPort->text(), QStringLiteral("7778"));

        // Shown again: an empty list, and the same device is reported anew.
        page.FormShow();
        QCOMPARE(page.ListView->topLevelItemCount(), 0);
        announce(page.Search().LocalPort(), "SN=0000000000001234;IP=127.0.0.1; port=7778");
        QVERIFY(waitForRows(page.ListView, 1));
    }

    // A handler that stops the search on the first device heard: the rest of the delivery is
    // dropped, nothing is read from a socket that is gone.
    void stoppingFromTheHandler()
    {
        TTCPDeviceSearch search;
        int found = 0;
        search.OnFound = [&](const TTCPSearchItem &) {
            ++found;
            search.Stop();
        };
        QVERIFY(search.Start());
        const quint16 port = search.LocalPort();
        announce(port, "SN=1;IP=127.0.0.1; port=7778");
        announce(port, "SN=2;IP=127.0.0.1; port=7778");
        QVERIFY(QTest::qWaitFor([&] { return found > 0; }, 5000));
        QCoreApplication::processEvents();
        QCOMPARE(found, 1);
        QVERIFY(!search.Active());
        QVERIFY(search.Start());
    }

    // A port held by another program: the address is typed, no search is shown.
    void portInUse()
    {
        QUdpSocket other;
        QVERIFY(other.bind(QHostAddress::LocalHost, 0, QUdpSocket::DontShareAddress));
        TTCPDeviceSearch::SetListenAddress(QHostAddress::LocalHost, other.localPort());
        TfmTCPParams page;
        page.FormShow();
        QVERIFY(!page.Search().Active());
        QVERIFY(!page.gifProgress->isVisibleTo(&page));
    }

    void homeAndBackStopListening()
    {
        TfmTCPParams page;
        page.FormShow();
        page.Home();
        QVERIFY(!page.Search().Active());
        page.FormShow();
        m_frame.calls.clear();
        page.Prev();
        QVERIFY(!page.Search().Active());
        QCOMPARE(m_frame.calls, QStringList{"EnableNext 1"});
        QCOMPARE(world().callNames().last(), QStringLiteral("Disconnect"));
    }

    // Picking a device fills address and port and checks nothing.
    void pickingADeviceDoesNotCheck()
    {
        TfmTCPParams page;
        page.FormShow();
        page.DeviceFound({QStringLiteral("0012"), QStringLiteral("10.1.2.3"), 7790});
        world().clearLog();
        m_frame.calls.clear();
        page.ListView->setCurrentItem(page.ListView->topLevelItem(0));
        page.ListViewClick();
        QCOMPARE(page.edtIP->text(), QStringLiteral("10.1.2.3"));
        QCOMPARE(page.edtTCPPort->text(), QStringLiteral("7790"));
        QVERIFY(world().callNames().isEmpty());
        QVERIFY(m_frame.calls.isEmpty());
    }

    // The page opens with the driver's settings, not the form's port.
    void showsTheDriversSettings()
    {
        TfmTCPParams page;
        QCOMPARE(page.edtTCPPort->text(), QStringLiteral("7779"));
        Driver().setComputerName(QStringLiteral("10.0.0.8"));
        Driver().setTCPPort(7001);
        page.FormShow();
        QCOMPARE(page.edtIP->text(), QStringLiteral("10.0.0.8"));
        QCOMPARE(page.edtTCPPort->text(), QStringLiteral("7001"));
        QCOMPARE(m_frame.calls, QStringList{"EnableNext 0"});
        QCOMPARE(world().callNames(), QStringList{"Disconnect"});
    }

    void checkFindsTheDevice()
    {
        TfmTCPParams page;
        page.FormShow();
        world().clearLog();
        m_frame.calls.clear();
        page.edtIP->setText(QStringLiteral("192.168.137.111"));
        page.edtTCPPort->setText(QStringLiteral("7778"));
        page.btnCheckConnection->click();
        QCOMPARE(world().callNames(), QStringList({"GetECRStatus", "ReadSerialNumber", "Disconnect"}));
        const VelmoCall status = world().lastCall(VelmoId::GetECRStatus);
        QCOMPARE(status.device, QStringLiteral("default"));
        QCOMPARE(status.input(VelmoId::ConnectionType), QVariant(6));
        QCOMPARE(status.input(VelmoId::ProtocolType), QVariant(0));
        QCOMPARE(status.input(VelmoId::ComputerName), QVariant(QStringLiteral("192.168.137.111")));
        QCOMPARE(status.input(VelmoId::UseIPAddress), QVariant(false));
        QCOMPARE(status.input(VelmoId::TCPPort), QVariant(7778));
        QCOMPARE(status.input(VelmoId::TCPConnectionTimeout), QVariant(2000));
        QCOMPARE(page.lblInfo->text(), QStringLiteral("Найдено устройство ККТ (эмулятор), Зав. номер: 0000000000001234\n"
                                                      "Для продолжения нажмите \"Далее\""));
        QCOMPARE(Controller().KKTName, QStringLiteral("ККТ (эмулятор)"));
        QCOMPARE(Controller().KKTSN, QStringLiteral("0000000000001234"));
        QCOMPARE(m_frame.calls, QStringList{"EnableNext 1"});

        // A later check that fails takes it back.
        page.edtTCPPort->setText(QStringLiteral("7000"));
        page.btnCheckConnection->click();
        QCOMPARE(page.lblInfo->text(), QStringLiteral("Нет связи с устройством"));
        QCOMPARE(m_frame.calls.last(), QStringLiteral("EnableNext 0"));
        QCOMPARE(world().callNames().last(), QStringLiteral("Disconnect"));

        page.Next();
        QCOMPARE(Controller().NextPageClass, &TfmSelectWorkType::staticMetaObject);
    }

    void portNotANumber()
    {
        TfmTCPParams page;
        page.FormShow();
        world().clearLog();
        page.edtTCPPort->setText(QStringLiteral("77x"));
        QVERIFY_THROWS_EXCEPTION(EConvertError, page.btnCheckConnectionClick());
        QCOMPARE(world().callNames(), QStringList{"Disconnect"});
    }

    // A serial-number error is raised and leaves Next as it was.
    void serialReadError()
    {
        TfmTCPParams page;
        page.FormShow();
        page.edtIP->setText(QStringLiteral("192.168.137.111"));
        page.edtTCPPort->setText(QStringLiteral("7778"));
        script(VelmoId::ReadSerialNumber, {}, 2);
        m_frame.calls.clear();
        try {
            page.btnCheckConnectionClick();
            QFAIL("no exception");
        } catch (const Exception &e) {
            QVERIFY2(e.message().startsWith(QStringLiteral("Ошибка 2, ")), qPrintable(e.message()));
        }
        QVERIFY(m_frame.calls.isEmpty());
        QCOMPARE(world().callNames().last(), QStringLiteral("Disconnect"));
    }
};

QTEST_MAIN(WizardTcpTest)
#include "tst_wizardtcp.moc"

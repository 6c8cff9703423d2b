// Port numbers of the serial devices a fake system has: built-in ports, USB devices numbered
// once and kept as links in the ports folder, and the links a user made by hand.

#include "ComPort.h"
#include "FakeSerialSystem.h"
#include "PortNames.h"
#include "PtyPair.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// "COM<n> <tty> <product>" per port present, as the list gives them.
QStringList listed()
{
    QStringList lines;
    for (const TComPortInfo &port : ListComPorts())
        lines << QStringLiteral("COM%1 %2 %3").arg(port.Number).arg(port.TtyName, port.Product).trimmed();
    return lines;
}

// Name -> target of every link in the folder.
QMap<QString, QString> links(const QString &folder)
{
    QMap<QString, QString> result;
    const QDir dir(folder);
    for (const QString &name : dir.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
        result.insert(name, QFileInfo(dir.filePath(name)).symLinkTarget());
    return result;
}

// Runs f with $MORVANTEL_PORTS_DIR set to value, restoring its absence after.
template <typename F>
void withPortsDir(const QString &value, F f)
{
    qputenv("MORVANTEL_PORTS_DIR", QFile::encodeName(value));
    f();
    qunsetenv("MORVANTEL_PORTS_DIR");
}

} // namespace

class TestPortNames : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempPortsFolder> m_ports;
    std::unique_ptr<FakeSerialSystem> m_system;

    QString byId(const QString &name) const { return m_system->byIdFolder() + QLatin1Char('/') + name; }
    QString portLink(int number) const { return m_ports->portsFolder() + QStringLiteral("/COM") + QString::number(number); }

private slots:
    void init()
    {
        m_ports = std::make_unique<TempPortsFolder>();
        QVERIFY(m_ports->isValid());
        m_system = std::make_unique<FakeSerialSystem>();
        QVERIFY(m_system->isValid());
        m_system->addBuiltIn(0, 4);
        m_system->addBuiltIn(1, 0); // no UART: neither listed nor holding its number
        m_system->addBuiltIn(3, 4);
        m_system->addVirtual(QStringLiteral("tty1"));
    }

    void cleanup()
    {
        m_system.reset();
        m_ports.reset();
    }

    // The same device finds its number again after it was unplugged, even under another tty;
    // the numbers of the built-in ports and of unplugged devices are never given away.
    void usbDeviceKeepsItsNumber()
    {
        QCOMPARE(listed(), (QStringList{"COM1 ttyS0", "COM4 ttyS3"}));
        QVERIFY(links(m_ports->portsFolder()).isEmpty());

        m_system->plugUsb(QStringLiteral("ttyACM0"), QStringLiteral("usb-Maker_KKT_0001-if00"), "2fe3", "0100", "KKT");
        QCOMPARE(listed(), (QStringList{"COM1 ttyS0", "COM2 ttyACM0 KKT", "COM4 ttyS3"}));
        const QMap<QString, QString> first{{"COM2", byId("usb-Maker_KKT_0001-if00")}};
        QCOMPARE(links(m_ports->portsFolder()), first);
        const TComPortInfo usb = ListComPorts().at(1);
        QCOMPARE(usb.Path, portLink(2));
        QCOMPARE(usb.HWStr, QStringLiteral("USB\\VID_2FE3&PID_0100"));

        m_system->unplug(QStringLiteral("ttyACM0"));
        QCOMPARE(listed(), (QStringList{"COM1 ttyS0", "COM4 ttyS3"}));
        QCOMPARE(links(m_ports->portsFolder()), first);

        // While it is away another device does not get its number.
        m_system->plugUsb(QStringLiteral("ttyUSB0"), QStringLiteral("usb-Other_Adapter_77-if00-port0"), "1a86", "7523", "USB Serial");
        QCOMPARE(listed(), (QStringList{"COM1 ttyS0", "COM3 ttyUSB0 USB Serial", "COM4 ttyS3"}));

        m_system->plugUsb(QStringLiteral("ttyACM3"), QStringLiteral("usb-Maker_KKT_0001-if00"), "2fe3", "0100", "KKT");
        m_system->plugUsb(QStringLiteral("ttyACM1"), QStringLiteral("usb-Maker_KKT_0002-if00"), "2fe3", "0100", "KKT");
        const QStringList expected{"COM1 ttyS0", "COM2 ttyACM3 KKT", "COM3 ttyUSB0 USB Serial", "COM4 ttyS3", "COM5 ttyACM1 KKT"};
        QCOMPARE(listed(), expected);
        const QMap<QString, QString> all = links(m_ports->portsFolder());
        QCOMPARE(all.size(), 3);
        QCOMPARE(all.value("COM3"), byId("usb-Other_Adapter_77-if00-port0"));
        QCOMPARE(all.value("COM5"), byId("usb-Maker_KKT_0002-if00"));
        // Numbered once: a second look changes nothing.
        QCOMPARE(listed(), expected);
        QCOMPARE(links(m_ports->portsFolder()), all);
    }

    // A hand-made link keeps its device and its number, also while it dangles.
    void handMadeLinksAreKept()
    {
        QVERIFY(QFile::link(m_system->devFolder() + QStringLiteral("/ttyUSB0"), portLink(2)));
        QVERIFY(QFile::link(m_system->devFolder() + QStringLiteral("/unplugged"), portLink(3)));
        QVERIFY(QFile::link(QStringLiteral("/dev/null"), m_ports->portsFolder() + QStringLiteral("/notes")));
        m_system->plugUsb(QStringLiteral("ttyUSB0"), QStringLiteral("usb-Mine_Adapter-if00-port0"), "0403", "6001", "FT232R");
        m_system->plugUsb(QStringLiteral("ttyACM0"), QStringLiteral("usb-Maker_KKT_0001-if00"), "2fe3", "0100", "KKT");
        QCOMPARE(listed(), (QStringList{"COM1 ttyS0", "COM2 ttyUSB0 FT232R", "COM4 ttyS3", "COM5 ttyACM0 KKT"}));
        const QMap<QString, QString> all = links(m_ports->portsFolder());
        QCOMPARE(all.value("COM2"), m_system->devFolder() + QStringLiteral("/ttyUSB0"));
        QCOMPARE(all.value("COM3"), m_system->devFolder() + QStringLiteral("/unplugged"));
        QCOMPARE(all.value("COM5"), byId("usb-Maker_KKT_0001-if00"));
        QCOMPARE(all.size(), 4);
    }

    // A device the system gives no stable name is listed, but nothing is kept for it.
    void deviceWithoutStableName()
    {
        m_system->plugUsb(QStringLiteral("ttyACM0"), QString(), "2fe3", "0100", "KKT");
        QCOMPARE(listed(), (QStringList{"COM1 ttyS0", "COM2 ttyACM0 KKT", "COM4 ttyS3"}));
        QCOMPARE(ListComPorts().at(1).Path, QStringLiteral("/dev/ttyACM0"));
        QCOMPARE(ResolveComPort(2), QStringLiteral("/dev/ttyACM0"));
        QVERIFY(links(m_ports->portsFolder()).isEmpty());
    }

    // The resolver numbers a new device too: the server reaches it with nothing set up.
    void resolverFindsANewDevice_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("path");
        QTest::newRow("new device") << 2 << "link";
        QTest::newRow("built-in") << 4 << "/dev/ttyS3";
        QTest::newRow("nothing") << 9 << "/dev/ttyS8";
    }

    void resolverFindsANewDevice()
    {
        QFETCH(int, number);
        QFETCH(QString, path);
        m_system->plugUsb(QStringLiteral("ttyACM0"), QStringLiteral("usb-Maker_KKT_0001-if00"), "2fe3", "0100", "KKT");
        QCOMPARE(ResolveComPort(number), path == QLatin1String("link") ? portLink(number) : path);
        QCOMPARE(links(m_ports->portsFolder()).value("COM2"), byId("usb-Maker_KKT_0001-if00"));
    }

    // Another user's programs pointed at the same folder find the numbers there; where the
    // folder cannot be written the number holds for the one listing.
    void sharedPortsFolder()
    {
        m_system->plugUsb(QStringLiteral("ttyACM0"), QStringLiteral("usb-Maker_KKT_0001-if00"), "2fe3", "0100", "KKT");
        m_system->plugUsb(QStringLiteral("ttyACM1"), QStringLiteral("usb-Maker_KKT_0002-if00"), "2fe3", "0100", "KKT");
        QVERIFY(QFile::link(byId("usb-Maker_KKT_0002-if00"), portLink(7)));
        QCOMPARE(ResolveComPort(2), portLink(2));
        const QStringList first = listed();

        QTemporaryDir otherHome;
        const QByteArray config = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(otherHome.path()));
        withPortsDir(m_ports->portsFolder(), [&] {
            QCOMPARE(ComPortsFolder(), m_ports->portsFolder());
            QCOMPARE(listed(), first);
            QCOMPARE(ResolveComPort(7), portLink(7));
        });
        QVERIFY(!QFileInfo::exists(otherHome.filePath(QStringLiteral("morvantel"))));
        QCOMPARE(links(m_ports->portsFolder()).size(), 2);

        // A folder that cannot be made: below a plain file.
        QFile blocker(otherHome.filePath(QStringLiteral("file")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        withPortsDir(blocker.fileName() + QStringLiteral("/ports"), [&] {
            QCOMPARE(listed(), (QStringList{"COM1 ttyS0", "COM2 ttyACM0 KKT", "COM3 ttyACM1 KKT", "COM4 ttyS3"}));
            QCOMPARE(ResolveComPort(3), byId("usb-Maker_KKT_0002-if00"));
        });
        qputenv("XDG_CONFIG_HOME", config);
    }

    // The server's port reaches a USB device by its number with nothing set up by hand; here
    // the device node is a pseudo-terminal.
    void portOpensAUsbDeviceByItsNumber()
    {
        QTemporaryDir ptyFolder;
        PtyPair pty(ptyFolder.path(), 1);
        QVERIFY(pty.isOpen());
        m_system->plugUsb(QStringLiteral("ttyACM0"), QStringLiteral("usb-Maker_KKT_0001-if00"), "2fe3", "0100", "KKT",
                          pty.slaveName());
        auto params = std::make_shared<TConnectionParams>();
        params->ComNumber = 2;
        params->BaudRate = 6;
        TComPort port(params);
        port.Open();
        QVERIFY(port.GetOpened());
        port.SetCmdTimeout(2000);
        port.Write(QByteArray::fromHex("02050A"));
        QCOMPARE(pty.read(3, 2000), QByteArray::fromHex("02050A"));
        QCOMPARE(links(m_ports->portsFolder()).value("COM2"), byId("usb-Maker_KKT_0001-if00"));
    }
};

QTEST_GUILESS_MAIN(TestPortNames)
#include "tst_portnames.moc"

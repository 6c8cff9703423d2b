// Port numbers of the serial devices a fake system has: built-in ports, USB devices numbered
// once and kept as links in the ports folder, the links a user made by hand, and what a program
// gets where the folder cannot tell it which device a number means.

#include "ComPort.h"
#include "DriverErrorOf.h"
#include "FakeSerialSystem.h"
#include "HeldChild.h"
#include "InAnotherProcess.h"
#include "MoCatalog.h"
#include "PortNames.h"
#include "PtyPair.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <optional>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Usb = FakeSerialSystem::Usb;

// "COM<n> <tty> <product>" per port.
QStringList listed(const QList<TComPortInfo> &ports)
{
    QStringList lines;
    for (const TComPortInfo &port : ports)
        lines << QStringLiteral("COM%1 %2 %3").arg(port.Number).arg(port.TtyName, port.Product).trimmed();
    return lines;
}

QStringList listed()
{
    return listed(ListComPorts());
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

// Sets an environment variable for the scope, or unsets it for an empty value.
class EnvValue
{
public:
    EnvValue(const char *name, const QString &value)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name))
    {
        if (value.isEmpty())
            qunsetenv(name);
        else
            qputenv(name, QFile::encodeName(value));
    }
    ~EnvValue()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char *m_name;
    bool m_had;
    QByteArray m_old;
};

// The programs use the system folder, here one of the test's.
class SystemFolder
{
public:
    explicit SystemFolder(const QString &folder) : m_old(SystemComPortsFolder()), m_env("MORVANTEL_PORTS_DIR", {})
    {
        SetSystemComPortsFolder(folder);
    }
    ~SystemFolder() { SetSystemComPortsFolder(m_old); }

private:
    QString m_old;
    EnvValue m_env;
};

// Another process that locks a file or folder (flock) and holds it until released: of this
// user, or of nobody (when this one runs as root) in the given groups. What it got, "held" or
// the errno that stopped it, is there before the constructor returns.
class LockHolder
{
public:
    LockHolder(const QString &path, bool asNobody, const std::vector<gid_t> &groups = {})
        : m_child([native = QFile::encodeName(path), asNobody, groups] {
              const int fd = asNobody && !becomeNobody(groups) ? -1 : ::open(native.constData(), O_RDONLY | O_CLOEXEC);
              return fd < 0 || ::flock(fd, LOCK_EX) != 0 ? QByteArray::number(errno) : QByteArray("held");
          })
    {
    }

    QByteArray state() const { return m_child.state(); }
    void release() { m_child.release(); }

private:
    HeldChild m_child;
};

// The code and text of the error f raises, else "no error".
QByteArray errorOf(const std::function<void()> &f)
{
    QString text;
    const int code = driverErrorOf(f, &text);
    return code ? QByteArray::number(code) + ' ' + text.toUtf8() : QByteArray("no error");
}

// What another user's process gets when it opens COM<number>: "opened <path>", or the error's
// code and text.
QString openInAnotherProcess(int number)
{
    return inAnotherProcess([number] {
        try {
            auto params = std::make_shared<TConnectionParams>();
            params->ComNumber = number;
            TComPort port(params);
            port.Open();
            return "opened " + QFile::encodeName(port.DevicePath());
        } catch (const EDriverError &e) {
            return QByteArray::number(e.ErrorCode()) + ' ' + e.message().toUtf8();
        }
    });
}

// A user id as Debian gives people (not the system), and its name.
constexpr uid_t PersonUid = 4321;

QString nameOfUser(uid_t uid)
{
    const struct passwd *entry = ::getpwuid(uid);
    return entry ? QString::fromLocal8Bit(entry->pw_name) : QString::number(uid);
}

QString nameOfPerson()
{
    return nameOfUser(PersonUid);
}

} // namespace

class TestPortNames : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempPortsFolder> m_ports;
    std::unique_ptr<FakeSerialSystem> m_system;
    const int m_numberingWait = ComPortNumberingWait();

    QString byId(const QString &name) const { return m_system->byIdFolder() + QLatin1Char('/') + name; }
    QString byPath(const QString &name) const { return m_system->byPathFolder() + QLatin1Char('/') + name; }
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
        SetComPortNumberingHook({});
        SetComPortLockWaitHook({});
        SetComPortNumberingWait(m_numberingWait);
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

        // Back in another socket, under another tty.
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

    // Devices without a serial number of their own are numbered by their socket: a named device
    // does not take the number, an identical one gets its own, and each number stays with its
    // socket whichever of the two is plugged in there.
    void devicesWithoutOwnNameKeepTheirSocket()
    {
        const QString shared = QStringLiteral("usb-1a86_USB_Serial-if00-port0");
        const QString socket1 = QStringLiteral("pci-0000:00:14.0-usb-0:1:1.0-port0");
        const QString socket2 = QStringLiteral("pci-0000:00:14.0-usb-0:2:1.0-port0");
        const auto adapter = [&](const QString &tty, const QString &socket) {
            return Usb{tty, shared, socket, {}, "1a86", "7523", "USB Serial", {}};
        };
        m_system->plug(adapter(QStringLiteral("ttyUSB0"), socket1));
        QCOMPARE(listed(), (QStringList{"COM1 ttyS0", "COM2 ttyUSB0 USB Serial", "COM4 ttyS3"}));

        m_system->plugUsb(QStringLiteral("ttyACM0"), QStringLiteral("usb-Maker_KKT_0001-if00"), "2fe3", "0100", "KKT");
        m_system->plug(adapter(QStringLiteral("ttyUSB1"), socket2));
        QCOMPARE(listed(), (QStringList{"COM1 ttyS0", "COM2 ttyUSB0 USB Serial", "COM3 ttyACM0 KKT", "COM4 ttyS3",
                                        "COM5 ttyUSB1 USB Serial"}));

        m_system->unplug(QStringLiteral("ttyUSB0"));
        m_system->unplug(QStringLiteral("ttyUSB1"));
        QCOMPARE(listed(), (QStringList{"COM1 ttyS0", "COM3 ttyACM0 KKT", "COM4 ttyS3"}));
        m_system->plug(adapter(QStringLiteral("ttyUSB0"), socket2));
        m_system->plug(adapter(QStringLiteral("ttyUSB1"), socket1));
        QCOMPARE(listed(), (QStringList{"COM1 ttyS0", "COM2 ttyUSB1 USB Serial", "COM3 ttyACM0 KKT", "COM4 ttyS3",
                                        "COM5 ttyUSB0 USB Serial"}));
        const QMap<QString, QString> expected{{"COM2", byPath(socket1)},
                                              {"COM3", byId("usb-Maker_KKT_0001-if00")},
                                              {"COM5", byPath(socket2)}};
        QCOMPARE(links(m_ports->portsFolder()), expected);
        QCOMPARE(ResolveComPort(5), portLink(5));

        // A device with a serial number of its own in that socket is not the socket's device:
        // it gets its own number, which it keeps in another socket.
        m_system->unplug(QStringLiteral("ttyUSB1"));
        m_system->plug({QStringLiteral("ttyACM1"), QStringLiteral("usb-Maker_KKT_0002-if00"), socket1, "0002", "2fe3",
                        "0100", "KKT", {}});
        QCOMPARE(listed(), (QStringList{"COM1 ttyS0", "COM3 ttyACM0 KKT", "COM4 ttyS3", "COM5 ttyUSB0 USB Serial",
                                        "COM6 ttyACM1 KKT"}));
        QString text;
        QCOMPARE(driverErrorOf([] { ResolveComPort(2); }, &text), int(E_PORTUNAVAILABLE));
        QVERIFY2(text.contains(QStringLiteral("COM2")) && text.contains(socket1), qPrintable(text));
        m_system->unplug(QStringLiteral("ttyACM1"));
        m_system->plug({QStringLiteral("ttyACM2"), QStringLiteral("usb-Maker_KKT_0002-if00"),
                        QStringLiteral("pci-0000:00:14.0-usb-0:9:1.0"), "0002", "2fe3", "0100", "KKT", {}});
        QCOMPARE(listed(), (QStringList{"COM1 ttyS0", "COM3 ttyACM0 KKT", "COM4 ttyS3", "COM5 ttyUSB0 USB Serial",
                                        "COM6 ttyACM2 KKT"}));
    }

    // Two identical devices X and Y share one serial number (and so one by-id name). Whatever is
    // plugged in or out, and whatever name udev gives them meanwhile, a number opens the device
    // it was made for or nothing, and a device that has a number gets no second one. A step is
    // "<action> => <COMn=device ...>" (what the numbers open then; "COMn!": COMn is refused with
    // a text that names it), or an action alone. "plug X@Y" plugs X into the socket where Y
    // goes; "forget COMn" drops what the folder keeps beside COMn, as in a folder of an earlier
    // version.
    void aNumberOpensOnlyItsOwnDevice_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::newRow("Y unplugged first") << QStringList{
            "plug X", "plug Y => COM2=X COM3=Y", "unplug Y => COM2=X", "plug Y => COM2=X COM3=Y", "unplug X => COM3=Y"};
        QTest::newRow("X unplugged first") << QStringList{
            "plug X", "plug Y => COM2=X COM3=Y", "unplug X => COM2! COM3=Y", "plug X => COM2=X COM3=Y", "unplug Y => COM2=X"};
        // Numbered by socket once, the serial number is known to be shared: a twin alone in
        // another socket is numbered by that socket, not by the name the other one would get.
        QTest::newRow("a twin in another socket") << QStringList{
            "plug X", "plug Y => COM2=X COM3=Y", "unplug Y", "unplug X", "plug X@5 => COM5=X", "unplug X",
            "plug Y => COM3=Y", "plug X@5 => COM3=Y COM5=X"};
        // Numbered by its name while alone, X goes on opening only the device in its socket once
        // its name was seen shared, and says so when that socket is empty.
        QTest::newRow("numbered alone, X unplugged") << QStringList{
            "plug X => COM2=X", "plug Y => COM2=X COM3=Y", "unplug X => COM2! COM3=Y", "plug X => COM2=X COM3=Y"};
        QTest::newRow("numbered alone, Y unplugged") << QStringList{
            "plug X => COM2=X", "plug Y => COM2=X COM3=Y", "unplug Y => COM2=X", "unplug X", "plug Y => COM2! COM3=Y"};
        QTest::newRow("numbered alone, sockets swapped") << QStringList{
            "plug X => COM2=X", "plug Y => COM2=X COM3=Y", "unplug X", "unplug Y", "plug X@Y", "plug Y@X => COM2=Y COM3=X"};
        QTest::newRow("numbered alone, the twin in its socket") << QStringList{
            "plug X => COM2=X", "plug Y => COM2=X COM3=Y", "unplug X", "unplug Y", "plug Y@X => COM2=Y"};
        // Alone, a device keeps its number on any socket; the number goes with the socket where it
        // was last seen alone.
        QTest::newRow("numbered alone, moved alone") << QStringList{
            "plug X => COM2=X", "unplug X", "plug X@5 => COM2=X", "plug Y => COM2=X COM3=Y", "unplug X => COM2! COM3=Y",
            "plug X@5 => COM2=X COM3=Y"};
        // A number of an earlier version first seen shared cannot tell its device, also once one
        // of the two is gone; linked by hand to X's socket it keeps X, alone or not.
        QTest::newRow("a socket linked by hand") << QStringList{
            "plug X => COM2=X", "forget COM2", "plug Y => COM2!", "unplug Y => COM2!", "plug Y => COM2!",
            "link COM2 to X => COM2=X COM3=Y", "unplug Y => COM2=X", "plug Y => COM2=X COM3=Y", "unplug X => COM3=Y"};
    }

    void aNumberOpensOnlyItsOwnDevice()
    {
        QFETCH(QStringList, steps);
        QTemporaryDir nodes;
        const QString name = QStringLiteral("usb-1a86_USB_Serial_A10-if00-port0");
        const QHash<QString, QString> socketOf{{"X", "pci-0000:00:14.0-usb-0:1.2:1.0-port0"},
                                               {"Y", "pci-0000:00:14.0-usb-0:1.3:1.0-port0"},
                                               {"5", "pci-0000:00:14.0-usb-0:1.5:1.0-port0"}};
        const QHash<QString, QString> ttyOf{{"X", "ttyUSB0"}, {"Y", "ttyUSB1"}};
        for (const QString &device : ttyOf.keys()) {
            QFile node(nodes.filePath(device));
            QVERIFY(node.open(QIODevice::WriteOnly));
        }
        // The device a path leads to: X, Y, or nothing of theirs.
        const auto deviceAt = [&](const QString &path) {
            const QFileInfo target(QFileInfo(path).canonicalFilePath());
            return target.path() == QFileInfo(nodes.path()).canonicalFilePath() ? target.fileName() : QString();
        };

        QSet<QString> named; // the numbers the steps so far have named
        for (const QString &step : std::as_const(steps)) {
            const QString action = step.section(QStringLiteral(" =>"), 0, 0);
            const QStringList words = action.split(QLatin1Char(' '));
            if (words.at(0) == QLatin1String("plug")) {
                const QString device = words.at(1).left(1);
                const QString socket = words.at(1).contains(QLatin1Char('@')) ? words.at(1).section(QLatin1Char('@'), 1) : device;
                m_system->plug({ttyOf.value(device), name, socketOf.value(socket), "A10", "1a86", "7523", "USB Serial",
                                nodes.filePath(device)});
            } else if (words.at(0) == QLatin1String("unplug")) {
                m_system->unplug(ttyOf.value(words.at(1)));
            } else if (words.at(0) == QLatin1String("forget")) {
                QVERIFY(QFile::remove(m_ports->portsFolder() + QStringLiteral("/.") + words.at(1)));
            } else {
                QVERIFY(QFile::remove(m_ports->portsFolder() + QLatin1Char('/') + words.at(1)));
                QVERIFY(QFile::link(byPath(socketOf.value(words.at(3))), m_ports->portsFolder() + QLatin1Char('/') + words.at(1)));
            }
            if (!step.contains(QStringLiteral("=>")))
                continue;
            QStringList expected, refused;
            for (const QString &word : step.section(QStringLiteral("=>"), 1).split(QLatin1Char(' '), Qt::SkipEmptyParts))
                (word.endsWith(QLatin1Char('!')) ? refused : expected) << word;
            for (const QString &pair : std::as_const(expected))
                named << pair.section(QLatin1Char('='), 0, 0);

            QStringList listedNow;
            for (const TComPortInfo &port : ListComPorts()) {
                if (port.TtyName.startsWith(QLatin1String("ttyUSB")))
                    listedNow << QStringLiteral("COM%1=%2").arg(port.Number).arg(deviceAt(port.Path));
            }
            QVERIFY2(listedNow == expected, qPrintable(step + QStringLiteral(": listed ") + listedNow.join(' ')));
            QStringList opened;
            for (int number = 1; number <= 6; ++number) {
                QString device, text;
                const int code = driverErrorOf([&] { device = deviceAt(ResolveComPort(number)); }, &text);
                if (!device.isEmpty())
                    opened << QStringLiteral("COM%1=%2").arg(number).arg(device);
                const QString com = QStringLiteral("COM%1").arg(number);
                if (refused.contains(com + QLatin1Char('!'))) {
                    QVERIFY2(code == E_PORTUNAVAILABLE && text.startsWith(com + QLatin1Char(' ')),
                             qPrintable(step + QStringLiteral(": ") + com + QStringLiteral(" gave ") + text));
                }
            }
            QVERIFY2(opened == expected, qPrintable(step + QStringLiteral(": opened ") + opened.join(' ')));
            for (const QString &link : links(m_ports->portsFolder()).keys())
                QVERIFY2(named.contains(link), qPrintable(step + QStringLiteral(": made ") + link));
        }
    }

    // A user who may not write in the folder cannot keep there that a number's name is shared,
    // but goes by what the folder knows: the number opens the device in its socket, over both
    // roads. The next program that may write keeps it.
    void twinsSeenByAUserWhoMayNotWrite()
    {
        QTemporaryDir nodes;
        const QString name = QStringLiteral("usb-1a86_USB_Serial_A10-if00-port0");
        const QString socketX = QStringLiteral("pci-0000:00:14.0-usb-0:1.2:1.0-port0");
        for (const char *device : {"X", "Y"}) {
            QFile node(nodes.filePath(QLatin1String(device)));
            QVERIFY(node.open(QIODevice::WriteOnly));
        }
        m_system->plug({QStringLiteral("ttyUSB0"), name, socketX, "A10", "1a86", "7523", "USB Serial", nodes.filePath("X")});
        QCOMPARE(listed(), (QStringList{"COM1 ttyS0", "COM2 ttyUSB0 USB Serial", "COM4 ttyS3"}));
        m_system->plug({QStringLiteral("ttyUSB1"), name, QStringLiteral("pci-0000:00:14.0-usb-0:1.3:1.0-port0"), "A10",
                        "1a86", "7523", "USB Serial", nodes.filePath("Y")});
        // As root the folders belong to another user (nobody runs the process); else the mode
        // closes the folder to this user.
        for (const QString &open : {m_ports->configHome(), QFileInfo(m_system->devFolder()).path(), nodes.path()})
            QCOMPARE(::chmod(QFile::encodeName(open).constData(), 0755), 0);
        const QByteArray folder = QFile::encodeName(m_ports->portsFolder());
        QCOMPARE(::chmod(folder.constData(), ::geteuid() == 0 ? 0755 : 0555), 0);
        const QString got = inAnotherProcess([] {
            QByteArray out = QFile::encodeName(QFileInfo(ResolveComPort(2)).canonicalFilePath());
            QStringList unnumbered; // Y: this user may not number it
            for (const TComPortInfo &port : ListComPorts(&unnumbered)) {
                if (port.Number == 2)
                    out += ' ' + QFile::encodeName(QFileInfo(port.Path).canonicalFilePath());
            }
            return out;
        });
        ::chmod(folder.constData(), 0755);
        const QString x = QFileInfo(nodes.filePath("X")).canonicalFilePath();
        QCOMPARE(got, x + QLatin1Char(' ') + x);
        QCOMPARE(links(m_ports->portsFolder()).value("COM2"), byId(name));

        QCOMPARE(QFileInfo(ResolveComPort(2)).canonicalFilePath(), x);
        QCOMPARE(links(m_ports->portsFolder()).value("COM2"), byPath(socketX));
    }

    // A number by socket opens the device it was made for, or one the system cannot tell from it
    // (its twin), in that socket; a device of the same maker and model with another serial number
    // there is another device. Opened before any listing has seen it, too.
    void aSocketNumberOpensOnlyItsOwnIdentity_data()
    {
        QTest::addColumn<QByteArray>("serial");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<QString>("listedThen");
        QTest::newRow("its twin") << QByteArray("A10") << "usb-1a86_USB_Serial_A10-if00-port0" << true << "COM2 ttyUSB2";
        QTest::newRow("another serial number") << QByteArray("B20") << "usb-1a86_USB_Serial_B20-if00-port0" << false
                                               << "COM5 ttyUSB2";
    }

    void aSocketNumberOpensOnlyItsOwnIdentity()
    {
        QFETCH(QByteArray, serial);
        QFETCH(QString, name);
        QFETCH(bool, opens);
        QFETCH(QString, listedThen);
        const QString twinName = QStringLiteral("usb-1a86_USB_Serial_A10-if00-port0");
        const QString socket1 = QStringLiteral("pci-0000:00:14.0-usb-0:1.2:1.0-port0");
        const QString socket2 = QStringLiteral("pci-0000:00:14.0-usb-0:1.3:1.0-port0");
        m_system->plug({QStringLiteral("ttyUSB0"), twinName, socket1, "A10", "1a86", "7523", "USB Serial", {}});
        m_system->plug({QStringLiteral("ttyUSB1"), twinName, socket2, "A10", "1a86", "7523", "USB Serial", {}});
        QCOMPARE(listed(), (QStringList{"COM1 ttyS0", "COM2 ttyUSB0 USB Serial", "COM3 ttyUSB1 USB Serial", "COM4 ttyS3"}));
        QCOMPARE(links(m_ports->portsFolder()).value("COM2"), byPath(socket1));
        m_system->unplug(QStringLiteral("ttyUSB0"));
        m_system->unplug(QStringLiteral("ttyUSB1"));

        m_system->plug({QStringLiteral("ttyUSB2"), name, socket1, serial, "1a86", "7523", "USB Serial", {}});
        QString path, text;
        const int code = driverErrorOf([&] { path = ResolveComPort(2); }, &text);
        if (opens) {
            QCOMPARE(code, 0);
            QCOMPARE(path, portLink(2));
        } else {
            QCOMPARE(code, int(E_PORTUNAVAILABLE));
            QCOMPARE(text, QStringLiteral("COM2 - номер гнезда %1, сделанный для другого устройства; в гнезде сейчас ttyUSB2")
                               .arg(byPath(socket1)));
        }
        QStringList usb;
        for (const QString &line : listed()) {
            if (line.contains(QLatin1String("ttyUSB")))
                usb << line.section(QLatin1Char(' '), 0, 1);
        }
        QCOMPARE(usb, QStringList{listedThen});
    }

    // A device that udev has not named (no udev) is listed, but nothing is kept for it.
    void deviceUdevHasNotNamed()
    {
        Usb device;
        device.tty = QStringLiteral("ttyACM0");
        m_system->plug(device);
        QCOMPARE(listed(), (QStringList{"COM1 ttyS0", "COM2 ttyACM0 KKT", "COM4 ttyS3"}));
        QCOMPARE(ListComPorts().at(1).Path, QStringLiteral("/dev/ttyACM0"));
        QCOMPARE(ResolveComPort(2), QStringLiteral("/dev/ttyACM0"));
        QVERIFY(links(m_ports->portsFolder()).isEmpty());
    }

    // A number linked to a by-id name that a second device now has too (the same serial number,
    // or no serial number and a link from before), kept by an earlier version that did not note
    // where its device was, cannot tell which of them it means: it opens nothing, and neither
    // device gets another number, also once one of them is gone, until the number is linked by
    // hand to the right socket.
    void linkToASharedNameOpensNothing_data()
    {
        QTest::addColumn<QByteArray>("serial");
        QTest::newRow("same serial number") << QByteArray("A10");
        QTest::newRow("no serial number, linked by hand") << QByteArray();
    }

    void linkToASharedNameOpensNothing()
    {
        QFETCH(QByteArray, serial);
        QTemporaryDir ptyFolder;
        PtyPair first(ptyFolder.path(), 1), second(ptyFolder.path(), 2);
        QVERIFY(first.isOpen() && second.isOpen());
        const QString name = QStringLiteral("usb-FTDI_FT232R_A10-if00-port0");
        const QString socket = QStringLiteral("pci-0000:00:14.0-usb-0:1:1.0-port0");
        m_system->plug({QStringLiteral("ttyUSB0"), name, socket, serial, "0403", "6001", "FT232R", first.slaveName()});
        if (serial.isEmpty()) {
            QVERIFY(QFile::link(byId(name), portLink(2)));
        } else {
            QCOMPARE(listed(), (QStringList{"COM1 ttyS0", "COM2 ttyUSB0 FT232R", "COM4 ttyS3"}));
            QVERIFY(QFile::remove(m_ports->portsFolder() + QStringLiteral("/.COM2")));
        }
        QCOMPARE(links(m_ports->portsFolder()).value("COM2"), byId(name));

        m_system->plug({QStringLiteral("ttyUSB1"), name, QStringLiteral("pci-0000:00:14.0-usb-0:2:1.0-port0"), serial,
                        "0403", "6001", "FT232R", second.slaveName()});
        QCOMPARE(listed(), (QStringList{"COM1 ttyS0", "COM4 ttyS3"}));
        QString text;
        QCOMPARE(driverErrorOf([] { ResolveComPort(2); }, &text), int(E_PORTUNAVAILABLE));
        QVERIFY2(text.contains(QStringLiteral("COM2")) && text.contains(QStringLiteral("ttyUSB0, ttyUSB1")), qPrintable(text));
        auto params = std::make_shared<TConnectionParams>();
        params->ComNumber = 2;
        TComPort port(params);
        QCOMPARE(driverErrorOf([&] { port.Open(); }), int(E_PORTUNAVAILABLE));
        QVERIFY(!port.GetOpened());
        QCOMPARE(links(m_ports->portsFolder()).size(), 1);

        m_system->unplug(QStringLiteral("ttyUSB1"));
        QCOMPARE(listed(), (QStringList{"COM1 ttyS0", "COM4 ttyS3"}));
        QCOMPARE(driverErrorOf([&] { port.Open(); }, &text), int(E_PORTUNAVAILABLE));
        QCOMPARE(text, QStringLiteral("COM2 ведет к имени %1, которое было общим для нескольких устройств: свяжите номер с "
                                      "гнездом устройства в %2").arg(byId(name), m_system->byPathFolder()));

        QVERIFY(QFile::remove(portLink(2)));
        QVERIFY(QFile::link(byPath(socket), portLink(2)));
        QCOMPARE(listed(), (QStringList{"COM1 ttyS0", "COM2 ttyUSB0 FT232R", "COM4 ttyS3"}));
        port.Open();
        QCOMPARE(QFileInfo(port.DevicePath()).canonicalFilePath(), QFileInfo(first.slaveName()).canonicalFilePath());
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

    // A folder set that cannot be used is an error that names it and the reason, wherever a
    // number is listed, resolved or opened; no numbering stands in for it.
    void unusableFolderIsAnError_data()
    {
        QTest::addColumn<QString>("folder"); // below the test's folder
        QTest::addColumn<QString>("text");   // %1: the folder
        QTest::addColumn<QString>("english");
        QTest::newRow("missing") << "none" << "Папки COM портов %1 нет" << "The COM port folder %1 does not exist";
        QTest::newRow("a file") << "file" << "Папка COM портов %1 недоступна: это не папка"
                                << "The COM port folder %1 cannot be used: not a folder";
        QTest::newRow("below a file") << "file/ports" << "Папка COM портов %1 недоступна: часть пути - файл, а не папка"
                                      << "The COM port folder %1 cannot be used: a part of the path is a file, not a folder";
        QTest::newRow("relative") << "" << "Папка COM портов %1 недоступна: путь не абсолютный"
                                  << "The COM port folder %1 cannot be used: not an absolute path";
    }

    void unusableFolderIsAnError()
    {
        QFETCH(QString, folder);
        QFETCH(QString, text);
        QFETCH(QString, english);
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("file")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        folder = folder.isEmpty() ? QStringLiteral("ports") : dir.filePath(folder);
        m_system->plugUsb(QStringLiteral("ttyACM0"), QStringLiteral("usb-Maker_KKT_0001-if00"), "2fe3", "0100", "KKT");
        const EnvValue env("MORVANTEL_PORTS_DIR", folder);

        QString listError, resolveError, openError;
        QCOMPARE(driverErrorOf([] { ListComPorts(); }, &listError), int(E_PORTUNAVAILABLE));
        QCOMPARE(listError, text.arg(folder));
        QCOMPARE(driverErrorOf([] { ResolveComPort(1); }, &resolveError), int(E_PORTUNAVAILABLE));
        QCOMPARE(resolveError, listError);
        QCOMPARE(driverErrorOf([] { MappedComPorts(); }), int(E_PORTUNAVAILABLE));
        auto params = std::make_shared<TConnectionParams>();
        params->ComNumber = 1;
        params->ReconnectPort = true;
        TComPort port(params);
        QCOMPARE(driverErrorOf([&] { port.Open(); }, &openError), int(E_PORTUNAVAILABLE));
        QCOMPARE(openError, listError);
        QVERIFY(!port.GetOpened());
        QCOMPARE(port.HandleStr(), QByteArray("InvalidHandle"));
        QVERIFY(!QFileInfo(folder).isDir()); // nothing made in its place

        // The reason is in the program's language, not in the system's.
        const auto restore = qScopeGuard([] { MoCatalog::setCurrent(MoCatalog()); });
        QVERIFY(MoCatalog::setCurrent(QStringLiteral("en")));
        QCOMPARE(driverErrorOf([] { ListComPorts(); }, &listError), int(E_PORTUNAVAILABLE));
        QCOMPARE(listError, english.arg(folder));
    }

    // Another user's process, or one that may not read the folder, opens the device the
    // folder maps to the number, or nothing: never a port of its own numbering.
    void anotherProcessOpensOnlyWhatTheFolderMaps_data()
    {
        QTest::addColumn<bool>("readable");
        QTest::newRow("readable folder") << true;
        QTest::newRow("unreadable folder") << false;
    }

    void anotherProcessOpensOnlyWhatTheFolderMaps()
    {
        QFETCH(bool, readable);
        const bool root = ::geteuid() == 0;
        PtyPair pty(m_ports->portsFolder(), 2);
        QVERIFY(pty.isOpen());
        const QByteArray folder = QFile::encodeName(m_ports->portsFolder());
        // As root the folder belongs to another user (nobody runs the process); else only the
        // folder's mode keeps this user out.
        QCOMPARE(::chmod(QFile::encodeName(m_ports->configHome()).constData(), 0755), 0);
        QCOMPARE(::chmod(QFile::encodeName(pty.slaveName()).constData(), 0666), 0);
        QCOMPARE(::chmod(folder.constData(), readable ? 0755 : (root ? 0700 : 0)), 0);
        const QString got = openInAnotherProcess(2);
        ::chmod(folder.constData(), 0755);
        if (readable) {
            QCOMPARE(got, QStringLiteral("opened ") + pty.linkPath());
        } else {
            const QString expected = QString::number(E_PORTUNAVAILABLE) + QLatin1Char(' ');
            QCOMPARE(got, expected + QStringLiteral("Папка COM портов %1 недоступна: нет прав доступа").arg(m_ports->portsFolder()));
        }
    }

    // A program that may make the system folder makes it as the set-up does; where it cannot,
    // it says so.
    void systemFolderIsMadeWhenMissing()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("lib/morvantel/ports"));
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("lib"))));
        {
            const SystemFolder system(folder);
            QCOMPARE(ComPortsFolder(), folder);
            QCOMPARE(listed(), (QStringList{"COM1 ttyS0", "COM4 ttyS3"}));
        }
        struct stat st;
        QCOMPARE(::stat(QFile::encodeName(folder).constData(), &st), 0);
        QVERIFY(S_ISDIR(st.st_mode));
        QCOMPARE(st.st_mode & 07777, mode_t(02775));
        if (::geteuid() == 0) {
            const struct group *group = ::getgrnam(ComPortsGroup);
            QVERIFY(group);
            QCOMPARE(st.st_gid, group->gr_gid);
        }

        // With the lock file of the numbering, which the group alone may open.
        QCOMPARE(::lstat(QFile::encodeName(folder + QStringLiteral("/.lock")).constData(), &st), 0);
        QVERIFY(S_ISREG(st.st_mode));
        QCOMPARE(st.st_mode & 07777, mode_t(0660));
        if (::geteuid() == 0)
            QCOMPARE(st.st_gid, ::getgrnam(ComPortsGroup)->gr_gid);

        const QString unmade = dir.filePath(QStringLiteral("none/morvantel/ports"));
        const SystemFolder system(unmade);
        QString text;
        QCOMPARE(driverErrorOf([] { ListComPorts(); }, &text), int(E_PORTUNAVAILABLE));
        QCOMPARE(text, QStringLiteral("Папки COM портов %1 нет, и создать ее не удалось: нет такого файла или папки").arg(unmade));
    }

    // Numbers the user kept in the per-user folder of before would silently mean other devices:
    // the system folder is not used until they are there too.
    void formerNumbersMustBeMoved()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("ports"));
        QVERIFY(QDir().mkpath(folder));
        const QString former = m_ports->configHome() + QStringLiteral("/morvantel/ports");
        QVERIFY(QDir().mkpath(former));
        const QString device = m_system->devFolder() + QStringLiteral("/ttyUSB0");
        QVERIFY(QFile::link(device, former + QStringLiteral("/COM3")));
        QVERIFY(QFile::link(QStringLiteral("/dev/null"), former + QStringLiteral("/notes")));
        const SystemFolder system(folder);

        QString text;
        QCOMPARE(driverErrorOf([] { ListComPorts(); }, &text), int(E_PORTUNAVAILABLE));
        QCOMPARE(text, QStringLiteral("В папке %1 остались номера COM портов (COM3), которых нет в папке %2: "
                                      "перенесите их туда или удалите").arg(former, folder));
        QCOMPARE(driverErrorOf([] { ResolveComPort(3); }), int(E_PORTUNAVAILABLE));
        // Elsewhere in the system folder it is still another number: not to be moved there.
        QVERIFY(QFile::link(QStringLiteral("/dev/null"), folder + QStringLiteral("/COM3")));
        QCOMPARE(driverErrorOf([] { ResolveComPort(3); }, &text), int(E_PORTUNAVAILABLE));
        QCOMPARE(text, QStringLiteral("В папке %1 остались номера COM портов (COM3), которые в папке %2 ведут к другим "
                                      "устройствам: удалите их или сверьте обе папки").arg(former, folder));

        QVERIFY(QFile::remove(folder + QStringLiteral("/COM3")));
        QVERIFY(QFile::link(device, folder + QStringLiteral("/COM3")));
        QCOMPARE(ResolveComPort(3), folder + QStringLiteral("/COM3"));
        QCOMPARE(listed(), (QStringList{"COM1 ttyS0", "COM4 ttyS3"})); // its device is unplugged
    }

    // A user's old folder that this user cannot read may hold numbers that mean other devices
    // than the system folder's: it is the same error as old numbers that differ, never skipped.
    void formerFolderThatCannotBeRead_data()
    {
        QTest::addColumn<QString>("closed"); // below the user's config folder
        QTest::newRow("the folder") << "morvantel/ports";
        QTest::newRow("the folder above it") << "morvantel";
    }

    void formerFolderThatCannotBeRead()
    {
        QFETCH(QString, closed);
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("ports"));
        QVERIFY(QDir().mkpath(folder));
        // The system's COM2 is one device; the user's old COM2 was another.
        PtyPair device(folder, 2);
        QVERIFY(device.isOpen());
        const QString former = m_ports->configHome() + QStringLiteral("/morvantel/ports");
        QVERIFY(QDir().mkpath(former));
        QVERIFY(QFile::link(m_system->devFolder() + QStringLiteral("/ttyUSB1"), former + QStringLiteral("/COM2")));
        const SystemFolder system(folder);
        // As root the folders belong to another user (nobody runs the process); else only the
        // closed folder's mode keeps this user out.
        for (const QString &open : {dir.path(), folder, m_ports->configHome(), m_ports->configHome() + QStringLiteral("/morvantel")})
            QCOMPARE(::chmod(QFile::encodeName(open).constData(), 0755), 0);
        QCOMPARE(::chmod(QFile::encodeName(device.slaveName()).constData(), 0666), 0);
        const QByteArray closedPath = QFile::encodeName(m_ports->configHome() + QLatin1Char('/') + closed);
        QCOMPARE(::chmod(closedPath.constData(), 0), 0);
        const QString got = openInAnotherProcess(2);
        ::chmod(closedPath.constData(), 0755);
        QCOMPARE(got, QStringLiteral("%1 Папка %2 с номерами COM портов прежних версий недоступна: нет прав доступа; сделайте ее "
                                     "доступной и перенесите ее номера в папку %3 или удалите ее")
                          .arg(QString::number(E_PORTUNAVAILABLE), former, folder));
    }

    // A new device that cannot be numbered (the user may read the folder but not write in it, so
    // neither make the folder's lock file nor a link) gets no number, since nothing would keep
    // it: an error names the device, the folder and the reason, and the wizard's list, which asks
    // for the reasons, still gets the numbered ports.
    void newDeviceThatCannotBeNumbered()
    {
        m_system->plugUsb(QStringLiteral("ttyACM0"), QStringLiteral("usb-Maker_KKT_0001-if00"), "2fe3", "0100", "KKT");
        const QString folder = m_ports->portsFolder();
        // As root the folders belong to another user (nobody runs the process); else the mode
        // closes the folder to this user.
        for (const QString &open : {m_ports->configHome(), QFileInfo(m_system->devFolder()).path()})
            QCOMPARE(::chmod(QFile::encodeName(open).constData(), 0755), 0);
        const QByteArray path = QFile::encodeName(folder);
        QCOMPARE(::chmod(path.constData(), ::geteuid() == 0 ? 0755 : 0555), 0);
        const QString got = inAnotherProcess([] {
            QByteArray out = errorOf([] { ListComPorts(); }) + '\n';
            QStringList unnumbered;
            try {
                out += listed(ListComPorts(&unnumbered)).join(QStringLiteral(", ")).toUtf8() + '\n';
            } catch (const EDriverError &e) {
                out += e.message().toUtf8() + '\n';
            }
            out += unnumbered.join(QLatin1Char('|')).toUtf8() + '\n';
            out += errorOf([] { ResolveComPort(2); }) + '\n';
            out += errorOf([] { ResolveComPort(4); });
            return out;
        });
        ::chmod(path.constData(), 0755);
        const QString error = QStringLiteral("Новое устройство ttyACM0 (KKT) не получило номер COM порта: в папке %1 нельзя "
                                             "создать файл блокировки %1/.lock: нет прав доступа")
                                  .arg(folder);
        const QString code = QString::number(E_PORTUNAVAILABLE) + QLatin1Char(' ');
        QCOMPARE(got.split(QLatin1Char('\n')),
                 (QStringList{code + error, "COM1 ttyS0, COM4 ttyS3", error, code + error, "no error"}));
        QVERIFY(links(folder).isEmpty());
        // Where the link can be made, the device gets the number it was refused.
        QCOMPARE(listed(), (QStringList{"COM1 ttyS0", "COM2 ttyACM0 KKT", "COM4 ttyS3"}));
    }

    // Two programs numbering the same new devices at once give each device one number: the
    // second one waits for the folder while the first holds a number it has chosen but not
    // yet linked.
    void numberingAtOnceGivesEachDeviceOneNumber()
    {
        const QStringList ttys{"ttyACM0", "ttyACM1", "ttyACM2", "ttyACM3"};
        for (const QString &tty : ttys)
            m_system->plugUsb(tty, QStringLiteral("usb-Maker_KKT_%1-if00").arg(tty), "2fe3", "0100", "KKT");
        // Waiting is not what is tested here: the bound stays far off.
        SetComPortNumberingWait(600000);
        QList<TComPortInfo> second;
        QString secondError;
        std::unique_ptr<QThread> other;
        std::atomic<bool> held{false};
        QSemaphore waiting;
        bool sawItWait = false;
        SetComPortLockWaitHook([&] {
            if (waiting.available() == 0)
                waiting.release();
        });
        SetComPortNumberingHook([&](int) {
            if (held.exchange(true))
                return 0;
            other.reset(QThread::create([&] {
                try {
                    second = ListComPorts();
                } catch (const EDriverError &e) {
                    secondError = e.message();
                }
            }));
            other->start();
            // Bounded only so that a second numbering that never waits fails rather than hangs.
            sawItWait = waiting.tryAcquire(1, 60000);
            return 0;
        });
        const QList<TComPortInfo> first = ListComPorts();
        QVERIFY(other);
        QVERIFY(other->wait(60000));
        QVERIFY(sawItWait);
        QCOMPARE(secondError, QString());

        const QStringList expected{"COM1 ttyS0", "COM2 ttyACM0 KKT", "COM3 ttyACM1 KKT", "COM4 ttyS3",
                                   "COM5 ttyACM2 KKT", "COM6 ttyACM3 KKT"};
        QCOMPARE(listed(first), expected);
        QCOMPARE(listed(second), expected);
        QMap<QString, int> linksOf;
        for (const QString &target : links(m_ports->portsFolder()))
            ++linksOf[QFileInfo(target).fileName()];
        for (const QString &tty : ttys)
            QCOMPARE(linksOf.value(QStringLiteral("usb-Maker_KKT_%1-if00").arg(tty)), 1);
        QCOMPARE(linksOf.size(), ttys.size());
    }

    // Only those who may number hold the numbering: its lock file is the folder group's alone
    // (made by the first numbering in a folder of an older layout), and locking the folder
    // itself holds nothing. Whoever holds it holds it for a bounded time: a numbering then leaves
    // the new device without a number and says that another program holds the folder, while a
    // number made already opens without waiting.
    void numberingIsHeldOnlyByTheGroup_data()
    {
        QTest::addColumn<QString>("holder"); // "this user", "nobody", "nobody in the group"
        QTest::addColumn<QString>("locks");  // "lock file", "folder"
        QTest::addColumn<bool>("held");
        QTest::newRow("this user") << "this user" << "lock file" << true;
        QTest::newRow("a member of the group") << "nobody in the group" << "lock file" << true;
        QTest::newRow("another user") << "nobody" << "lock file" << false;
        QTest::newRow("another user locks the folder") << "nobody" << "folder" << true;
    }

    void numberingIsHeldOnlyByTheGroup()
    {
        QFETCH(QString, holder);
        QFETCH(QString, locks);
        QFETCH(bool, held);
        const bool root = ::geteuid() == 0;
        if (holder != QLatin1String("this user") && !root)
            QSKIP("another user's process needs root");
        const QString folder = m_ports->portsFolder();
        const QByteArray native = QFile::encodeName(folder);
        const struct group *group = ::getgrnam(ComPortsGroup);
        QVERIFY(group);
        // The system folder's layout; the folder above is open to the other user.
        if (root)
            QCOMPARE(::chown(native.constData(), 0, group->gr_gid), 0);
        QCOMPARE(::chmod(native.constData(), 02775), 0);
        QCOMPARE(::chmod(QFile::encodeName(m_ports->configHome()).constData(), 0755), 0);
        PtyPair pty(folder, 3);
        QVERIFY(pty.isOpen());
        m_system->plugUsb(QStringLiteral("ttyACM0"), QStringLiteral("usb-Maker_KKT_0001-if00"), "2fe3", "0100", "KKT");
        QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/.lock")));
        QCOMPARE(ResolveComPort(2), portLink(2));
        struct stat st;
        QCOMPARE(::lstat(QFile::encodeName(folder + QStringLiteral("/.lock")).constData(), &st), 0);
        QVERIFY(S_ISREG(st.st_mode));
        QCOMPARE(st.st_mode & 07777, mode_t(0660));
        if (root)
            QCOMPARE(st.st_gid, group->gr_gid);

        LockHolder other(locks == QLatin1String("folder") ? folder : folder + QStringLiteral("/.lock"),
                         holder != QLatin1String("this user"),
                         holder == QLatin1String("nobody in the group") ? std::vector<gid_t>{group->gr_gid} : std::vector<gid_t>{});
        QCOMPARE(other.state(), held ? QByteArray("held") : QByteArray::number(EACCES));
        const bool holdsNumbering = held && locks == QLatin1String("lock file");
        SetComPortNumberingWait(100);
        m_system->plugUsb(QStringLiteral("ttyACM1"), QStringLiteral("usb-Maker_KKT_0002-if00"), "2fe3", "0100", "KKT");
        QStringList unnumbered;
        const QStringList numbered = listed(ListComPorts(&unnumbered));
        const QString waited = QStringLiteral("Новое устройство ttyACM1 (KKT) не получило номер COM порта: папку %1 держит "
                                              "другая программа (ждали 0.1 с)").arg(folder);
        if (holdsNumbering) {
            QCOMPARE(unnumbered, QStringList{waited});
            QVERIFY2(!numbered.join(' ').contains(QLatin1String("ttyACM1")), qPrintable(numbered.join(' ')));
            QString text;
            QCOMPARE(driverErrorOf([] { ListComPorts(); }, &text), int(E_PORTUNAVAILABLE));
            QCOMPARE(text, waited);
        } else {
            QCOMPARE(unnumbered, QStringList());
            QVERIFY2(numbered.contains(QStringLiteral("COM5 ttyACM1 KKT")), qPrintable(numbered.join(' ')));
        }
        // Numbers made already open meanwhile.
        QCOMPARE(ResolveComPort(2), portLink(2));
        auto params = std::make_shared<TConnectionParams>();
        params->ComNumber = 3;
        TComPort port(params);
        port.Open();
        QVERIFY(port.GetOpened());

        other.release();
        QVERIFY(listed().contains(QStringLiteral("COM5 ttyACM1 KKT")));
    }

    // The folder that the server, which may run as root, opens the links of is used only when no
    // one but root, this user and the folder's group can change what it holds: not when anyone
    // may write in it (the sticky bit does not help: anyone could add a number), nor in a folder
    // above it (unless that one has the sticky bit, as /tmp has), nor when it, a folder above it
    // or a link on the way belongs to another user. The same for the system folder as for one
    // the environment names.
    void untrustedFolderIsRefused_data()
    {
        QTest::addColumn<QString>("change"); // to the folder ("ports"), the one above ("home"), or the way there
        QTest::addColumn<QString>("named");  // what the error names; empty: the folder is used
        QTest::addColumn<QString>("reason"); // %1: what it names
        const QString owner = QStringLiteral("%1 принадлежит пользователю nobody, а папка COM портов и путь к ней должны "
                                             "принадлежать root: sudo chown -h root %1");
        // A person's folder is not to be given to root: the advice is another folder, but for
        // the ports folder itself.
        const QString person = QStringLiteral("%1 принадлежит пользователю ") + nameOfPerson()
                               + QStringLiteral(", а папка COM портов и путь к ней должны принадлежать root: ");
        QTest::newRow("anyone may write in it") << "chmod ports 0777" << "ports"
            << "в %1 может писать любой пользователь (права 0777); права должны быть 0775: sudo chmod o-w %1";
        QTest::newRow("anyone may write in it, sticky") << "chmod ports 1777" << "ports"
            << "в %1 может писать любой пользователь (права 1777); права должны быть 1775: sudo chmod o-w %1";
        QTest::newRow("its group may write in it") << "chmod ports 2775" << "" << "";
        QTest::newRow("anyone may write above it") << "chmod home 0777" << "home"
            << "в %1 может писать любой пользователь (права 0777); права должны быть 0775: sudo chmod o-w %1";
        QTest::newRow("anyone may write above it, sticky") << "chmod home 1777" << "" << "";
        QTest::newRow("it belongs to another user") << "chown ports" << "ports" << owner;
        QTest::newRow("the folder above belongs to another user") << "chown home" << "home" << owner;
        QTest::newRow("it belongs to a person") << "chown ports person" << "ports" << person + "sudo chown -h root %1";
        QTest::newRow("the folder above belongs to a person") << "chown home person" << "home"
            << person + "выберите для номеров COM портов другую папку, вне папок пользователей";
        // People's ids begin at 1000 (the first user of a Debian system) and end at 59999.
        const auto ownedBy = [](uid_t uid, const char *advice) {
            return QStringLiteral("%1 принадлежит пользователю ") + nameOfUser(uid)
                   + QStringLiteral(", а папка COM портов и путь к ней должны принадлежать root: ") + QString::fromUtf8(advice);
        };
        const char *elsewhere = "выберите для номеров COM портов другую папку, вне папок пользователей";
        QTest::newRow("the folder above belongs to the first person") << "chown home 1000" << "home" << ownedBy(1000, elsewhere);
        QTest::newRow("the folder above belongs to the last person") << "chown home 59999" << "home" << ownedBy(59999, elsewhere);
        QTest::newRow("the folder above belongs to the system's 60000") << "chown home 60000" << "home"
            << ownedBy(60000, "sudo chown -h root %1");
        QTest::newRow("the folder above belongs to the system's 999") << "chown home 999" << "home"
            << ownedBy(999, "sudo chown -h root %1");
        QTest::newRow("through a link") << "link" << "" << "";
        QTest::newRow("through a link of another user") << "chown link" << "link" << owner;
        QTest::newRow("through a link to a folder anyone may write in") << "link to open" << "open"
            << "в %1 может писать любой пользователь (права 0777); права должны быть 0775: sudo chmod o-w %1";
    }

    void untrustedFolderIsRefused()
    {
        QFETCH(QString, change);
        QFETCH(QString, named);
        QFETCH(QString, reason);
        if (change.startsWith(QLatin1String("chown")) && ::geteuid() != 0)
            QSKIP("giving a folder to another user needs root");
        const QHash<QString, QString> path{{"ports", m_ports->portsFolder()},
                                           {"home", m_ports->configHome()},
                                           {"link", m_ports->configHome() + QStringLiteral("/link")},
                                           {"open", m_ports->configHome() + QStringLiteral("/open")}};
        const QStringList words = change.split(QLatin1Char(' '));
        if (words.at(0) == QLatin1String("chmod")) {
            QCOMPARE(::chmod(QFile::encodeName(path.value(words.at(1))).constData(), mode_t(words.at(2).toUInt(nullptr, 8))), 0);
        } else if (words.last() == QLatin1String("open")) {
            QVERIFY(QDir().mkdir(path.value("open")));
            QCOMPARE(::chmod(QFile::encodeName(path.value("open")).constData(), 0777), 0);
            QVERIFY(QFile::link(path.value("open"), path.value("link")));
        } else {
            if (words.last() == QLatin1String("link"))
                QVERIFY(QFile::link(path.value("ports"), path.value("link")));
            if (words.at(0) == QLatin1String("chown")) {
                bool numbered = false;
                const uid_t number = words.last().toUInt(&numbered);
                const uid_t owner = numbered ? number : words.last() == QLatin1String("person") ? PersonUid : 65534;
                QCOMPARE(::lchown(QFile::encodeName(path.value(words.at(1))).constData(), owner, owner), 0);
            }
        }
        const QString folder = change.contains(QLatin1String("link")) ? path.value("link") : path.value("ports");
        const QString expected = named.isEmpty()
            ? QString()
            : QStringLiteral("Папка COM портов %1 недоступна: ").arg(folder) + reason.arg(path.value(named));
        QTemporaryDir ptyFolder;
        PtyPair device(ptyFolder.path(), 1);
        QVERIFY(device.isOpen());
        m_system->plugUsb(QStringLiteral("ttyACM0"), QStringLiteral("usb-Maker_KKT_0001-if00"), "2fe3", "0100", "KKT",
                          device.slaveName());

        for (const bool system : {false, true}) {
            const EnvValue env("MORVANTEL_PORTS_DIR", folder);
            std::optional<SystemFolder> systemFolder;
            if (system)
                systemFolder.emplace(folder);
            QString listError, openError;
            driverErrorOf([] { ListComPorts(); }, &listError);
            QCOMPARE(listError, expected);
            auto params = std::make_shared<TConnectionParams>();
            params->ComNumber = 2;
            TComPort port(params);
            driverErrorOf([&] { port.Open(); }, &openError);
            QCOMPARE(openError, expected);
            QCOMPARE(port.GetOpened(), named.isEmpty());
        }
        if (!named.isEmpty())
            QVERIFY(links(m_ports->portsFolder()).isEmpty());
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

// The automation objects on a private bus: created by the factory, driving the device
// simulator through ITarvo, released by Release or when their client leaves the bus.

#include "ComServ.h"
#include "DeviceSimulator.h"
#include "PrivateBus.h"
#include "PtyPair.h"
#include "TarvoDBus.h"
#include "oleMain.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QDomDocument>
#include <QProcess>
#include <QtTest>

#include <memory>

#include <unistd.h>

namespace {

// The number the pseudo-terminal is linked under in the ports folder, and the port that every
// OpenPort and LockPort call below names.
constexpr int Com = 7;
// Ample for the device's answers, however slowly a busy machine runs it.
constexpr int LinkTimeout = 5000;
constexpr int CmdTimeout = 5000;

// Waits for a call's reply while the event loop runs: the server's objects live on this same
// thread.
QDBusMessage call(QDBusConnection bus, const QDBusMessage &message)
{
    // The bus's own 10 s time-out turns an unanswered call into an error reply before the 15 s
    // bound on this loop runs out. Pumping events in 20 ms slices lets the server's objects handle
    // the call on this thread while the reply is awaited.
    QDBusPendingCall pending = bus.asyncCall(message, 10000);
    QDeadlineTimer deadline(15000);
    while (!pending.isFinished() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return pending.reply();
}

} // namespace

// Each test function gets a fresh private bus, ports folder, pseudo-terminal, simulator and
// factory from init(). cleanup() tears them down again and then checks that no TTarvo object
// outlived the test.
class TestDBus : public QObject
{
    Q_OBJECT

    std::unique_ptr<PrivateBus> m_bus;
    std::unique_ptr<TempPortsFolder> m_folder;
    std::unique_ptr<PtyPair> m_pty;
    std::unique_ptr<DeviceSimulator> m_sim;
    std::unique_ptr<TDcomFactory> m_factory;
    // Shared by server and client connections so that every connection name is new. connectToBus
    // with a name already in use would hand back that existing connection instead of a new client.
    int m_clients = 0;

    QDBusConnection client()
    {
        return QDBusConnection::connectToBus(m_bus->address(), QStringLiteral("client%1").arg(++m_clients));
    }

    // Only builds the call on the object interface. Sending it is left to call(), so tests can
    // inspect the whole reply, including error replies.
    QDBusMessage method(const QString &path, const QString &name, const QVariantList &args = {})
    {
        QDBusMessage m = QDBusMessage::createMethodCall(QLatin1String(ComServ::BusName), path,
                                                        QLatin1String(ComServ::ObjectInterface), name);
        m.setArguments(args);
        return m;
    }

    QString create(QDBusConnection bus)
    {
        // The result is an object path, or the text "error: " plus the bus's error message.
        // accessDenied relies on that prefix, and other tests print the text in their QVERIFY2
        // messages.
        const QDBusMessage reply = call(bus, QDBusMessage::createMethodCall(
                                                 QLatin1String(ComServ::BusName), QLatin1String(ComServ::FactoryPath),
                                                 QLatin1String(ComServ::FactoryInterface), QStringLiteral("CreateInstance")));
        if (reply.type() != QDBusMessage::ReplyMessage)
            return QStringLiteral("error: ") + reply.errorMessage();
        return reply.arguments().value(0).value<QDBusObjectPath>().path();
    }

    int intCall(QDBusConnection bus, const QString &path, const QString &name, const QVariantList &args = {})
    {
        const QDBusMessage reply = call(bus, method(path, name, args));
        if (reply.type() != QDBusMessage::ReplyMessage)
            qWarning() << name << reply.errorName() << reply.errorMessage();
        // INT_MIN marks a failed bus call, apart from every result code the object itself returns
        // (0, -8, -18 and the device's error bytes).
        return reply.type() == QDBusMessage::ReplyMessage ? reply.arguments().value(0).toInt() : INT_MIN;
    }

    QVariant property(QDBusConnection bus, const QString &path, const QString &name)
    {
        // Goes through the standard Properties.Get. The value arrives wrapped in a QDBusVariant
        // and is unwrapped here. An error reply has no arguments, so it yields an invalid
        // QVariant.
        QDBusMessage m = QDBusMessage::createMethodCall(QLatin1String(ComServ::BusName), path,
                                                        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        m.setArguments({QLatin1String(ComServ::ObjectInterface), name});
        const QDBusMessage reply = call(bus, m);
        return reply.arguments().value(0).value<QDBusVariant>().variant();
    }

private Q_SLOTS:
    void init()
    {
        // The bus comes first because the factory connects to it. The pseudo-terminal is linked as
        // COM7 inside the ports folder, and the simulator works its master side with protocol type
        // 0.
        m_bus = std::make_unique<PrivateBus>();
        QVERIFY2(!m_bus->address().isEmpty(), "dbus-daemon did not start");
        m_folder = std::make_unique<TempPortsFolder>();
        QVERIFY(m_folder->isValid());
        m_pty = std::make_unique<PtyPair>(m_folder->portsFolder(), Com);
        QVERIFY(m_pty->isOpen());
        m_sim = std::make_unique<DeviceSimulator>(m_pty->masterFd(), 0);
        m_sim->start();
        m_factory = std::make_unique<TDcomFactory>(
            QDBusConnection::connectToBus(m_bus->address(), QStringLiteral("server%1").arg(++m_clients)));
        m_factory->SetAccessCheck({}); // every caller
        QVERIFY2(m_factory->Start(), qPrintable(m_factory->errorText()));
    }

    void cleanup()
    {
        // Teardown runs in the reverse order of init(): factory, simulator, pseudo-terminal,
        // folder, bus.
        m_factory.reset();
        m_sim.reset();
        m_pty.reset();
        m_folder.reset();
        m_bus.reset();
        // Zero here means every object created during the test, detached ones included, has been
        // destroyed by the time the factory is gone.
        QCOMPARE(TTarvo::ObjectCount(), 0);
    }

    void objectDrivesTheDevice()
    {
        QDBusConnection bus = client();
        const QString path = create(bus);
        QVERIFY2(path.startsWith(QLatin1String(ComServ::ObjectPathPrefix)), qPrintable(path));
        // A second CreateInstance on the same connection must give a new path, not reuse the first
        // object.
        QVERIFY(create(bus) != path); // one object per call

        QCOMPARE(intCall(bus, path, "OpenPort", {Com, 6, LinkTimeout}), 0);
        QDBusMessage reply = call(bus, method(path, "SendData", {CmdTimeout, QStringLiteral("EE0102")}));
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
        QCOMPARE(reply.arguments().size(), 2); // the answer, then the out argument
        QCOMPARE(reply.arguments()[0].toString(), QStringLiteral("EE000102"));
        QCOMPARE(reply.arguments()[1].toInt(), 0);
        // The simulator records the bytes the host sent, so this checks that the hex text was
        // decoded and passed through unchanged.
        QCOMPARE(m_sim->commands().value(0), QByteArray::fromHex("EE0102"));
        QCOMPARE(property(bus, path, "ResultDescription").toString(), QString()); // the device's own: none
        QVERIFY(!property(bus, path, "RawTxData").toString().isEmpty());

        // The device's error byte comes back in the out argument and the property.
        m_sim->setErrorByte(0x4A);
        // From now on the simulator answers with error byte 0x4A. The command still succeeds as a
        // bus call, and the byte shows up as its result.
        reply = call(bus, method(path, "SendData", {CmdTimeout, QStringLiteral("EE")}));
        QCOMPARE(reply.arguments()[1].toInt(), 0x4A);
        QCOMPARE(property(bus, path, "ResultCode").toInt(), 0x4A);

        // A bad text fails the command, not the call.
        reply = call(bus, method(path, "SendData", {CmdTimeout, QStringLiteral("0g")}));
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
        // "0g" is not hexadecimal, so parsing fails. -8 is the code given to exceptions that are
        // not EDriverError.
        QCOMPARE(reply.arguments()[1].toInt(), -8);
        QCOMPARE(property(bus, path, "ResultDescription").toString(), QStringLiteral("Неверный формат данных"));
    }

    // The written-out introspection names the results and agrees with what the object
    // answers: every method it lists takes those arguments and gives that many results.
    void introspectionMatches()
    {
        QDBusConnection bus = client();
        const QString path = create(bus);
        const QDBusMessage xml = call(bus, QDBusMessage::createMethodCall(QLatin1String(ComServ::BusName), path,
                                                                          QStringLiteral("org.freedesktop.DBus.Introspectable"),
                                                                          QStringLiteral("Introspect")));
        QDomDocument doc;
        QVERIFY(doc.setContent(xml.arguments().value(0).toString()));
        QDomElement iface = doc.documentElement().firstChildElement(QStringLiteral("interface"));
        while (!iface.isNull() && iface.attribute(QStringLiteral("name")) != QLatin1String(ComServ::ObjectInterface))
            iface = iface.nextSiblingElement(QStringLiteral("interface"));
        QVERIFY(!iface.isNull());
        // Release is skipped because calling it would remove the object partway through the loop.
        // Each input argument gets an empty string if its type is "s" and the port number
        // otherwise. The test requires 11 other methods.
        int methods = 0;
        for (QDomElement m = iface.firstChildElement(QStringLiteral("method")); !m.isNull();
             m = m.nextSiblingElement(QStringLiteral("method"))) {
            const QString name = m.attribute(QStringLiteral("name"));
            if (name == QLatin1String("Release"))
                continue;
            QVariantList args;
            int outs = 0;
            for (QDomElement a = m.firstChildElement(QStringLiteral("arg")); !a.isNull(); a = a.nextSiblingElement(QStringLiteral("arg"))) {
                QVERIFY2(!a.attribute(QStringLiteral("name")).isEmpty(), qPrintable(name));
                if (a.attribute(QStringLiteral("direction")) == QLatin1String("out"))
                    ++outs;
                else
                    args << (a.attribute(QStringLiteral("type")) == QLatin1String("s") ? QVariant(QString()) : QVariant(Com));
            }
            const QDBusMessage reply = call(bus, method(path, name, args));
            QVERIFY2(reply.type() == QDBusMessage::ReplyMessage, qPrintable(name + ": " + reply.errorMessage()));
            QCOMPARE(reply.arguments().size(), outs);
            ++methods;
        }
        QCOMPARE(methods, 11);
        // Checks that an out argument is named in the introspection XML, not just typed.
        QVERIFY(xml.arguments().value(0).toString().contains(QStringLiteral("name=\"Answer\"")));
    }

    void protocolTypeWritable()
    {
        QDBusConnection bus = client();
        const QString path = create(bus);
        QDBusMessage m = QDBusMessage::createMethodCall(QLatin1String(ComServ::BusName), path,
                                                        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"));
        // Properties.Set takes its value as a variant, hence the QDBusVariant wrapper around 2.
        m.setArguments({QLatin1String(ComServ::ObjectInterface), QStringLiteral("ProtocolType"),
                        QVariant::fromValue(QDBusVariant(2))});
        QCOMPARE(call(bus, m).type(), QDBusMessage::ReplyMessage);
        QCOMPARE(property(bus, path, "ProtocolType").toInt(), 2);
        // The read-only ones refuse a write.
        m.setArguments({QLatin1String(ComServ::ObjectInterface), QStringLiteral("ResultCode"),
                        QVariant::fromValue(QDBusVariant(5))});
        QCOMPARE(call(bus, m).type(), QDBusMessage::ErrorMessage);
    }

    void clientLeavingReleasesObjectAndLock()
    {
        // b is created outside the inner scope so that its object and connection outlive a's.
        QDBusConnection b = client();
        const QString pathB = create(b);
        QString nameA;
        {
            QDBusConnection a = client();
            nameA = a.name();
            const QString pathA = create(a);
            QCOMPARE(m_factory->ObjectCount(), 2);
            // Registers a as client 1234 "app" on "PC1". These are the names the lock message
            // reports when b's LockPort is refused with -18.
            QCOMPARE(intCall(a, pathA, "Connect", {1234, QStringLiteral("app"), QStringLiteral("PC1")}), 0);
            QCOMPARE(TClients::Instance()->Count(), 1);
            QCOMPARE(intCall(a, pathA, "LockPort", {Com}), 0);
            QCOMPARE(intCall(b, pathB, "LockPort", {Com}), -18);
            QCOMPARE(property(b, pathB, "ResultDescription").toString(), QStringLiteral("Порт заблокирован PC1.1234.'app'"));
        }
        // The last reference gone, the connection closes and its name leaves the bus.
        QDBusConnection::disconnectFromBus(nameA);
        // The object bound to the departed connection goes away only after the bus reports the
        // name change, so the count is polled until it drops.
        QTRY_COMPARE(m_factory->ObjectCount(), 1);
        QCOMPARE(TTarvo::ObjectCount(), 1);
        // Once the last client has left, Current() can be null; that is counted as no clients.
        QCOMPARE(TClients::Current() ? TClients::Current()->Count() : 0, 0);
        // Once a's object is gone, its lock on the port has been freed too.
        QCOMPARE(intCall(b, pathB, "LockPort", {Com}), 0);
    }

    void releaseMethod()
    {
        QDBusConnection bus = client();
        const QString path = create(bus);
        QCOMPARE(call(bus, method(path, "Release")).type(), QDBusMessage::ReplyMessage);
        // Removal after Release is polled, and a later call on the same path must come back as an
        // error reply.
        QTRY_COMPARE(m_factory->ObjectCount(), 0);
        const QDBusMessage reply = call(bus, method(path, "ClosePort"));
        QCOMPARE(reply.type(), QDBusMessage::ErrorMessage);
    }

    // A detached object outlives its creator's connection, until someone releases it.
    void detachedInstance()
    {
        QString path;
        QString name;
        {
            QDBusConnection a = client();
            name = a.name();
            const QDBusMessage reply = call(a, QDBusMessage::createMethodCall(
                                                   QLatin1String(ComServ::BusName), QLatin1String(ComServ::FactoryPath),
                                                   QLatin1String(ComServ::FactoryInterface), QStringLiteral("CreateDetachedInstance")));
            path = reply.arguments().value(0).value<QDBusObjectPath>().path();
            QVERIFY2(path.startsWith(QLatin1String(ComServ::ObjectPathPrefix)), qPrintable(reply.errorMessage()));
            // This object is bound to a, so the count drops back to 1 once a disconnects, while
            // the detached one remains.
            create(a); // bound to a: goes with it
            QCOMPARE(m_factory->ObjectCount(), 2);
        }
        QDBusConnection::disconnectFromBus(name);
        QTRY_COMPARE(m_factory->ObjectCount(), 1);
        QDBusConnection b = client();
        QCOMPARE(intCall(b, path, "OpenPort", {Com, 6, LinkTimeout}), 0); // the detached one is still there
        QCOMPARE(call(b, method(path, "Release")).type(), QDBusMessage::ReplyMessage);
        QTRY_COMPARE(m_factory->ObjectCount(), 0);
    }

    void accessDenied()
    {
        quint32 asked = 0;
        // The check receives the caller's uid and refuses it. Storing uid + 1 keeps uid 0
        // distinguishable from the check never having been called.
        m_factory->SetAccessCheck([&asked](quint32 uid) {
            asked = uid + 1;
            return false;
        });
        QDBusConnection bus = client();
        const QString result = create(bus);
        QVERIFY2(result.startsWith("error: "), qPrintable(result));
        QCOMPARE(asked, quint32(::getuid()) + 1);
        QCOMPARE(m_factory->ObjectCount(), 0);
    }

    // The bus going away is noticed; the objects stay until the server lets them go.
    void busLost()
    {
        // The spy is attached before the bus is destroyed so the signal cannot be missed.
        QSignalSpy lost(m_factory.get(), &TDcomFactory::BusLost);
        m_bus.reset();
        QVERIFY(lost.wait(5000));
    }

    // A second server on the same bus does not get the name and says why.
    void nameTaken()
    {
        // The connection gets a name of its own. Its Start fails because m_factory already owns
        // the bus name, and the error text names it.
        TDcomFactory second(QDBusConnection::connectToBus(m_bus->address(), QStringLiteral("second")));
        QVERIFY(!second.Start());
        QVERIFY(second.errorText().contains(QLatin1String(ComServ::BusName)));
    }
};

QTEST_GUILESS_MAIN(TestDBus)
#include "tst_dbus.moc"

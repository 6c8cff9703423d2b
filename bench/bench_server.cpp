// What a client of the server program sees: the round trip of one device command through the
// `tarvo` program's TCP access (the client library) and through its D-Bus objects (a bus
// connection of this program's own, on a private dbus-daemon), beside the same command
// exchanged directly over the protocol with the same simulated device on a pseudo-terminal. The
// roads take turns in rounds within one run; the rounds rotate the order. Probes that stop
// short of the device show where a road's time goes. Then commands per second and the 99th
// percentile with several clients on one port. Last, the program's resident memory while
// bursts of hostile TCP connections come and go (each sends a block of 1 MiB of a kind that does
// not exist, is told off and closed): after the first burst and after the last.
//
//   bench_server [--protocol 0|1|2] [--count N] [--rounds R] [--seconds S] [--bursts B]
//                [--tarvo PATH]

#include "ComPort.h"
#include "ComServ.h"
#include "DeviceSimulator.h"
#include "PrinterProtocol.h"
#include "PrivateBus.h"
#include "PtyPair.h"
#include "TarvoClient.h"
#include "TarvoWire.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QThread>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#ifdef BENCH_WITH_LIBDBUS
#include <dbus/dbus.h>
#endif

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

namespace {

// Com is the number under which the pseudo-terminal is published and which every road opens.
// LinkTimeout goes to OpenPort and to the direct road's TConnectionParams; CmdTimeout is the
// timeout of each single command.
constexpr int Com = 8;
constexpr int LinkTimeout = 100;
constexpr int CmdTimeout = 2000;
// Command and CommandText hold the same bytes, binary for the direct road and hex text for the
// server roads. The server's answer is compared with Answer as an exact string, so its case must
// match too; the direct road decodes Answer back to bytes.
const QByteArray Command = QByteArray::fromHex("ee0102030405060708");
const QString CommandText = QStringLiteral("EE0102030405060708");
const QString Answer = QStringLiteral("EE000102030405060708");

// Samples of one road, kept in microseconds.
struct Stats
{
    std::vector<double> us;
    void add(qint64 ns) { us.push_back(double(ns) / 1000.0); }
    // Sorts in place and picks index floor(p/100·n), clamped to the last element: with 400
    // samples, p=50 gives us[200] and p=99 gives us[396]; one sample gives us[0] for any p; no
    // samples gives 0.
    double percentile(double p)
    {
        if (us.empty())
            return 0;
        std::sort(us.begin(), us.end());
        const size_t i = std::min(us.size() - 1, size_t(p / 100.0 * double(us.size())));
        return us[i];
    }
};

// Returns the argument after the flag, or the fallback when the flag is absent or is the last
// argument; a non-numeric value comes back as 0 from toInt.
int argValue(const QStringList &args, const QString &name, int fallback)
{
    const qsizetype i = args.indexOf(name);
    return i >= 0 && i + 1 < args.size() ? args.at(i + 1).toInt() : fallback;
}

// Listening on port 0 lets the system choose a port; the probe closes when it goes out of scope,
// so the server program can bind that port.
int freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Exit code 2 keeps setup failures apart from failed commands, which end main with 1.
[[noreturn]] void fail(const QString &text)
{
    std::fprintf(stderr, "bench_server: %s\n", qPrintable(text));
    std::exit(2);
}

// One client's D-Bus automation object, on a bus connection of its own.
class BusClient
{
public:
    // The connection name must differ per client, because Qt hands back the existing connection
    // for a name already in use; CreateInstance returns the object path that every later member
    // call goes to, and an empty path ends the run.
    BusClient(const QString &address, const QString &connectionName)
        : m_name(connectionName), m_bus(QDBusConnection::connectToBus(address, connectionName))
    {
        if (!m_bus.isConnected())
            fail(QStringLiteral("no bus connection: ") + m_bus.lastError().message());
        const QDBusMessage created = call(QLatin1String(ComServ::FactoryPath), QLatin1String(ComServ::FactoryInterface),
                                          QStringLiteral("CreateInstance"), {});
        m_path = created.arguments().value(0).value<QDBusObjectPath>().path();
        if (m_path.isEmpty())
            fail(QStringLiteral("CreateInstance failed: ") + created.errorMessage());
    }
    // Release goes out while the connection is still open; only then is the named connection
    // dropped.
    ~BusClient()
    {
        member(QStringLiteral("Release"), {});
        QDBusConnection::disconnectFromBus(m_name);
    }

    // Blocks the calling thread for up to 30000 ms; the target is the server's bus name unless
    // another service is given.
    QDBusMessage call(const QString &path, const QString &interface, const QString &name, const QVariantList &args,
                      const QString &service = QLatin1String(ComServ::BusName))
    {
        QDBusMessage m = QDBusMessage::createMethodCall(service, path, interface, name);
        m.setArguments(args);
        return m_bus.call(m, QDBus::Block, 30000);
    }
    QDBusMessage member(const QString &name, const QVariantList &args)
    {
        return call(m_path, QLatin1String(ComServ::ObjectInterface), name, args);
    }
    // -99 stands for a reply that carries no first argument.
    int OpenPort(int port, int baud, int timeout) { return member(QStringLiteral("OpenPort"), {port, baud, timeout}).arguments().value(0, -99).toInt(); }
    int ClosePort() { return member(QStringLiteral("ClosePort"), {}).arguments().value(0, -99).toInt(); }
    // Properties.Set takes the value as a variant, hence the QDBusVariant wrapper around the int.
    void setProtocolType(int value)
    {
        call(m_path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"),
             {QLatin1String(ComServ::ObjectInterface), QStringLiteral("ProtocolType"), QVariant::fromValue(QDBusVariant(value))});
    }
    // Answer and result code; the code is -99 for an error reply.
    QString SendData(int timeout, const QString &text, int &code)
    {
        const QDBusMessage reply = member(QStringLiteral("SendData"), {timeout, text});
        // The result code is the reply's second argument, the answer text its first.
        code = reply.type() == QDBusMessage::ReplyMessage ? reply.arguments().value(1, -99).toInt() : -99;
        return reply.arguments().value(0).toString();
    }
    // Probes: the bus daemon alone; the server's bus thread without its main thread; a property
    // read on the main thread.
    bool DaemonRoundTrip()
    {
        // GetId is answered by the bus daemon itself, so this measures the bus without the server.
        return call(QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId"), {},
                    QStringLiteral("org.freedesktop.DBus"))
                   .type() == QDBusMessage::ReplyMessage;
    }
    bool PeerPing()
    {
        // Sent to the server's bus name at path "/", so no object of the server is involved.
        return call(QStringLiteral("/"), QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping"), {}).type()
            == QDBusMessage::ReplyMessage;
    }
    // A Properties.Get of ResultCode on this client's own object.
    bool ReadResultCode()
    {
        return call(m_path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                    {QLatin1String(ComServ::ObjectInterface), QStringLiteral("ResultCode")})
                   .type() == QDBusMessage::ReplyMessage;
    }

private:
    QString m_name;
    QDBusConnection m_bus;
    QString m_path;
};

#ifdef BENCH_WITH_LIBDBUS
// The same object reached by a client that calls from its own thread (libdbus's blocking
// calls, no thread of the client library between the caller and the socket), to tell the
// client library's share of the D-Bus road from the bus's and the server's.
class PlainBusClient
{
public:
    // A private connection is not shared with other libdbus users in the process;
    // dbus_bus_register sends the Hello that the bus requires before any other message.
    explicit PlainBusClient(const QString &address)
    {
        DBusError error;
        dbus_error_init(&error);
        m_bus = dbus_connection_open_private(address.toUtf8().constData(), &error);
        if (!m_bus || !dbus_bus_register(m_bus, &error))
            fail(QStringLiteral("libdbus: ") + QString::fromUtf8(error.message ? error.message : "no connection"));
        DBusMessage *reply = call(ComServ::BusName, ComServ::FactoryPath, ComServ::FactoryInterface, "CreateInstance", DBUS_TYPE_INVALID);
        const char *path = nullptr;
        if (!reply || !dbus_message_get_args(reply, nullptr, DBUS_TYPE_OBJECT_PATH, &path, DBUS_TYPE_INVALID))
            fail(QStringLiteral("libdbus: CreateInstance failed"));
        // The path points into the reply, so it is copied into m_path before the reply is
        // released.
        m_path = path;
        dbus_message_unref(reply);
    }
    ~PlainBusClient()
    {
        // Release is sent before the connection closes; a failed reply is simply ignored.
        if (DBusMessage *reply = call(ComServ::BusName, m_path.constData(), ComServ::ObjectInterface, "Release", DBUS_TYPE_INVALID))
            dbus_message_unref(reply);
        dbus_connection_close(m_bus);
        dbus_connection_unref(m_bus);
    }
    int OpenPort(int port, int baud, int timeout)
    {
        // dbus_message_append_args reads each INT32 through a pointer to dbus_int32_t, hence the
        // copies.
        dbus_int32_t p = port, b = baud, t = timeout;
        return intResult(call(ComServ::BusName, m_path.constData(), ComServ::ObjectInterface, "OpenPort", DBUS_TYPE_INT32, &p, DBUS_TYPE_INT32, &b,
                              DBUS_TYPE_INT32, &t, DBUS_TYPE_INVALID));
    }
    int ClosePort() { return intResult(call(ComServ::BusName, m_path.constData(), ComServ::ObjectInterface, "ClosePort", DBUS_TYPE_INVALID)); }
    QString SendData(int timeout, const QString &text, int &code)
    {
        // bytes must stay alive until the call returns, because libdbus takes the address of the
        // char pointer into it.
        const QByteArray bytes = text.toUtf8();
        const char *data = bytes.constData();
        dbus_int32_t t = timeout;
        DBusMessage *reply = call(ComServ::BusName, m_path.constData(), ComServ::ObjectInterface, "SendData", DBUS_TYPE_INT32, &t, DBUS_TYPE_STRING,
                                  &data, DBUS_TYPE_INVALID);
        const char *answer = nullptr;
        dbus_int32_t result = -99;
        code = -99;
        QString out;
        // Both the string and the INT32 must be present; otherwise code stays -99 and the answer
        // is empty.
        if (reply && dbus_message_get_args(reply, nullptr, DBUS_TYPE_STRING, &answer, DBUS_TYPE_INT32, &result, DBUS_TYPE_INVALID)) {
            code = result;
            // The answer points into the reply, so it is copied before the unref below.
            out = QString::fromUtf8(answer);
        }
        if (reply)
            dbus_message_unref(reply);
        return out;
    }
    bool DaemonRoundTrip() { return done(call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetId", DBUS_TYPE_INVALID)); }
    bool PeerPing() { return done(call(ComServ::BusName, "/", "org.freedesktop.DBus.Peer", "Ping", DBUS_TYPE_INVALID)); }
    bool ReadResultCode()
    {
        const char *interface = ComServ::ObjectInterface;
        const char *name = "ResultCode";
        return done(call(ComServ::BusName, m_path.constData(), "org.freedesktop.DBus.Properties", "Get", DBUS_TYPE_STRING, &interface,
                         DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID));
    }

private:
    // True for any method return; an error reply or a timeout gives null and so false.
    static bool done(DBusMessage *reply)
    {
        if (reply)
            dbus_message_unref(reply);
        return reply != nullptr;
    }
    // The arguments as for dbus_message_append_args.
    DBusMessage *call(const char *service, const char *path, const char *interface, const char *name, int firstType, ...)
    {
        DBusMessage *m = dbus_message_new_method_call(service, path, interface, name);
        va_list args;
        va_start(args, firstType);
        dbus_message_append_args_valist(m, firstType, args);
        va_end(args);
        DBusError error;
        dbus_error_init(&error);
        // libdbus turns an error reply or a timeout into a null return plus the error, which is
        // freed here, so callers see only null.
        DBusMessage *reply = dbus_connection_send_with_reply_and_block(m_bus, m, 30000, &error);
        dbus_message_unref(m);
        dbus_error_free(&error);
        return reply;
    }
    // -99 is left when the reply is null or does not carry an INT32 first.
    static int intResult(DBusMessage *reply)
    {
        dbus_int32_t value = -99;
        if (reply) {
            dbus_message_get_args(reply, nullptr, DBUS_TYPE_INT32, &value, DBUS_TYPE_INVALID);
            dbus_message_unref(reply);
        }
        return value;
    }

    DBusConnection *m_bus = nullptr;
    // Held as QByteArray so constData() yields the zero-terminated path libdbus needs.
    QByteArray m_path;
};
#endif

// The server program on the private bus, with its TCP access on a free loopback port.
class ServerProcess
{
public:
    // The port is chosen before the start, because it goes to the server program on its command
    // line.
    ServerProcess(const QString &program, const QString &busAddress) : m_port(quint16(freePort()))
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The server's session bus becomes the private daemon, so it never reaches the user's real
        // session bus.
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
        m_process.setProcessEnvironment(env);
        // The server's output goes straight to this program's stdout and stderr.
        m_process.setProcessChannelMode(QProcess::ForwardedChannels);
        m_process.start(program, {QStringLiteral("--headless"), QStringLiteral("/t%1").arg(m_port)});
        if (!m_process.waitForStarted(10000))
            fail(QStringLiteral("cannot start ") + program);
    }
    // Asks the program to end and waits up to 10 s before killing it.
    ~ServerProcess()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
    }
    quint16 port() const { return m_port; }
    bool running() const { return m_process.state() == QProcess::Running; }
    // A field of the program's /proc/<pid>/status ("VmRSS" in kB, "Threads"); -1 when missing.
    qint64 status(const QByteArray &field) const
    {
        QFile file(QStringLiteral("/proc/%1/status").arg(m_process.processId()));
        if (!file.open(QIODevice::ReadOnly))
            return -1;
        // A line such as "VmRSS:   12345 kB" is cut after the colon and trimmed, and its first
        // space-separated token gives 12345; "Threads:  7" gives 7.
        for (const QByteArray &line : file.readAll().split('\n'))
            if (line.startsWith(field + ':'))
                return line.mid(field.size() + 1).trimmed().split(' ').value(0).toLongLong();
        return -1;
    }
    int descriptors() const
    {
        // Counts the entries of the program's fd folder that pass these filters; used only to
        // compare against the baseline taken before the hostile bursts.
        return int(QDir(QStringLiteral("/proc/%1/fd").arg(m_process.processId())).entryList(QDir::NoDotAndDotDot | QDir::System).size());
    }

private:
    quint16 m_port;
    QProcess m_process;
};

using Road = std::function<void(Stats &)>;

} // namespace

// Sets up the device, bus and server, then measures in three phases: timed rounds over all roads,
// multi-client load, and hostile bursts. Failed commands anywhere raise the exit code to 1.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int protocol = argValue(args, QStringLiteral("--protocol"), 0);
    const int count = argValue(args, QStringLiteral("--count"), 400);
    const int rounds = argValue(args, QStringLiteral("--rounds"), 5);
    const int seconds = argValue(args, QStringLiteral("--seconds"), 2);
    const qsizetype at = args.indexOf(QStringLiteral("--tarvo"));
    // Without --tarvo, the program is taken from this executable's own folder.
    const QString program = at >= 0 && at + 1 < args.size() ? args.at(at + 1)
                                                             : QCoreApplication::applicationDirPath() + QStringLiteral("/tarvo");
    if (!QFileInfo(program).isExecutable())
        fail(program + QStringLiteral(" is not there; build the target tarvo"));

    // The device, the bus and the server program, which finds the device through the ports
    // folder of this process's configuration folder.
    TempPortsFolder folder;
    PtyPair pty(folder.portsFolder(), Com);
    DeviceSimulator sim(pty.masterFd(), protocol);
    sim.start();
    PrivateBus bus;
    if (bus.address().isEmpty())
        fail(QStringLiteral("dbus-daemon cannot be started"));
    // Declared after the bus and before the clients, so on exit the clients' Release still reaches
    // a running server, and the server ends before the bus daemon it uses.
    ServerProcess server(program, bus.address());

    // Waits for the server on both roads.
    QDBusConnection watch = QDBusConnection::connectToBus(bus.address(), QStringLiteral("watch"));
    QElapsedTimer startup;
    startup.start();
    // Polls every 20 ms; ownership of the bus name is the sign that the server is up, and the wait
    // gives up after 10 s or when the process has exited.
    while (!watch.interface()->isServiceRegistered(QLatin1String(ComServ::BusName)).value()) {
        if (startup.elapsed() > 10000 || !server.running())
            fail(QStringLiteral("the server did not take its bus name"));
        QThread::msleep(20);
    }
    TTarvoConnection tcp;
    // Connects only once the bus name is taken, with a 10000 ms timeout.
    tcp.Connect(QStringLiteral("127.0.0.1"), server.port(), 10000);
    TTarvoRemote remote(tcp, QLatin1String(ComServ::ProgID));
    remote.setProtocolType(protocol);
    BusClient dbus(bus.address(), QStringLiteral("bench"));
    dbus.setProtocolType(protocol);
#ifdef BENCH_WITH_LIBDBUS
    PlainBusClient plain(bus.address());
#endif

    // The direct road's own stack: port and protocol built here from the same parameters the
    // server roads pass to OpenPort and ProtocolType.
    auto params = std::make_shared<TConnectionParams>();
    params->ComNumber = Com;
    params->BaudRate = 6;
    params->Timeout = LinkTimeout;
    params->ProtocolType = protocol;
    auto line = std::make_shared<TComPort>(params);
    IPrinterProtocolPtr proto = CreatePrinterProtocol(protocol, line, params);

    // Atomic because the load threads also add to it.
    std::atomic<int> failures{0};
    QElapsedTimer clock;
    // The shared clock is used only from the main thread; a false result counts as a failure but
    // is still timed.
    auto timed = [&](Stats &s, const std::function<bool()> &f) {
        clock.start();
        const bool ok = f();
        s.add(clock.nsecsElapsed());
        failures += !ok;
    };

    // The roads to the device. Each opens the line for its turn and closes it after, as the
    // line is opened exclusively.
    auto commands = [&](auto &client) -> Road {
        // The client is held by pointer, so TTarvoRemote, BusClient and PlainBusClient all serve
        // through the same member names. A non-zero OpenPort result counts as a failure, and a
        // command counts as good only when the answer text matches and the code is 0.
        return [&, c = &client](Stats &s) {
            failures += c->OpenPort(Com, 6, LinkTimeout) != 0;
            for (int i = 0; i < count; ++i) {
                int code = -99;
                timed(s, [&] { return c->SendData(CmdTimeout, CommandText, code) == Answer && code == 0; });
            }
            c->ClosePort();
        };
    };
    // Probes, no device command.
    auto probe = [&](std::function<bool()> f) -> Road {
        // f is copied into the road, so the temporary lambda passed in may go away.
        return [&, f](Stats &s) {
            for (int i = 0; i < count; ++i)
                timed(s, f);
        };
    };
    std::map<QString, Stats> stats;
    const QList<QPair<QString, Road>> roads = {
        {QStringLiteral("direct"), [&](Stats &s) {
             // The line is opened and closed on each turn, like the server roads, so that the
             // server can open it in its turn.
             line->Open();
             TCommandRec rec;
             for (int i = 0; i < count; ++i) {
                 rec.Command = Command;
                 rec.Timeout = CmdTimeout;
                 timed(s, [&] {
                     proto->Send(rec);
                     // Compared as bytes, against the same expected answer the server roads check
                     // as text.
                     return rec.Answer == QByteArray::fromHex(Answer.toLatin1());
                 });
             }
             line->Close();
         }},
        {QStringLiteral("tcp"), commands(remote)},
        {QStringLiteral("dbus"), commands(dbus)},
        {QStringLiteral("tcp ping"), probe([&] { tcp.Ping(); return true; })},
        {QStringLiteral("tcp property"), probe([&] { remote.ResultCode(); return true; })},
        {QStringLiteral("bus daemon"), probe([&] { return dbus.DaemonRoundTrip(); })},
        {QStringLiteral("dbus ping"), probe([&] { return dbus.PeerPing(); })},
        {QStringLiteral("dbus property"), probe([&] { return dbus.ReadResultCode(); })},
#ifdef BENCH_WITH_LIBDBUS
        {QStringLiteral("plain dbus"), commands(plain)},
        {QStringLiteral("plain bus daemon"), probe([&] { return plain.DaemonRoundTrip(); })},
        {QStringLiteral("plain dbus ping"), probe([&] { return plain.PeerPing(); })},
        {QStringLiteral("plain dbus property"), probe([&] { return plain.ReadResultCode(); })},
#endif
    };
    for (int r = 0; r < rounds; ++r) {
        for (qsizetype k = 0; k < roads.size(); ++k) {
            // The start shifts by one each round: with the 8 roads built without libdbus, round 0
            // runs direct first, round 1 runs tcp first and direct last, and so on.
            const auto &road = roads.at((k + r) % roads.size());
            road.second(stats[road.first]);
        }
    }

    // Medians for the ratio columns; the stats are already filled, so operator[] finds them.
    const double direct = stats["direct"].percentile(50);
    const double viaTcp = stats["tcp"].percentile(50);
    std::printf("protocol %d, %d commands of %lld bytes per road in %d rounds; device on a pseudo-terminal,\n"
                "server program over loopback TCP and a private dbus-daemon\n\n",
                protocol, count * rounds, qlonglong(Command.size()), rounds);
    std::printf("%-44s %10s %10s %9s %9s\n", "road", "median us", "p99 us", "/direct", "/TCP");
    // A ratio is this row's median over the direct or TCP median: 750 us against a direct 500 us
    // prints 1.50.
    auto row = [&](const char *title, const QString &key, bool ratios) {
        Stats &s = stats[key];
        const double median = s.percentile(50);
        if (ratios)
            std::printf("%-44s %10.1f %10.1f %9.2f %9.2f\n", title, median, s.percentile(99), median / direct, median / viaTcp);
        else
            std::printf("%-44s %10.1f %10.1f\n", title, median, s.percentile(99));
    };
    row("direct over the protocol", QStringLiteral("direct"), true);
    row("tarvo over TCP (client library)", QStringLiteral("tcp"), true);
    row("tarvo over D-Bus (Qt client)", QStringLiteral("dbus"), true);
#ifdef BENCH_WITH_LIBDBUS
    row("tarvo over D-Bus (libdbus client, no thread)", QStringLiteral("plain dbus"), true);
#endif
    std::printf("\nprobes without a device command\n");
    row("TCP Ping (connection thread only)", QStringLiteral("tcp ping"), false);
    row("TCP ResultCode read (main thread)", QStringLiteral("tcp property"), false);
    row("D-Bus GetId of the bus daemon (no server)", QStringLiteral("bus daemon"), false);
    row("D-Bus Peer.Ping of tarvo (bus thread only)", QStringLiteral("dbus ping"), false);
    row("D-Bus ResultCode read (main thread)", QStringLiteral("dbus property"), false);
#ifdef BENCH_WITH_LIBDBUS
    row("the same three, libdbus client: GetId", QStringLiteral("plain bus daemon"), false);
    row("                                Peer.Ping", QStringLiteral("plain dbus ping"), false);
    row("                                ResultCode", QStringLiteral("plain dbus property"), false);
#endif

    // Several clients on one port, each on a connection and object of its own.
    std::printf("\n%-8s %-8s %12s %10s %10s %12s\n", "road", "clients", "commands/s", "median us", "p99 us",
                protocol == 0 ? "ENQ/command" : "");
    // Each client count runs for a fixed time rather than a fixed count of commands.
    for (const bool viaBus : {false, true}) {
        for (int clients : {1, 4, 16}) {
            std::atomic<bool> measuring{false}, stop{false};
            std::atomic<int> ready{0};
            std::mutex guard;
            Stats load;
            std::vector<QThread *> threads;
            for (int n = 0; n < clients; ++n) {
                // The client is made inside its thread, so it is created, used and destroyed on
                // that thread, and its destructor releases its object when the thread ends.
                threads.push_back(QThread::create([&, n] {
                    auto work = [&](auto &client) {
                        failures += client.OpenPort(Com, 6, LinkTimeout) != 0;
                        // Counted once the port is open, so the main thread waits for every
                        // client's OpenPort before measuring.
                        ++ready;
                        std::vector<qint64> mine;
                        QElapsedTimer one;
                        while (!stop) {
                            int code = -99;
                            one.start();
                            const bool ok = client.SendData(CmdTimeout, CommandText, code) == Answer && code == 0;
                            // Only commands that run entirely while measuring is set and stop is
                            // not are kept; failures are counted throughout.
                            if (measuring && !stop)
                                mine.push_back(one.nsecsElapsed());
                            failures += !ok;
                        }
                        // Each thread collects in its own vector and merges only once at the end,
                        // so no lock is taken during the loop.
                        std::lock_guard lock(guard);
                        for (qint64 ns : mine)
                            load.add(ns);
                    };
                    if (viaBus) {
                        // A distinct connection name per thread, since a shared name would hand
                        // every thread the same connection.
                        BusClient c(bus.address(), QStringLiteral("load%1").arg(n));
                        c.setProtocolType(protocol);
                        work(c);
                    } else {
                        TTarvoConnection c;
                        c.Connect(QStringLiteral("127.0.0.1"), server.port());
                        TTarvoRemote t(c);
                        t.setProtocolType(protocol);
                        work(t);
                    }
                }));
            }
            for (QThread *t : threads)
                t->start();
            while (ready < clients)
                QThread::msleep(10);
            QThread::msleep(200); // every client is under way
            // Clearing the device's transcript here means the ENQ count below starts with the
            // measured span.
            sim.clearTranscript();
            measuring = true;
            QElapsedTimer span;
            span.start();
            QThread::msleep(seconds * 1000);
            stop = true;
            // Taken right after stop is set, before joining, so the time threads take to wind down
            // is not counted.
            const double elapsed = double(span.nsecsElapsed()) / 1e9;
            for (QThread *t : threads) {
                t->wait();
                delete t;
            }
            const int executed = int(sim.commands().size());
            int enq = 0;
            for (const QByteArray &unit : sim.hostUnits())
                enq += unit == QByteArray(1, 0x05);
            // With 1000 commands and 2000 ENQ units, 2.00 is printed; with no commands the figure
            // is 0.
            const double perCommand = executed ? double(enq) / executed : 0;
            // Throughput is the count of kept samples over the measured span: 3000 samples in 2.0
            // s print 1500.
            std::printf("%-8s %-8d %12.0f %10.1f %10.1f", viaBus ? "D-Bus" : "TCP", clients, double(load.us.size()) / elapsed,
                        load.percentile(50), load.percentile(99));
            if (protocol == 0)
                std::printf(" %12.2f", perCommand);
            std::printf("\n");
        }
    }
    // Hostile connections, in bursts of 100 at once: each sends a whole block of the largest
    // size of a kind that does not exist, reads the error and closes when the server does.
    const int bursts = argValue(args, QStringLiteral("--bursts"), 20);
    // A block with MaxPayload bytes of 'x', built once and sent by every hostile connection.
    const QByteArray hostile = TarvoWire::EncodeBlock({0xEE, 1, QByteArray(int(TarvoWire::MaxPayload), 'x')});
    // Baseline taken before any burst; after each burst the loop below waits to return to it.
    const int baseThreads = int(server.status("Threads"));
    const int baseFds = server.descriptors();
    std::printf("\nhostile TCP connections, %d bursts of 100: resident memory (VmRSS)\n", bursts);
    std::printf("%-14s %10s %8s %12s\n", "after", "RSS MB", "threads", "descriptors");
    std::printf("%-14s %10.1f %8d %12d\n", "none", double(server.status("VmRSS")) / 1024, baseThreads, baseFds);
    qint64 firstRss = 0;
    for (int burst = 1; burst <= bursts; ++burst) {
        std::vector<QThread *> threads;
        for (int n = 0; n < 100; ++n)
            threads.push_back(QThread::create([&] {
                // Plain sockets, so that each connection sends the whole block regardless of any
                // reply from the server.
                const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
                sockaddr_in to{};
                to.sin_family = AF_INET;
                to.sin_port = htons(server.port());
                to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                if (::connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to) == 0) {
                    for (qsizetype done = 0; done < hostile.size();) {
                        // Sends until the whole block is out; MSG_NOSIGNAL turns a peer that has
                        // already closed into an error here instead of SIGPIPE for this process.
                        const ssize_t n = ::send(fd, hostile.constData() + done, size_t(hostile.size() - done), MSG_NOSIGNAL);
                        if (n <= 0)
                            break;
                        done += n;
                    }
                    char sink[4096];
                    // Reads until the server closes (0) or an error occurs, which is how each
                    // connection waits for the server's side to end.
                    while (::recv(fd, sink, sizeof sink, 0) > 0) {
                    }
                }
                ::close(fd);
            }));
        for (QThread *t : threads)
            t->start();
        for (QThread *t : threads) {
            t->wait();
            delete t;
        }
        // The server's side of every connection has ended.
        QElapsedTimer settle;
        settle.start();
        // Waits, for 30 s at most, until the thread and descriptor counts are back at the
        // baseline.
        while ((server.status("Threads") > baseThreads || server.descriptors() > baseFds) && settle.elapsed() < 30000)
            QThread::msleep(20);
        // Read once the server has been idle a moment (it gives freed memory back a second
        // after connections stop ending).
        QThread::msleep(1500);
        const qint64 rss = server.status("VmRSS");
        if (burst == 1)
            firstRss = rss;
        // Prints burst 1 and every fifth burst; the memory figures are kB turned into MB.
        if (burst == 1 || burst % 5 == 0)
            std::printf("%-14s %10.1f %8lld %12d\n", qPrintable(QStringLiteral("burst %1").arg(burst)), double(rss) / 1024,
                        server.status("Threads"), server.descriptors());
    }
    // A missing or zero first reading skips the ratio: 42 MB after the last burst against 40 MB
    // after the first prints 1.05.
    if (firstRss > 0)
        std::printf("after burst %d / after burst 1: %.2f\n", bursts, double(server.status("VmRSS")) / double(firstRss));

    if (failures)
        std::printf("\n%d commands failed\n", failures.load());
    std::fflush(stdout);
    // Releases the TCP object before its connection goes; the remaining objects are torn down in
    // reverse order of declaration when main returns.
    remote.Release();
    tcp.Disconnect();
    sim.stop();
    return failures ? 1 : 0;
}

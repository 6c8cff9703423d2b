// Round-trip time of one device command through the server's TCP access and through the
// in-process automation object, against the same command exchanged directly with the device
// simulator over the protocol, all in one run on one pseudo-terminal; then commands per second
// over TCP with 1, 4 and 16 clients sharing the port.
//
//   bench_server [--protocol 0|1|2] [--count N] [--rounds R] [--seconds S]

#include "ComPort.h"
#include "DeviceSimulator.h"
#include "PrinterProtocol.h"
#include "PtyPair.h"
#include "TCPServer.h"
#include "TarvoClient.h"
#include "oleMain.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <vector>

namespace {

constexpr int Com = 8;
constexpr int LinkTimeout = 100;
constexpr int CmdTimeout = 2000;
const QByteArray Command = QByteArray::fromHex("ee0102030405060708");
const QString CommandText = QStringLiteral("EE0102030405060708");

struct Stats
{
    std::vector<double> us;
    void add(qint64 ns) { us.push_back(ns / 1000.0); }
    double percentile(double p)
    {
        std::sort(us.begin(), us.end());
        if (us.empty())
            return 0;
        const size_t i = std::min(us.size() - 1, size_t(p / 100.0 * double(us.size())));
        return us[i];
    }
};

// Runs f on a worker while this thread serves the server's calls.
template<typename F>
void onWorker(F &&f)
{
    std::unique_ptr<QThread> worker(QThread::create(std::forward<F>(f)));
    QEventLoop loop;
    QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
    worker->start();
    loop.exec();
    worker->wait();
}

int argValue(const QStringList &args, const QString &name, int fallback)
{
    const qsizetype i = args.indexOf(name);
    return i >= 0 && i + 1 < args.size() ? args.at(i + 1).toInt() : fallback;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int protocol = argValue(args, QStringLiteral("--protocol"), 0);
    const int count = argValue(args, QStringLiteral("--count"), 400);
    const int rounds = argValue(args, QStringLiteral("--rounds"), 5);
    const int seconds = argValue(args, QStringLiteral("--seconds"), 2);

    TempPortsFolder folder;
    PtyPair pty(folder.portsFolder(), Com);
    DeviceSimulator sim(pty.masterFd(), protocol);
    sim.start();

    TTCPServer tcp;
    tcp.setListenAddress(QHostAddress::LocalHost);
    tcp.setPort(0);
    tcp.setEnabled(true);
    tcp.Update();
    const quint16 port = quint16(tcp.ListeningPort());

    Stats direct, inproc, remote, ping;
    auto params = std::make_shared<TConnectionParams>();
    params->ComNumber = Com;
    params->BaudRate = 6;
    params->Timeout = LinkTimeout;
    params->ProtocolType = protocol;
    auto line = std::make_shared<TComPort>(params);
    IPrinterProtocolPtr proto = CreatePrinterProtocol(protocol, line, params);
    TTarvo local;
    local.setProtocolType(protocol);
    QElapsedTimer clock;
    int failures = 0;

    for (int r = 0; r < rounds; ++r) {
        // Directly over the protocol.
        line->Open();
        TCommandRec rec;
        for (int i = 0; i < count; ++i) {
            rec.Command = Command;
            rec.Timeout = CmdTimeout;
            clock.start();
            proto->Send(rec);
            direct.add(clock.nsecsElapsed());
        }
        line->Close();

        // The in-process automation object.
        if (local.OpenPort(Com, 6, LinkTimeout) != 0)
            ++failures;
        for (int i = 0; i < count; ++i) {
            int code = 0;
            clock.start();
            local.SendData(CmdTimeout, CommandText, code);
            inproc.add(clock.nsecsElapsed());
            failures += code != 0;
        }

        // Through the TCP access; the port stays open for the remote object.
        onWorker([&] {
            TTarvoConnection c;
            c.Connect(QStringLiteral("127.0.0.1"), port);
            TTarvoRemote t(c);
            t.setProtocolType(protocol);
            t.OpenPort(Com, 6, LinkTimeout);
            QElapsedTimer watch;
            for (int i = 0; i < count; ++i) {
                watch.start();
                c.Ping();
                ping.add(watch.nsecsElapsed());
            }
            for (int i = 0; i < count; ++i) {
                int code = 0;
                watch.start();
                t.SendData(CmdTimeout, CommandText, code);
                remote.add(watch.nsecsElapsed());
                failures += code != 0;
            }
        });
        local.ClosePort();
    }

    const double dMed = direct.percentile(50), dP99 = direct.percentile(99);
    const double lMed = inproc.percentile(50), lP99 = inproc.percentile(99);
    const double tMed = remote.percentile(50), tP99 = remote.percentile(99);
    std::printf("protocol %d, %d commands of %lld bytes per road, pseudo-terminal and loopback\n\n",
                protocol, count * rounds, qlonglong(Command.size()));
    std::printf("%-22s %12s %12s %10s\n", "road", "median, us", "p99, us", "ratio");
    std::printf("%-22s %12.1f %12.1f %10.2f\n", "direct (protocol)", dMed, dP99, 1.0);
    std::printf("%-22s %12.1f %12.1f %10.2f\n", "in-process object", lMed, lP99, lMed / dMed);
    std::printf("%-22s %12.1f %12.1f %10.2f\n", "TCP access", tMed, tP99, tMed / dMed);
    std::printf("%-22s %12.1f %12.1f\n", "TCP ping (no command)", ping.percentile(50), ping.percentile(99));

    // Throughput with several clients, each on its own connection and object, one port.
    std::printf("\n%-10s %16s\n", "clients", "commands/s");
    for (int clients : {1, 4, 16}) {
        std::atomic<long> done{0};
        std::atomic<bool> stop{false};
        onWorker([&] {
            std::vector<QThread *> threads;
            for (int n = 0; n < clients; ++n)
                threads.push_back(QThread::create([&] {
                    TTarvoConnection c;
                    c.Connect(QStringLiteral("127.0.0.1"), port);
                    TTarvoRemote t(c);
                    t.setProtocolType(protocol);
                    t.OpenPort(Com, 6, LinkTimeout);
                    while (!stop) {
                        int code = 0;
                        t.SendData(CmdTimeout, CommandText, code);
                        if (code == 0)
                            ++done;
                        else
                            ++failures;
                    }
                }));
            for (QThread *t : threads)
                t->start();
            QThread::sleep(1); // let every client connect and open
            const long before = done;
            QElapsedTimer span;
            span.start();
            QThread::msleep(seconds * 1000);
            const long after = done;
            const double rate = double(after - before) / (span.nsecsElapsed() / 1e9);
            stop = true;
            for (QThread *t : threads) {
                t->wait();
                delete t;
            }
            std::printf("%-10d %16.0f\n", clients, rate);
        });
    }
    if (failures)
        std::printf("\n%d commands failed\n", failures);
    std::fflush(stdout);
    tcp.Stop();
    sim.stop();
    return failures ? 1 : 0;
}

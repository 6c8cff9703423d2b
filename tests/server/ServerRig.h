#pragma once

// Simulated cash registers on pseudo-terminals linked as COM ports, for the server's tests.

#include "DeviceSimulator.h"
#include "PtyPair.h"
#include "ServerParams.h"

#include <QEventLoop>
#include <QList>
#include <QThread>
#include <QTimer>

#include <exception>
#include <memory>

struct SimulatedDevice
{
    SimulatedDevice(const QString &portsFolder, int com, int protocolType)
        : pty(portsFolder, com), sim(pty.masterFd(), protocolType)
    {
        sim.start();
    }
    PtyPair pty;
    DeviceSimulator sim;
};

// A ports folder of its own (and with it the registry) and devices on the given ports.
struct ServerRig
{
    // Ample for every answer that is meant to come, however slowly a busy machine runs the
    // device: where it answers, a command still takes no longer than the exchange.
    static constexpr int LinkTimeout = 5000; // ms
    static constexpr int CmdTimeout = 5000;
    // Where a time-out is what a test is about; the device then does not answer at all.
    static constexpr int ShortTimeout = 50;

    ServerRig() { SetDefaults(); }
    ~ServerRig() { SetDefaults(); }

    SimulatedDevice &add(int com, int protocolType = 0)
    {
        devices.append(std::make_shared<SimulatedDevice>(folder.portsFolder(), com, protocolType));
        return *devices.last();
    }

    TempPortsFolder folder;
    QList<std::shared_ptr<SimulatedDevice>> devices;
};

inline QByteArray withPassword(quint8 command, quint32 password)
{
    QByteArray bytes(1, char(command));
    for (int i = 0; i < 4; ++i)
        bytes.append(char((password >> (8 * i)) & 0xFF));
    return bytes;
}

// Runs f on a worker thread while this (the main) thread keeps executing the server's calls.
// What f raised is raised again here.
template<typename F>
void onWorker(F &&f, int timeoutMs = 20000)
{
    std::exception_ptr error;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        try {
            f();
        } catch (...) {
            error = std::current_exception();
        }
    }));
    QEventLoop loop;
    QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    worker->start();
    loop.exec();
    if (!worker->isFinished())
        qFatal("worker did not end");
    if (error)
        std::rethrow_exception(error);
}

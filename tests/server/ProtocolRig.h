#pragma once

// A protocol on a real serial port whose line ends in the device simulator.

#include "ComPort.h"
#include "DeviceSimulator.h"
#include "DriverError.h"
#include "PrinterProtocol.h"
#include "PtyPair.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

// The protocol's port: it counts what the protocol asks of it, passing everything on, and
// before every read (and purge) it lets the device finish with what it was sent: the device's
// reply has reached this side, or the device keeps silent on purpose (a fault, an answer held
// at its gate). So a read's time-out runs out only where the device does not answer, however
// slowly the machine runs, and the counts of handshakes and retries do not depend on it.
class SettledPort : public ISerialPort
{
public:
    // A bound on waiting for the device, so that a broken test ends.
    static constexpr int SettleLimitMs = 10000;

    SettledPort(ISerialPortPtr inner, const DeviceSimulator *sim, const PtyPair *pty)
        : m_inner(std::move(inner)), m_sim(sim), m_pty(pty)
    {
    }
    int writes = 0, opens = 0, closes = 0, purges = 0;
    // Reads that came back without what they asked for while the line stayed up: they waited
    // out their time.
    int timeouts = 0;

    // Another device on the line from now on (the old one was unplugged); null: none to wait for.
    void follow(const DeviceSimulator *sim)
    {
        m_sim = sim;
        m_hostBytes = m_taken = 0;
    }

    // Waits until the protocol has waited for at least ms in a read that began with nothing
    // to read (so it waits for the device), or until stop() is true. Returns how long that
    // read had waited, -1 when stopped.
    template<typename Stop>
    qint64 waitWaiting(int ms, Stop &&stop) const
    {
        for (;;) {
            const qint64 since = m_waitingSince.load();
            const qint64 waited = m_clock.elapsed() - since;
            if (since > 0 && waited >= ms)
                return waited;
            if (stop())
                return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    void Open() override { ++opens; m_inner->Open(); }
    void Close() override { ++closes; m_inner->Close(); }
    void Purge() override
    {
        ++purges;
        settle();
        const int dropped = pending();
        m_inner->Purge();
        m_taken += dropped;
    }
    void Write(const QByteArray &data) override
    {
        ++writes;
        m_inner->Write(data);
        m_hostBytes += data.size();
    }
    void SetCmdTimeout(int value) override { m_inner->SetCmdTimeout(value); }
    bool GetOpened() const override { return m_inner->GetOpened(); }
    QByteArray Read(int count) override
    {
        return readBytes([&] { return m_inner->Read(count); });
    }
    QByteArray ReadEx(int count, int timeout) override
    {
        return readBytes([&] { return m_inner->ReadEx(count, timeout); });
    }
    bool ReadChar(char &c) override
    {
        return readByte([&] { return m_inner->ReadChar(c); });
    }
    bool ReadChar2(char &c) override
    {
        return readByte([&] { return m_inner->ReadChar2(c); });
    }

private:
    int pending() const { return std::max(0, m_pty->pendingInput()); }

    void settle()
    {
        if (!m_sim)
            return;
        QDeadlineTimer limit(SettleLimitMs);
        m_sim->waitSettled(m_hostBytes, int(limit.remainingTime()));
        // What the device wrote has reached this side (the pseudo-terminal hands it over a
        // moment later), or has been taken from it.
        while (m_taken + pending() < m_sim->bytesWritten() && !limit.hasExpired())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    // Settles, and marks the read as waiting while it runs when there is nothing to read yet.
    auto beginRead()
    {
        settle();
        if (pending() == 0)
            m_waitingSince = std::max<qint64>(1, m_clock.elapsed());
        return qScopeGuard([this] { m_waitingSince = 0; });
    }

    template<typename F>
    bool readByte(F &&read)
    {
        const auto reading = beginRead();
        const bool got = read(); // one that raises has taken nothing
        m_taken += got ? 1 : 0;
        timeouts += got ? 0 : 1;
        return got;
    }

    template<typename F>
    QByteArray readBytes(F &&read)
    {
        const auto reading = beginRead();
        try {
            const QByteArray got = read();
            m_taken += got.size();
            return got;
        } catch (...) {
            // It ran out of time waiting for more (a hang-up closes the port): all the device
            // wrote has come.
            if (m_sim)
                m_taken = m_sim->bytesWritten() - pending();
            timeouts += m_inner->GetOpened() ? 1 : 0;
            throw;
        }
    }

    ISerialPortPtr m_inner;
    const DeviceSimulator *m_sim;
    const PtyPair *m_pty;
    qint64 m_hostBytes = 0; // written by the protocol
    qint64 m_taken = 0;     // of the device's bytes: read by the protocol, or purged
    std::atomic<qint64> m_waitingSince{0};
    QElapsedTimer m_clock = [] { QElapsedTimer t; t.start(); return t; }();
};

struct ProtocolRig
{
    static constexpr int Com = 5;
    // Ample for every answer that is meant to come: the port waits for the device before it
    // reads, so these never run out where the device answers.
    static constexpr int LinkTimeout = 5000;   // ms, the link's handshake time-out
    static constexpr int CommandTimeout = 5000;
    // Where a time-out is what a test is about.
    static constexpr int ShortTimeout = 50;

    explicit ProtocolRig(int protocolType)
        : pty(folder.portsFolder(), Com), sim(pty.masterFd(), protocolType)
    {
        params->ComNumber = Com;
        params->BaudRate = 6;
        params->Timeout = LinkTimeout;
        params->ProtocolType = protocolType;
        port = std::make_shared<SettledPort>(std::make_shared<TComPort>(params), &sim, &pty);
        port->Open();
        port->opens = 0;
        protocol = CreatePrinterProtocol(protocolType, port, params);
        sim.start();
    }

    ~ProtocolRig()
    {
        sim.stop(); // ends a held answer's wait
        if (releaser.joinable())
            releaser.join();
    }

    // The device holds its next answer until the protocol has waited for it for waitedMs with
    // nothing to read (0: as soon as it waits), then sends it: late by construction, not by
    // the clock. With a split answer, the second part is what waits. lateAnswerProblem()
    // tells afterwards whether it went so.
    void answerAfterWaiting(int waitedMs)
    {
        sim.holdAnswers(true);
        releaseAfterMs = waitedMs;
        released = {};
    }

    // The release of an answer held by answerAfterWaiting.
    struct Release
    {
        bool done = false;   // the protocol waited long enough while the answer waited at the gate
        qint64 waitedMs = 0; // how long the protocol's read had waited for it then
        qint64 usecs = -1;   // when, on the device's clock
    };

    // Empty when the held answer came late: it waited at the gate until the protocol had
    // waited for it for more than waitedMoreThanMs with nothing to read, and only then did the
    // device write it: the end of what the protocol received, holding the whole answer (whole)
    // or only its end (a split answer). Else what went otherwise. So an answer sent at once
    // fails, whatever the command's result.
    QString lateAnswerProblem(int waitedMoreThanMs, bool whole) const
    {
        if (!released.done)
            return QStringLiteral("the answer did not wait at the gate until the protocol waited for it\n") + sim.dump();
        if (released.waitedMs <= waitedMoreThanMs)
            return QStringLiteral("released after the protocol had waited %1 ms, not more than %2 ms")
                .arg(released.waitedMs).arg(waitedMoreThanMs);
        QByteArray after;
        for (const DeviceSimulator::Chunk &c : sim.transcript())
            if (!c.fromHost && c.usecs >= released.usecs)
                after += c.bytes;
        const QByteArray &received = command.RxData;
        if (after.isEmpty() || !received.endsWith(after) || after.contains(command.Answer) != whole)
            return QStringLiteral("written after the release: %1; received: %2\n")
                       .arg(QString::fromLatin1(after.toHex(' ')), QString::fromLatin1(received.toHex(' ')))
                + sim.dump();
        return {};
    }

    // The result code an automation client would see: the EDriverError code, -8 for any
    // other exception, 0 for success.
    int send(const QByteArray &data, int timeout = CommandTimeout)
    {
        command.Command = data;
        command.Timeout = timeout;
        command.Answer.clear();
        std::atomic<bool> sending{true};
        if (releaseAfterMs >= 0) {
            releaser = std::thread([this, &sending, ms = std::exchange(releaseAfterMs, -1)] {
                const qint64 waited = port->waitWaiting(ms, [&] { return !sending.load(); });
                if (waited >= 0 && sim.waitForHeldAnswer(0))
                    released = {true, waited, sim.usecsNow()};
                sim.holdAnswers(false);
            });
        }
        QElapsedTimer timer;
        timer.start();
        try {
            protocol->Send(command);
            result = 0;
            message.clear();
        } catch (const EDriverError &e) {
            result = e.ErrorCode();
            message = e.message();
        } catch (const Exception &e) {
            result = -8;
            message = e.message();
        }
        elapsedMs = timer.elapsed();
        sending = false;
        if (releaser.joinable())
            releaser.join();
        return result;
    }

    TempPortsFolder folder;
    PtyPair pty;
    DeviceSimulator sim;
    TConnectionParamsPtr params = std::make_shared<TConnectionParams>();
    std::shared_ptr<SettledPort> port;
    IPrinterProtocolPtr protocol;
    TCommandRec command;
    int result = 0;
    QString message;
    qint64 elapsedMs = 0;
    int releaseAfterMs = -1;
    Release released; // written by the releaser, read once it has ended
    std::thread releaser;
};

// The host's units as words: control bytes by name, frames as F<number> (S for the
// synchronisation frame of protocol 1), anything else in hexadecimal.
inline QString unitWords(const QList<QByteArray> &units, int protocolType)
{
    QStringList words;
    for (const QByteArray &u : units) {
        if (u.size() == 1) {
            switch (u.at(0)) {
            case 0x05: words << QStringLiteral("ENQ"); continue;
            case 0x06: words << QStringLiteral("ACK"); continue;
            case 0x15: words << QStringLiteral("NAK"); continue;
            case char(0x90): words << QStringLiteral("SEL"); continue;
            default: break;
            }
        }
        if (protocolType == 0 && u.size() >= 3 && u.at(0) == 0x02) {
            words << QStringLiteral("F");
        } else if (protocolType == 1 && u == QByteArray::fromHex("8f00000f1d")) {
            words << QStringLiteral("S");
        } else if (protocolType == 1 && u.size() >= 5 && u.at(0) == char(0x8F)) {
            QByteArray body;
            for (qsizetype i = 1; i < u.size(); ++i) {
                if (u.at(i) == char(0x9F) && i + 1 < u.size())
                    body.append(u.at(++i) == char(0x81) ? char(0x8F) : char(0x9F));
                else
                    body.append(u.at(i));
            }
            words << QStringLiteral("F%1").arg(quint8(body.at(2)) | (quint8(body.at(3)) << 8));
        } else if (protocolType == 2 && u.size() >= 3 && u.at(0) == char(0x82)) {
            words << QStringLiteral("F%1").arg(quint8(u.at(2)));
        } else {
            words << QString::fromLatin1(u.toHex().toUpper());
        }
    }
    return words.join(QLatin1Char(' '));
}

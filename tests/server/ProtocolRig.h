#pragma once

// A protocol on a real serial port whose line ends in the device simulator.

#include "ComPort.h"
#include "DeviceSimulator.h"
#include "DriverError.h"
#include "PrinterProtocol.h"
#include "PtyPair.h"

#include <QElapsedTimer>
#include <QStringList>

#include <memory>

// Counts what the protocol asks of the port, passing everything on.
class CountingPort : public ISerialPort
{
public:
    explicit CountingPort(ISerialPortPtr inner) : m_inner(std::move(inner)) {}
    int writes = 0, opens = 0, closes = 0, purges = 0;

    void Open() override { ++opens; m_inner->Open(); }
    void Close() override { ++closes; m_inner->Close(); }
    void Purge() override { ++purges; m_inner->Purge(); }
    void Write(const QByteArray &data) override { ++writes; m_inner->Write(data); }
    void SetCmdTimeout(int value) override { m_inner->SetCmdTimeout(value); }
    bool GetOpened() const override { return m_inner->GetOpened(); }
    QByteArray Read(int count) override { return m_inner->Read(count); }
    QByteArray ReadEx(int count, int timeout) override { return m_inner->ReadEx(count, timeout); }
    bool ReadChar(char &c) override { return m_inner->ReadChar(c); }
    bool ReadChar2(char &c) override { return m_inner->ReadChar2(c); }

private:
    ISerialPortPtr m_inner;
};

struct ProtocolRig
{
    static constexpr int Com = 5;
    static constexpr int LinkTimeout = 50;   // ms, the link's handshake time-out
    // Well above the late answers of the tests (three link time-outs), so that a loaded
    // machine does not turn an answer in time into a time-out.
    static constexpr int CommandTimeout = 400;

    explicit ProtocolRig(int protocolType)
        : pty(folder.portsFolder(), Com), sim(pty.masterFd(), protocolType)
    {
        params->ComNumber = Com;
        params->BaudRate = 6;
        params->Timeout = LinkTimeout;
        params->ProtocolType = protocolType;
        port = std::make_shared<CountingPort>(std::make_shared<TComPort>(params));
        port->Open();
        port->opens = 0;
        protocol = CreatePrinterProtocol(protocolType, port, params);
        sim.start();
    }

    // The result code an automation client would see: the EDriverError code, -8 for any
    // other exception, 0 for success.
    int send(const QByteArray &data, int timeout = CommandTimeout)
    {
        command.Command = data;
        command.Timeout = timeout;
        command.Answer.clear();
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
        return result;
    }

    TempPortsFolder folder;
    PtyPair pty;
    DeviceSimulator sim;
    TConnectionParamsPtr params = std::make_shared<TConnectionParams>();
    std::shared_ptr<CountingPort> port;
    IPrinterProtocolPtr protocol;
    TCommandRec command;
    int result = 0;
    QString message;
    qint64 elapsedMs = 0;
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

#pragma once

#include "ConnectionParams.h"
#include "SerialPort.h"

#include <QByteArray>
#include <QtGlobal>

#include <memory>

// One device command and its outcome. A port owns one and reuses it for every command.
struct TCommandRec
{
    quint16 Code = 0;    // command code of the port's last internal status exchange
    QByteArray Name;     // unused by the protocols
    QByteArray Command;  // command code and parameters, unframed
    QByteArray Answer;   // the device's answer, unframed
    int Timeout = 0;     // ms allowed for the answer
    QByteArray TxData;   // the command frame as written
    QByteArray RxData;   // the raw bytes received for this command
};

// A device protocol on a serial line: frames one command, exchanges it with the device and
// fills Answer, TxData and RxData. Failures raise (EDriverError, or Exception for a refused
// command). Not safe for concurrent use: the port runs one command at a time.
class IPrinterProtocol
{
public:
    virtual ~IPrinterProtocol() = default;

    virtual void Send(TCommandRec &Command) = 0;
    // The frame Send would write for Data.
    virtual QByteArray Encode(const QByteArray &Data) = 0;
    // Protocol type 1: forget the frame-number synchronisation and synchronise now.
    virtual void Sync() = 0;
    // Protocol type 0: leave plain transfer mode.
    virtual void Reset() = 0;
};

using IPrinterProtocolPtr = std::shared_ptr<IPrinterProtocol>;

// Makes the protocol object of one protocol type over a port and its settings.
class TPrinterProtocolFactory
{
public:
    virtual ~TPrinterProtocolFactory() = default;
    virtual IPrinterProtocolPtr Instance(ISerialPortPtr APort, TConnectionParamsPtr AParams) const = 0;
};

// The factory of a protocol type: 1 and 2 their own, any other value the standard protocol.
const TPrinterProtocolFactory &ProtocolFactoryClass(int AProtocolType);

inline IPrinterProtocolPtr CreatePrinterProtocol(int AProtocolType, ISerialPortPtr APort,
                                                 TConnectionParamsPtr AParams)
{
    return ProtocolFactoryClass(AProtocolType).Instance(std::move(APort), std::move(AParams));
}

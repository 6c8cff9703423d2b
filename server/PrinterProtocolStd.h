#pragma once

#include "PrinterProtocol.h"
#include "untLogger.h"

// Protocol 0: STX, LEN, data, XOR check; single control bytes (ENQ, ACK, NAK) ask the device
// whether it holds an unread answer before and after each command.
class TPrinterProtocol : public IPrinterProtocol
{
public:
    TPrinterProtocol(ISerialPortPtr APort, TConnectionParamsPtr AParams);

    void Send(TCommandRec &Command) override;
    QByteArray Encode(const QByteArray &Data) override;
    void Sync() override {}
    void Reset() override { FPlainTransferMode = false; }

    // Reads one answer frame (the first byte within the port's present time-out) and
    // acknowledges it. False when none came, it was malformed or its check byte was wrong
    // (then NAK was written so that the device keeps it for the next ENQ).
    bool ReadAnswerData();
    const QByteArray &Output() const { return FOutput; }

    // The result of ReadAckChar when no control byte came.
    static constexpr int NoControlByte = -1;
    int ReadAckChar();

private:
    void ReadBadAnswer();
    void SendENQ(bool Before);
    void SendFrame(const QByteArray &Frame);
    void Reconnect();
    void LogTx(const QByteArray &Frame) const;

    QByteArray FOutput;
    QByteArray FRawInput;
    QByteArray FRawOutput;
    TLogger FLogger{QStringLiteral("TPrinterProtocol")};
    ISerialPortPtr FPort;
    TConnectionParamsPtr FParams;
    // Plain transfer exists for network links only; the server's serial links never enter it.
    bool FPlainTransferMode = false;
};

class TPrinterProtocolStdFactory : public TPrinterProtocolFactory
{
public:
    IPrinterProtocolPtr Instance(ISerialPortPtr APort, TConnectionParamsPtr AParams) const override;
};

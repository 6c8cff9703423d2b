#pragma once

#include "PrinterProtocol.h"
#include "untLogger.h"

// Protocol type 1: byte-stuffed 0x8F frames with a 16-bit length and frame number and a
// CRC-16/CCITT-FALSE. An empty synchronisation frame learns the device's frame number; an
// answer counts only when it carries the number of its command.
class TPrinterProtocol2 : public IPrinterProtocol
{
public:
    TPrinterProtocol2(ISerialPortPtr APort, TConnectionParamsPtr AParams);

    void Send(TCommandRec &Command) override;
    QByteArray Encode(const QByteArray &Data) override;
    void Sync() override;
    void Reset() override {}

    // Reads one frame: its data goes to Output(), the result is its frame number. Raises
    // EDriverError -1, or Exception for a malformed escape inside the data block.
    int ReadFrame();
    const QByteArray &Output() const { return FOutput; }
    const QByteArray &RawOutput() const { return FRawOutput; }

    quint16 FrameNumber() const { return quint16(FFrameNumber); }
    bool Synchronized() const { return FSynchronized; }

private:
    char ReadRawByte();
    char ReadByte();
    quint16 ReadWord();
    void WriteFrame(const QByteArray &Data);
    void Synchronize();
    void NextFrameNumber();
    void SetTimeout(int value);

    TLogger FLogger{QStringLiteral("TPrinterProtocol2")};
    ISerialPortPtr FPort;
    int FFrameNumber = 0;
    bool FSynchronized = false;
    TConnectionParamsPtr FParams;
    QByteArray FOutput;
    QByteArray FRawInput;
    QByteArray FRawOutput;
    int FReadTimeout = 0; // the port's read time-out as last set here
    bool FUnanswered = false;       // the last command got no answer under FFrameNumber
    QByteArray FUnansweredCommand;  // that command
};

class TPrinterProtocol2Factory : public TPrinterProtocolFactory
{
public:
    IPrinterProtocolPtr Instance(ISerialPortPtr APort, TConnectionParamsPtr AParams) const override;
};

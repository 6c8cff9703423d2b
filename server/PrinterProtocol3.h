#pragma once

#include "PrinterProtocol.h"
#include "untLogger.h"

// Protocol type 2, the multichannel protocol: the host selects it with 0x90 before every
// command (the device confirms with 0x91), then exchanges 0x82 frames on channel 0 with an
// 8-bit frame number (1..255, never 0) and a CRC-16/CMS.
class TPrinterProtocol3 : public IPrinterProtocol
{
public:
    TPrinterProtocol3(ISerialPortPtr APort, TConnectionParamsPtr AParams);

    void Send(TCommandRec &Command) override;
    QByteArray Encode(const QByteArray &Data) override;
    void Sync() override {}
    void Reset() override {}

    bool CheckVer();
    // Reads the answer frame of the current frame number into Output(); false when it is
    // missing or malformed.
    bool ReadFrame();
    const QByteArray &Output() const { return FOutput; }

    quint8 FrameNumber() const { return FFrameNumber; }
    void SetFrameNumber(quint8 value) { FFrameNumber = value; }

private:
    bool ReadByte(char &c);
    quint16 ReadWord();

    ISerialPortPtr FPort;
    TConnectionParamsPtr FParams;
    TLogger FLogger{QStringLiteral("TPrinterProtocol3")};
    QByteArray FOutput;
    QByteArray FRawInput;
    QByteArray FRawOutput;
    quint8 FFrameNumber = 1;
};

class TPrinterProtocol3Factory : public TPrinterProtocolFactory
{
public:
    IPrinterProtocolPtr Instance(ISerialPortPtr APort, TConnectionParamsPtr AParams) const override;
};

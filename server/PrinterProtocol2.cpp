#include "PrinterProtocol2.h"

#include "DriverError.h"
#include "LangUtils.h"
#include "ProtocolFrames.h"

#include <QElapsedTimer>
#include <QThread>

using namespace ProtocolFrames;

namespace {

[[noreturn]] void NoConnection()
{
    RaiseError(E_NOCONNECTION, SNoConnection());
}

[[noreturn]] void BadFrameFormat()
{
    throw Exception(GetRes("Некорректный формат пакета"));
}

} // namespace

TPrinterProtocol2::TPrinterProtocol2(ISerialPortPtr APort, TConnectionParamsPtr AParams)
    : FPort(std::move(APort)), FParams(std::move(AParams))
{
}

QByteArray TPrinterProtocol2::Encode(const QByteArray &Data)
{
    return EncodeFramed(Data, quint16(FFrameNumber));
}

void TPrinterProtocol2::SetTimeout(int value)
{
    FReadTimeout = value;
    FPort->SetCmdTimeout(value);
}

char TPrinterProtocol2::ReadRawByte()
{
    char c;
    if (!FPort->ReadChar(c))
        NoConnection();
    FRawOutput.append(c);
    FLogger.WriteRxData(QByteArray(1, c));
    return c;
}

char TPrinterProtocol2::ReadByte()
{
    const char c = ReadRawByte();
    if (c != FrameEscape)
        return c;
    bool ok;
    const char b = UnescapeByte(ReadRawByte(), &ok);
    if (!ok)
        NoConnection();
    return b;
}

quint16 TPrinterProtocol2::ReadWord()
{
    const quint8 lo = quint8(ReadByte());
    const quint8 hi = quint8(ReadByte());
    return quint16(lo | (hi << 8));
}

int TPrinterProtocol2::ReadFrame()
{
    FOutput.clear();
    // The start is a raw 0x8F: inside a frame it is always stuffed, so garbage before a frame
    // (an escape pair included) can never pass for one. A line that keeps sending other bytes
    // ends the hunt once the read time-out has passed.
    QElapsedTimer hunt;
    hunt.start();
    while (ReadRawByte() != FrameStart) {
        if (hunt.elapsed() >= qMax(FReadTimeout, 1))
            NoConnection();
    }
    const quint16 len = ReadWord();
    const quint16 number = ReadWord();
    if (len < 2)
        NoConnection();
    const int dataSize = len - 2;

    QByteArray data;
    data.reserve(dataSize);
    const QByteArray raw = FPort->Read(dataSize);
    FRawOutput.append(raw);
    FLogger.WriteRxData(raw);
    if (raw.size() != dataSize)
        NoConnection();
    switch (Unstuff(raw.constData(), raw.size(), data)) {
    case UnstuffResult::BadEscape:
        BadFrameFormat();
    case UnstuffResult::PendingEscape: {
        bool ok;
        const char b = UnescapeByte(ReadRawByte(), &ok);
        if (!ok)
            NoConnection();
        data.append(b);
        break;
    }
    case UnstuffResult::Ok:
        break;
    }
    // Every stuffed pair made the raw block one byte short of the data.
    while (data.size() < dataSize)
        data.append(ReadByte());
    FOutput = data;

    const quint16 crc = ReadWord();
    QByteArray body = FramedBody(QByteArray(), number);
    body[0] = char(len & 0xFF);
    body[1] = char(len >> 8);
    body.append(data);
    if (crc != FramedCrc(body))
        NoConnection();
    return number;
}

void TPrinterProtocol2::WriteFrame(const QByteArray &Data)
{
    FRawInput = Encode(Data);
    FLogger.WriteTxData(FRawInput);
    FPort->Write(FRawInput);
}

void TPrinterProtocol2::NextFrameNumber()
{
    FFrameNumber = NextFramedNumber(quint16(FFrameNumber));
}

void TPrinterProtocol2::Synchronize()
{
    if (FSynchronized)
        return;
    WriteFrame(QByteArray());
    FFrameNumber = ReadFrame();
    FSynchronized = true;
    NextFrameNumber();
    if (FParams->SyncTimeout != 0) {
        FLogger.Debug(QStringLiteral("Sleep SyncTimeout %1 ms").arg(FParams->SyncTimeout));
        QThread::msleep(qMax(FParams->SyncTimeout, 0));
    }
}

void TPrinterProtocol2::Sync()
{
    FSynchronized = false;
    SetTimeout(FParams->Timeout);
    Synchronize();
}

void TPrinterProtocol2::Send(TCommandRec &Command)
{
    CheckCommandSize(Command.Command, FramedMaxData);
    // An unanswered number is kept only for a resend of the same command: the device takes a
    // repeated number for a repeat and answers it from its memory without executing it. When
    // it did execute the unanswered command late, a different command under that number would
    // get the old answer and never run, so it gets a number of its own.
    if (FUnanswered && FSynchronized && FUnansweredCommand != Command.Command) {
        FLogger.Debug(QStringLiteral("Frame %1 went unanswered; synchronising for another command").arg(FFrameNumber));
        FSynchronized = false;
    }
    FUnanswered = true;
    FUnansweredCommand = Command.Command;
    int i = 0;
    int j = 0;
    for (;;) {
        FPort->Purge();
        FRawInput.clear();
        FRawOutput.clear();
        SetTimeout(FParams->Timeout);
        Synchronize();
        WriteFrame(Command.Command);
        Command.TxData = FRawInput;

        SetTimeout(Command.Timeout);
        int number;
        try {
            number = ReadFrame();
            Command.Answer = FOutput;
            Command.RxData = FRawOutput;
        } catch (const std::exception &e) {
            FLogger.Error(QStringLiteral("ReadFrame"), e);
            if (++j < FParams->MaxAnsCount)
                continue;
            NoConnection();
        }
        if (number == FFrameNumber) {
            NextFrameNumber();
            FUnanswered = false;
            FUnansweredCommand.clear();
            return;
        }
        FLogger.Error(QStringLiteral("Frame number %1, expected %2").arg(number).arg(FFrameNumber));
        FSynchronized = false;
        if (++i >= FParams->MaxCmdCount)
            NoConnection();
    }
}

IPrinterProtocolPtr TPrinterProtocol2Factory::Instance(ISerialPortPtr APort, TConnectionParamsPtr AParams) const
{
    return std::make_shared<TPrinterProtocol2>(std::move(APort), std::move(AParams));
}

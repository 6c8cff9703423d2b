/*
 * Runs protocol type 2. Before each command, a one-byte protocol-select exchange takes place. The
 * command then goes out as a channel frame carrying a frame number that Send advances first.
 * ReadFrame accepts an answer only when it starts with the channel start byte, a zero byte and
 * that same number, holds the announced length of data and ends with a matching check sum. Read
 * failures make ReadFrame return false, which Send turns into a no-connection error; other
 * failures are logged and passed on.
 */
#include "PrinterProtocol3.h"

#include "DriverError.h"
#include "LangUtils.h"
#include "ProtocolFrames.h"

using namespace ProtocolFrames;

TPrinterProtocol3::TPrinterProtocol3(ISerialPortPtr APort, TConnectionParamsPtr AParams)
    : FPort(std::move(APort)), FParams(std::move(AParams))
{
}

QByteArray TPrinterProtocol3::Encode(const QByteArray &Data)
{
    const QByteArray frame = EncodeChannel(Data, FFrameNumber);
    FLogger.WriteSeparator();
    FLogger.Debug(QStringLiteral("Функция EncodeFrame"));
    FLogger.WriteData(QStringLiteral("AData: "), Data);
    FLogger.WriteSeparator();
    FLogger.WriteData(QStringLiteral("Result: "), frame);
    FLogger.WriteSeparator();
    return frame;
}

// True only when the device answers the select byte with ProtocolSelected; no reply within the
// port's time-out gives false.
bool TPrinterProtocol3::CheckVer()
{
    FLogger.WriteSeparator();
    FLogger.Debug(QStringLiteral("Команда: PSEL, Выбор протокола"));
    FLogger.WriteSeparator();
    const QByteArray select(1, ProtocolSelect);
    FLogger.WriteTxData(select);
    FPort->Write(select);
    char c;
    if (!FPort->ReadChar(c)) {
        FLogger.Debug(QStringLiteral("No answer"));
        return false;
    }
    FLogger.WriteRxData(QByteArray(1, c));
    return c == ProtocolSelected;
}

// Each byte read is appended to FRawOutput, so the frame check sum and RxData are built from it.
bool TPrinterProtocol3::ReadByte(char &c)
{
    if (!FPort->ReadChar(c)) {
        FLogger.Error(QStringLiteral("Нет ответа"));
        return false;
    }
    FLogger.WriteRxData(QByteArray(1, c));
    FRawOutput.append(c);
    return true;
}

quint16 TPrinterProtocol3::ReadWord()
{
    char lo, hi;
    // A missing byte yields 0: a zero length then fails the frame, and a short check sum fails the
    // size test below.
    if (!ReadByte(lo) || !ReadByte(hi))
        return 0;
    return quint16(quint8(lo) | (quint8(hi) << 8));
}

bool TPrinterProtocol3::ReadFrame()
{
    FOutput.clear();
    try {
        char c;
        if (!ReadByte(c) || c != ChannelFrameStart)
            return false;
        const qsizetype headerAt = FRawOutput.size();
        if (!ReadByte(c) || c != 0)
            return false;
        if (!ReadByte(c) || quint8(c) != FFrameNumber)
            return false;
        const quint16 len = ReadWord();
        if (len == 0)
            return false;
        const QByteArray data = FPort->ReadEx(len, FParams->Timeout);
        FRawOutput.append(data);
        FLogger.WriteRxData(data);
        if (data.size() != len)
            return false;
        // The sum covers the bytes after the start byte: the zero byte, the number, the two length
        // bytes and the data.
        const quint16 expected = ChannelCrc(FRawOutput.constData() + headerAt, FRawOutput.size() - headerAt);
        const quint16 crc = ReadWord();
        // For len 5 the raw bytes after the start must number 4 + 5 + 2 = 11; fewer means the
        // check sum word was cut short.
        if (FRawOutput.size() != headerAt + 4 + len + 2)
            return false;
        FLogger.Debug(QStringLiteral("CRC16 = %1").arg(crc, 4, 16, QLatin1Char('0')).toUpper());
        // The check sum is compared: a damaged answer must not pass for the device's.
        if (crc != expected) {
            FLogger.Error(QStringLiteral("CRC16 mismatch, expected %1").arg(expected, 4, 16, QLatin1Char('0')).toUpper());
            return false;
        }
        FOutput = data;
        return true;
    } catch (const std::exception &e) {
        FLogger.Error(QStringLiteral("ReadFrame"), e);
        return false;
    }
}

void TPrinterProtocol3::Send(TCommandRec &Command)
{
    CheckCommandSize(Command.Command, ChannelMaxData);
    try {
        FOutput.clear();
        FRawInput.clear();
        FRawOutput.clear();
        FPort->Purge();
        FLogger.Debug(QStringLiteral("SetCmdTimeout: %1").arg(FParams->Timeout));
        FPort->SetCmdTimeout(FParams->Timeout);
        if (!CheckVer())
            throw Exception(GetRes("Многоканальный протокол не поддерживается."));
        // Advanced before encoding, so the number the frame carries and the one ReadFrame expects
        // back agree.
        FFrameNumber = NextChannelNumber(FFrameNumber);
        FRawInput = Encode(Command.Command);
        FRawOutput.clear();
        FLogger.WriteTxData(FRawInput);
        FPort->Write(FRawInput);

        // The link's time-out stands for the command's while its answer is read.
        struct Restore
        {
            TPrinterProtocol3 *self;
            int saved;
            // Runs on return and on throw alike; a throw escaping a destructor would end the
            // program, so it is swallowed.
            ~Restore()
            {
                self->FParams->Timeout = saved;
                try {
                    self->FPort->SetCmdTimeout(saved);
                } catch (...) {
                }
            }
        } restore{this, FParams->Timeout};
        FParams->Timeout = Command.Timeout;
        FPort->SetCmdTimeout(Command.Timeout);
        if (!ReadFrame())
            RaiseError(E_NOCONNECTION, SNoConnection());
        Command.Answer = FOutput;
        Command.TxData = FRawInput;
        Command.RxData = FRawOutput;
    } catch (const std::exception &e) {
        FLogger.Error(QString::fromUtf8(e.what()));
        throw;
    }
}

IPrinterProtocolPtr TPrinterProtocol3Factory::Instance(ISerialPortPtr APort, TConnectionParamsPtr AParams) const
{
    return std::make_shared<TPrinterProtocol3>(std::move(APort), std::move(AParams));
}

/*
 * Drives protocol 0 over a serial port. Send checks the size, then runs an ENQ handshake that
 * drains any answer the device still holds, then writes the encoded frame until the device
 * acknowledges it, then reads the answer frame and acknowledges it. When that answer does not
 * come, SendENQ(false) asks for it again with ENQ. Every wait that runs out ends in NoConnection,
 * which raises, and any raise clears ENQSent so the next command does the full handshake.
 */
#include "PrinterProtocolStd.h"

#include "DriverError.h"
#include "ProtocolFrames.h"

using namespace ProtocolFrames;

namespace {

// A device that keeps talking must not keep the drain going for ever; a stray answer is far
// shorter than this.
constexpr int DrainLimit = 4096;
// Used only by ReadBadAnswer: 100 ms of silence counts as the end of the unwanted bytes.
constexpr int DrainTimeout = 100;

[[noreturn]] void NoConnection()
{
    RaiseError(E_NOCONNECTION, SNoConnection());
}

} // namespace

TPrinterProtocol::TPrinterProtocol(ISerialPortPtr APort, TConnectionParamsPtr AParams)
    : FPort(std::move(APort)), FParams(std::move(AParams))
{
    // With ENQSent false, the first Send always runs the handshake, even when DoNotSendENQ is set.
    FParams->ENQSent = false;
}

QByteArray TPrinterProtocol::Encode(const QByteArray &Data)
{
    return EncodeStd(Data);
}

// In a protocol 0 frame, bytes 2 and 3 are the first two data bytes. For such a command, only STX,
// LEN, FE and E9 are logged.
void TPrinterProtocol::LogTx(const QByteArray &Frame) const
{
    // Bytes FE E9 open a command whose parameters stay out of the log.
    if (Frame.size() > 4 && Frame.at(2) == char(0xFE) && Frame.at(3) == char(0xE9))
        FLogger.WriteTxData(Frame.left(4));
    else
        FLogger.WriteTxData(Frame);
}

int TPrinterProtocol::ReadAckChar()
{
    // Up to three bytes are tried. Any byte other than ACK, NAK or ENQ is skipped, and a read
    // failure ends the search at once, so timeouts and garbage both give NoControlByte.
    for (int attempt = 0; attempt < 3; ++attempt) {
        FLogger.Debug(QStringLiteral("ReadAckChar try"));
        char c;
        if (!FPort->ReadChar(c))
            return NoControlByte;
        FLogger.WriteRxData(QByteArray(1, c));
        // 0xFF is a prefix: the byte after it is tested instead. For example, FF 06 gives ACK in
        // one attempt.
        if (c == char(0xFF)) {
            if (!FPort->ReadChar(c))
                return NoControlByte;
            FLogger.WriteRxData(QByteArray(1, c));
        }
        if (c == ACK || c == NAK || c == ENQ)
            return quint8(c);
    }
    return NoControlByte;
}

void TPrinterProtocol::ReadBadAnswer()
{
    FLogger.Debug(QStringLiteral("ReadBadAnswer"));
    FPort->SetCmdTimeout(DrainTimeout);
    char c;
    // Stops at the first read that fails (100 ms with nothing) or after 4096 bytes. Either way,
    // the normal time-out is restored afterwards, not the one set before.
    for (int i = 0; i < DrainLimit && FPort->ReadChar(c); ++i) {
    }
    FPort->SetCmdTimeout(FParams->Timeout);
}

bool TPrinterProtocol::ReadAnswerData()
{
    FOutput.clear();
    try {
        char c;
        // The first two bytes are read with whatever time-out the caller set (Command.Timeout when
        // called from Send). Everything after LEN is read with FParams->Timeout.
        if (!FPort->ReadChar(c) || c != STX)
            return false;
        FRawOutput.append(c);
        char len;
        if (!FPort->ReadChar(len))
            return false;
        FRawOutput.append(len);
        FPort->SetCmdTimeout(FParams->Timeout);
        // LEN 0x03 asks for four bytes: three of data and the check byte. FRawOutput is not
        // cleared here, so a second read after NAK adds to it, and only the latest frame is
        // logged.
        const QByteArray rest = FPort->ReadEx(quint8(len) + 1, FParams->Timeout);
        FRawOutput.append(rest);
        FLogger.WriteRxData(FRawOutput.right(rest.size() + 2));
        const QByteArray data = rest.left(rest.size() - 1);
        // The size test comes first, so rest.back() is only reached when rest holds at least the
        // check byte.
        if (rest.size() != quint8(len) + 1 || StdLrc(data) != rest.back()) {
            // NAK keeps the answer on the device; the caller asks for it again with ENQ.
            FPort->Write(QByteArray(1, NAK));
            FLogger.Error(QStringLiteral("ReadAnswerData: invalid LRC"));
            return false;
        }
        FPort->Write(QByteArray(1, ACK));
        FOutput = data;
        return true;
    } catch (const std::exception &e) {
        FLogger.Error(QStringLiteral("ReadAnswerData: ") + QString::fromUtf8(e.what()));
        return false;
    }
}

void TPrinterProtocol::Reconnect()
{
    FLogger.Debug(QStringLiteral("Reconnect"));
    try {
        FPort->Close();
        FPort->Open();
        FPort->SetCmdTimeout(FParams->Timeout);
    } catch (const std::exception &e) {
        // A failed reopen is only logged. The ENQ loop goes on and counts it against MaxENQCount.
        FLogger.Error(QStringLiteral("Reconnect: Port opening error: ") + QString::fromUtf8(e.what()));
    }
}

void TPrinterProtocol::SendENQ(bool Before)
{
    // Skipping the handshake is only for the one before a command: after an unanswered
    // command it is what collects the answer.
    if (Before && FParams->DoNotSendENQ && FParams->ENQSent)
        return;
    // i counts ENQs answered by nothing usable, and j counts answers read after ACK. Exceeding
    // MaxENQCount or MaxAnsCount raises. For example, with MaxENQCount 3 the fourth such failure
    // raises.
    int i = 0;
    int j = 0;
    for (;;) {
        FPort->Write(QByteArray(1, ENQ));
        FLogger.WriteTxData(QByteArray(1, ENQ));
        const int c = ReadAckChar();
        if (c == ACK) {
            FLogger.Debug(QStringLiteral("_ Got ACK. ReadAnswerData (%1/%2)").arg(j + 1).arg(FParams->MaxAnsCount));
            // Before a command, ACK means an old answer was waiting. It is read and dropped, and
            // ENQ repeats until NAK says nothing is left. After a command, the first good answer
            // ends the loop.
            if (!ReadAnswerData())
                FLogger.Debug(QStringLiteral("No answer. Repeat answer reading"));
            else if (!Before)
                break;
            ++j;
        } else if (c == NAK) {
            // Before a command NAK is the normal outcome: the device holds no answer.
            if (Before)
                break;
            FLogger.Error(QStringLiteral("Device has no answer"));
            NoConnection();
        } else if (c == NoControlByte) {
            Reconnect();
            ++i;
            FLogger.Debug(QStringLiteral("EnqCount = %1").arg(i));
            FLogger.Debug(QStringLiteral("MaxEnqCount = %1").arg(FParams->MaxENQCount));
        } else {
            ++i;
            ReadBadAnswer();
        }
        if (i > FParams->MaxENQCount || j > FParams->MaxAnsCount)
            NoConnection();
        FLogger.Debug(QStringLiteral("Repeat ENQ"));
    }
    // Reached only by a normal exit from the loop.
    FParams->ENQSent = true;
}

void TPrinterProtocol::SendFrame(const QByteArray &Frame)
{
    FRawInput = Frame;
    FRawOutput.clear();
    for (int n = 1;; ++n) {
        // The input is purged before each attempt, so a stale byte cannot pass for this frame's
        // ACK.
        FPort->Purge();
        LogTx(Frame);
        FPort->Write(Frame);
        int c = NoControlByte;
        for (int k = 0; k < FParams->MaxAnsCount; ++k) {
            c = ReadAckChar();
            if (c != NoControlByte)
                break;
            FLogger.Debug(QStringLiteral("Repeat reading ACK"));
        }
        if (c == ACK)
            return;
        // ENQ, or no control byte within MaxAnsCount reads, also raises. If MaxAnsCount is 0 or
        // less, no read happens and this always raises.
        if (c != NAK)
            NoConnection();
        ++FParams->NakCount;
        // With CommandRetryCount 3, the third NAK raises. With 1 or less, the first NAK does.
        if (n >= FParams->CommandRetryCount)
            NoConnection();
    }
}

void TPrinterProtocol::Send(TCommandRec &Command)
{
    // The size check comes before the try, so an oversized command leaves ENQSent as it was and
    // touches no port.
    CheckCommandSize(Command.Command, StdMaxData);
    FOutput.clear();
    FRawInput.clear();
    FRawOutput.clear();
    try {
        FPort->Purge();
        FPort->SetCmdTimeout(FParams->Timeout);
        SendENQ(true);
        SendFrame(Encode(Command.Command));
        FPort->SetCmdTimeout(Command.Timeout);
        // An answer that fails once is fetched again with ENQ, unless MaxAnsCount below 2 allows
        // no repeat.
        if (!ReadAnswerData()) {
            if (FParams->MaxAnsCount < 2) {
                FLogger.Debug(QStringLiteral("No Answer. MaxAnsCount = 1"));
                NoConnection();
            }
            FLogger.Debug(QStringLiteral("No Answer. repeat"));
            SendENQ(false);
        }
        // The command is filled only on success. A raise leaves its fields untouched.
        Command.Answer = FOutput;
        Command.TxData = FRawInput;
        Command.RxData = FRawOutput;
    } catch (...) {
        FParams->ENQSent = false;
        throw;
    }
}

IPrinterProtocolPtr TPrinterProtocolStdFactory::Instance(ISerialPortPtr APort, TConnectionParamsPtr AParams) const
{
    return std::make_shared<TPrinterProtocol>(std::move(APort), std::move(AParams));
}

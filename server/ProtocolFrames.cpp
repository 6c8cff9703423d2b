/*
 * Builds and checks the byte layouts of the three protocols without touching a port: the STX frame
 * with its XOR check, the 0x8F frame with a byte-stuffed body, and the 0x82 channel frame.
 * Multi-byte numbers are written low byte first by appendWord. Each encoder checks the data size
 * against its protocol's limit before building.
 */
#include "ProtocolFrames.h"

#include "Checksums.h"
#include "Exceptions.h"
#include "LangUtils.h"

namespace ProtocolFrames {

namespace {

void appendWord(QByteArray &out, quint16 value)
{
    // Little-endian: 0x1234 is written as 34 12.
    out.append(char(value & 0xFF));
    out.append(char(value >> 8));
}

} // namespace

int MaxCommandSize(int protocolType)
{
    // Types other than 1 and 2, including unknown ones, get the protocol 0 limit.
    switch (protocolType) {
    case 1:
        return FramedMaxData;
    case 2:
        return ChannelMaxData;
    default:
        return StdMaxData;
    }
}

QString CommandTooLongText(qsizetype size, int maxSize)
{
    return GetRes("Команда слишком длинная: %1 байт, не более %2")
        .arg(qlonglong(size))
        .arg(maxSize);
}

void CheckCommandSize(const QByteArray &data, int maxSize)
{
    // A command exactly maxSize long is accepted.
    if (data.size() > maxSize)
        throw Exception(CommandTooLongText(data.size(), maxSize));
}

char StdLrc(const QByteArray &data)
{
    return char(quint8(data.size()) ^ Checksums::xorSum(data));
}

QByteArray EncodeStd(const QByteArray &data)
{
    CheckCommandSize(data, StdMaxData);
    QByteArray frame;
    // Three bytes around the data: STX, LEN and the check byte. Three data bytes give a six-byte
    // frame.
    frame.reserve(data.size() + 3);
    frame.append(STX);
    frame.append(char(data.size()));
    frame.append(data);
    frame.append(StdLrc(data));
    return frame;
}

QByteArray Stuff(const QByteArray &body)
{
    QByteArray out;
    // Room for the escapes is only a guess; append grows the array when more bytes are escaped.
    out.reserve(body.size() + body.size() / 8 + 2);
    for (char c : body) {
        // For example, body 01 8F 9F becomes 01 9F 81 9F 83, so 0x8F never appears inside a
        // stuffed body.
        if (c == FrameStart) {
            out.append(FrameEscape);
            out.append(EscapedStart);
        } else if (c == FrameEscape) {
            out.append(FrameEscape);
            out.append(EscapedEscape);
        } else {
            out.append(c);
        }
    }
    return out;
}

char UnescapeByte(char second, bool *ok)
{
    *ok = true;
    if (second == EscapedStart)
        return FrameStart;
    if (second == EscapedEscape)
        return FrameEscape;
    *ok = false;
    return 0;
}

UnstuffResult Unstuff(const char *data, qsizetype size, QByteArray &out)
{
    for (qsizetype i = 0; i < size; ++i) {
        if (data[i] != FrameEscape) {
            out.append(data[i]);
            continue;
        }
        // The lone escape is not appended, so the caller can hand it over again with the bytes
        // that follow.
        if (i + 1 == size)
            return UnstuffResult::PendingEscape;
        bool ok;
        const char c = UnescapeByte(data[++i], &ok);
        // Bytes before the bad escape stay appended to out.
        if (!ok)
            return UnstuffResult::BadEscape;
        out.append(c);
    }
    return UnstuffResult::Ok;
}

QByteArray FramedBody(const QByteArray &data, quint16 frameNumber)
{
    QByteArray body;
    body.reserve(data.size() + 6);
    // LEN counts the two-byte frame number too. Three data bytes give LEN 5, written 05 00.
    appendWord(body, quint16(data.size() + 2));
    appendWord(body, frameNumber);
    body.append(data);
    return body;
}

quint16 FramedCrc(const QByteArray &body)
{
    return Checksums::crc16CcittFalse(body);
}

QByteArray EncodeFramed(const QByteArray &data, quint16 frameNumber)
{
    // Empty data always gives the sync frame, whatever the frame number.
    if (data.isEmpty())
        return EncodeFramedSync();
    CheckCommandSize(data, FramedMaxData);
    QByteArray body = FramedBody(data, frameNumber);
    appendWord(body, FramedCrc(body));
    // The CRC is stuffed with the body; only the start byte is added unstuffed.
    return FrameStart + Stuff(body);
}

QByteArray EncodeFramedSync()
{
    // The sync body is two zero bytes, LEN 0, with no frame number or data.
    QByteArray body(2, '\0');
    appendWord(body, FramedCrc(body));
    return FrameStart + Stuff(body);
}

quint16 ChannelCrc(const char *from, qsizetype size)
{
    return Checksums::crc16Cms(from, size);
}

QByteArray EncodeChannel(const QByteArray &data, quint8 frameNumber, quint8 channel)
{
    CheckCommandSize(data, ChannelMaxData);
    QByteArray frame;
    frame.reserve(data.size() + 7);
    frame.append(ChannelFrameStart);
    frame.append(char(channel));
    frame.append(char(frameNumber));
    // Unlike protocol 1, LEN here is the data size alone. The 0xFFFF limit keeps it within two
    // bytes.
    appendWord(frame, quint16(data.size()));
    frame.append(data);
    // The CRC covers the channel byte to the end of the data and leaves out the 0x82 start byte.
    appendWord(frame, ChannelCrc(frame.constData() + 1, frame.size() - 1));
    return frame;
}

} // namespace ProtocolFrames

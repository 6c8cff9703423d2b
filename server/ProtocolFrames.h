#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// Frame layouts of the three device protocols: pure functions, no port.
namespace ProtocolFrames {

// Protocol 0: STX, LEN, data, XOR of LEN and data.
inline constexpr char STX = 0x02;
inline constexpr char ENQ = 0x05;
inline constexpr char ACK = 0x06;
inline constexpr char NAK = 0x15;
inline constexpr int StdMaxData = 0xFF;

// Protocol 1: 0x8F, then the stuffed body LEN (data + 2), frame number, data, CRC-16/CCITT-FALSE;
// all numbers little-endian.
inline constexpr char FrameStart = char(0x8F);
inline constexpr char FrameEscape = char(0x9F);
inline constexpr char EscapedStart = char(0x81);
inline constexpr char EscapedEscape = char(0x83);
inline constexpr int FramedMaxData = 0xFFFF - 2;

// Protocol 2: selection 0x90/0x91, then 0x82, channel, frame number, LEN, data and CRC-16/CMS
// over channel to data.
inline constexpr char ProtocolSelect = char(0x90);
inline constexpr char ProtocolSelected = char(0x91);
inline constexpr char ChannelFrameStart = char(0x82);
inline constexpr int ChannelMaxData = 0xFFFF;

// Largest command of a protocol type (by the same mapping as the factory).
int MaxCommandSize(int protocolType);
// The text of the refusal of a command longer than maxSize.
QString CommandTooLongText(qsizetype size, int maxSize);
// Raises that refusal (Exception) when data is longer than maxSize.
void CheckCommandSize(const QByteArray &data, int maxSize);

char StdLrc(const QByteArray &data); // XOR of the length byte and the data
QByteArray EncodeStd(const QByteArray &data);

QByteArray Stuff(const QByteArray &body);
enum class UnstuffResult { Ok, PendingEscape, BadEscape };
// Appends the unstuffed bytes to out. A trailing lone 0x9F is left out (PendingEscape); an
// escape followed by any byte other than 0x81 and 0x83 stops with BadEscape.
UnstuffResult Unstuff(const char *data, qsizetype size, QByteArray &out);
char UnescapeByte(char second, bool *ok); // the byte 0x9F + second stands for

QByteArray FramedBody(const QByteArray &data, quint16 frameNumber); // LEN, number, data
quint16 FramedCrc(const QByteArray &body);
QByteArray EncodeFramed(const QByteArray &data, quint16 frameNumber);
QByteArray EncodeFramedSync();
inline quint16 NextFramedNumber(quint16 n) { return n == 0xFFFF ? 0 : quint16(n + 1); }

QByteArray EncodeChannel(const QByteArray &data, quint8 frameNumber, quint8 channel = 0);
quint16 ChannelCrc(const char *from, qsizetype size); // over channel .. end of data
inline quint8 NextChannelNumber(quint8 n) { return n >= 255 ? 1 : quint8(n + 1); }

} // namespace ProtocolFrames

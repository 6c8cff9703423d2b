#pragma once

// The framed binary protocol of the TCP access (docs/tcp-protocol.md): blocks of a 12-byte
// header (magic "TV", version, kind, request identifier, payload length; numbers big-endian)
// and a payload of at most MaxPayload bytes.

#include "Dispatch.h"
#include "Exceptions.h"

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <optional>

namespace TarvoWire {

constexpr quint8 Magic0 = 'T';
constexpr quint8 Magic1 = 'V';
constexpr quint8 Version = 1;
constexpr int HeaderSize = 12;
constexpr quint32 MaxPayload = 1u << 20;
constexpr int MaxArgs = 64;
constexpr int MaxObjectsPerConnection = 64;

enum Kind : quint8 {
    kCreateObject = 0x01,
    kGetIDOfName = 0x02,
    kInvoke = 0x03,
    kRelease = 0x04,
    kPing = 0x05,
    kObjectCreated = 0x81,
    kDispID = 0x82,
    kInvokeResult = 0x83,
    kReleased = 0x84,
    kPong = 0x85,
    kError = 0xFF,
};

enum Selector : quint8 { selDispID = 0, selName = 1 };

// Status of a protocol violation, sent in the last block before the server closes.
constexpr quint32 E_PROTOCOL = 0x80010109u;
// Status of a refused object creation when a connection holds MaxObjectsPerConnection objects.
constexpr quint32 E_TOOMANYOBJECTS = 0x8007000Eu;
// Client-side status of a broken or timed-out connection (never on the wire).
constexpr quint32 E_CONNECTION = 0x800706BAu;

// A block that breaks the protocol (the server closes the connection).
class EWireError : public Exception
{
public:
    using Exception::Exception;
};

struct Header
{
    quint8 Version = TarvoWire::Version;
    quint8 Kind = 0;
    quint32 RequestID = 0;
    quint32 Length = 0;
};

struct Block
{
    quint8 Kind = 0;
    quint32 RequestID = 0;
    QByteArray Payload;
};

QByteArray EncodeBlock(const Block &block);
// Reads a header from HeaderSize bytes; raises EWireError for a wrong magic, an unknown version
// or a length above maxPayload.
Header ParseHeader(const char *bytes, quint32 maxPayload = MaxPayload);

// Collects bytes from a stream and hands out whole blocks.
class BlockReader
{
public:
    explicit BlockReader(quint32 maxPayload = MaxPayload) : m_maxPayload(maxPayload) {}
    void Append(const QByteArray &bytes) { m_buffer.append(bytes); }
    // The next whole block, or nothing while it is incomplete; raises EWireError.
    std::optional<Block> Next();
    qsizetype Pending() const { return m_buffer.size(); }

private:
    QByteArray m_buffer;
    quint32 m_maxPayload;
};

class Writer
{
public:
    Writer &U8(quint8 v);
    Writer &U32(quint32 v);
    Writer &I32(qint32 v);
    Writer &I64(qint64 v);
    Writer &F64(double v);
    Writer &Str(const QString &v);
    Writer &Bytes(const QByteArray &v);
    // A typed value: Empty, Int32, String, Bool, Double, Int64 or Bytes by the variant's type;
    // raises EWireError for a variant of another type.
    Writer &Value(const QVariant &v);
    const QByteArray &Data() const { return m_data; }

private:
    QByteArray m_data;
};

// Raises EWireError when the payload ends early or holds an unknown value type.
class Reader
{
public:
    explicit Reader(const QByteArray &data) : m_data(data) {}
    quint8 U8();
    quint32 U32();
    qint32 I32();
    qint64 I64();
    double F64();
    QString Str();
    QByteArray Bytes();
    QVariant Value();
    bool AtEnd() const { return m_pos == m_data.size(); }
    // Raises unless the whole payload was read.
    void End() const;

private:
    const char *Take(qsizetype n);
    const QByteArray &m_data;
    qsizetype m_pos = 0;
};

// The wire type of a variant (Empty for an invalid one); raises EWireError for other types.
TVarType TypeOf(const QVariant &v);

} // namespace TarvoWire

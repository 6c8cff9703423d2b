/*
 * Encodes and decodes the blocks and payload values of the TCP protocol. EncodeBlock puts the
 * 12-byte header in front of a payload. BlockReader buffers the incoming stream bytes and, through
 * ParseHeader, cuts off one whole block at a time. Writer appends big-endian numbers,
 * length-prefixed UTF-8 strings and byte arrays, and type-tagged values whose tag TypeOf chooses.
 * Reader walks a payload in the same order with a moving position and raises EWireError when the
 * payload runs short or holds an unknown tag; End then checks that nothing was left unread.
 */
#include "TarvoWire.h"

#include <QtEndian>

#include <cstring>

namespace TarvoWire {

QByteArray EncodeBlock(const Block &block)
{
    // The header is zero-filled to HeaderSize first so that the numbers can be written in place at
    // offsets 4 and 8; the payload follows, so a 5-byte payload gives a 17-byte block.
    QByteArray out(HeaderSize, '\0');
    out[0] = char(Magic0);
    out[1] = char(Magic1);
    out[2] = char(Version);
    out[3] = char(block.Kind);
    qToBigEndian<quint32>(block.RequestID, out.data() + 4);
    // The length written is the payload's size, which ParseHeader on the receiving side compares
    // with its maxPayload.
    qToBigEndian<quint32>(quint32(block.Payload.size()), out.data() + 8);
    out.append(block.Payload);
    return out;
}

// Precondition: bytes holds at least HeaderSize bytes. The checks follow the header's order, so a
// block with both a bad magic and a bad version reports the magic.
Header ParseHeader(const char *bytes, quint32 maxPayload)
{
    if (quint8(bytes[0]) != Magic0 || quint8(bytes[1]) != Magic1)
        throw EWireError(QStringLiteral("bad magic"));
    Header h;
    h.Version = quint8(bytes[2]);
    if (h.Version != Version)
        throw EWireError(QStringLiteral("unsupported version %1").arg(h.Version));
    h.Kind = quint8(bytes[3]);
    h.RequestID = qFromBigEndian<quint32>(bytes + 4);
    h.Length = qFromBigEndian<quint32>(bytes + 8);
    // An oversized block is refused from its header alone, before its payload has been buffered.
    if (h.Length > maxPayload)
        throw EWireError(QStringLiteral("block of %1 bytes, at most %2").arg(h.Length).arg(maxPayload));
    return h;
}

std::optional<Block> BlockReader::Next()
{
    if (m_buffer.size() < HeaderSize)
        return std::nullopt;
    // The header is parsed, and may raise, as soon as 12 bytes are buffered; a call that returns
    // nothing because the payload is incomplete parses the same header again next time.
    const Header h = ParseHeader(m_buffer.constData(), m_maxPayload);
    if (m_buffer.size() < HeaderSize + qsizetype(h.Length))
        return std::nullopt;
    Block block{h.Kind, h.RequestID, m_buffer.mid(HeaderSize, h.Length)};
    // Only the consumed block is removed; bytes of a following block stay, so callers call Next
    // again until it returns nothing.
    m_buffer.remove(0, HeaderSize + h.Length);
    return block;
}

Writer &Writer::U8(quint8 v)
{
    m_data.append(char(v));
    return *this;
}

Writer &Writer::U32(quint32 v)
{
    char b[4];
    qToBigEndian<quint32>(v, b);
    m_data.append(b, 4);
    return *this;
}

Writer &Writer::I32(qint32 v)
{
    return U32(quint32(v));
}

Writer &Writer::I64(qint64 v)
{
    char b[8];
    qToBigEndian<quint64>(quint64(v), b);
    m_data.append(b, 8);
    return *this;
}

Writer &Writer::F64(double v)
{
    // The double's bit pattern goes out as a 64-bit big-endian integer; memcpy copies the bits
    // without converting the value.
    quint64 bits;
    std::memcpy(&bits, &v, 8);
    return I64(qint64(bits));
}

Writer &Writer::Str(const QString &v)
{
    return Bytes(v.toUtf8());
}

Writer &Writer::Bytes(const QByteArray &v)
{
    // A 4-byte byte count comes first, then the bytes: "ab" becomes 00 00 00 02 'a' 'b'.
    U32(quint32(v.size()));
    m_data.append(v);
    return *this;
}

TVarType TypeOf(const QVariant &v)
{
    // A null string or byte array keeps its type, so it travels as an empty String or Bytes; any
    // other null or invalid variant becomes Empty.
    if (!v.isValid() || v.isNull())
        return v.typeId() == QMetaType::QString ? TVarType::String
             : v.typeId() == QMetaType::QByteArray ? TVarType::Bytes : TVarType::Empty;
    switch (v.typeId()) {
    case QMetaType::Int: return TVarType::Int32;
    // An unsigned 32-bit value can exceed qint32's range, so it goes out as Int64; 3000000000
    // stays positive.
    case QMetaType::UInt: return TVarType::Int64;
    case QMetaType::LongLong: case QMetaType::ULongLong: return TVarType::Int64;
    case QMetaType::QString: return TVarType::String;
    case QMetaType::Bool: return TVarType::Bool;
    case QMetaType::Double: case QMetaType::Float: return TVarType::Double;
    case QMetaType::QByteArray: return TVarType::Bytes;
    default: break;
    }
    throw EWireError(QStringLiteral("no wire type for %1").arg(QString::fromLatin1(v.typeName())));
}

Writer &Writer::Value(const QVariant &v)
{
    const TVarType type = TypeOf(v);
    // The type tag byte comes first, then the value in its type's format; Empty adds no further
    // bytes.
    U8(quint8(type));
    switch (type) {
    case TVarType::Empty: break;
    case TVarType::Int32: I32(v.toInt()); break;
    case TVarType::String: Str(v.toString()); break;
    case TVarType::Bool: U8(v.toBool() ? 1 : 0); break;
    case TVarType::Double: F64(v.toDouble()); break;
    case TVarType::Int64: I64(v.toLongLong()); break;
    case TVarType::Bytes: Bytes(v.toByteArray()); break;
    }
    return *this;
}

const char *Reader::Take(qsizetype n)
{
    // The check runs before m_pos moves: a negative n, or one larger than what is left, raises and
    // leaves the position unchanged.
    if (n < 0 || m_data.size() - m_pos < n)
        throw EWireError(QStringLiteral("payload ends early"));
    const char *p = m_data.constData() + m_pos;
    m_pos += n;
    return p;
}

quint8 Reader::U8()
{
    return quint8(*Take(1));
}

quint32 Reader::U32()
{
    return qFromBigEndian<quint32>(Take(4));
}

qint32 Reader::I32()
{
    return qint32(U32());
}

qint64 Reader::I64()
{
    return qint64(qFromBigEndian<quint64>(Take(8)));
}

double Reader::F64()
{
    const quint64 bits = quint64(I64());
    double v;
    std::memcpy(&v, &bits, 8);
    return v;
}

QByteArray Reader::Bytes()
{
    const quint32 size = U32();
    // The declared size is compared with the bytes left before Take; a prefix of 100 with 10 bytes
    // left raises.
    if (size > quint32(m_data.size() - m_pos))
        throw EWireError(QStringLiteral("payload ends early"));
    const char *p = Take(qsizetype(size));
    return QByteArray(p, qsizetype(size));
}

QString Reader::Str()
{
    return QString::fromUtf8(Bytes());
}

QVariant Reader::Value()
{
    const quint8 type = U8();
    // A tag byte with no matching case falls out of the switch to the throw below.
    switch (TVarType(type)) {
    case TVarType::Empty: return QVariant();
    case TVarType::Int32: return QVariant(I32());
    case TVarType::String: return QVariant(Str());
    case TVarType::Bool: {
        const quint8 b = U8();
        if (b > 1)
            throw EWireError(QStringLiteral("bad boolean %1").arg(b));
        return QVariant(b != 0);
    }
    case TVarType::Double: return QVariant(F64());
    case TVarType::Int64: return QVariant(I64());
    case TVarType::Bytes: return QVariant(Bytes());
    }
    throw EWireError(QStringLiteral("unknown value type %1").arg(type));
}

void Reader::End() const
{
    // Callers use this after reading every field, so trailing bytes count as a violation; the
    // message gives how many were left.
    if (!AtEnd())
        throw EWireError(QStringLiteral("%1 bytes after the payload").arg(m_data.size() - m_pos));
}

} // namespace TarvoWire

#include "VelmoState.h"

#include "Checksums.h"
#include "MoCatalog.h"
#include "VelmoStateCheck.h"
#include "VelmoStateFields.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborStreamReader>
#include <QCborValue>
#include <QCryptographicHash>
#include <QTimeZone>
#include <QtEndian>

#include <sqlite3.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>

using namespace VelmoStateKinds;

namespace {

QString tr_(const char *text)
{
    return MoCatalog::tr_(text);
}

template <class> constexpr bool NoEncoding = false;

// A date-time as its wall-clock day and time and how they are meant; exact whatever the zone of
// the computer that reads it.
QCborValue putDateTime(const QDateTime &t)
{
    if (!t.isValid())
        return QCborValue(nullptr);
    // Only a fixed offset is asked for: for local time it would cost a look at the time zone.
    const int offset = t.timeSpec() == Qt::OffsetFromUTC ? t.offsetFromUtc() : 0;
    QCborArray a{t.date().toJulianDay(), t.time().msecsSinceStartOfDay(), int(t.timeSpec()), offset};
    if (t.timeSpec() == Qt::TimeZone)
        a.append(t.timeZone().id());
    return a;
}

bool getDateTime(const QCborValue &c, QDateTime &t)
{
    if (c.isNull()) {
        t = QDateTime();
        return true;
    }
    const QCborArray a = c.toArray();
    if (!c.isArray() || a.size() < 4 || !a[0].isInteger() || !a[1].isInteger() || !a[2].isInteger() || !a[3].isInteger())
        return false;
    // Each part checked before it becomes one: a time of day past its end, a kind of time Qt
    // does not have, an offset no zone has are a damaged file.
    constexpr qint64 Day = 24 * 3600 * 1000;
    constexpr qint64 MaxOffset = 14 * 3600;
    const qint64 ms = a[1].toInteger();
    const qint64 kind = a[2].toInteger();
    const qint64 offset = a[3].toInteger();
    if (ms < 0 || ms >= Day || kind < Qt::LocalTime || kind > Qt::TimeZone || offset < -MaxOffset || offset > MaxOffset)
        return false;
    const QDate date = QDate::fromJulianDay(a[0].toInteger());
    const QTime time = QTime::fromMSecsSinceStartOfDay(int(ms));
    if (kind == Qt::TimeZone) {
        // A zone is read from a file named by its id: only one the system lists (or its own) is
        // taken, never a path.
        const QByteArray id = a.at(4).toByteArray();
        if (!QTimeZone::isTimeZoneIdAvailable(id) && id != QTimeZone::systemTimeZoneId())
            return false;
        t = QDateTime(date, time, QTimeZone(id));
    } else {
        t = QDateTime(date, time, Qt::TimeSpec(kind), int(offset));
    }
    return t.isValid();
}

// A variant as its type's name and its value.
QCborValue putVariant(const QVariant &v)
{
    if (!v.isValid())
        return QCborValue(nullptr);
    const QByteArray type = v.metaType().name();
    QCborValue value;
    switch (v.metaType().id()) {
    case QMetaType::Bool: value = v.toBool(); break;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong: value = v.toLongLong(); break;
    case QMetaType::ULongLong: value = qint64(v.toULongLong()); break;
    case QMetaType::Double: value = v.toDouble(); break;
    case QMetaType::QString: value = v.toString(); break;
    case QMetaType::QByteArray: value = v.toByteArray(); break;
    case QMetaType::QDate: value = v.toDate().isValid() ? QCborValue(v.toDate().toJulianDay()) : QCborValue(nullptr); break;
    case QMetaType::QDateTime: value = putDateTime(v.toDateTime()); break;
    default:
        if (v.metaType() != QMetaType::fromType<Currency>()) {
            // The state holds none: it would not be read back, and a file must not name a type
            // for the reader to make.
            qWarning("The emulated device's state holds a value of type %s, which its file does not keep",
                     v.metaType().name());
            return QCborValue(nullptr);
        }
        value = qint64(v.value<Currency>().raw());
    }
    return QCborArray{QString::fromLatin1(type), value};
}

bool getVariant(const QCborValue &c, QVariant &v)
{
    if (c.isNull()) {
        v = QVariant();
        return true;
    }
    const QCborArray a = c.toArray();
    if (!c.isArray() || a.size() != 2 || !a[0].isString())
        return false;
    const QMetaType type = QMetaType::fromName(a[0].toString().toLatin1());
    const QCborValue value = a[1];
    auto integer = [&](auto kind) {
        if (!value.isInteger())
            return false;
        v = QVariant::fromValue(decltype(kind)(value.toInteger()));
        return true;
    };
    switch (type.id()) {
    case QMetaType::Bool:
        v = value.toBool();
        return value.isBool();
    case QMetaType::Int: return integer(int());
    case QMetaType::UInt: return integer(uint());
    case QMetaType::LongLong: return integer(qlonglong());
    case QMetaType::ULongLong: return integer(qulonglong());
    case QMetaType::Double:
        v = value.toDouble();
        return value.isDouble();
    case QMetaType::QString:
        v = value.toString();
        return value.isString();
    case QMetaType::QByteArray:
        v = value.toByteArray();
        return value.isByteArray();
    case QMetaType::QDate:
        if (!value.isNull() && !value.isInteger())
            return false;
        v = value.isNull() ? QDate() : QDate::fromJulianDay(value.toInteger());
        return true;
    case QMetaType::QDateTime: {
        QDateTime t;
        if (!getDateTime(value, t))
            return false;
        v = t;
        return true;
    }
    default:
        if (type != QMetaType::fromType<Currency>() || !value.isInteger())
            return false;
        v = QVariant::fromValue(Currency::fromRaw(value.toInteger()));
        return true;
    }
}

// CBOR (RFC 8949) written straight into bytes: what the state needs of it. A device holds
// thousands of values; a tree of them, or a stream device under a writer, costs more than the
// file itself.
class CborOut
{
public:
    QByteArray bytes;

    void head(quint8 major, quint64 n)
    {
        const auto type = char(major << 5);
        if (n < 24) {
            bytes.append(char(type | char(n)));
        } else if (n <= 0xFF) {
            bytes.append(char(type | 24)).append(char(n));
        } else if (n <= 0xFFFF) {
            bytes.append(char(type | 25));
            big<quint16>(quint16(n));
        } else if (n <= 0xFFFFFFFFu) {
            bytes.append(char(type | 26));
            big<quint32>(quint32(n));
        } else {
            bytes.append(char(type | 27));
            big<quint64>(n);
        }
    }
    void integer(qint64 v) { v >= 0 ? head(0, quint64(v)) : head(1, quint64(-1 - v)); }
    void boolean(bool v) { bytes.append(char(v ? 0xF5 : 0xF4)); }
    void null() { bytes.append(char(0xF6)); }
    void real(double v)
    {
        quint64 bits;
        std::memcpy(&bits, &v, sizeof bits);
        bytes.append(char(0xFB));
        big<quint64>(bits);
    }
    void text(const QString &v)
    {
        const QByteArray utf8 = v.toUtf8();
        head(3, quint64(utf8.size()));
        bytes += utf8;
    }
    void name(const char *latin1)
    {
        const auto size = std::strlen(latin1);
        head(3, size);
        bytes.append(latin1, qsizetype(size));
    }
    void binary(const QByteArray &v)
    {
        head(2, quint64(v.size()));
        bytes += v;
    }
    void array(qsizetype size) { head(4, quint64(size)); }
    void beginMap() { bytes.append(char(0xBF)); } // of an indefinite length, ended by endMap
    void endMap() { bytes.append(char(0xFF)); }
    void value(const QCborValue &v) { bytes += v.toCbor(); }

private:
    template <class U> void big(U v)
    {
        char b[sizeof(U)];
        qToBigEndian<U>(v, b);
        bytes.append(b, qsizetype(sizeof b));
    }
};

template <class T> void put(CborOut &out, const T &v)
{
    if constexpr (VelmoStateStruct<T>) {
        out.beginMap();
        velmoStateFields(
            [&](const char *name, const auto &field) {
                out.name(name);
                put(out, field);
            },
            v);
        out.endMap();
    } else if constexpr (std::is_same_v<T, bool>) {
        out.boolean(v);
    } else if constexpr (std::is_enum_v<T> || std::is_integral_v<T>) {
        out.integer(qint64(v)); // a quint64 keeps its bits
    } else if constexpr (std::is_floating_point_v<T>) {
        out.real(double(v));
    } else if constexpr (std::is_same_v<T, QString>) {
        out.text(v);
    } else if constexpr (std::is_same_v<T, QByteArray>) {
        out.binary(v);
    } else if constexpr (std::is_same_v<T, Currency>) {
        out.integer(v.raw());
    } else if constexpr (std::is_same_v<T, QDate>) {
        if (v.isValid())
            out.integer(v.toJulianDay());
        else
            out.null();
    } else if constexpr (std::is_same_v<T, QDateTime>) {
        out.value(putDateTime(v));
    } else if constexpr (std::is_same_v<T, QVariant>) {
        out.value(putVariant(v));
    } else if constexpr (IsOptional<T>::value) {
        out.array(v ? 1 : 0);
        if (v)
            put(out, *v);
    } else if constexpr (IsList<T>::value || IsFixed<T>::value) {
        out.array(qsizetype(std::size(v)));
        for (const auto &e : v)
            put(out, e);
    } else if constexpr (IsKeyed<T>::value) {
        // Key, value, key, value: keys need not be texts.
        out.array(v.size() * 2);
        for (auto it = v.cbegin(); it != v.cend(); ++it) {
            put(out, it.key());
            put(out, it.value());
        }
    } else {
        static_assert(NoEncoding<T>, "the state file has no encoding for this type: add one here");
    }
}

template <class T> QByteArray cbor(const T &v)
{
    CborOut out;
    put(out, v);
    return out.bytes;
}

// What decoding a body may still build, in bytes of the elements its lists and maps make (a
// one-byte map in the body becomes a whole struct); none while no body is being decoded.
thread_local qint64 *decodeAllowance = nullptr;

// Takes n elements of T, each with what its container spends on it besides, from the allowance;
// false once it is spent.
template <class T> bool allow(qsizetype n, qint64 overhead = 0)
{
    if (!decodeAllowance)
        return true;
    *decodeAllowance -= qint64(n) * (qint64(sizeof(T)) + overhead);
    return *decodeAllowance >= 0;
}

template <class T> bool get(const QCborValue &c, T &v)
{
    if constexpr (VelmoStateStruct<T>) {
        if (!c.isMap())
            return false;
        const QCborMap map = c.toMap();
        bool ok = true;
        velmoStateFields(
            [&](const char *name, auto &field) {
                // A field the file lacks keeps the value it has.
                const QCborValue value = map.value(QLatin1String(name));
                if (ok && !value.isUndefined())
                    ok = get(value, field);
            },
            v);
        return ok;
    } else if constexpr (std::is_same_v<T, bool>) {
        v = c.toBool();
        return c.isBool();
    } else if constexpr (std::is_enum_v<T>) {
        if (!c.isInteger() || !velmoStateEnumValue<T>(c.toInteger()))
            return false;
        v = T(c.toInteger());
        return true;
    } else if constexpr (std::is_integral_v<T>) {
        if (!c.isInteger())
            return false;
        const qint64 n = c.toInteger();
        if constexpr (sizeof(T) < sizeof(qint64) || std::is_signed_v<T>) {
            if (n < qint64(std::numeric_limits<T>::min()) || n > qint64(std::numeric_limits<T>::max()))
                return false;
        }
        v = T(n);
        return true;
    } else if constexpr (std::is_floating_point_v<T>) {
        v = T(c.toDouble());
        return c.isDouble();
    } else if constexpr (std::is_same_v<T, QString>) {
        v = c.toString();
        return c.isString();
    } else if constexpr (std::is_same_v<T, QByteArray>) {
        v = c.toByteArray();
        return c.isByteArray();
    } else if constexpr (std::is_same_v<T, Currency>) {
        // Asked only of an integer: Qt's conversion of another number to one may overflow.
        if (!c.isInteger())
            return false;
        v = Currency::fromRaw(c.toInteger());
        return true;
    } else if constexpr (std::is_same_v<T, QDate>) {
        if (!c.isNull() && !c.isInteger())
            return false;
        v = c.isNull() ? QDate() : QDate::fromJulianDay(c.toInteger());
        return true;
    } else if constexpr (std::is_same_v<T, QDateTime>) {
        return getDateTime(c, v);
    } else if constexpr (std::is_same_v<T, QVariant>) {
        return getVariant(c, v);
    } else if constexpr (IsOptional<T>::value) {
        const QCborArray a = c.toArray();
        if (!c.isArray() || a.size() > 1)
            return false;
        if (a.isEmpty()) {
            v.reset();
            return true;
        }
        typename T::value_type value{};
        if (!get(a.at(0), value))
            return false;
        v = std::move(value);
        return true;
    } else if constexpr (IsList<T>::value) {
        const QCborArray a = c.toArray();
        if (!c.isArray() || !allow<typename T::value_type>(a.size()))
            return false;
        T list;
        list.reserve(a.size());
        for (const QCborValue &e : a) {
            typename T::value_type value{};
            if (!get(e, value))
                return false;
            list.append(std::move(value));
        }
        v = std::move(list);
        return true;
    } else if constexpr (IsFixed<T>::value) {
        const QCborArray a = c.toArray();
        if (!c.isArray() || std::size_t(a.size()) != fixedSize<T>)
            return false;
        for (std::size_t i = 0; i < fixedSize<T>; ++i)
            if (!get(a.at(qsizetype(i)), v[i]))
                return false;
        return true;
    } else if constexpr (IsKeyed<T>::value) {
        const QCborArray a = c.toArray();
        constexpr qint64 MapNode = 32; // a node's links
        if (!c.isArray() || a.size() % 2 != 0
            || !allow<std::pair<typename T::key_type, typename T::mapped_type>>(a.size() / 2, MapNode))
            return false;
        T map;
        for (qsizetype i = 0; i < a.size(); i += 2) {
            typename T::key_type key{};
            typename T::mapped_type value{};
            if (!get(a.at(i), key) || !get(a.at(i + 1), value))
                return false;
            map.insert(key, std::move(value));
        }
        v = std::move(map);
        return true;
    } else {
        static_assert(NoEncoding<T>, "the state file has no encoding for this type: add one here");
    }
}

template <class T> bool same(const T &a, const T &b)
{
    if constexpr (VelmoStateStruct<T>) {
        bool equal = true;
        velmoStateFields(
            [&](const char *, const auto &x, const auto &y) {
                if (equal)
                    equal = same(x, y);
            },
            a, b);
        return equal;
    } else if constexpr (std::is_floating_point_v<T>) {
        return a == b || (std::isnan(a) && std::isnan(b));
    } else if constexpr (std::is_same_v<T, QVariant>) {
        return a.metaType() == b.metaType() && a == b;
    } else if constexpr (std::is_same_v<T, QDateTime>) {
        // As the file keeps it: the wall clock and how it is meant. Comparing instants would ask
        // the system's time zone, at a cost every call would pay.
        if (a.isValid() != b.isValid() || a.timeSpec() != b.timeSpec())
            return false;
        if (!a.isValid())
            return true;
        if (a.date() != b.date() || a.time() != b.time())
            return false;
        switch (a.timeSpec()) {
        case Qt::OffsetFromUTC: return a.offsetFromUtc() == b.offsetFromUtc();
        case Qt::TimeZone: return a.timeZone() == b.timeZone();
        default: return true;
        }
    } else if constexpr (IsOptional<T>::value) {
        return a.has_value() == b.has_value() && (!a || same(*a, *b));
    } else if constexpr (IsList<T>::value) {
        // A container a call did not touch still shares its data with the copy kept.
        if (a.isSharedWith(b))
            return true;
        if (a.size() != b.size())
            return false;
        for (qsizetype i = 0; i < a.size(); ++i)
            if (!same(a.at(i), b.at(i)))
                return false;
        return true;
    } else if constexpr (IsFixed<T>::value) {
        for (std::size_t i = 0; i < fixedSize<T>; ++i)
            if (!same(a[i], b[i]))
                return false;
        return true;
    } else if constexpr (std::is_same_v<T, EmuArchive>) {
        // Chunk by chunk: those the copies share are passed over.
        return a.equals(b, [](const EmuDocument &x, const EmuDocument &y) { return same(x, y); });
    } else if constexpr (IsKeyed<T>::value) {
        if (a.isSharedWith(b))
            return true;
        if (a.size() != b.size())
            return false;
        if constexpr (IsMap<T>::value) {
            // In key order, side by side.
            for (auto x = a.cbegin(), y = b.cbegin(); x != a.cend(); ++x, ++y)
                if (x.key() != y.key() || !same(x.value(), y.value()))
                    return false;
        } else {
            for (auto it = a.cbegin(); it != a.cend(); ++it) {
                const auto other = b.constFind(it.key());
                if (other == b.cend() || !same(it.value(), other.value()))
                    return false;
            }
        }
        return true;
    } else {
        return a == b;
    }
}

constexpr char Magic[8] = {'M', 'V', 'E', 'M', 'U', 'D', 'E', 'V'};
constexpr int HeaderSize = 8 + 4 + 4 + 8 + 4;
constexpr int MaxDevices = 64;
// A device with some 200,000 documents in its archive: far more than the state was ever kept with.
constexpr qsizetype MaxBodySize = 64 << 20;
// CBOR nested deeper than this is no state the writer makes (and Qt's reader stops there too).
constexpr int MaxCborNesting = 1024;
// Qt's tree of values spends some 100 bytes on every map and array, also an empty one, and 16 on
// every value. A written body names every field of every struct it holds, so that even its
// smallest maps and arrays (an optional value left empty) come with their field's name: an
// archive's body holds one every 12 bytes. One of a map or an array every byte or two would make
// the tree a hundred times the body.
constexpr qsizetype BytesPerContainer = 4;
// What decoding a body may build (the elements of its lists and maps) per byte of it, and besides
// (the standard devices it starts from are not counted): a written archive takes 1.4 per byte.
constexpr qint64 DecodedPerByte = 4;
constexpr qint64 DecodedBesides = 1 << 20;

// While it lives, what decoding (get) may build from a body of that size on this thread.
class DecodeAllowance
{
public:
    explicit DecodeAllowance(qsizetype bodySize) : m_left(DecodedPerByte * bodySize + DecodedBesides)
    {
        decodeAllowance = &m_left;
    }
    ~DecodeAllowance() { decodeAllowance = nullptr; }
    DecodeAllowance(const DecodeAllowance &) = delete;
    DecodeAllowance &operator=(const DecodeAllowance &) = delete;

private:
    qint64 m_left;
};

// Whether a body's CBOR is whole and of the shape a written one has, checked before it is read
// into a tree of values, which would cost many times its size.
// A small body may hold a few containers more than its share (a row of an empty list is a byte).
bool plainShape(const QByteArray &body, qsizetype spare = 0)
{
    QCborStreamReader reader(body);
    qsizetype containers = 0;
    int depth = 0;
    do {
        // The writer tags nothing; a tag would hide what it holds from the count.
        if (reader.isTag())
            return false;
        if (reader.isArray() || reader.isMap()) {
            if (++depth > MaxCborNesting || ++containers > body.size() / BytesPerContainer + spare || !reader.enterContainer())
                return false;
        } else if (!reader.next()) {
            return false;
        }
        while (depth > 0 && !reader.hasNext() && reader.lastError() == QCborError::NoError) {
            if (!reader.leaveContainer())
                return false;
            --depth;
        }
    } while (depth > 0 && reader.lastError() == QCborError::NoError);
    return reader.lastError() == QCborError::NoError;
}

// A row of the database read into a tree of values, held to what a written row is as a file's body
// is: whole and of a written one's shape; while it lives, what decoding builds from it is bounded
// by its size. Empty when the bytes are not such a row.
struct RowValue
{
    static constexpr qsizetype SpareContainersOfARow = 64;

    explicit RowValue(const QByteArray &bytes) : allowance(bytes.size())
    {
        if (!plainShape(bytes, SpareContainersOfARow))
            return;
        QCborParserError error;
        QCborValue parsed = QCborValue::fromCbor(bytes, &error);
        if (error.error == QCborError::NoError)
            value = std::move(parsed);
    }
    explicit operator bool() const { return value.has_value(); }

    DecodeAllowance allowance;
    std::optional<QCborValue> value;
};

template <class T> void keepLast(QList<T> &list)
{
    if (list.size() > VelmoState::LogLimit)
        list = list.mid(list.size() - VelmoState::LogLimit);
}

// The device as the file keeps it: its output-only logs bounded.
EmulatedDevice bounded(EmulatedDevice d)
{
    keepLast(d.printing.log);
    keepLast(d.printing.cuts);
    keepLast(d.graphics.printed);
    keepLast(d.service.drawersOpened);
    keepLast(d.scanner.statusesSent);
    keepLast(d.peripherals.receiptOutputs);
    return d;
}

} // namespace

namespace VelmoState {

QByteArray Encoder::encode(const std::vector<EmulatedDevice> &devices, quint64 generation)
{
    CborOut out;
    out.bytes.reserve(m_size + 4096);
    out.head(5, 1);
    out.name("devices");
    out.array(qsizetype(devices.size()));
    m_written.resize(devices.size());
    for (std::size_t i = 0; i < devices.size(); ++i) {
        const EmulatedDevice &d = devices[i];
        Written &written = m_written[i];
        const bool known = !written.areas.empty() && written.device.name == d.name;
        const EmulatedDevice kept = bounded(d);
        std::vector<QByteArray> areas;
        out.beginMap();
        velmoStateFields(
            [&](const char *name, const auto &now, const auto &before, const auto &toWrite) {
                out.name(name);
                // An area no operation touched since the last write is written as it was then.
                const std::size_t n = areas.size();
                areas.push_back(known && same(now, before) ? written.areas[n] : cbor(toWrite));
                out.bytes += areas.back();
            },
            d, written.device, kept);
        out.endMap();
        written = {d, std::move(areas)};
    }
    m_size = out.bytes.size();
    return withHeader(out.bytes, generation);
}

QByteArray withHeader(const QByteArray &body, quint64 generation, quint32 version)
{
    QByteArray bytes(HeaderSize, '\0');
    char *h = bytes.data();
    std::memcpy(h, Magic, sizeof Magic);
    qToBigEndian<quint32>(version, h + 8);
    qToBigEndian<quint32>(Checksums::crc32(body), h + 12);
    qToBigEndian<quint64>(generation, h + 16);
    qToBigEndian<quint32>(quint32(body.size()), h + 24);
    return bytes + body;
}

QByteArray encode(const std::vector<EmulatedDevice> &devices, quint64 generation)
{
    return Encoder().encode(devices, generation);
}

std::optional<File> decode(const QByteArray &bytes, QString *reason)
{
    auto fail = [&](const QString &why) -> std::optional<File> {
        if (reason)
            *reason = why;
        return std::nullopt;
    };
    const QString damaged = tr_("файл поврежден");
    if (bytes.size() < HeaderSize || std::memcmp(bytes.constData(), Magic, sizeof Magic) != 0)
        return fail(damaged);
    const char *h = bytes.constData();
    const quint32 version = qFromBigEndian<quint32>(h + 8);
    // A version number past any there will be is a damaged header, not a later format.
    if (version == 0 || version > 0xFFFF)
        return fail(damaged);
    if (version != FormatVersion)
        return fail(tr_("файл другой версии (%1, эта программа читает версию %2)").arg(version).arg(FormatVersion));
    const QByteArray body = bytes.mid(HeaderSize);
    if (qFromBigEndian<quint32>(h + 24) != quint32(body.size()))
        return fail(damaged);
    if (body.size() > MaxBodySize)
        return fail(tr_("файл больше %1 МБ").arg(MaxBodySize >> 20));
    if (qFromBigEndian<quint32>(h + 12) != Checksums::crc32(body) || !plainShape(body))
        return fail(damaged);

    QCborParserError error;
    const QCborValue root = QCborValue::fromCbor(body, &error);
    // What a parser that failed gave back is not to be looked into.
    if (error.error != QCborError::NoError || !root.isMap())
        return fail(damaged);
    const QCborValue list = root.toMap().value(QStringLiteral("devices"));
    if (!list.isArray())
        return fail(damaged);
    // A world has a few devices; thousands are a damaged file, not one to build them for.
    if (list.toArray().size() > MaxDevices)
        return fail(damaged);
    File file;
    file.generation = qFromBigEndian<quint64>(h + 16);
    const DecodeAllowance allowance(body.size());
    for (const QCborValue &entry : list.toArray()) {
        // What the file does not hold stays as the standard device has it.
        EmulatedDevice d = EmulatedDevice::standard({}, {});
        if (!get(entry, d))
            return fail(damaged);
        // Nothing of a device that breaks its rules is used: the emulations count on them.
        if (const QString broken = checkDevice(d); !broken.isEmpty())
            return fail(broken);
        file.devices.push_back(std::move(d));
    }
    return file;
}

bool sameState(const EmulatedDevice &a, const EmulatedDevice &b)
{
    return same(a, b);
}

bool sameState(const std::vector<EmulatedDevice> &a, const std::vector<EmulatedDevice> &b)
{
    return std::equal(a.cbegin(), a.cend(), b.cbegin(), b.cend(), [](const auto &x, const auto &y) { return same(x, y); });
}

namespace {

// A 64-bit mix (SplitMix64's finaliser).
quint64 mix(quint64 x)
{
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// A permutation of 32 bits keyed by the storage: a Feistel network of 16-bit halves.
quint32 permute(quint64 key, quint32 x)
{
    quint32 left = x >> 16;
    quint32 right = x & 0xFFFF;
    for (int round = 0; round < 6; ++round) {
        const quint32 f = quint32(mix(key + quint64(round) * 0x100000001ull + right)) & 0xFFFF;
        const quint32 next = left ^ f;
        left = right;
        right = next;
    }
    return (left << 16) | right;
}

constexpr int NumberBits = 22;
constexpr quint32 NumberMask = (1u << NumberBits) - 1;

} // namespace

quint32 fiscalSign(const QString &storageSerial, quint32 number, const EmuDocument &doc)
{
    const QByteArray keyBytes =
        QCryptographicHash::hash("fiscal sign|" + storageSerial.toUtf8(), QCryptographicHash::Sha256);
    const quint64 key = qFromBigEndian<quint64>(keyBytes.constData());
    EmuDocument content = doc;
    content.fiscalSign = 0;
    content.ofdTicketReceived = true;
    const QByteArray digest = QCryptographicHash::hash(cbor(content), QCryptographicHash::Sha256);
    const quint32 contentBits = qFromBigEndian<quint32>(digest.constData()) >> NumberBits;
    const quint32 sign = permute(key, (contentBits << NumberBits) | (number & NumberMask));
    // Number 0 names no document: its image is a sign no document of this storage gets.
    return sign != 0 ? sign : permute(key, contentBits << NumberBits);
}

} // namespace VelmoState

// The devices in the database ----------------------------------------------------------------------

namespace {

using VelmoState::LogLimit;

// The fields of an area kept as rows of their own, not in the area's bytes: the archive (a row a
// document) and the output-only logs (a row an entry), so that a new document or a printed line
// costs a row, whatever the size of the archive or the log.
struct RowField
{
    const char *area;
    const char *field;
};
constexpr RowField Documents{"fn", "documents"};
constexpr RowField Logs[] = {{"printing", "log"},          {"printing", "cuts"},        {"graphics", "printed"},
                             {"service", "drawersOpened"}, {"scanner", "statusesSent"}, {"peripherals", "receiptOutputs"}};

struct Part
{
    int area;
    int field; // -1: the area itself
    bool map;
    QByteArray name;
};

struct Layout
{
    std::vector<const char *> areas;
    std::vector<quint64> rows; // of each area: bit n set for its n-th field kept as rows
    std::vector<Part> parts;
    std::vector<std::pair<int, int>> logs; // the area and the field of each log
    std::vector<QByteArray> logNames;
};

template <class T> constexpr bool KeptByEntry = IsKeyed<T>::value && !std::is_same_v<T, EmuArchive>;

bool isRow(const RowField &row, const char *area, const char *field)
{
    return std::strcmp(row.area, area) == 0 && std::strcmp(row.field, field) == 0;
}

const Layout &layout()
{
    static const Layout l = [] {
        Layout made;
        made.logs.resize(std::size(Logs));
        made.logNames.resize(std::size(Logs));
        EmulatedDevice probe;
        velmoStateFields(
            [&](const char *area, auto &value) {
                using T = std::decay_t<decltype(value)>;
                const int index = int(made.areas.size());
                made.areas.push_back(area);
                quint64 rows = 0;
                if constexpr (VelmoStateStruct<T>) {
                    int n = 0;
                    velmoStateFields(
                        [&](const char *field, auto &f) {
                            bool row = isRow(Documents, area, field);
                            for (std::size_t log = 0; log < std::size(Logs); ++log) {
                                if (isRow(Logs[log], area, field)) {
                                    row = true;
                                    made.logs[log] = {index, n};
                                    made.logNames[log] = QByteArray(area) + '.' + field;
                                }
                            }
                            if (row)
                                rows |= quint64(1) << n;
                            else
                                made.parts.push_back({index, n, KeptByEntry<std::decay_t<decltype(f)>>,
                                                      QByteArray(area) + '.' + field});
                            ++n;
                        },
                        value);
                } else {
                    made.parts.push_back({index, -1, KeptByEntry<T>, QByteArray(area)});
                }
                made.rows.push_back(rows);
            },
            probe);
        return made;
    }();
    return l;
}

// Calls f(name, field) with the device's area of that index.
template <class D, class F> void visitArea(D &d, int area, F &&f)
{
    int n = 0;
    velmoStateFields(
        [&](const char *name, auto &field) {
            if (n++ == area)
                f(name, field);
        },
        d);
}

// Calls f(value) with the device's part of that index.
template <class D, class F> void visitPart(D &d, int part, F &&f)
{
    const Part &p = layout().parts.at(std::size_t(part));
    visitArea(d, p.area, [&](const char *, auto &value) {
        if constexpr (VelmoStateStruct<std::decay_t<decltype(value)>>) {
            int n = 0;
            velmoStateFields(
                [&](const char *, auto &field) {
                    if (n++ == p.field)
                        f(field);
                },
                value);
        } else {
            f(value);
        }
    });
}

// Calls f(list) with the device's log of that index.
template <class D, class F> void visitLog(D &d, int log, F &&f)
{
    // Plain names, not a structured binding: the lambdas below take them, which not every compiler
    // of the fuzz build allows for a binding.
    const int area = layout().logs[std::size_t(log)].first;
    const int field = layout().logs[std::size_t(log)].second;
    visitArea(d, area, [&](const char *, auto &value) {
        if constexpr (VelmoStateStruct<std::decay_t<decltype(value)>>) {
            int n = 0;
            velmoStateFields(
                [&](const char *, auto &list) {
                    if constexpr (IsList<std::decay_t<decltype(list)>>::value) {
                        if (n == field)
                            f(list);
                    }
                    ++n;
                },
                value);
        }
    });
}

const EmulatedDevice &standardDevice()
{
    static const EmulatedDevice device = EmulatedDevice::standard({}, {});
    return device;
}

// Each part of a device, beside the same part of another when there is one: f(part, now, before).
template <class F> void forEachPart(const EmulatedDevice &now, const EmulatedDevice *before, F &&f)
{
    const EmulatedDevice &other = before ? *before : now;
    int part = 0;
    int area = 0;
    velmoStateFields(
        [&](const char *, const auto &a, const auto &b) {
            using T = std::decay_t<decltype(a)>;
            if constexpr (VelmoStateStruct<T>) {
                const quint64 rows = layout().rows[std::size_t(area)];
                int n = 0;
                velmoStateFields(
                    [&](const char *, const auto &x, const auto &y) {
                        if (!((rows >> n++) & 1))
                            f(part++, x, before ? &y : nullptr);
                    },
                    a, b);
            } else {
                f(part++, a, before ? &b : nullptr);
            }
            ++area;
        },
        now, other);
}

// The entries of a map that differ, or the whole map anew when it lost some.
template <class M> void mapChanges(int part, const M &now, const M *before, std::vector<VelmoState::Db::Change> &out)
{
    using Change = VelmoState::Db::Change;
    if (before && now.isSharedWith(*before))
        return;
    auto entry = [&](const auto &key, const auto &value) { out.push_back({Change::Entry, part, cbor(key), cbor(value)}); };
    const std::size_t first = out.size();
    bool removed = !before;
    if (before) {
        if constexpr (IsMap<M>::value) {
            // Side by side, in key order.
            auto x = now.cbegin(), y = before->cbegin();
            while (!removed && (x != now.cend() || y != before->cend())) {
                if (y == before->cend() || (x != now.cend() && x.key() < y.key())) {
                    entry(x.key(), x.value());
                    ++x;
                } else if (x == now.cend() || y.key() < x.key()) {
                    removed = true;
                } else {
                    if (!same(x.value(), y.value()))
                        entry(x.key(), x.value());
                    ++x, ++y;
                }
            }
        } else {
            for (auto y = before->cbegin(); !removed && y != before->cend(); ++y)
                removed = !now.contains(y.key());
            for (auto x = now.cbegin(); !removed && x != now.cend(); ++x) {
                const auto y = before->constFind(x.key());
                if (y == before->cend() || !same(x.value(), y.value()))
                    entry(x.key(), x.value());
            }
        }
    }
    if (removed) {
        // Written anew: another program reads it whole.
        out.resize(first);
        out.push_back({Change::MapAnew, part, {}, {}});
        for (auto x = now.cbegin(); x != now.cend(); ++x)
            entry(x.key(), x.value());
    }
}

// A local date-time of the archive made once per value: Qt asks the system's time zone for each
// one made, at a cost that loading thousands of documents would feel. Its two date-times fall on
// a few days and minutes.
QDateTime localDateTime(qint64 key)
{
    thread_local QHash<qint64, QDateTime> made;
    const auto it = made.constFind(key);
    if (it != made.cend())
        return *it;
    if (made.size() > 8192)
        made.clear();
    constexpr qint64 Day = 24 * 3600 * 1000;
    const QDateTime t(QDate::fromJulianDay(key / Day), QTime::fromMSecsSinceStartOfDay(int(key % Day)));
    made.insert(key, t);
    return t;
}

// The local date-times a column keeps as a number: from the driver's day zero on.
constexpr qint64 FirstLocalDay = 2415019; // 1899-12-30
constexpr qint64 LastLocalDay = 5373484;  // 9999-12-31

template <class T> void bindColumn(sqlite3_stmt *st, int column, const T &v)
{
    if constexpr (std::is_same_v<T, bool> || std::is_enum_v<T> || std::is_integral_v<T>) {
        sqlite3_bind_int64(st, column, qint64(v));
    } else if constexpr (std::is_same_v<T, Currency>) {
        sqlite3_bind_int64(st, column, v.raw());
    } else if constexpr (std::is_same_v<T, QString>) {
        const QByteArray utf8 = v.toUtf8();
        sqlite3_bind_text(st, column, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    } else if constexpr (IsOptional<T>::value) {
        if (v)
            bindColumn(st, column, *v);
        else
            sqlite3_bind_null(st, column);
    } else {
        if constexpr (std::is_same_v<T, QDateTime>) {
            const qint64 day = v.isValid() ? v.date().toJulianDay() : 0;
            if (v.isValid() && v.timeSpec() == Qt::LocalTime && day >= FirstLocalDay && day <= LastLocalDay) {
                sqlite3_bind_int64(st, column, day * 24 * 3600 * 1000 + v.time().msecsSinceStartOfDay());
                return;
            }
        }
        // Any other kind of value as its CBOR.
        const QByteArray bytes = cbor(v);
        sqlite3_bind_blob(st, column, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
    }
}

template <class T> bool readColumn(sqlite3_stmt *st, int column, T &v)
{
    const int type = sqlite3_column_type(st, column);
    if constexpr (IsOptional<T>::value) {
        if (type == SQLITE_NULL) {
            v.reset();
            return true;
        }
        typename T::value_type value{};
        if (!readColumn(st, column, value))
            return false;
        v = std::move(value);
        return true;
    } else {
        if (type == SQLITE_NULL)
            return true; // a column added since the row was written
        if constexpr (std::is_same_v<T, bool> || std::is_enum_v<T> || std::is_integral_v<T>
                      || std::is_same_v<T, Currency>) {
            if (type != SQLITE_INTEGER)
                return false;
            const qint64 n = sqlite3_column_int64(st, column);
            if constexpr (std::is_same_v<T, Currency>) {
                v = Currency::fromRaw(n);
            } else if constexpr (std::is_same_v<T, bool>) {
                if (n != 0 && n != 1)
                    return false;
                v = n == 1;
            } else if constexpr (std::is_enum_v<T>) {
                if (!velmoStateEnumValue<T>(n))
                    return false;
                v = T(n);
            } else {
                if constexpr (sizeof(T) < sizeof(qint64) || std::is_signed_v<T>) {
                    if (n < qint64(std::numeric_limits<T>::min()) || n > qint64(std::numeric_limits<T>::max()))
                        return false;
                }
                v = T(n);
            }
            return true;
        } else if constexpr (std::is_same_v<T, QString>) {
            if (type != SQLITE_TEXT)
                return false;
            v = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, column)),
                                  sqlite3_column_bytes(st, column));
            return true;
        } else {
            if constexpr (std::is_same_v<T, QDateTime>) {
                if (type == SQLITE_INTEGER) {
                    const qint64 key = sqlite3_column_int64(st, column);
                    constexpr qint64 Day = 24 * 3600 * 1000;
                    if (key < FirstLocalDay * Day || key >= (LastLocalDay + 1) * Day)
                        return false;
                    v = localDateTime(key);
                    return true;
                }
            }
            if (type != SQLITE_BLOB)
                return false;
            const QByteArray bytes = QByteArray::fromRawData(static_cast<const char *>(sqlite3_column_blob(st, column)),
                                                             sqlite3_column_bytes(st, column));
            const RowValue row(bytes);
            return row && get(*row.value, v);
        }
    }
}

} // namespace

namespace VelmoState::Db {

int areaCount()
{
    return int(layout().areas.size());
}

const char *areaName(int area)
{
    return layout().areas.at(std::size_t(area));
}

int partCount()
{
    return int(layout().parts.size());
}

const char *partName(int part)
{
    return layout().parts.at(std::size_t(part)).name.constData();
}

int partIndex(const QByteArray &name)
{
    const std::vector<Part> &parts = layout().parts;
    const auto it = std::find_if(parts.cbegin(), parts.cend(), [&](const Part &p) { return p.name == name; });
    return it == parts.cend() ? -1 : int(it - parts.cbegin());
}

int partArea(int part)
{
    return layout().parts.at(std::size_t(part)).area;
}

bool isMap(int part)
{
    return layout().parts.at(std::size_t(part)).map;
}

void changes(const EmulatedDevice &now, const EmulatedDevice *before, std::vector<Change> &out)
{
    forEachPart(now, before, [&](int part, const auto &a, const auto *b) {
        using T = std::decay_t<decltype(a)>;
        if constexpr (KeptByEntry<T>)
            mapChanges(part, a, b, out);
        else if (!b || !same(a, *b))
            out.push_back({Change::Value, part, {}, cbor(a)});
    });
}

bool readValue(EmulatedDevice &d, int part, const QByteArray &data)
{
    const RowValue row(data);
    if (!row)
        return false;
    const QCborValue &value = *row.value;
    bool read = false;
    // Into the standard device's value: what the bytes lack stays as it has it.
    visitPart(d, part, [&](auto &field) {
        using T = std::decay_t<decltype(field)>;
        visitPart(standardDevice(), part, [&](const auto &standard) {
            if constexpr (std::is_same_v<std::decay_t<decltype(standard)>, T>) {
                T fresh = standard;
                if (get(value, fresh)) {
                    field = std::move(fresh);
                    read = true;
                }
            }
        });
    });
    return read;
}

bool readEntry(EmulatedDevice &d, int part, const QByteArray &key, const QByteArray &data)
{
    // The key is read under the data's allowance, which is the larger.
    const QCborValue k = RowValue(key).value.value_or(QCborValue(QCborValue::Invalid));
    const RowValue row(data);
    if (!row || k.isInvalid())
        return false;
    const QCborValue &v = *row.value;
    bool read = false;
    visitPart(d, part, [&](auto &map) {
        using M = std::decay_t<decltype(map)>;
        if constexpr (KeptByEntry<M>) {
            typename M::key_type mapKey{};
            typename M::mapped_type value{};
            if (get(k, mapKey) && get(v, value)) {
                map.insert(mapKey, std::move(value));
                read = true;
            }
        }
    });
    return read;
}

void clearMap(EmulatedDevice &d, int part)
{
    visitPart(d, part, [](auto &map) {
        if constexpr (KeptByEntry<std::decay_t<decltype(map)>>)
            map.clear();
    });
}

int logCount()
{
    return int(std::size(Logs));
}

const char *logName(int log)
{
    return layout().logNames.at(std::size_t(log)).constData();
}

int logIndex(const QByteArray &name)
{
    const std::vector<QByteArray> &names = layout().logNames;
    const auto it = std::find(names.cbegin(), names.cend(), name);
    return it == names.cend() ? -1 : int(it - names.cbegin());
}

int logArea(int log)
{
    return layout().logs.at(std::size_t(log)).first;
}

qsizetype logSize(const EmulatedDevice &d, int log)
{
    qsizetype size = 0;
    visitLog(d, log, [&](const auto &list) { size = list.size(); });
    return size;
}

qsizetype logGrewFrom(const EmulatedDevice &now, const EmulatedDevice &before, int log)
{
    qsizetype from = -1;
    visitLog(now, log, [&](const auto &list) {
        using L = std::decay_t<decltype(list)>;
        visitLog(before, log, [&](const auto &old) {
            if constexpr (std::is_same_v<std::decay_t<decltype(old)>, L>) {
                if (list.isSharedWith(old)) {
                    from = list.size();
                    return;
                }
                if (list.size() < old.size())
                    return;
                for (qsizetype i = 0; i < old.size(); ++i)
                    if (!same(list.at(i), old.at(i)))
                        return;
                from = old.size();
            }
        });
    });
    return from;
}

QByteArray encodeLogEntries(const EmulatedDevice &d, int log, qsizetype from)
{
    QByteArray bytes;
    visitLog(d, log, [&](const auto &list) {
        CborOut out;
        out.array(list.size() - from);
        for (qsizetype i = from; i < list.size(); ++i)
            put(out, list.at(i));
        bytes = out.bytes;
    });
    return bytes;
}

bool appendLogEntries(EmulatedDevice &d, int log, const QByteArray &bytes, qsizetype skip)
{
    const RowValue row(bytes);
    if (!row || !row.value->isArray())
        return false;
    const QCborValue &value = *row.value;
    bool read = false;
    visitLog(d, log, [&](auto &list) {
        std::decay_t<decltype(list)> entries;
        if (!get(value, entries))
            return;
        list.append(entries.mid(std::min(skip, entries.size())));
        read = true;
    });
    return read;
}

void clearLog(EmulatedDevice &d, int log)
{
    visitLog(d, log, [](auto &list) { list.clear(); });
}

void boundLogs(EmulatedDevice &d)
{
    for (int log = 0; log < logCount(); ++log)
        visitLog(d, log, [](auto &list) { keepLast(list); });
}

bool sameDocument(const EmuDocument &a, const EmuDocument &b)
{
    return same(a, b);
}

QByteArrayList documentColumns()
{
    QByteArrayList names;
    EmuDocument probe;
    velmoStateFields([&](const char *name, const auto &) { names.append(name); }, probe);
    return names;
}

void bindDocument(sqlite3_stmt *statement, int first, const EmuDocument &doc)
{
    int column = first;
    velmoStateFields([&](const char *, const auto &field) { bindColumn(statement, column++, field); }, doc);
}

bool readDocument(sqlite3_stmt *statement, int first, EmuDocument &doc)
{
    int column = first;
    bool ok = true;
    velmoStateFields(
        [&](const char *, auto &field) {
            if (ok)
                ok = readColumn(statement, column, field);
            ++column;
        },
        doc);
    return ok;
}

} // namespace VelmoState::Db

#include "VelmoState.h"

#include "Checksums.h"
#include "MoCatalog.h"
#include "VelmoStateCheck.h"
#include "VelmoStateFields.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <QCryptographicHash>
#include <QTimeZone>
#include <QVarLengthArray>
#include <QtEndian>

#include <sqlite3.h>

#include <algorithm>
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

// CBOR nested deeper than this is no state the writer makes.
constexpr int MaxCborNesting = 1024;
// A written body names every field of every struct it holds, so that even its smallest maps and
// arrays (an optional value left empty) come with their field's name: an archive's body holds one
// every 12 bytes. One of a map or an array every byte or two is no state the writer made.
constexpr qsizetype BytesPerContainer = 4;
// A row may hold a few containers more than its share (a row of an empty list is a byte).
constexpr qsizetype SpareContainersOfARow = 64;
// What decoding a body may build (the elements of its lists and maps) per byte of it, and besides
// (the standard devices it starts from are not counted): a written archive takes 1.4 per byte.
constexpr qint64 DecodedPerByte = 4;
constexpr qint64 DecodedBesides = 1 << 20;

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

// UTF-8 as RFC 3629 has it: no overlong form, no surrogate, nothing past U+10FFFF.
bool validUtf8(QByteArrayView text)
{
    const auto *p = reinterpret_cast<const uchar *>(text.data());
    const uchar *const end = p + text.size();
    while (p < end) {
        if (*p < 0x80) {
            ++p;
            continue;
        }
        const int size = (*p & 0xE0) == 0xC0 ? 2 : (*p & 0xF0) == 0xE0 ? 3 : (*p & 0xF8) == 0xF0 ? 4 : 0;
        if (size == 0 || end - p < size)
            return false;
        quint32 code = *p & (0x7F >> size);
        for (int i = 1; i < size; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (p[i] & 0x3F);
        }
        constexpr quint32 Least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < Least[size] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        p += size;
    }
    return true;
}

// CBOR read straight into the state's types (get below) as CborOut writes it, item by item: a tree
// of values between would cost many times the bytes, and reading another program's changes is
// mostly that. Every item is checked as it is passed: whole, no tag (the writer tags nothing, and
// a tag would hide what it holds), nested at most MaxCborNesting deep, at most one map or array
// every BytesPerContainer bytes (and `spare` besides), text in UTF-8. A read that meets anything
// else fails, and stays failed.
class CborIn
{
public:
    CborIn(QByteArrayView bytes, qsizetype spare)
        : m_p(reinterpret_cast<const uchar *>(bytes.data())), m_end(m_p + bytes.size()),
          m_containersLeft(bytes.size() / BytesPerContainer + spare)
    {
    }

    bool fail()
    {
        m_ok = false;
        m_p = m_end;
        return false;
    }
    bool ok() const { return m_ok; }
    bool atEnd() const { return m_p == m_end; }
    // The major type of the next item; -1 at the end.
    int major() const { return m_p < m_end ? *m_p >> 5 : -1; }
    // Passes over the next item when it is that one byte (null, undefined).
    bool take(uchar item)
    {
        if (m_p == m_end || *m_p != item)
            return false;
        ++m_p;
        return true;
    }

    // A whole number that fits 64 bits with its sign.
    bool integer(qint64 &v)
    {
        const int type = major();
        quint64 n = 0;
        if ((type != 0 && type != 1) || !head(n) || n > quint64(std::numeric_limits<qint64>::max()))
            return fail();
        v = type == 0 ? qint64(n) : -1 - qint64(n);
        return true;
    }
    bool boolean(bool &v)
    {
        if (m_p == m_end || (*m_p != 0xF4 && *m_p != 0xF5))
            return fail();
        v = *m_p++ == 0xF5;
        return true;
    }
    // A floating-point number of any of CBOR's three sizes.
    bool real(double &v)
    {
        const uchar kind = m_p < m_end ? *m_p : 0;
        quint64 bits = 0;
        if ((kind != 0xF9 && kind != 0xFA && kind != 0xFB) || !head(bits))
            return fail();
        if (kind == 0xF9) {
            // Half precision, as RFC 8949 decodes it.
            const int exponent = int(bits >> 10) & 0x1F;
            const int mantissa = int(bits) & 0x3FF;
            v = exponent == 0    ? std::ldexp(mantissa, -24)
                : exponent != 31 ? std::ldexp(mantissa + 1024, exponent - 25)
                : mantissa == 0  ? std::numeric_limits<double>::infinity()
                                 : std::numeric_limits<double>::quiet_NaN();
            v = bits & 0x8000 ? -v : v;
        } else if (kind == 0xFA) {
            const auto single = quint32(bits);
            float f;
            std::memcpy(&f, &single, sizeof f);
            v = double(f);
        } else {
            std::memcpy(&v, &bits, sizeof v);
        }
        return true;
    }
    // A byte string (major type 2) or a text (3): its bytes, in the input where it is of one
    // piece, else gathered into `pieces`.
    bool string(int type, QByteArrayView &view, QByteArray &pieces)
    {
        bool indefinite = false;
        quint64 n = 0;
        if (major() != type || !head(n, &indefinite))
            return fail();
        if (!indefinite)
            return piece(type, n, view);
        pieces.clear();
        while (!take(0xFF)) {
            QByteArrayView chunk;
            if (major() != type || !head(n) || !piece(type, n, chunk))
                return fail();
            pieces += chunk;
        }
        view = pieces;
        return true;
    }
    // Enters an array (major type 4) or a map (5): `left` is the number of its items (of its pairs,
    // a map), -1 when its length is not given.
    bool enter(int type, qint64 &left)
    {
        bool indefinite = false;
        quint64 n = 0;
        if (major() != type || --m_containersLeft < 0 || ++m_depth > MaxCborNesting || !head(n, &indefinite))
            return fail();
        // Every item takes a byte at least.
        if (!indefinite && n > quint64(m_end - m_p) / (type == 5 ? 2 : 1))
            return fail();
        left = indefinite ? -1 : qint64(n);
        return true;
    }
    // Whether another item (a map: another pair) of the container entered follows; at its end the
    // container is left.
    bool more(qint64 &left)
    {
        if (!m_ok)
            return false;
        if (left < 0) {
            if (m_p == m_end)
                return fail();
            if (*m_p != 0xFF)
                return true;
            ++m_p;
        } else if (left > 0) {
            --left;
            return true;
        }
        --m_depth;
        return false;
    }
    // Passes over one item of any kind, checked as every item is.
    bool skip()
    {
        const int type = major();
        quint64 n = 0;
        switch (type) {
        case 0:
        case 1: return head(n) || fail();
        case 2:
        case 3: {
            QByteArrayView view;
            QByteArray pieces;
            return string(type, view, pieces);
        }
        case 4:
        case 5: {
            qint64 left = 0;
            if (!enter(type, left))
                return false;
            while (more(left))
                if (!skip() || (type == 5 && !skip()))
                    return fail();
            return m_ok;
        }
        case 7: {
            // A simple value or a number; a break only ends a container, and a simple value of two
            // bytes is 32 at least.
            const bool twoBytes = (*m_p & 0x1F) == 24;
            return (head(n) && (!twoBytes || n >= 32)) || fail();
        }
        default: return fail(); // a tag, or nothing left
        }
    }

private:
    // The item's first byte and its argument; `indefinite` where a length may be left open.
    bool head(quint64 &n, bool *indefinite = nullptr)
    {
        if (m_p == m_end)
            return false;
        const uchar info = *m_p++ & 0x1F;
        if (info < 24) {
            n = info;
            return true;
        }
        if (info == 31 && indefinite) {
            *indefinite = true;
            return true;
        }
        const int size = info <= 27 ? 1 << (info - 24) : 0;
        if (size == 0 || m_end - m_p < size)
            return false;
        n = 0;
        for (int i = 0; i < size; ++i)
            n = (n << 8) | *m_p++;
        return true;
    }
    bool piece(int type, quint64 n, QByteArrayView &view)
    {
        if (n > quint64(m_end - m_p))
            return fail();
        view = QByteArrayView(m_p, qsizetype(n));
        m_p += n;
        return type == 2 || validUtf8(view) || fail();
    }

    const uchar *m_p;
    const uchar *m_end;
    qsizetype m_containersLeft;
    int m_depth = 0;
    bool m_ok = true;
};

template <class T> bool get(CborIn &in, T &v);

// The names of a struct's fields, in order.
template <class T> const std::vector<QByteArrayView> &fieldNames()
{
    static const std::vector<QByteArrayView> names = [] {
        std::vector<QByteArrayView> made;
        T probe{};
        velmoStateFields([&](const char *name, const auto &) { made.emplace_back(name); }, probe);
        return made;
    }();
    return names;
}

template <class T> bool getField(CborIn &in, T &v, std::size_t index)
{
    bool read = false;
    std::size_t n = 0;
    velmoStateFields(
        [&](const char *, auto &field) {
            if (n++ == index)
                read = get(in, field);
        },
        v);
    return read;
}

// A struct: a map of its fields by name. A field the bytes lack keeps the value it has, and so
// does one given as undefined; a name the program does not know is passed over, and a name given
// twice holds its first value.
template <class T> bool getStruct(CborIn &in, T &v)
{
    const std::vector<QByteArrayView> &names = fieldNames<T>();
    qint64 left = 0;
    if (!in.enter(5, left))
        return false;
    QVarLengthArray<bool, 64> seen(qsizetype(names.size()), false);
    // The writer gives the fields in their order: the next one is looked at first.
    std::size_t expected = 0;
    while (in.more(left)) {
        std::size_t field = names.size();
        if (in.major() == 3) {
            QByteArrayView key;
            QByteArray pieces;
            if (!in.string(3, key, pieces))
                return false;
            if (expected < names.size() && key == names[expected])
                field = expected;
            else
                field = std::size_t(std::find(names.cbegin(), names.cend(), key) - names.cbegin());
        } else if (!in.skip()) {
            return false;
        }
        if (field == names.size() || seen[qsizetype(field)]) {
            if (!in.skip())
                return false;
            continue;
        }
        seen[qsizetype(field)] = true;
        expected = field + 1;
        if (!in.take(0xF7) && !getField(in, v, field))
            return in.fail();
    }
    return in.ok();
}

// The wall clock and how it is meant, each part checked before it becomes one: a time of day past
// its end, a kind of time Qt does not have, an offset no zone has are a damaged file.
bool getDateTime(CborIn &in, QDateTime &t)
{
    if (in.take(0xF6)) {
        t = QDateTime();
        return true;
    }
    qint64 left = 0;
    qint64 parts[4] = {};
    if (!in.enter(4, left))
        return false;
    for (qint64 &part : parts)
        if (!in.more(left) || !in.integer(part))
            return in.fail();
    QByteArray id;
    for (int i = 4; in.more(left); ++i) {
        // The zone's id, where one follows; another kind of value there names none.
        QByteArrayView view;
        QByteArray pieces;
        if (i == 4 && in.major() == 2) {
            if (!in.string(2, view, pieces))
                return false;
            id = view.toByteArray();
        } else if (!in.skip()) {
            return false;
        }
    }
    if (!in.ok())
        return false;
    constexpr qint64 Day = 24 * 3600 * 1000;
    constexpr qint64 MaxOffset = 14 * 3600;
    const qint64 ms = parts[1];
    const qint64 kind = parts[2];
    const qint64 offset = parts[3];
    if (ms < 0 || ms >= Day || kind < Qt::LocalTime || kind > Qt::TimeZone || offset < -MaxOffset || offset > MaxOffset)
        return in.fail();
    const QDate date = QDate::fromJulianDay(parts[0]);
    const QTime time = QTime::fromMSecsSinceStartOfDay(int(ms));
    if (kind == Qt::TimeZone) {
        // A zone is read from a file named by its id: only one the system lists (or its own) is
        // taken, never a path.
        if (!QTimeZone::isTimeZoneIdAvailable(id) && id != QTimeZone::systemTimeZoneId())
            return in.fail();
        t = QDateTime(date, time, QTimeZone(id));
    } else {
        t = QDateTime(date, time, Qt::TimeSpec(kind), int(offset));
    }
    return t.isValid() || in.fail();
}

// A variant: its type's name and its value.
bool getVariant(CborIn &in, QVariant &v)
{
    if (in.take(0xF6)) {
        v = QVariant();
        return true;
    }
    qint64 left = 0;
    QString name;
    if (!in.enter(4, left) || !in.more(left) || !get(in, name) || !in.more(left))
        return in.fail();
    const QMetaType type = QMetaType::fromName(name.toLatin1());
    bool read = false;
    auto as = [&](auto value) {
        read = get(in, value);
        v = QVariant::fromValue(value);
    };
    switch (type.id()) {
    case QMetaType::Bool: as(bool()); break;
    case QMetaType::Int: as(int()); break;
    case QMetaType::UInt: as(uint()); break;
    case QMetaType::LongLong: as(qlonglong()); break;
    case QMetaType::ULongLong: as(qulonglong()); break;
    case QMetaType::Double: as(double()); break;
    case QMetaType::QString: as(QString()); break;
    case QMetaType::QByteArray: as(QByteArray()); break;
    case QMetaType::QDate: as(QDate()); break;
    case QMetaType::QDateTime: as(QDateTime()); break;
    default:
        if (type == QMetaType::fromType<Currency>())
            as(Currency());
        break;
    }
    if (!read || in.more(left))
        return in.fail();
    return in.ok();
}

template <class T> bool get(CborIn &in, T &v)
{
    if constexpr (VelmoStateStruct<T>) {
        return getStruct(in, v);
    } else if constexpr (std::is_same_v<T, bool>) {
        return in.boolean(v);
    } else if constexpr (std::is_enum_v<T>) {
        qint64 n = 0;
        if (!in.integer(n) || !velmoStateEnumValue<T>(n))
            return in.fail();
        v = T(n);
        return true;
    } else if constexpr (std::is_integral_v<T>) {
        qint64 n = 0;
        if (!in.integer(n))
            return false;
        if constexpr (sizeof(T) < sizeof(qint64) || std::is_signed_v<T>) {
            if (n < qint64(std::numeric_limits<T>::min()) || n > qint64(std::numeric_limits<T>::max()))
                return in.fail();
        }
        v = T(n); // a quint64 gets its bits back
        return true;
    } else if constexpr (std::is_floating_point_v<T>) {
        double d = 0;
        if (!in.real(d))
            return false;
        v = T(d);
        return true;
    } else if constexpr (std::is_same_v<T, QString> || std::is_same_v<T, QByteArray>) {
        QByteArrayView view;
        QByteArray pieces;
        if (!in.string(std::is_same_v<T, QString> ? 3 : 2, view, pieces))
            return false;
        if constexpr (std::is_same_v<T, QString>)
            v = QString::fromUtf8(view);
        else
            v = view.toByteArray();
        return true;
    } else if constexpr (std::is_same_v<T, Currency>) {
        // Only an integer: a conversion of another number to one may overflow.
        qint64 n = 0;
        if (!in.integer(n))
            return false;
        v = Currency::fromRaw(n);
        return true;
    } else if constexpr (std::is_same_v<T, QDate>) {
        qint64 day = 0;
        if (in.take(0xF6)) {
            v = QDate();
            return true;
        }
        if (!in.integer(day))
            return false;
        v = QDate::fromJulianDay(day);
        return true;
    } else if constexpr (std::is_same_v<T, QDateTime>) {
        return getDateTime(in, v);
    } else if constexpr (std::is_same_v<T, QVariant>) {
        return getVariant(in, v);
    } else if constexpr (IsOptional<T>::value) {
        qint64 left = 0;
        if (!in.enter(4, left))
            return false;
        if (!in.more(left)) {
            v.reset();
            return in.ok();
        }
        typename T::value_type value{};
        if (!get(in, value) || in.more(left))
            return in.fail();
        v = std::move(value);
        return in.ok();
    } else if constexpr (IsList<T>::value) {
        using E = typename T::value_type;
        qint64 left = 0;
        if (!in.enter(4, left))
            return false;
        // Of a length given, all of it at once; else element by element.
        const bool open = left < 0;
        if (!open && !allow<E>(left))
            return in.fail();
        T list;
        list.reserve(open ? 0 : left);
        while (in.more(left)) {
            E value{};
            if ((open && !allow<E>(1)) || !get(in, value))
                return in.fail();
            list.append(std::move(value));
        }
        if (!in.ok())
            return false;
        v = std::move(list);
        return true;
    } else if constexpr (IsFixed<T>::value) {
        qint64 left = 0;
        if (!in.enter(4, left))
            return false;
        for (std::size_t i = 0; i < fixedSize<T>; ++i)
            if (!in.more(left) || !get(in, v[i]))
                return in.fail();
        if (in.more(left))
            return in.fail();
        return in.ok();
    } else if constexpr (IsKeyed<T>::value) {
        // Key, value, key, value.
        using Entry = std::pair<typename T::key_type, typename T::mapped_type>;
        constexpr qint64 MapNode = 32; // a node's links
        qint64 left = 0;
        if (!in.enter(4, left))
            return false;
        const bool open = left < 0;
        if (!open && (left % 2 != 0 || !allow<Entry>(left / 2, MapNode)))
            return in.fail();
        T map;
        while (in.more(left)) {
            typename T::key_type key{};
            typename T::mapped_type value{};
            if ((open && !allow<Entry>(1, MapNode)) || !get(in, key) || !in.more(left) || !get(in, value))
                return in.fail();
            map.insert(key, std::move(value));
        }
        if (!in.ok())
            return false;
        v = std::move(map);
        return true;
    } else {
        static_assert(NoEncoding<T>, "the state file has no encoding for this type: add one here");
    }
}

// A row of the database read by `read` as a file's body is: one item, whole, of a written one's
// shape; what decoding builds from it bounded by its size.
template <class F> bool readRow(const QByteArray &bytes, F &&read)
{
    const DecodeAllowance allowance(bytes.size());
    CborIn in(bytes, SpareContainersOfARow);
    return read(in) && in.ok() && in.atEnd();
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
    // Whole and of a written one's shape, before anything of it is built.
    if (qFromBigEndian<quint32>(h + 12) != Checksums::crc32(body) || !CborIn(body, 0).skip())
        return fail(damaged);

    // {"devices": [device, ...]}, the list by its first name.
    CborIn in(body, 0);
    qint64 entries = 0;
    std::optional<CborIn> list;
    if (!in.enter(5, entries))
        return fail(damaged);
    while (!list && in.more(entries)) {
        QString name;
        if (!(in.major() == 3 ? get(in, name) : in.skip()))
            return fail(damaged);
        if (name == QLatin1String("devices"))
            list = in;
        else if (!in.skip())
            return fail(damaged);
    }
    qint64 left = 0;
    if (!list || !list->enter(4, left))
        return fail(damaged);
    // A world has a few devices; thousands are a damaged file, not one to build them for.
    qsizetype count = 0;
    CborIn counted = *list;
    for (qint64 counting = left; counted.more(counting) && counted.skip();)
        ++count;
    if (count > MaxDevices)
        return fail(damaged);
    File file;
    file.generation = qFromBigEndian<quint64>(h + 16);
    const DecodeAllowance allowance(body.size());
    for (qsizetype i = 0; i < count; ++i) {
        // What the file does not hold stays as the standard device has it.
        EmulatedDevice d = EmulatedDevice::standard({}, {});
        if (!get(*list, d))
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
            return readRow(bytes, [&](CborIn &in) { return get(in, v); });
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
    const std::size_t first = out.size();
    forEachPart(now, before, [&](int part, const auto &a, const auto *b) {
        using T = std::decay_t<decltype(a)>;
        if constexpr (KeptByEntry<T>)
            mapChanges(part, a, b, out);
        else if (!b || !same(a, *b))
            out.push_back({Change::Value, part, {}, cbor(a)});
    });
    for (auto c = out.begin() + qsizetype(first); c != out.end(); ++c)
        c->name = partName(c->part);
}

bool readValue(EmulatedDevice &d, int part, const QByteArray &data)
{
    bool read = false;
    // Into the standard device's value: what the bytes lack stays as it has it.
    visitPart(d, part, [&](auto &field) {
        using T = std::decay_t<decltype(field)>;
        visitPart(standardDevice(), part, [&](const auto &standard) {
            if constexpr (std::is_same_v<std::decay_t<decltype(standard)>, T>) {
                T fresh = standard;
                if (readRow(data, [&](CborIn &in) { return get(in, fresh); })) {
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
    bool read = false;
    visitPart(d, part, [&](auto &map) {
        using M = std::decay_t<decltype(map)>;
        if constexpr (KeptByEntry<M>) {
            typename M::key_type mapKey{};
            typename M::mapped_type value{};
            // The key is read under the data's allowance, which is the larger.
            CborIn in(key, SpareContainersOfARow);
            if (readRow(data, [&](CborIn &row) { return get(in, mapKey) && in.atEnd() && get(row, value); })) {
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
    bool read = false;
    visitLog(d, log, [&](auto &list) {
        std::decay_t<decltype(list)> entries;
        if (!readRow(bytes, [&](CborIn &in) { return get(in, entries); }))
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

bool Plan::empty() const
{
    return !whole && std::all_of(devices.cbegin(), devices.cend(), [](const Device &d) {
        return d.parts.empty() && d.documents.empty() && d.removed.empty() && d.logs.empty();
    });
}

Plan plan(const std::vector<EmulatedDevice> &now, const std::vector<EmulatedDevice> &before, bool whole)
{
    Plan made;
    // A database of no device is damaged: no program would find one in it.
    if (now.empty()) {
        made.refused = tr_("в нем не осталось бы ни одной ККТ");
        return made;
    }
    made.whole = whole || now.size() != before.size();
    for (std::size_t i = 0; !made.whole && i < now.size(); ++i)
        made.whole = now[i].name != before[i].name;
    made.devices.resize(now.size());
    for (std::size_t slot = 0; slot < now.size(); ++slot) {
        const EmulatedDevice &d = now[slot];
        const EmulatedDevice *old = made.whole ? nullptr : &before[slot];
        Plan::Device &out = made.devices[slot];
        // What a start reads, checked as it reads it: a device that breaks a rule is never written.
        if (made.whole) {
            made.refused = checkDevice(d);
            out.name = d.name.toUtf8();
        }
        changes(d, old, out.parts);
        if (old) {
            std::vector<int> areas;
            for (const Change &c : out.parts)
                areas.push_back(partArea(c.part));
            std::sort(areas.begin(), areas.end());
            areas.erase(std::unique(areas.begin(), areas.end()), areas.end());
            for (auto area = areas.cbegin(); made.refused.isEmpty() && area != areas.cend(); ++area)
                made.refused = checkArea(d, areaName(*area));
        }
        if (!made.refused.isEmpty())
            return made;
        if (old) {
            d.fn.documents.diff(
                old->fn.documents, sameDocument,
                [&](quint32 number, const EmuDocument &doc) {
                    if (made.refused.isEmpty())
                        made.refused = checkDocument(number, doc);
                    out.documents.emplace_back(number, &doc);
                },
                [&](quint32 number) { out.removed.push_back(number); });
            if (!made.refused.isEmpty())
                return made;
        } else {
            for (auto it = d.fn.documents.cbegin(); it != d.fn.documents.cend(); ++it)
                out.documents.emplace_back(it.key(), &*it);
        }
        for (int log = 0; log < logCount(); ++log) {
            const qsizetype size = logSize(d, log);
            qsizetype from = old ? logGrewFrom(d, *old, log) : 0;
            if (old && from == size)
                continue;
            const bool anew = from < 0;
            from = std::max<qsizetype>(from, 0);
            // Of what was added, only what the log keeps.
            const qsizetype first = std::max(from, size - VelmoState::LogLimit);
            out.logs.push_back({log, logName(log), anew, size - from, size - first,
                                first < size ? encodeLogEntries(d, log, first) : QByteArray()});
        }
    }
    return made;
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

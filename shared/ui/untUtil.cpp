/*
 * Helpers for device fields: hex dumps, placeholder texts for empty values, byte conversion
 * between two Cyrillic code pages, packing a port into one byte, and exact parsing of decimal
 * amounts. Amounts are read as digit strings, never as floating point. parseDecimal splits the
 * sign, whole digits and fraction digits after applying the exponent. GetSumm then rounds them to
 * hundredths, while TruncToHundredths cuts them.
 */
#include "untUtil.h"

#include "Exceptions.h"
#include "LangUtils.h"
#include "untTypes.h"

#include <array>
#include <limits>

QString StrToHex(const QByteArray &S, bool AddSpace)
{
    static const char Digits[] = "0123456789ABCDEF";
    QString result;
    // Example: bytes 0x0A 0xFF give "0AFF", or "0A FF " with AddSpace; the space follows every
    // byte, including the last.
    result.reserve(S.size() * 3);
    for (char c : S) {
        const auto b = quint8(c);
        result += QLatin1Char(Digits[b >> 4]);
        result += QLatin1Char(Digits[b & 0x0F]);
        if (AddSpace)
            result += QLatin1Char(' ');
    }
    return result;
}

QString GetINN(const QString &S)
{
    return S.isEmpty() ? GetRes("не задан") : S;
}

QString GetSerialNumber(const QString &S)
{
    return S.isEmpty() ? GetRes("не введен") : S;
}

void CheckIntStr(const QString &S, const QString &FieldName)
{
    // Only the length is checked: more than 1024 characters raises Exception naming the field.
    if (S.size() > 1024)
        throw Exception(GetRes("Некорректное значение в поле") + QStringLiteral(" \"") + FieldName + QLatin1Char('"'));
}

namespace {

// Code page 866 bytes 0x80..0xFF in code page 1251; 0 where 1251 has no such character.
constexpr std::array<quint8, 128> Table866To1251 = [] {
    std::array<quint8, 128> t{};
    for (int i = 0; i < 0x20; ++i)
        t[i] = quint8(0xC0 + i); // А..Я
    for (int i = 0; i < 0x10; ++i)
        t[0x20 + i] = quint8(0xE0 + i); // а..п
    // 0xB0..0xDF: box drawing, none in 1251
    for (int i = 0; i < 0x10; ++i)
        t[0x60 + i] = quint8(0xF0 + i); // р..я
    const quint8 tail[16] = {
        0xA8, 0xB8, 0xAA, 0xBA, 0xAF, 0xBF, 0xA1, 0xA2, // Ё ё Є є Ї ї Ў ў
        0xB0, 0x00, 0xB7, 0x00, 0xB9, 0xA4, 0x00, 0xA0, // ° ∙ · √ № ¤ ■ nbsp
    };
    for (int i = 0; i < 16; ++i)
        t[0x70 + i] = tail[i];
    return t;
}();

} // namespace

char Char866To1251(char C)
{
    const auto b = quint8(C);
    // ASCII bytes pass through unchanged. Bytes from 0x80 up whose table entry is 0 become '?'.
    if (b < 0x80)
        return C;
    const quint8 mapped = Table866To1251[b - 0x80];
    return mapped ? char(mapped) : '?';
}

QByteArray Str866To1251(const QByteArray &S)
{
    QByteArray result(S);
    for (char &c : result)
        c = Char866To1251(c);
    return result;
}

quint16 DecodeTCPPort(quint8 B)
{
    // Example: 0x25 gives 0x2035. The high nibble moves to bits 12 to 15, the low nibble stays,
    // and 0x30 fills the middle.
    return quint16(((B & 0xF0) << 8) | 0x30 | (B & 0x0F));
}

quint8 EncodeTCPPort(quint16 Port)
{
    // Keeps only bits 12 to 15 and 0 to 3, so 0x2035 gives back 0x25; bits 4 to 11 are dropped.
    return quint8(((Port >> 12) << 4) | (Port & 0x0F));
}

QString GetBitStr(quint32 Value, int Bit)
{
    return BoolToYesNo(TestBit(Value, Bit));
}

namespace {

// The amount as exact decimal digits: sign, integer digits without leading zeros, fraction.
struct Decimal
{
    bool negative = false;
    QString whole;
    QString fraction;
};

bool isDigit(QChar c)
{
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

// [sign] digits [. digits] [e [sign] digits], at least one mantissa digit. An exponent of more
// than three digits is refused rather than expanded.
bool parseDecimal(const QString &s, Decimal &d)
{
    qsizetype i = 0;
    const qsizetype n = s.size();
    if (i < n && (s[i] == u'+' || s[i] == u'-')) {
        d.negative = s[i] == u'-';
        ++i;
    }
    QString digits;
    qsizetype wholeCount = 0;
    while (i < n && isDigit(s[i]))
        digits += s[i++];
    // wholeCount marks where the decimal point sits in digits before the exponent moves it.
    wholeCount = digits.size();
    if (i < n && s[i] == u'.') {
        ++i;
        while (i < n && isDigit(s[i]))
            digits += s[i++];
    }
    if (digits.isEmpty())
        return false;
    int exponent = 0;
    if (i < n && (s[i] == u'e' || s[i] == u'E')) {
        ++i;
        bool expNegative = false;
        if (i < n && (s[i] == u'+' || s[i] == u'-')) {
            expNegative = s[i] == u'-';
            ++i;
        }
        int count = 0;
        while (i < n && isDigit(s[i])) {
            if (++count > 3)
                return false;
            exponent = exponent * 10 + (s[i++].unicode() - u'0');
        }
        if (count == 0)
            return false;
        if (expNegative)
            exponent = -exponent;
    }
    if (i != n)
        return false;
    // Move the decimal point by the exponent.
    qsizetype point = wholeCount + exponent;
    // Examples: "1.5e2" gives digits "15" and point 3, padded to whole "150". "5e-3" gives point
    // -2, padded to whole "" and fraction "005".
    if (point < 0) {
        digits.prepend(QString(-point, QLatin1Char('0')));
        point = 0;
    } else if (point > digits.size()) {
        digits.append(QString(point - digits.size(), QLatin1Char('0')));
    }
    d.whole = digits.left(point);
    d.fraction = digits.mid(point);
    qsizetype zeros = 0;
    while (zeros < d.whole.size() && d.whole[zeros] == u'0')
        ++zeros;
    // Leading zeros are removed so that whole's length counts only significant digits, which
    // GetSumm compares with MaxAmount; "0.5" leaves whole empty.
    d.whole.remove(0, zeros);
    return true;
}

int digitAt(const QString &s, qsizetype i)
{
    // Digits past the end read as 0, so a short fraction needs no padding.
    return i < s.size() ? s[i].unicode() - u'0' : 0;
}

bool anyNonZero(const QString &s, qsizetype from)
{
    for (qsizetype i = from; i < s.size(); ++i) {
        if (s[i] != u'0')
            return true;
    }
    return false;
}

const QString MaxAmount = QStringLiteral("10995116277");

} // namespace

void RaiseFieldValueError(const QString &FieldName)
{
    // Always throws EConvertError. The field name follows a line break, unlike in CheckIntStr's
    // message.
    throw EConvertError(GetRes("Некорректное значение в поле") + QStringLiteral("\r\n\"") + FieldName
                        + QLatin1Char('"'));
}

Currency GetSumm(const QString &S, const QString &FieldName)
{
    // refuse raises through RaiseFieldValueError.
    const auto refuse = [&FieldName]() -> Currency { RaiseFieldValueError(FieldName); };
    QString text = S;
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    text.remove(QLatin1Char(' '));
    Decimal d;
    if (!parseDecimal(text, d))
        return refuse();
    if (!d.negative) {
        // Above the largest amount the device takes.
        if (d.whole.size() > MaxAmount.size())
            return refuse();
        // At the same length, the digit strings compare like numbers. Exactly the maximum is
        // allowed only with a zero fraction.
        if (d.whole.size() == MaxAmount.size()) {
            const int cmp = d.whole.compare(MaxAmount);
            if (cmp > 0 || (cmp == 0 && anyNonZero(d.fraction, 0)))
                return refuse();
        }
    }
    // Negative amounts have no such bound but must still fit the currency range once scaled.
    if (d.whole.size() > 15)
        return refuse();
    quint64 hundredths = 0;
    for (QChar c : d.whole)
        hundredths = hundredths * 10 + quint64(c.unicode() - u'0');
    // Example: "12,345" becomes "12.345", with whole "12" and fraction "345". That is 1234
    // hundredths with a rest of 50000, which rounds up to 1235 and gives raw 123500.
    hundredths = hundredths * 100 + quint64(digitAt(d.fraction, 0) * 10 + digitAt(d.fraction, 1));
    // More than 0.49999 of a hundredth rounds away from zero.
    int rest = 0;
    for (int k = 2; k < 7; ++k)
        rest = rest * 10 + digitAt(d.fraction, k);
    if (rest > 49999 || (rest == 49999 && anyNonZero(d.fraction, 7)))
        ++hundredths;
    // Guards the multiplication by 100 below from overflowing qint64.
    if (hundredths > quint64(std::numeric_limits<qint64>::max() / 100))
        return refuse();
    const qint64 raw = qint64(hundredths) * 100;
    return Currency::fromRaw(d.negative ? -raw : raw);
}

std::optional<qint64> TruncToHundredths(const QString &S, bool *Negative)
{
    QString text = S;
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    text.remove(QLatin1Char(' '));
    Decimal d;
    // At most sixteen whole digits keep the hundredths, about 10 to the 18th, inside qint64.
    if (!parseDecimal(text, d) || d.whole.size() > 16)
        return std::nullopt;
    qint64 hundredths = 0;
    for (QChar c : d.whole)
        hundredths = hundredths * 10 + (c.unicode() - u'0');
    // Digits past the second decimal are cut, not rounded.
    hundredths = hundredths * 100 + digitAt(d.fraction, 0) * 10 + digitAt(d.fraction, 1);
    // Negative reports a sign only when some digit is nonzero: "-0,009" returns 0 with *Negative
    // true, while "-0" gives false.
    const bool negative = d.negative && (anyNonZero(d.whole, 0) || anyNonZero(d.fraction, 0));
    if (Negative)
        *Negative = negative;
    return d.negative ? -hundredths : hundredths;
}

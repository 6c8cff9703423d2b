/*
 * Small numeric and byte helpers: rounding to a step, bit tests, hexadecimal text to bytes and
 * back, and little-endian integers inside byte arrays.
 */
#include "BinUtils.h"

#include <cmath>

// Rounds to the nearest multiple of Step, with halves going away from zero. For example 2.5 with
// step 1: C = 2, the remainder 0.5 exceeds 0.49999, giving 3; and -2.5 gives -3.
double ExRound(double Value, double Step)
{
    if (Value >= 0) {
        // The small nudge keeps a quotient that floating point puts just under a whole number from
        // truncating one step low.
        const double C = std::trunc((Value + 0.00001) / Step);
        const double D = std::fabs(Value / Step - C) > 0.49999 ? 1 : 0;
        return (C + D) * Step;
    }
    const double C = std::trunc((Value - 0.00001) / Step);
    const double D = std::fabs(Value / Step - C) > 0.49999 ? 1 : 0;
    return (C - D) * Step;
}

int Min(int A, int B)
{
    return A < B ? A : B;
}

void SetBit(quint8 &B, int Bit)
{
    // Bits outside 0 to 7 leave B unchanged.
    if (Bit >= 0 && Bit < 8)
        B = quint8(B | (1u << Bit));
}

bool TestBit(quint32 Value, int Bit)
{
    // Out-of-range bits give false instead of shifting past 32 bits.
    if (Bit < 0 || Bit > 31)
        return false;
    return (Value & (quint32(1) << Bit)) != 0;
}

// Two upper-case digits per byte separated by spaces; bytes 0x0A 0xFF give "0A FF".
QString StrToHex(const QByteArray &S)
{
    static const char Digits[] = "0123456789ABCDEF";
    QString result;
    result.reserve(S.size() * 3);
    for (qsizetype i = 0; i < S.size(); ++i) {
        if (i > 0)
            result += QLatin1Char(' ');
        const auto b = quint8(S[i]);
        result += QLatin1Char(Digits[b >> 4]);
        result += QLatin1Char(Digits[b & 0x0F]);
    }
    return result;
}

namespace {

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    return -1;
}

// One group of one or two digits; -1 when it is not a hexadecimal number.
int groupValue(const QString &group)
{
    int value = 0;
    for (QChar c : group) {
        const int d = hexDigit(c);
        if (d < 0)
            return -1;
        value = value * 16 + d;
    }
    return value;
}

// Blanks and control characters at both ends go, as a trim of the accumulated group.
QString trimmedGroup(const QString &s)
{
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && s[begin].unicode() <= u' ')
        ++begin;
    while (end > begin && s[end - 1].unicode() <= u' ')
        --end;
    return s.mid(begin, end - begin);
}

} // namespace

// Reads groups of one or two hex digits, a group closing at two digits or at a space. "A 0B1"
// gives 0x0A, 0x0B, 0x01. A group with a non-hex character ends the parse, returning the bytes
// read before it.
QByteArray HexToStr(const QString &S)
{
    QByteArray result;
    QString acc;
    for (QChar c : S) {
        // Trimming makes leading blanks vanish, so only a space after a digit closes a one-digit
        // group.
        acc = trimmedGroup(acc + c);
        if (!acc.isEmpty() && (acc.size() == 2 || c == u' ')) {
            const int value = groupValue(acc);
            if (value < 0)
                return result;
            result.append(char(value));
            acc.clear();
        }
    }
    // A trailing one-digit group is kept; an invalid one is dropped.
    if (!acc.isEmpty()) {
        const int value = groupValue(acc);
        if (value >= 0)
            result.append(char(value));
    }
    return result;
}

// Offset counts from 1, and the byte at Offset is the lowest. For example bytes 34 12 at offset 1
// with size 2 give 0x1234. Bad arguments give 0.
qint64 BinToInt(const QByteArray &Data, int Offset, int Size)
{
    if (Offset < 1 || Size < 1 || Size > 8)
        return 0;
    // Summed in 64 bits so a large Offset cannot overflow the check.
    if (qint64(Offset) - 1 + Size > Data.size())
        return 0;
    quint64 value = 0;
    for (int i = Size - 1; i >= 0; --i)
        value = (value << 8) | quint8(Data[Offset - 1 + i]);
    return qint64(value);
}

// Lowest byte first, the inverse of BinToInt; higher bytes are dropped, so 0x1234 with size 1
// gives 0x34.
QByteArray IntToBin(qint64 Value, int Size)
{
    if (Size < 1 || Size > 8)
        return {};
    QByteArray result(Size, '\0');
    auto v = quint64(Value);
    for (int i = 0; i < Size; ++i) {
        result[i] = char(v & 0xFF);
        v >>= 8;
    }
    return result;
}

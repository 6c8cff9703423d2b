/*
 * Converts between text and single-byte code pages described by a 128-entry table. Bytes below 80h
 * map to themselves, and the table entry at index i stands for byte 80h + i.
 */
#include "CodePage.h"

namespace {

char encode(const CodePageHighHalf &high, char16_t c)
{
    if (c < 0x80)
        return char(c);
    for (size_t i = 0; i < high.size(); ++i) {
        if (high[i] == c)
            return char(0x80 + i);
    }
    return '?';
}

} // namespace

QByteArray encodeCodePage(const CodePageHighHalf &high, const QString &text)
{
    QByteArray out;
    out.reserve(text.size());
    for (QChar c : text)
        out.append(encode(high, c.unicode()));
    return out;
}

QString decodeCodePage(const CodePageHighHalf &high, const QByteArray &bytes)
{
    QString out;
    out.reserve(bytes.size());
    for (char b : bytes) {
        const uint8_t u = uint8_t(b);
        out.append(u < 0x80 ? QChar(u) : QChar(high[u - 0x80]));
    }
    return out;
}

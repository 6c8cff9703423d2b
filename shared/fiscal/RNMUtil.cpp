/*
 * Builds and checks registration numbers. The three fields are zero-padded, joined and run through
 * CRC-16/CCITT-FALSE, and the CRC value becomes the six check digits.
 */
#include "RNMUtil.h"

#include "Checksums.h"

namespace {

QString padLeftZeros(const QString &s, int width, TRNMFieldFit fit)
{
    // "123" at width 10 becomes "0000000123". A field that is too long is cut or kept whole, as
    // fit asks.
    if (s.size() > width)
        return fit == TRNMFieldFit::Cut ? s.left(width) : s;
    return QString(width - s.size(), QLatin1Char('0')) + s;
}

} // namespace

uint16_t CRCCITT16(const QByteArray &data, uint16_t polynomial, uint16_t initial)
{
    uint16_t crc = initial;
    for (char c : data) {
        // Each byte goes into the high half. Then eight shifts apply the polynomial whenever the
        // top bit drops out.
        crc ^= uint16_t(uint8_t(c)) << 8;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? uint16_t((crc << 1) ^ polynomial) : uint16_t(crc << 1);
    }
    return crc;
}

QString GenerateRNM(const QString &number, const QString &inn, const QString &serial, TRNMFieldFit fit)
{
    const QString n = padLeftZeros(number, 10, fit);
    const QString text = n + padLeftZeros(inn, 12, fit) + padLeftZeros(serial, 20, fit);
    QByteArray bytes;
    bytes.reserve(text.size());
    for (QChar c : text)
        bytes.append(char(c.unicode() & 0xFF));
    const uint16_t crc = Checksums::crc16CcittFalse(bytes);
    // The CRC is at most 65535 and is zero-padded to six digits, so 4660 gives "004660".
    return n + QStringLiteral("%1").arg(crc, 6, 10, QLatin1Char('0'));
}

QString CalcRNM(const QString &number, const QString &inn, const QString &serial)
{
    return GenerateRNM(number, inn, serial, TRNMFieldFit::KeepWhole);
}

bool ValidRNM(const QString &rnm, const QString &inn, const QString &serial)
{
    return CalcRNM(rnm.left(10), inn, serial) == rnm;
}

#pragma once

#include <QByteArray>
#include <cstdint>

// Check sums used by the device protocols and the fiscal file formats.
namespace Checksums {

// CRC-16/CCITT-FALSE: polynomial 0x1021, initial 0xFFFF, no reflection, no final xor.
uint16_t crc16CcittFalse(const char *data, qsizetype size, uint16_t crc = 0xFFFF);
inline uint16_t crc16CcittFalse(const QByteArray &data) { return crc16CcittFalse(data.constData(), data.size()); }

// CRC-16/CMS: polynomial 0x8005, initial 0xFFFF, no reflection, no final xor.
uint16_t crc16Cms(const char *data, qsizetype size, uint16_t crc = 0xFFFF);
inline uint16_t crc16Cms(const QByteArray &data) { return crc16Cms(data.constData(), data.size()); }

// CRC-32 (reflected polynomial 0xEDB88320, initial and final xor 0xFFFFFFFF).
uint32_t crc32(const char *data, qsizetype size);
inline uint32_t crc32(const QByteArray &data) { return crc32(data.constData(), data.size()); }

// XOR of all bytes.
uint8_t xorSum(const char *data, qsizetype size);
inline uint8_t xorSum(const QByteArray &data) { return xorSum(data.constData(), data.size()); }

} // namespace Checksums

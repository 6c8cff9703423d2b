/*
 * Computes the check sums the header declares over raw byte ranges. Both CRC-16 variants share one
 * bitwise loop that works from the most significant bit, and differ only in their polynomial.
 * CRC-32 takes eight bytes a step through lookup tables built at compile time, then the remaining
 * bytes one at a time. Nothing is shared but those constant tables.
 */
#include "Checksums.h"

#include <array>

namespace Checksums {

namespace {

// The starting crc comes from the caller, so a running value can be carried across several chunks.
uint16_t crc16Msb(const char *data, qsizetype size, uint16_t crc, uint16_t poly)
{
    for (qsizetype i = 0; i < size; ++i) {
        crc ^= uint16_t(uint8_t(data[i])) << 8;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? uint16_t((crc << 1) ^ poly) : uint16_t(crc << 1);
    }
    return crc;
}

constexpr std::array<uint32_t, 256> makeCrc32Table()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

// The table of one byte, and those of a byte one to seven places further back: eight bytes a
// step (slicing by eight), as whole files are checked with it.
constexpr std::array<std::array<uint32_t, 256>, 8> makeCrc32Tables()
{
    std::array<std::array<uint32_t, 256>, 8> tables{};
    tables[0] = makeCrc32Table();
    // tables[k][n] is what byte n contributes once k zero bytes follow it: each table pushes the
    // previous table's value through one more zero byte.
    for (std::size_t k = 1; k < 8; ++k)
        for (std::size_t n = 0; n < 256; ++n)
            tables[k][n] = (tables[k - 1][n] >> 8) ^ tables[0][tables[k - 1][n] & 0xFF];
    return tables;
}

constexpr auto kCrc32 = makeCrc32Tables();

} // namespace

uint16_t crc16CcittFalse(const char *data, qsizetype size, uint16_t crc)
{
    return crc16Msb(data, size, crc, 0x1021);
}

uint16_t crc16Cms(const char *data, qsizetype size, uint16_t crc)
{
    return crc16Msb(data, size, crc, 0x8005);
}

uint32_t crc32(const char *data, qsizetype size)
{
    const auto *p = reinterpret_cast<const uint8_t *>(data);
    uint32_t c = 0xFFFFFFFFu;
    for (; size >= 8; size -= 8, p += 8) {
        // The running value is folded into the first four bytes, read little-endian; p[0] lies
        // seven bytes back, so it takes table 7.
        const uint32_t low = c ^ (uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
        const uint32_t high = uint32_t(p[4]) | uint32_t(p[5]) << 8 | uint32_t(p[6]) << 16 | uint32_t(p[7]) << 24;
        c = kCrc32[7][low & 0xFF] ^ kCrc32[6][(low >> 8) & 0xFF] ^ kCrc32[5][(low >> 16) & 0xFF] ^ kCrc32[4][low >> 24]
            ^ kCrc32[3][high & 0xFF] ^ kCrc32[2][(high >> 8) & 0xFF] ^ kCrc32[1][(high >> 16) & 0xFF] ^ kCrc32[0][high >> 24];
    }
    for (; size > 0; --size, ++p)
        c = kCrc32[0][(c ^ *p) & 0xFF] ^ (c >> 8);
    // For size 0 nothing is read, and the result is 0xFFFFFFFF ^ 0xFFFFFFFF = 0.
    return c ^ 0xFFFFFFFFu;
}

uint8_t xorSum(const char *data, qsizetype size)
{
    uint8_t x = 0;
    for (qsizetype i = 0; i < size; ++i)
        x ^= uint8_t(data[i]);
    return x;
}

} // namespace Checksums

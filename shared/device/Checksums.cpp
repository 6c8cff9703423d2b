#include "Checksums.h"

#include <array>

namespace Checksums {

namespace {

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

constexpr auto kCrc32Table = makeCrc32Table();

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
    uint32_t c = 0xFFFFFFFFu;
    for (qsizetype i = 0; i < size; ++i)
        c = kCrc32Table[(c ^ uint8_t(data[i])) & 0xFF] ^ (c >> 8);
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

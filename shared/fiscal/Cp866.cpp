/*
 * DOS 866 conversion through the same shared routines as Windows-1251. Here the Cyrillic capitals
 * start right at 80h, and the lowercase letters are split around the box-drawing block. So only
 * the table, not an offset from a letter, gives a character's byte.
 */
#include "Cp866.h"

#include "CodePage.h"

namespace Cp866 {

namespace {

// Bytes 80h to FFh; bytes below 80h are ASCII.
constexpr CodePageHighHalf kHigh = {
    // 80h-AFh: А..Я, а..п
    u'\u0410', u'\u0411', u'\u0412', u'\u0413', u'\u0414', u'\u0415', u'\u0416', u'\u0417',
    u'\u0418', u'\u0419', u'\u041A', u'\u041B', u'\u041C', u'\u041D', u'\u041E', u'\u041F',
    u'\u0420', u'\u0421', u'\u0422', u'\u0423', u'\u0424', u'\u0425', u'\u0426', u'\u0427',
    u'\u0428', u'\u0429', u'\u042A', u'\u042B', u'\u042C', u'\u042D', u'\u042E', u'\u042F',
    u'\u0430', u'\u0431', u'\u0432', u'\u0433', u'\u0434', u'\u0435', u'\u0436', u'\u0437',
    u'\u0438', u'\u0439', u'\u043A', u'\u043B', u'\u043C', u'\u043D', u'\u043E', u'\u043F',
    // B0h-DFh: shades and box drawing
    u'\u2591', u'\u2592', u'\u2593', u'\u2502', u'\u2524', u'\u2561', u'\u2562', u'\u2556',
    u'\u2555', u'\u2563', u'\u2551', u'\u2557', u'\u255D', u'\u255C', u'\u255B', u'\u2510',
    u'\u2514', u'\u2534', u'\u252C', u'\u251C', u'\u2500', u'\u253C', u'\u255E', u'\u255F',
    u'\u255A', u'\u2554', u'\u2569', u'\u2566', u'\u2560', u'\u2550', u'\u256C', u'\u2567',
    u'\u2568', u'\u2564', u'\u2565', u'\u2559', u'\u2558', u'\u2552', u'\u2553', u'\u256B',
    u'\u256A', u'\u2518', u'\u250C', u'\u2588', u'\u2584', u'\u258C', u'\u2590', u'\u2580',
    // E0h-EFh: р..я
    u'\u0440', u'\u0441', u'\u0442', u'\u0443', u'\u0444', u'\u0445', u'\u0446', u'\u0447',
    u'\u0448', u'\u0449', u'\u044A', u'\u044B', u'\u044C', u'\u044D', u'\u044E', u'\u044F',
    // F0h-FFh
    u'\u0401', u'\u0451', u'\u0404', u'\u0454', u'\u0407', u'\u0457', u'\u040E', u'\u045E',
    u'\u00B0', u'\u2219', u'\u00B7', u'\u221A', u'\u2116', u'\u00A4', u'\u25A0', u'\u00A0',
};

} // namespace

QByteArray fromUnicode(const QString &text)
{
    // U+0410 is entry 0 here and encodes as 80h; U+0440 is entry 60h and encodes as E0h. The table
    // holds no euro sign, so it gives '?'.
    return encodeCodePage(kHigh, text);
}

QString toUnicode(const QByteArray &bytes)
{
    // Indexes the table with the byte minus 80h, so E0h reads back as U+0440 and every byte yields
    // one character.
    return decodeCodePage(kHigh, bytes);
}

} // namespace Cp866

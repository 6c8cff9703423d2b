/*
 * Windows-1251 conversion. Both functions hand the table below to the shared code-page routines,
 * so ASCII passes through and only the upper half goes through the table.
 */
#include "Cp1251.h"

#include "CodePage.h"

namespace Cp1251 {

namespace {

// Bytes 80h to FFh; bytes below 80h are ASCII.
constexpr CodePageHighHalf kHigh = {
    // 80h-9Fh: letters of other Cyrillic alphabets and punctuation
    u'\u0402', u'\u0403', u'\u201A', u'\u0453', u'\u201E', u'\u2026', u'\u2020', u'\u2021',
    u'\u20AC', u'\u2030', u'\u0409', u'\u2039', u'\u040A', u'\u040C', u'\u040B', u'\u040F',
    u'\u0452', u'\u2018', u'\u2019', u'\u201C', u'\u201D', u'\u2022', u'\u2013', u'\u2014',
    u'\u0098', u'\u2122', u'\u0459', u'\u203A', u'\u045A', u'\u045C', u'\u045B', u'\u045F',
    // A0h-BFh: Ё, ё, №, Ukrainian and Belarusian letters, signs
    u'\u00A0', u'\u040E', u'\u045E', u'\u0408', u'\u00A4', u'\u0490', u'\u00A6', u'\u00A7',
    u'\u0401', u'\u00A9', u'\u0404', u'\u00AB', u'\u00AC', u'\u00AD', u'\u00AE', u'\u0407',
    u'\u00B0', u'\u00B1', u'\u0406', u'\u0456', u'\u0491', u'\u00B5', u'\u00B6', u'\u00B7',
    u'\u0451', u'\u2116', u'\u0454', u'\u00BB', u'\u0458', u'\u0405', u'\u0455', u'\u0457',
    // C0h-DFh: А..Я
    u'\u0410', u'\u0411', u'\u0412', u'\u0413', u'\u0414', u'\u0415', u'\u0416', u'\u0417',
    u'\u0418', u'\u0419', u'\u041A', u'\u041B', u'\u041C', u'\u041D', u'\u041E', u'\u041F',
    u'\u0420', u'\u0421', u'\u0422', u'\u0423', u'\u0424', u'\u0425', u'\u0426', u'\u0427',
    u'\u0428', u'\u0429', u'\u042A', u'\u042B', u'\u042C', u'\u042D', u'\u042E', u'\u042F',
    // E0h-FFh: а..я
    u'\u0430', u'\u0431', u'\u0432', u'\u0433', u'\u0434', u'\u0435', u'\u0436', u'\u0437',
    u'\u0438', u'\u0439', u'\u043A', u'\u043B', u'\u043C', u'\u043D', u'\u043E', u'\u043F',
    u'\u0440', u'\u0441', u'\u0442', u'\u0443', u'\u0444', u'\u0445', u'\u0446', u'\u0447',
    u'\u0448', u'\u0449', u'\u044A', u'\u044B', u'\u044C', u'\u044D', u'\u044E', u'\u044F',
};

} // namespace

QByteArray fromUnicode(const QString &text)
{
    // Searches the 128 entries for each character: U+0410, entry 40h, comes out as C0h. The table
    // holds no entry for é (U+00E9), so it gives '?'.
    return encodeCodePage(kHigh, text);
}

QString toUnicode(const QByteArray &bytes)
{
    // Indexes the table with the byte minus 80h, so C0h reads back as U+0410. Each of the 256 byte
    // values yields a character, so decoding has no failure case.
    return decodeCodePage(kHigh, bytes);
}

} // namespace Cp1251

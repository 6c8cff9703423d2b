#pragma once

#include <QByteArray>
#include <QString>

#include <array>

// A single-byte code page whose bytes below 80h are ASCII; the table gives the characters of
// bytes 80h to FFh. Our own tables, so that the result does not depend on which converters the
// Qt build carries.
using CodePageHighHalf = std::array<char16_t, 128>;

// One byte per UTF-16 character, so that a text fitted to a width in characters keeps that
// width in bytes; a character the code page lacks becomes "?".
QByteArray encodeCodePage(const CodePageHighHalf &high, const QString &text);

// One character per byte.
QString decodeCodePage(const CodePageHighHalf &high, const QByteArray &bytes);

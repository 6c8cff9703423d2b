#pragma once

#include <QByteArray>
#include <QString>

// Windows code page 1251 (Cyrillic), the code page of the customer edition's parameter and
// report files. Our own table, so that the result does not depend on which converters the Qt
// build carries.
namespace Cp1251 {

// One byte per UTF-16 character; a character the code page lacks becomes "?".
QByteArray fromUnicode(const QString &text);

// One character per byte; the one byte the code page leaves unassigned (98h) reads as U+0098,
// so that it comes back unchanged.
QString toUnicode(const QByteArray &bytes);

} // namespace Cp1251

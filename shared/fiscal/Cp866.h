#pragma once

#include <QByteArray>
#include <QString>

// Code page 866 (the DOS Cyrillic code page that fiscal file readers expect). Our own table,
// so that the result does not depend on which converters the Qt build carries.
namespace Cp866 {

// One byte per UTF-16 character; a character the code page lacks becomes "?".
QByteArray fromUnicode(const QString &text);

// One character per byte.
QString toUnicode(const QByteArray &bytes);

} // namespace Cp866

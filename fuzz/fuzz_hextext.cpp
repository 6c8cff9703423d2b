#include "BinUtils.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

// Hexadecimal text in either direction: any text converts without failing, and bytes survive
// the round trip through text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QByteArray fromLatin1 = HexToStr(QString::fromLatin1(bytes));
    const QByteArray fromUtf8 = HexToStr(QString::fromUtf8(bytes));
    if (fromLatin1.size() > bytes.size() || fromUtf8.size() > bytes.size())
        __builtin_trap();
    if (HexToStr(StrToHex(bytes)) != bytes)
        __builtin_trap();
    if (HexToStr(StrToHex(fromLatin1)) != fromLatin1)
        __builtin_trap();
    return 0;
}

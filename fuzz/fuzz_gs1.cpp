#include "gs1_parser.h"

#include <QString>

#include <cstdint>
#include <cstring>
#include <memory>

// Marking codes come from scanners and users: any bytes are parsed without reading past them,
// every recorded field lies inside the code (its data begins two characters after its
// position), and the product identifier taken out of a code is a piece of it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 0xFFFF)
        return 0;
    // A copy of exactly the code's size, so that a read past its end is caught.
    const std::unique_ptr<char[]> code(new char[size ? size : 1]);
    std::memcpy(code.get(), data, size);
    TMarkingDesc desc;
    const int result = parse_gs1(code.get(), uint16_t(size), desc);
    if (result != gs1::ResultOk && result != gs1::ResultBadIdentifier && result != gs1::ResultBadFieldLength
        && result != gs1::ResultBadFurCode)
        __builtin_trap();
    if (result == gs1::ResultOk && size > 0) {
        for (uint16_t offset : {desc.kiz_id_offset, desc.kpkiz_id_offset, desc.kpkiz_sign_offset,
                                desc.expdate_offset, desc.serial_offset, desc.up_offset})
            if (offset >= size)
                __builtin_trap();
        if ((desc.is_serial_present && desc.serial_offset + 2u + desc.serial_size > size)
            || (desc.up_size > 0 && desc.up_offset + 2u + desc.up_size > size))
            __builtin_trap();
    }

    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    for (const QString &text : {QString::fromLatin1(bytes), QString::fromUtf8(bytes)}) {
        const QString gtin = GetGTIN(text);
        if (gtin.size() > 14 || (!gtin.isEmpty() && !text.contains(gtin)))
            __builtin_trap();
    }
    return 0;
}

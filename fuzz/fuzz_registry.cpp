#include "Registry.h"

#include <QByteArray>

#include <cstdint>

// A damaged or hostile hive file: the reader either refuses it with a reason (the registry then
// sets the file aside) or reads it, and what it read the registry writes back in a form that
// reads again to the same keys and values.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    QByteArray written;
    try {
        written = NormalizeHiveText(bytes);
    } catch (const ERegistryException &e) {
        if (e.message().isEmpty())
            __builtin_trap();
        return 0;
    }
    try {
        if (NormalizeHiveText(written) != written)
            __builtin_trap();
    } catch (const ERegistryException &) {
        __builtin_trap();
    }
    return 0;
}

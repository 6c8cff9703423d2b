#include "VelmoState.h"

#include <QByteArray>

#include <cstdint>

// A damaged or hostile state file of the emulated cash register: the reader either refuses it
// with a reason (the world then sets the file aside) or reads devices from it, which written
// again read back as the same devices.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    QString reason;
    const std::optional<VelmoState::File> file = VelmoState::decode(bytes, &reason);
    if (!file) {
        if (reason.isEmpty())
            __builtin_trap();
        return 0;
    }
    // Written once, the output logs are bounded; from then on a write reads back as it was.
    const std::optional<VelmoState::File> once = VelmoState::decode(VelmoState::encode(file->devices, 1), nullptr);
    if (!once)
        __builtin_trap();
    const std::optional<VelmoState::File> twice = VelmoState::decode(VelmoState::encode(once->devices, 2), nullptr);
    if (!twice || !VelmoState::sameState(twice->devices, once->devices))
        __builtin_trap();
    return 0;
}

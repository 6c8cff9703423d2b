#include "VelmoState.h"

#include <QByteArray>

#include <cstdint>

namespace {

// The reader either refuses the file with a reason (the world then sets it aside) or reads
// devices from it, which written again read back as the same devices.
void read(const QByteArray &bytes)
{
    QString reason;
    const std::optional<VelmoState::File> file = VelmoState::decode(bytes, &reason);
    if (!file) {
        if (reason.isEmpty())
            __builtin_trap();
        return;
    }
    // Written once, the output logs are bounded; from then on a write reads back as it was.
    const std::optional<VelmoState::File> once = VelmoState::decode(VelmoState::encode(file->devices, 1), nullptr);
    if (!once)
        __builtin_trap();
    const std::optional<VelmoState::File> twice = VelmoState::decode(VelmoState::encode(once->devices, 2), nullptr);
    if (!twice || !VelmoState::sameState(twice->devices, once->devices))
        __builtin_trap();
}

} // namespace

// A damaged or hostile state file of the emulated cash register: the bytes as a file, and as the
// body of a file whose header fits them, so that what lies behind the check sum is reached too.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    read(bytes);
    read(VelmoState::withHeader(bytes, 1));
    return 0;
}

#include "VelmoStateCheck.h"

namespace VelmoState {

QString checkArea(const EmulatedDevice &, const char *)
{
    return {};
}

QString checkDocument(quint32, const EmuDocument &)
{
    return {};
}

QString checkDevice(const EmulatedDevice &)
{
    return {};
}

} // namespace VelmoState

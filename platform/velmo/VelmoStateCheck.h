#pragma once

#include "VelmoEmulator.h"

#include <QString>

// What a state read from disk must keep before any of it is used: the device's own rules.
namespace VelmoState {

// Whether an area of a device read from disk keeps the device's rules: empty when it does,
// else the reason for the user. `area` is the field's name in VelmoStateFields.h ("fn", "tables").
QString checkArea(const EmulatedDevice &device, const char *area);
// The same for one archived document.
QString checkDocument(quint32 number, const EmuDocument &doc);
// Every area and document.
QString checkDevice(const EmulatedDevice &device);

} // namespace VelmoState

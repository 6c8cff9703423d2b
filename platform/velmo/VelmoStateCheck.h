#pragma once

#include "VelmoEmulator.h"

#include <QString>

// Whether a device's state read from disk keeps the device's rules, before any of it is used: the
// emulations trust what they read (an index inside its list, a size or a depth within its bound,
// a register within its capacity, a counter in range), so a state that breaks them is set aside
// as a damaged one. Each answer is empty when the rules hold, else the reason, for the user.
namespace VelmoState {

// One area of a device: `area` is the field's name in VelmoStateFields.h ("fn", "tables").
// Cheap for a small area; "fn" is checked without its archive's documents (checkDocument takes
// those one by one). A rule that joins two areas lies with the area that holds the index.
QString checkArea(const EmulatedDevice &device, const char *area);
// One archived document.
QString checkDocument(quint32 number, const EmuDocument &doc);
// Every area and every document.
QString checkDevice(const EmulatedDevice &device);

} // namespace VelmoState

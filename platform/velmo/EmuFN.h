#pragma once

#include "VelmoEmulator.h"

#include <QVariantMap>

// The emulated fiscal storage, shared by the emulations of its methods across files.

// Its state (keys "FN.*" of the device's state), seeded on first use.
QVariantMap &emuFNState(EmulatedDevice &device);
// Appends a document to its archive (not yet confirmed by the OFD); gives the document's number.
int emuFNArchive(EmulatedDevice &device, const QVariantMap &doc);

#pragma once

#include "ReasonCodeTexts.h"

#include <QtGlobal>

class TMemoLines;

// The mask as a memo line, then one "[да]" line for each reason it holds.
void AddReasonCodeExLines(const TMemoLines &Lines, quint32 Value);

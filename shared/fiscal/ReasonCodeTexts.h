#pragma once

#include <QtGlobal>

// The extended reason codes of a re-registration: a 32-bit mask whose bit n stands for reason
// n + 1 (bits 0 to 21) and bit 31 for "Иные причины". Bits 22 to 30 have no meaning and are
// never shown. Shared by the pages and dialogs of both programs that show or edit the mask.
struct TReasonCodeText
{
    int bit;
    const char *text; // Russian, translated through GetRes
};

// In the order they are listed: bits 0 to 21, then 31.
extern const TReasonCodeText ReasonCodeExTexts[23];

// The bits that have a reason.
constexpr quint32 ReasonCodeExMask = 0x803FFFFFu;

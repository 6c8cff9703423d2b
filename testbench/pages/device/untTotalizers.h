#pragma once

#include <QString>

class TMemoLines;

// What the register list pages share: the numbers of the registers, the caption of a list and
// the registers that hold counts rather than amounts.
namespace Totalizers {

constexpr int FirstRegister = 0;
constexpr int LastRegister = 255;
// Extended cash registers (GetCashRegEx).
constexpr int FirstRegisterEx = 4096;
constexpr int LastRegisterEx = 4522;
// "No such register": a device with fewer operation registers ends its list with it.
constexpr int NoSuchRegister = 51;

// An empty line, Title, and a line of one blank and 54 "-".
void AddCaption(const TMemoLines &Lines, const QString &Title);

// The extended cash registers whose value is a number of documents or operations.
bool IsCountRegister(int Number);

// Operation registers joined into 32-bit totals: the first holds the low 16 bits, the second
// the high 16 bits. Which registers pair up depends on whether the device has a fiscal storage.
struct TRegisterPair
{
    int First;
    int Second;
};
constexpr int PairCount = 3;
const TRegisterPair *RegisterPairs(bool CapFN);
// The pair's total as a signed 32-bit number: a high part of 0x8000 or more makes it negative.
int PairTotal(int FirstValue, int SecondValue);

} // namespace Totalizers

/*
 * Register tables for the register list pages: a sorted list of count registers checked by binary
 * search, two sets of paired operation registers chosen by whether the device has a fiscal
 * storage, and the arithmetic that joins a pair into one total.
 */
#include "untTotalizers.h"

#include "untMemoLines.h"

#include <algorithm>
#include <iterator>

namespace Totalizers {

namespace {

// Sorted, for the binary search.
constexpr int CountRegisters[] = {4228, 4229, 4230, 4243, 4256, 4269, 4282, 4283, 4285,
                                  4287, 4289, 4291, 4292, 4293, 4306, 4319, 4332, 4345,
                                  4346, 4348, 4350, 4352, 4354, 4355, 4357, 4359, 4361};
// Must equal the table's length; a new entry goes in its sorted place and raises this count.
static_assert(std::size(CountRegisters) == 27);

constexpr TRegisterPair PairsFN[PairCount] = {{185, 186}, {196, 197}, {198, 199}};
constexpr TRegisterPair PairsNoFN[PairCount] = {{185, 186}, {195, 196}, {197, 198}};

} // namespace

void AddCaption(const TMemoLines &Lines, const QString &Title)
{
    Lines.Plain(QString());
    Lines.Plain(Title);
    Lines.Plain(QLatin1Char(' ') + QString(54, QLatin1Char('-')));
}

bool IsCountRegister(int Number)
{
    return std::binary_search(std::begin(CountRegisters), std::end(CountRegisters), Number);
}

const TRegisterPair *RegisterPairs(bool CapFN)
{
    return CapFN ? PairsFN : PairsNoFN;
}

int PairTotal(int FirstValue, int SecondValue)
{
    // Example: First 0x1234 and Second 0x0001 give 0x00011234. A Second of 0x8000 sets the sign
    // bit, so the total is negative. A negative First of -1 is masked to 0xFFFF.
    return int((quint32(SecondValue) & 0xFFFF) << 16 | (quint32(FirstValue) & 0xFFFF));
}

} // namespace Totalizers

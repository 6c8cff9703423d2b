#pragma once

#include <QString>

// The texts of the re-registration reason codes 1..4 and of the format version codes 0..4;
// an empty text for any other code.
QString ReasonCodeToStr(int Code);
QString FFDToStr(int Code);

#pragma once

#include <QString>

// The check digit of an n-character taxpayer number (ИНН) over its first n - 1 characters.
// A character that is not a digit raises EConvertError.
int INNCheckDigit(int N, const QString &S);

// A 10-digit number with its check digit, or a 12-digit one with both; any other length is
// not valid. A non-digit among the characters examined raises EConvertError.
bool ValidINN(const QString &S);

// -1, 0 or 1: the first of the four parts that differs decides.
int CompareVersion(unsigned A1, unsigned A2, unsigned A3, unsigned A4, unsigned B1, unsigned B2, unsigned B3,
                   unsigned B4);

// The driver's baud-rate codes (0 2400 .. 9 921600) with the wizard's defaults: 115200 (code 6)
// for anything not in the list.
class TVelmoBaudrate
{
public:
    static int BaudrateToCode(int Baudrate);
    static int CodeToBaudrate(int Code);
};

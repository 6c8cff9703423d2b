#pragma once

#include "BinUtils.h" // TestBit, and StrToHex without the trailing-blank flag
#include "Currency.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <optional>

// Each byte as two hexadecimal digits, each followed by one blank when AddSpace is set (the
// last one too).
QString StrToHex(const QByteArray &S, bool AddSpace);

// S, or the translated "не задан" when S is empty.
QString GetINN(const QString &S);
// S, or the translated "не введен" when S is empty.
QString GetSerialNumber(const QString &S);

// Raises Exception("Некорректное значение в поле \"FieldName\"") when S is longer than 1024
// characters; does nothing else.
void CheckIntStr(const QString &S, const QString &FieldName);

// Code page 866 to code page 1251, byte by byte; characters without a counterpart become '?'.
char Char866To1251(char C);
QByteArray Str866To1251(const QByteArray &S);

// The TCP-port byte of the device tables: high nibble = the port's top four bits, low nibble =
// its bottom four bits; the middle bits of the port are always 0x03.
quint16 DecodeTCPPort(quint8 B);
quint8 EncodeTCPPort(quint16 Port);

// BoolToYesNo(TestBit(Value, Bit)).
QString GetBitStr(quint32 Value, int Bit);

// Parses an amount typed by the user: "," or "." as the decimal separator, blanks ignored,
// an optional sign and exponent; rounded to 0.01 as ExRound(value, 0.01) does, but on the
// exact decimal digits. Above 10995116277, a value that does not fit the currency range, or
// any malformed text raises EConvertError with "Некорректное значение в поле", CR LF and
// FieldName in double quotes. Independent of the process locale; callable from any thread.
Currency GetSumm(const QString &S, const QString &FieldName);

// The amount typed as text, read as GetSumm reads it, in hundredths: the digits after the second
// decimal are cut off (toward zero), on the exact decimal digits, so that 0.29 stays 29 and
// 12.345 gives 1234. Nothing for a malformed text or one of more than 16 integer digits.
// Negative tells whether the value is below zero (-0.001 is, though its hundredths are 0).
std::optional<qint64> TruncToHundredths(const QString &S, bool *Negative = nullptr);

// Raises EConvertError with "Некорректное значение в поле", CR LF and FieldName in double
// quotes: the message of a field whose text is not a valid value.
[[noreturn]] void RaiseFieldValueError(const QString &FieldName);

// Storing and restoring the control values of a form in the registry.
#include "untUtilParams.h"

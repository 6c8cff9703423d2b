#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// Bit and byte-string helpers shared by all three programs. Byte strings are QByteArray;
// hexadecimal text is always written in upper case.

// Rounds Value to a multiple of Step; a remainder of more than 0.49999 of a step rounds away
// from zero, and a value just below a multiple (by less than 0.00001) counts as that multiple.
double ExRound(double Value, double Step);

int Min(int A, int B);

// Sets bit Bit (0..7) of B; other bit numbers leave B unchanged.
void SetBit(quint8 &B, int Bit);
// Bit Bit (0..31) of the 32-bit Value; false for other bit numbers.
bool TestBit(quint32 Value, int Bit);

// "0A 1B": each byte as two digits, pairs separated by one blank, none at the end.
QString StrToHex(const QByteArray &S);
// Hexadecimal text to bytes: pairs with or without blanks, a single digit between blanks is
// one byte; decoding stops at the first invalid group, returning what was decoded so far.
QByteArray HexToStr(const QString &S);

// Size bytes little-endian from the 1-based Offset; 0 when Offset < 1, Size is not 1..8, or
// fewer than Size bytes remain from Offset.
qint64 BinToInt(const QByteArray &Data, int Offset, int Size);
// The low Size bytes of Value little-endian, for Size 1..8; empty otherwise.
QByteArray IntToBin(qint64 Value, int Size);

inline QByteArray BytesToString(const QByteArray &Bytes) { return Bytes; }
inline QByteArray StringToBytes(const QByteArray &S) { return S; }
inline QString BytesToHex(const QByteArray &Bytes) { return StrToHex(Bytes); }
inline QByteArray HexToBytes(const QString &Text) { return HexToStr(Text); }

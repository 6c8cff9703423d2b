#pragma once

#include <QString>
#include <cstdint>

// Registration number (РНМ) of a cash register: the order number padded to 10 digits
// followed by six check digits.

// How a field longer than its width is treated: the test program cuts it to its first
// characters, the wizard keeps it whole (then the CRC runs over the longer text and a longer
// order number makes a longer registration number).
enum class TRNMFieldFit { Cut, KeepWhole };

// CRC-16, most significant bit first; 1021h/FFFFh is CRC-16/CCITT-FALSE.
uint16_t CRCCITT16(const QByteArray &data, uint16_t polynomial = 0x1021, uint16_t initial = 0xFFFF);

// The registration number built from the order number, taxpayer number (ИНН) and serial
// number. Empty fields count as zeros; generating never fails. Each character adds its low
// byte to the CRC, which for the digits and "." typed into these fields is the character.
QString GenerateRNM(const QString &number, const QString &inn, const QString &serial,
                    TRNMFieldFit fit = TRNMFieldFit::Cut);

// The wizard's registration number: GenerateRNM with the fields kept whole.
QString CalcRNM(const QString &number, const QString &inn, const QString &serial);

// True when rnm is exactly the number CalcRNM makes of its first 10 characters (all of them
// when shorter) with this taxpayer and serial number.
bool ValidRNM(const QString &rnm, const QString &inn, const QString &serial);

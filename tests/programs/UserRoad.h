#pragma once

// What the user types into the wizard on the road through a fresh cash register
// (tst_userroad.cpp), shared by the test and the wizard it starts (userroad_wizard.cpp).

#include "RNMUtil.h"

#include <QString>

namespace UserRoad {

inline const QString Inn = QStringLiteral("7704211201");
inline const QString InnOFD = QStringLiteral("7707083893");
inline const QString OFDServer = QStringLiteral("ofd.example.test");
inline const QString OFDPort = QStringLiteral("7790");
inline const QString OFDName = QStringLiteral("ОФД Пример");
inline const QString User = QStringLiteral("ООО Василек");
inline const QString Cashier = QStringLiteral("Кассир Петрова");
inline const QString Address = QStringLiteral("г. Казань, ул. Баумана, 12");
inline const QString Place = QStringLiteral("Кафе у реки");
constexpr int TaxSystems = 0x03; // ОСН, УСН доход
constexpr int WorkModes = 0x08;  // services

// The registration number the user is given for the device's serial number.
inline QString Rnm(const QString &deviceSerial)
{
    return CalcRNM(QStringLiteral("1"), Inn, deviceSerial);
}

// The wizard's jobs the test asks for, as the wizard program's first argument.
inline const QString Register = QStringLiteral("register");
inline const QString Network = QStringLiteral("network");
inline const QString CloseArchive = QStringLiteral("close-archive");

} // namespace UserRoad

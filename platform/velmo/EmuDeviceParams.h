#pragma once

#include "Currency.h"

#include <QList>
#include <QMap>
#include <QString>

// One entry of the cash register's ware base.
struct EmuWare
{
    Currency price;
    int department = 0;
    int tax[4] = {0, 0, 0, 0};
    QString text;
    // Per-ware cash registers: sale, purchase, sale return, purchase return, in the receipt
    // (0..3) and in the shift (4..7).
    Currency regs[8];
};

// The device parameter pages' part of the device: the user font, the ware base, the boot loader
// and the non-clearable sums split by payment kind.
struct EmuDeviceParams
{
    static constexpr int UserFont = 9;

    QByteArray userFontHash; // of the user font loaded, empty when none
    QMap<int, EmuWare> wares; // by ware code
    QString loaderVersion = QStringLiteral("1.4.2");
    // Sums per receipt type: 1..4 sixteen sums, 5 (correction) four.
    QMap<int, QList<Currency>> nonClearableEx;

    // A receipt type's non-clearable sum: its sums by payment kind added up.
    Currency nonClearableTotal(int type) const;
};

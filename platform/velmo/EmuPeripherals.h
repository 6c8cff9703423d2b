#pragma once

#include "Currency.h"

#include <QList>
#include <QString>

#include <array>

// Hardware some cash registers carry besides their own printer, and the driver's network
// helpers: an IBM-compatible printer, a receipt presenter, ping and the Lumo token.
struct EmuPeripherals
{
    // The IBM printer's answer to the long and the short status request.
    std::array<int, 8> ibmStatusBytes{0x01, 0x48, 0x80, 0, 0x20, 12, 0x20, 0};
    int ibmFlags = 0x0F;
    int ibmDocumentNumber = 0;
    int ibmLastSaleReceipt = 0;
    int ibmLastBuyReceipt = 0;
    int ibmLastReturnSaleReceipt = 0;
    int ibmLastReturnBuyReceipt = 0;
    // Start of the open shift: year, month, day, hour, minute, second.
    std::array<int, 6> ibmSessionStart{2026, 1, 1, 9, 0, 0};
    Currency ibmCash = Currency::fromRaw(1500000); // cash in the drawer, 150.00

    // The presenter: the output modes asked for (OutputReceipt), the shutter.
    QList<int> receiptOutputs;
    bool screenOpen = false;

    int pingTime = 12;                      // milliseconds a ping takes
    QString lumoToken = QStringLiteral("LUMO-0001"); // the token the driver generates
};

// Emulation of the IBM printer's status, the receipt presenter, ping, the Lumo token, the cut
// and the receipt cancel.
#include "VelmoEmulator.h"

namespace {

// The status bytes and flags both status requests give.
void setIBMStatus(const EmuPeripherals &e, VelmoProps &p)
{
    // Both status requests give the same eight bytes in order, then the flags; changing
    // ibmStatusBytes in a test changes both answers.
    p.setIBMStatusByte1(e.ibmStatusBytes[0]);
    p.setIBMStatusByte2(e.ibmStatusBytes[1]);
    p.setIBMStatusByte3(e.ibmStatusBytes[2]);
    p.setIBMStatusByte4(e.ibmStatusBytes[3]);
    p.setIBMStatusByte5(e.ibmStatusBytes[4]);
    p.setIBMStatusByte6(e.ibmStatusBytes[5]);
    p.setIBMStatusByte7(e.ibmStatusBytes[6]);
    p.setIBMStatusByte8(e.ibmStatusBytes[7]);
    p.setIBMFlags(e.ibmFlags);
}

// The code OutputReceipt and Ping return for a parameter out of range.
constexpr int BadParameter = 51;

} // namespace

VELMO_EMULATE(GetIBMStatus)
{
    const EmuPeripherals &e = device.peripherals;
    setIBMStatus(e, p);
    p.setOperatorNumber(device.operatorNumber);
    const QDateTime clock = device.clock();
    p.setDate(QDateTime(clock.date(), QTime(0, 0)));
    // The time of day goes on 1899-12-30, the zero day of an OLE automation date, so the value
    // carries only the time; Date above carries the day at midnight.
    p.setTime(QDateTime(QDate(1899, 12, 30), clock.time()));
    // The number of the last closed shift, not the one now open.
    p.setSessionNumber(device.fn.lastClosedSession());
    p.setIBMDocumentNumber(e.ibmDocumentNumber);
    p.setIBMLastSaleReceiptNumber(e.ibmLastSaleReceipt);
    p.setIBMLastBuyReceiptNumber(e.ibmLastBuyReceipt);
    p.setIBMLastReturnSaleReceiptNumber(e.ibmLastReturnSaleReceipt);
    p.setIBMLastReturnBuyReceiptNumber(e.ibmLastReturnBuyReceipt);
    p.setIBMSessionYear(e.ibmSessionStart[0]);
    p.setIBMSessionMonth(e.ibmSessionStart[1]);
    p.setIBMSessionDay(e.ibmSessionStart[2]);
    p.setIBMSessionHour(e.ibmSessionStart[3]);
    p.setIBMSessionMin(e.ibmSessionStart[4]);
    p.setIBMSessionSec(e.ibmSessionStart[5]);
    p.setSumm1(e.ibmCash);
    return 0;
}

VELMO_EMULATE(GetShortIBMStatus)
{
    // Only the status bytes, the flags and the operator number; nothing of documents, shift or
    // cash.
    setIBMStatus(device.peripherals, p);
    p.setOperatorNumber(device.operatorNumber);
    return 0;
}

VELMO_EMULATE(OutputReceipt)
{
    const int type = p.ReceiptOutputType();
    if (type < 0 || type > 2)
        return BadParameter;
    // Each accepted mode is appended, so a test can read the requests in order.
    device.peripherals.receiptOutputs << type;
    return 0;
}

VELMO_EMULATE(OpenScreen)
{
    device.peripherals.screenOpen = true;
    return 0;
}

VELMO_EMULATE(CloseScreen)
{
    device.peripherals.screenOpen = false;
    return 0;
}

VELMO_EMULATE(Ping)
{
    // A URL of blanks only counts as empty; otherwise the ping always succeeds with the preset
    // time.
    if (p.URL().trimmed().isEmpty())
        return BadParameter;
    p.setPingResult(0);
    p.setPingTime(device.peripherals.pingTime);
    return 0;
}

VELMO_EMULATE(GenerateLumoToken)
{
    p.setToken(device.peripherals.lumoToken);
    return 0;
}

VELMO_EMULATE(CancelCheck)
{
    // Empties the receipt, but leaves correctionBegun set, unlike SysAdminCancelCheck.
    device.receipt.clear();
    return 0;
}

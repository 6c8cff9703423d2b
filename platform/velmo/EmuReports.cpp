// Emulation of the device's reports and its shift: opening the shift, the reports without and
// with closing the shift, the shift-closing report kept in the report buffer and printed from
// there. A printed report leaves its title in the print log; opening and closing a shift make
// their reports in the fiscal storage (EmulatedDevice::openSession, closeSession).
#include "VelmoEmulator.h"

namespace {

constexpr int NoData = 8;         // "Нет запрошенных данных"
constexpr int ReceiptOpen = 74;   // "Открыт чек - операция невозможна"
constexpr int WrongOperation = 94; // "Некорректная операция"

// A report is refused while a receipt is open; otherwise its title is printed.
int printReport(EmulatedDevice &device, int method, const char *title)
{
    if (device.receipt.open)
        return ReceiptOpen;
    device.printing.log.append({method, QString::fromUtf8(title), 1});
    return 0;
}

} // namespace

VELMO_EMULATE(OpenSession)
{
    if (device.receipt.open)
        return ReceiptOpen;
    if (device.fn.sessionOpen || !device.canWorkFiscally())
        return WrongOperation;
    device.openSession();
    return 0;
}

// Closes the open shift; a closed one is reported again without a new shift-closing document.
VELMO_EMULATE(PrintReportWithCleaning)
{
    const int code = printReport(device, VelmoId::PrintReportWithCleaning, "СУТОЧНЫЙ ОТЧЕТ С ГАШЕНИЕМ");
    if (code != 0)
        return code;
    if (device.fn.sessionOpen)
        device.closeSession();
    device.fn.currentDocument = 0;
    return 0;
}

VELMO_EMULATE(PrintZReportInBuffer)
{
    if (device.receipt.open)
        return ReceiptOpen;
    if (device.fn.sessionOpen)
        device.closeSession();
    device.fn.currentDocument = 0;
    ++device.reports.zReportsInBuffer;
    return 0;
}

VELMO_EMULATE(PrintZReportFromBuffer)
{
    if (device.reports.zReportsInBuffer == 0)
        return NoData;
    for (; device.reports.zReportsInBuffer > 0; --device.reports.zReportsInBuffer) {
        const int code = printReport(device, VelmoId::PrintZReportFromBuffer, "СУТОЧНЫЙ ОТЧЕТ С ГАШЕНИЕМ");
        if (code != 0)
            return code;
    }
    return 0;
}

VELMO_EMULATE(PrintReportWithoutCleaning)
{
    return printReport(device, VelmoId::PrintReportWithoutCleaning, "СУТОЧНЫЙ ОТЧЕТ БЕЗ ГАШЕНИЯ");
}

VELMO_EMULATE(PrintDepartmentReport)
{
    return printReport(device, VelmoId::PrintDepartmentReport, "ОТЧЕТ ПО СЕКЦИЯМ");
}

VELMO_EMULATE(PrintTaxReport)
{
    return printReport(device, VelmoId::PrintTaxReport, "ОТЧЕТ ПО НАЛОГАМ");
}

VELMO_EMULATE(PrintOperationReg)
{
    return printReport(device, VelmoId::PrintOperationReg, "ОПЕРАЦИОННЫЕ РЕГИСТРЫ");
}

VELMO_EMULATE(PrintCashierReport)
{
    return printReport(device, VelmoId::PrintCashierReport, "ОТЧЕТ ПО КАССИРАМ");
}

VELMO_EMULATE(PrintHourlyReport)
{
    return printReport(device, VelmoId::PrintHourlyReport, "ПОЧАСОВОЙ ОТЧЕТ");
}

VELMO_EMULATE(PrintWareReport)
{
    return printReport(device, VelmoId::PrintWareReport, "ОТЧЕТ ПО ТОВАРАМ");
}

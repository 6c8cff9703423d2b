// Emulation of the device's reports and its shift: opening the shift, the reports without and
// with closing the shift, the shift-closing report kept in the report buffer and printed from
// there. The reports of the shift print what its registers hold (the shift-closing report also its
// document's number and fiscal sign) and the others their title; opening and closing a shift make
// their reports in the fiscal storage (EmulatedDevice::openSession, closeSession), and closing it
// clears the registers of the shift.
#include "VelmoEmulator.h"

namespace {

using Device = EmulatedDevice;
constexpr int NoData = 8; // "Нет запрошенных данных"

void print(EmulatedDevice &device, int method, const QStringList &lines)
{
    for (const QString &line : lines)
        device.printing.log.append({method, line, 1});
}

// A report is refused while a document is being formed; otherwise its title is printed.
int printReport(EmulatedDevice &device, int method, const char *title)
{
    if (device.receipt.forming())
        return Device::ReceiptOpen;
    print(device, method, {QString::fromUtf8(title)});
    return 0;
}

QString line(const char *name, const QString &value)
{
    return QString::fromUtf8(name) + QStringLiteral(": ") + value;
}

// The report of the shift (the open one, or the last one closed) as its registers hold it.
QStringList shiftReport(const EmulatedDevice &device, const char *title)
{
    using R = EmuRegisters;
    const R &r = device.registers;
    auto amount = [&](int n) { return r.cash.value(n).toString(2); };
    auto count = [&](int n) { return QString::number(r.operation.value(n)); };
    const QDateTime now = device.clock();
    QStringList lines{QString::fromUtf8(title), device.fsField(7).toString().trimmed(),
                      line("ЗН ККТ", device.fsField(1).toString().trimmed()),
                      line("ДАТА, ВРЕМЯ", now.toString(QStringLiteral("dd.MM.yy HH:mm"))),
                      line("СМЕНА", QString::number(device.fn.sessionNumber))};
    const char *const receipts[] = {"ЧЕКОВ ПРОДАЖ", "ЧЕКОВ ПОКУПОК", "ЧЕКОВ ВОЗВРАТА ПРОДАЖ", "ЧЕКОВ ВОЗВРАТА ПОКУПОК"};
    const char *const totals[] = {"ПРОДАЖИ", "ПОКУПКИ", "ВОЗВРАТЫ ПРОДАЖ", "ВОЗВРАТЫ ПОКУПОК"};
    for (int kind = 0; kind < 4; ++kind)
        lines << line(receipts[kind], count(R::Receipts + kind)) << line(totals[kind], amount(R::Receipts + kind));
    qint64 corrections = 0;
    Currency corrected;
    for (int kind = 0; kind < 4; ++kind) {
        corrections += r.operation.value(R::Corrections + kind);
        corrected += r.cash.value(R::Corrections + kind);
    }
    lines << line("ЧЕКОВ КОРРЕКЦИИ", QString::number(corrections)) << line("КОРРЕКЦИИ", corrected.toString(2))
          << line("ВНЕСЕНИЙ", count(R::CashIn)) << line("ВНЕСЕНО", amount(R::CashIn))
          << line("ВЫПЛАТ", count(R::CashOut)) << line("ВЫПЛАЧЕНО", amount(R::CashOut))
          << line("НАЛИЧНОСТЬ В КАССЕ", amount(R::CashInDrawer));
    return lines;
}

// Closes the shift with its report: refused while a document is being formed and with the shift
// closed (the storage has no shift to close); possible after the shift's 24 hours.
int closeShift(EmulatedDevice &device, QStringList &report)
{
    if (device.receipt.forming())
        return Device::ReceiptOpen;
    if (!device.fn.sessionOpen)
        return Device::FNOtherState;
    if (const int code = device.documentError())
        return code;
    report = shiftReport(device, "СУТОЧНЫЙ ОТЧЕТ С ГАШЕНИЕМ");
    const EmuDocument &made = device.closeSession();
    report << line("ФД", QString::number(device.fn.lastDocument())) << line("ФП", QString::number(made.fiscalSign));
    return 0;
}

} // namespace

VELMO_EMULATE(OpenSession)
{
    if (device.receipt.forming())
        return Device::ReceiptOpen;
    if (device.fn.sessionOpen || !device.canWorkFiscally())
        return Device::WrongOperation;
    if (const int code = device.openSessionError())
        return code;
    device.openSession();
    return 0;
}

VELMO_EMULATE(PrintReportWithCleaning)
{
    QStringList report;
    if (const int code = closeShift(device, report))
        return code;
    print(device, VelmoId::PrintReportWithCleaning, report);
    return 0;
}

VELMO_EMULATE(PrintZReportInBuffer)
{
    QStringList report;
    if (const int code = closeShift(device, report))
        return code;
    device.reports.buffered.append(report);
    return 0;
}

VELMO_EMULATE(PrintZReportFromBuffer)
{
    if (device.reports.buffered.isEmpty())
        return NoData;
    if (device.receipt.forming())
        return Device::ReceiptOpen;
    for (const QStringList &report : std::exchange(device.reports.buffered, {}))
        print(device, VelmoId::PrintZReportFromBuffer, report);
    return 0;
}

VELMO_EMULATE(PrintReportWithoutCleaning)
{
    if (device.receipt.forming())
        return Device::ReceiptOpen;
    print(device, VelmoId::PrintReportWithoutCleaning, shiftReport(device, "СУТОЧНЫЙ ОТЧЕТ БЕЗ ГАШЕНИЯ"));
    return 0;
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

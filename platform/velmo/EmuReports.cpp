// Emulation of the device's reports and its shift: opening the shift, the reports without and
// with closing the shift, the shift-closing report kept in the report buffer and printed from
// there. The reports of the shift and of its departments print what the registers hold (the
// shift-closing report also its document's number and fiscal sign) and the others their title;
// opening and closing a shift make their reports in the fiscal storage (EmulatedDevice::openSession,
// closeSession), and closing it clears the registers of the shift. Also the device's paper: how it
// prints its own documents and their copies, where a document ends and how a line too long for it
// is carried over.
#include "VelmoEmulator.h"
#include "VelmoState.h"

#include <utility>

namespace {

using Device = EmulatedDevice;
constexpr int NoData = 8; // "Нет запрошенных данных"

// A report is refused while a document is being formed; otherwise its title is printed.
int printReport(EmulatedDevice &device, int method, const char *title)
{
    if (device.receipt.forming())
        return Device::ReceiptOpen;
    device.printDocument(method, {QString::fromUtf8(title)});
    return 0;
}

QString line(const char *name, const QString &value)
{
    return Device::paperLine(name, value);
}

// The report of the departments: each department the shift counted something in, with the count
// and the sum of each kind of its operations, as the departments' registers hold them.
QStringList departmentReport(const EmulatedDevice &device)
{
    using R = EmuRegisters;
    const R &r = device.registers;
    QStringList lines = device.paperHead(QStringLiteral("ОТЧЕТ ПО СЕКЦИЯМ"), device.clock());
    lines << line("СМЕНА", QString::number(device.fn.sessionNumber));
    const char *const counts[] = {"ПРОДАЖ", "ПОКУПОК", "ВОЗВРАТОВ ПРОДАЖ", "ВОЗВРАТОВ ПОКУПОК"};
    const char *const totals[] = {"ПРОДАЖИ", "ПОКУПКИ", "ВОЗВРАТЫ ПРОДАЖ", "ВОЗВРАТЫ ПОКУПОК"};
    bool any = false;
    for (int department = 1; department <= 16; ++department) {
        QStringList figures;
        for (int kind = 0; kind < 4; ++kind) {
            const int n = R::Departments + kind * 16 + department - 1;
            const int count = r.operation.value(n);
            const Currency sum = r.cash.value(n);
            if (count != 0 || sum != Currency())
                figures << line(counts[kind], QString::number(count)) << line(totals[kind], sum.toString(2));
        }
        if (figures.isEmpty())
            continue;
        any = true;
        lines << QStringLiteral("СЕКЦИЯ %1").arg(department) << figures;
    }
    if (!any)
        lines << QStringLiteral("ОПЕРАЦИЙ ПО СЕКЦИЯМ НЕТ");
    return lines;
}

// The report of the shift (the open one, or the last one closed) as its registers hold it.
QStringList shiftReport(const EmulatedDevice &device, const char *title)
{
    using R = EmuRegisters;
    const R &r = device.registers;
    auto amount = [&](int n) { return r.cash.value(n).toString(2); };
    auto count = [&](int n) { return QString::number(r.operation.value(n)); };
    QStringList lines = device.paperHead(QString::fromUtf8(title), device.clock());
    lines << line("СМЕНА", QString::number(device.fn.sessionNumber));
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
// closed (the storage has no shift to close); possible after the shift's 24 hours. Gives the
// report's document.
int closeShift(EmulatedDevice &device, QStringList &report, EmuDocumentMark &document)
{
    if (device.receipt.forming())
        return Device::ReceiptOpen;
    if (!device.fn.sessionOpen)
        return Device::FNOtherState;
    if (const int code = device.documentError())
        return code;
    report = shiftReport(device, "СУТОЧНЫЙ ОТЧЕТ С ГАШЕНИЕМ");
    const EmuDocument &made = device.closeSession();
    document = {device.fn.lastDocument(), made.fiscalSign};
    report << Device::paperEnd(document);
    device.keepForCopy(report, document);
    return 0;
}

} // namespace

void EmuPrinting::print(VelmoPrinted line)
{
    line.documentStart = std::exchange(documentEnded, false);
    // The line past those the log keeps pushes the first out.
    if (log.size() >= VelmoState::LogLimit)
        tornOff = true;
    log.append(std::move(line));
}

void EmuPrinting::tearOff()
{
    log.clear();
    tornOff = true;
    documentEnded = true;
}

int EmuPrinting::lineLength(int font) const
{
    // Without a font to count by, what the driver takes for a line.
    constexpr int DefaultLength = 40;
    for (const int number : {font, 1}) {
        const auto it = fonts.constFind(number);
        if (it != fonts.cend() && it->charWidth > 0 && it->printWidth > 0)
            return std::max(1, it->printWidth / it->charWidth);
    }
    return DefaultLength;
}

QStringList EmuPrinting::wrapped(const QString &text, int length)
{
    length = std::max(length, 1);
    QStringList lines;
    for (QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
        QString paper; // the line of paper being printed
        for (qsizetype i = 0; i < line.size(); ++i) {
            const QChar c = line.at(i);
            if (c == u'\t') {
                // Blank up to the next tab stop; one at the paper's edge ends the line there.
                if (paper.size() >= length) {
                    lines << paper;
                    paper.clear();
                }
                const qsizetype stop = std::min<qsizetype>((paper.size() / TabWidth + 1) * TabWidth, length);
                paper += QString(stop - paper.size(), QLatin1Char(' '));
                continue;
            }
            if (c.category() == QChar::Other_Control)
                continue; // no glyph, no room
            // A character of two code units stays whole.
            const bool pair = c.isHighSurrogate() && i + 1 < line.size() && line.at(i + 1).isLowSurrogate();
            const qsizetype units = pair ? 2 : 1;
            if (!paper.isEmpty() && paper.size() + units > length) {
                lines << paper;
                paper.clear();
            }
            paper += line.mid(i, units);
            i += units - 1;
        }
        lines << paper;
    }
    return lines;
}

void EmulatedDevice::printDocument(int method, const QStringList &lines, const EmuDocumentMark &document)
{
    // A document of the device's own is one of its own on the paper, whatever was printed before.
    printing.documentEnded = true;
    for (const QString &text : lines) {
        VelmoPrinted printed{method, text, 1};
        printed.receipt = true;
        printed.documentNumber = document.number;
        printed.fiscalSign = document.fiscalSign;
        printing.print(printed);
    }
    printing.documentEnded = true;
}

void EmulatedDevice::printArchived(int method, quint32 number)
{
    const QStringList lines = documentText(number).split(QLatin1Char('\n'));
    const EmuDocumentMark document{int(number), fn.documents.value(number).fiscalSign};
    keepForCopy(lines, document);
    printDocument(method, lines, document);
}

void EmulatedDevice::keepForCopy(const QStringList &lines, const EmuDocumentMark &document)
{
    printing.lastDocument = lines;
    printing.lastDocumentMark = document;
}

bool EmulatedDevice::printCopy(int method)
{
    const int number = fn.lastDocument();
    const auto it = fn.documents.constFind(quint32(number));
    if (it == fn.documents.cend() || it->type == 0)
        return false;
    const EmuDocumentMark document{number, it->fiscalSign};
    // The print kept is of this document only when it names it: a state kept before prints were
    // kept, or a storage put in since, leaves the document's text.
    const EmuDocumentMark &kept = printing.lastDocumentMark;
    QStringList lines{QStringLiteral("КОПИЯ")};
    if (kept.number == number && kept.fiscalSign == document.fiscalSign && !printing.lastDocument.isEmpty())
        lines << printing.lastDocument;
    else
        lines << documentText(quint32(number)).split(QLatin1Char('\n'));
    printDocument(method, lines, document);
    return true;
}

QStringList EmulatedDevice::paperHead(const QString &title, const QDateTime &moment) const
{
    return {title, fsField(7).toString().trimmed(), paperLine("ЗН ККТ", fsField(1).toString().trimmed()),
            paperLine("ДАТА, ВРЕМЯ", moment.toString(QStringLiteral("dd.MM.yy HH:mm")))};
}

QStringList EmulatedDevice::paperEnd(const EmuDocumentMark &document)
{
    return {paperLine("ФД", QString::number(document.number)), paperLine("ФП", QString::number(document.fiscalSign))};
}

QString EmulatedDevice::paperLine(const char *name, const QString &value)
{
    return QString::fromUtf8(name) + QStringLiteral(": ") + value;
}

VELMO_EMULATE(OpenSession)
{
    if (device.receipt.forming())
        return Device::ReceiptOpen;
    if (device.fn.sessionOpen || !device.canWorkFiscally())
        return Device::WrongOperation;
    if (const int code = device.openSessionError())
        return code;
    device.openSession(p.method());
    return 0;
}

VELMO_EMULATE(PrintReportWithCleaning)
{
    QStringList report;
    EmuDocumentMark document;
    if (const int code = closeShift(device, report, document))
        return code;
    device.printDocument(p.method(), report, document);
    return 0;
}

VELMO_EMULATE(PrintZReportInBuffer)
{
    QStringList report;
    EmuDocumentMark document;
    if (const int code = closeShift(device, report, document))
        return code;
    EmuReports &reports = device.reports;
    // Each report kept has its document beside it, also after a state that kept none.
    reports.bufferedDocuments.resize(reports.buffered.size());
    reports.buffered.append(report);
    reports.bufferedDocuments.append(document);
    return 0;
}

VELMO_EMULATE(PrintZReportFromBuffer)
{
    EmuReports &reports = device.reports;
    if (reports.buffered.isEmpty())
        return NoData;
    if (device.receipt.forming())
        return Device::ReceiptOpen;
    const QList<EmuDocumentMark> documents = std::exchange(reports.bufferedDocuments, {});
    const QList<QStringList> buffered = std::exchange(reports.buffered, {});
    // Each as it was made: the storage may have been replaced since.
    for (qsizetype i = 0; i < buffered.size(); ++i)
        device.printDocument(p.method(), buffered[i], documents.value(i));
    return 0;
}

VELMO_EMULATE(PrintReportWithoutCleaning)
{
    if (device.receipt.forming())
        return Device::ReceiptOpen;
    device.printDocument(p.method(), shiftReport(device, "СУТОЧНЫЙ ОТЧЕТ БЕЗ ГАШЕНИЯ"));
    return 0;
}

VELMO_EMULATE(PrintDepartmentReport)
{
    if (device.receipt.forming())
        return Device::ReceiptOpen;
    device.printDocument(p.method(), departmentReport(device));
    return 0;
}

VELMO_EMULATE(PrintTaxReport)
{
    return printReport(device, p.method(), "ОТЧЕТ ПО НАЛОГАМ");
}

VELMO_EMULATE(PrintOperationReg)
{
    return printReport(device, p.method(), "ОПЕРАЦИОННЫЕ РЕГИСТРЫ");
}

VELMO_EMULATE(PrintCashierReport)
{
    return printReport(device, p.method(), "ОТЧЕТ ПО КАССИРАМ");
}

VELMO_EMULATE(PrintHourlyReport)
{
    return printReport(device, p.method(), "ПОЧАСОВОЙ ОТЧЕТ");
}

VELMO_EMULATE(PrintWareReport)
{
    return printReport(device, p.method(), "ОТЧЕТ ПО ТОВАРАМ");
}

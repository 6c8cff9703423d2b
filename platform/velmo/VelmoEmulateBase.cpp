// Emulation of the driver methods every program needs: model parameters, device tables,
// fonts, printing and the raw byte exchange.
#include "VelmoEmulator.h"

#include <QApplication>
#include <QThread>

#include <algorithm>

namespace {

// Result codes the handlers return. The positive ones are device answers that
// VelmoWorld::deviceErrorText describes; the negative one is a driver code that
// VelmoWorld::resultText describes.
constexpr int TableAbsent = 93;
constexpr int BadParameter = 51;
constexpr int ModelParamAbsent = -30;
constexpr int ReceiptOpen = 74;
constexpr int WrongOperation = 94;

// Copies a field's description into the properties. The unsigned min and max are narrowed to int.
// GetFieldStruct, ReadTable and WriteTable all report a field through this.
void setFieldStruct(VelmoProps &p, const VelmoField &f)
{
    p.setFieldName(f.name);
    p.setFieldType(f.isString);
    p.setFieldSize(f.size);
    p.setMINValueOfField(int(f.min));
    p.setMAXValueOfField(int(f.max));
}

// Fills both value properties, so a caller reading either one gets something. A string field
// leaves the integer at 0, and a numeric field also gives its unsigned value as decimal text.
void setFieldValue(VelmoProps &p, const VelmoField &f, const QVariant &v)
{
    if (f.isString) {
        p.setValueOfFieldString(v.toString());
        p.setValueOfFieldInteger(0);
    } else {
        const quint32 n = v.toUInt();
        p.setValueOfFieldInteger(int(n)); // unsigned values above 2^31 come back as negative integers
        p.setValueOfFieldString(QString::number(n));
    }
}

// A busy printer refuses the call once per busy answer left.
bool busy(EmulatedDevice &device)
{
    if (device.printing.busyAnswers <= 0)
        return false;
    // Each refused call uses up one busy answer. With busyAnswers = 2, the first two print calls
    // return Busy and the third prints; WaitForPrinting and ContinuePrint set the count back to
    // zero.
    --device.printing.busyAnswers;
    return true;
}

// Records one printed line with the ribbon, slip, carry and delayed flags read from the properties
// at the moment of the call. The text goes into the print buffer, and into the journal when the
// journal flag is set. With delayed printing, printedLines is not moved up, so
// ReadPrintBufferLineNumber shows lines buffered but not yet printed. It always returns 0, so
// handlers return its result as their own.
int printed(EmulatedDevice &device, VelmoProps &p, int method, const QString &text, int font)
{
    VelmoPrinted line{method, text, font};
    line.receipt = p.UseReceiptRibbon();
    line.journal = p.UseJournalRibbon();
    line.slip = p.UseSlipDocument();
    line.carry = p.CarryStrings();
    line.delayed = p.DelayedPrint();
    device.printing.print(line);
    device.printing.buffer.append(text);
    if (line.journal)
        device.printing.journal.append(text);
    if (!line.delayed)
        device.printing.printedLines = int(device.printing.buffer.size());
    return 0;
}

// Prints every line separately in font 1 under the same method id; an empty list prints nothing
// and still returns 0.
int printedLines(EmulatedDevice &device, VelmoProps &p, int method, const QStringList &lines)
{
    for (const QString &line : lines)
        printed(device, p, method, line, 1);
    return 0;
}

// A buffer line as the format asks: 0 as stored, 1 the text only (no control characters),
// 2 every character, control characters as their hexadecimal code in brackets.
QString bufferLine(const QString &line, int format)
{
    // Any format other than 1 or 2 returns the stored line unchanged. Example: a line "A" followed
    // by character 0x1B gives "A[1B]" in format 2 and just "A" in format 1.
    if (format != 1 && format != 2)
        return line;
    QString shown;
    for (const QChar c : line) {
        if (c.unicode() >= 0x20)
            shown += c;
        else if (format == 2)
            shown += QStringLiteral("[%1]").arg(c.unicode(), 2, 16, QLatin1Char('0')).toUpper();
    }
    return shown;
}

} // namespace

// Model parameters -----------------------------------------------------------------------------

VELMO_EMULATE(ReadModelParamValue)
{
    // The number comes from ModelParamNumber. An unknown number leaves the value and description
    // properties as they were.
    const auto it = device.modelParams.constFind(p.ModelParamNumber());
    if (it == device.modelParams.cend())
        return ModelParamAbsent;
    p.setModelParamValue(it->value);
    p.setModelParamDescription(it->shownDescription(it.key()));
    return 0;
}

VELMO_EMULATE(ReadModelParam)
{
    // The count is set before the index is checked, so a failed call still tells the caller how
    // many parameters there are. Example: with 3 parameters, index 3 returns -30 and
    // ModelParamCount is 3. Index 0 is the first entry in the map's iteration order.
    const int index = p.ModelParamIndex();
    p.setModelParamCount(int(device.modelParams.size()));
    if (index < 0 || index >= device.modelParams.size())
        return ModelParamAbsent;
    auto it = device.modelParams.cbegin();
    std::advance(it, index);
    p.setModelParamNumber(it.key());
    p.setModelParamDescription(it->shownDescription(it.key()));
    p.setModelParamValue(it->value);
    return 0;
}

VELMO_EMULATE(GetDeviceMetrics)
{
    p.setModelParamCount(int(device.modelParams.size()));
    p.setUMajorType(0);
    // A device without a ModelID parameter gets an invalid QVariant here, whose toInt() is 0.
    p.setUModel(device.modelParam(ModelParam::ModelID).toInt());
    p.setUDescription(EmulatedDevice::description());
    return 0;
}

// Device tables ----------------------------------------------------------------------------------

VELMO_EMULATE(GetTableStruct)
{
    const VelmoTable *t = device.table(p.TableNumber());
    if (!t)
        return TableAbsent;
    p.setTableName(t->name);
    p.setRowNumber(t->rowCount);
    p.setFieldNumber(int(t->fields.size()));
    return 0;
}

// Field numbers start at 1. Field 0, a field past the last one and an unknown table all give the
// same table error.
VELMO_EMULATE(GetFieldStruct)
{
    const VelmoTable *t = device.table(p.TableNumber());
    const int field = p.FieldNumber();
    if (!t || field < 1 || field > t->fields.size())
        return TableAbsent;
    setFieldStruct(p, t->fields[field - 1]);
    return 0;
}

VELMO_EMULATE(ReadTable)
{
    const VelmoTable *t = device.table(p.TableNumber());
    if (!t || !t->contains(p.RowNumber(), p.FieldNumber()))
        return TableAbsent;
    // contains() has already checked the row and field, so the 1-based index is in range.
    const VelmoField &f = t->fields[p.FieldNumber() - 1];
    setFieldStruct(p, f);
    // The value comes from device.tableValue rather than from the table itself, so a field that
    // follows the fiscal storage reports the storage's value.
    setFieldValue(p, f, device.tableValue(p.TableNumber(), p.RowNumber(), p.FieldNumber()));
    return 0;
}

VELMO_EMULATE(WriteTable)
{
    VelmoTable *t = device.table(p.TableNumber());
    if (!t || !t->contains(p.RowNumber(), p.FieldNumber()))
        return TableAbsent;
    const VelmoField &f = t->fields[p.FieldNumber() - 1];
    // The value goes in whichever of the two value properties the caller set last.
    const bool fromText = p.setAfter(VelmoId::ValueOfFieldString, VelmoId::ValueOfFieldInteger);
    // An integer is written as its unsigned decimal text (-1 becomes 4294967295), so both paths go
    // through the same parsing in VelmoField::accept. A rejected value returns setTableValue's
    // code and leaves the properties untouched; on success, they show the value now held.
    const int code = device.setTableValue(p.TableNumber(), p.RowNumber(), p.FieldNumber(),
                                          fromText ? p.ValueOfFieldString() : QString::number(quint32(p.ValueOfFieldInteger())));
    if (code != 0)
        return code;
    setFieldStruct(p, f);
    setFieldValue(p, f, device.tableValue(p.TableNumber(), p.RowNumber(), p.FieldNumber()));
    return 0;
}

VELMO_EMULATE(InitTable)
{
    // Only the stored values go. Every field then answers with its initial value, or with an empty
    // string or its minimum (see VelmoTable::value); row counts and field layouts stay.
    for (VelmoTable &t : device.tables)
        t.values.clear();
    return 0;
}

VELMO_EMULATE(ShowTablesDlg)
{
    // The editor is a window: only the user-interface thread of a widget program can show it.
    constexpr int NoWindow = 94;
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())
        || QThread::currentThread() != QCoreApplication::instance()->thread())
        return NoWindow;
    // Nothing is shown under the world's lock. The request is left on the object, and
    // VelmoObject::invoke shows the editor once the call has returned, unless the operation was
    // not kept.
    p.object().requestTablesEditor(device.name);
    return 0;
}

// Fonts and printing -------------------------------------------------------------------------------

VELMO_EMULATE(GetFontMetrics)
{
    // A loaded user font is not one of the device's own fonts.
    p.setFontCount(int(device.printing.fonts.size() - device.printing.fonts.count(EmuDeviceParams::UserFont)));
    // An unknown font type answers 51, after the font count has already been set.
    const auto it = device.printing.fonts.constFind(p.FontType());
    if (it == device.printing.fonts.cend())
        return BadParameter;
    p.setPrintWidth(it->printWidth);
    p.setCharWidth(it->charWidth);
    p.setCharHeight(it->charHeight);
    return 0;
}

VELMO_EMULATE(PrintString)
{
    if (busy(device))
        return EmuPrinting::Busy;
    // Font 1 is the normal font; PrintWideString records the same text in font 2.
    return printed(device, p, VelmoId::PrintString, p.StringForPrinting(), 1);
}

VELMO_EMULATE(PrintWideString)
{
    if (busy(device))
        return EmuPrinting::Busy;
    return printed(device, p, VelmoId::PrintWideString, p.StringForPrinting(), 2);
}

VELMO_EMULATE(PrintStringWithFont)
{
    // The font is checked before the busy state, so a bad font number does not use up a busy
    // answer.
    if (!device.printing.fonts.contains(p.FontType()))
        return BadParameter;
    if (busy(device))
        return EmuPrinting::Busy;
    return printed(device, p, VelmoId::PrintStringWithFont, p.StringForPrinting(), p.FontType());
}

VELMO_EMULATE(PrintStringWithWrap)
{
    // The driver wraps the text at the width of font 1.
    if (busy(device))
        return EmuPrinting::Busy;
    // Each wrapped piece is recorded as its own line in font 1, under the same method id.
    return printedLines(device, p, VelmoId::PrintStringWithWrap,
                        EmuPrinting::wrapped(p.StringForPrinting(), device.printing.lineLength(1)));
}

VELMO_EMULATE(WaitForPrinting)
{
    // Waiting lets the printer finish what kept it busy.
    device.printing.busyAnswers = 0;
    return 0;
}

VELMO_EMULATE(PrintDocumentTitle)
{
    if (busy(device))
        return EmuPrinting::Busy;
    EmuPrinting &printer = device.printing;
    // The counted number goes to OpenDocumentNumber, while the printed title uses the caller's
    // DocumentNumber. Example: DocumentName "Act" and DocumentNumber 12 print "Act N12".
    printer.countDocument();
    p.setOpenDocumentNumber(printer.documentNumber);
    printer.documentEnded = true; // the title begins a document
    return printed(device, p, VelmoId::PrintDocumentTitle,
                   QStringLiteral("%1 N%2").arg(p.DocumentName()).arg(p.DocumentNumber()), 1);
}

// Documents, paper and the printer's own work ------------------------------------------------------

VELMO_EMULATE(OpenNonfiscalDocument)
{
    // An open receipt is reported first (74), even when a non-fiscal document is also open (94).
    if (device.receipt.forming())
        return ReceiptOpen;
    if (device.printing.nonFiscalOpen)
        return WrongOperation;
    device.printing.nonFiscalOpen = true;
    device.printing.documentEnded = true;
    return 0;
}

VELMO_EMULATE(CloseNonFiscalDocument)
{
    // Closing without an open document is refused with 94 and changes nothing.
    if (!device.printing.nonFiscalOpen)
        return WrongOperation;
    device.printing.nonFiscalOpen = false;
    device.printing.documentEnded = true;
    return 0;
}

VELMO_EMULATE(PrintCliche)
{
    if (busy(device))
        return EmuPrinting::Busy;
    return printedLines(device, p, VelmoId::PrintCliche, device.printing.cliche);
}

VELMO_EMULATE(PrintTrailer)
{
    if (busy(device))
        return EmuPrinting::Busy;
    return printedLines(device, p, VelmoId::PrintTrailer, device.printing.trailer);
}

VELMO_EMULATE(FinishDocument)
{
    // The document ends with the advertising text when asked for, and the cut.
    if (busy(device))
        return EmuPrinting::Busy;
    // A nonzero FinishDocumentMode prints the trailer first. The cut is recorded as false, the
    // value CutCheck records from CutType.
    if (p.FinishDocumentMode())
        printedLines(device, p, VelmoId::FinishDocument, device.printing.trailer);
    device.printing.cuts.append(false);
    device.printing.documentEnded = true;
    return 0;
}

VELMO_EMULATE(PrintAttribute)
{
    // The attribute number is checked before the busy state, as for the font in
    // PrintStringWithFont.
    if (p.AttributeNumber() < 0 || p.AttributeNumber() > 255)
        return BadParameter;
    if (busy(device))
        return EmuPrinting::Busy;
    return printed(device, p, VelmoId::PrintAttribute, p.AttributeValue(), 1);
}

VELMO_EMULATE(FeedDocument)
{
    // Only 1 to 255 lines can be fed. Feeding has no busy check and adds to fedLines without
    // printing.
    if (p.StringQuantity() < 1 || p.StringQuantity() > 255)
        return BadParameter;
    countUp(device.printing.fedLines, p.StringQuantity());
    return 0;
}

VELMO_EMULATE(CutCheck)
{
    // The cut is recorded with the caller's CutType, without a busy check.
    device.printing.cuts.append(p.CutType());
    device.printing.documentEnded = true;
    return 0;
}

VELMO_EMULATE(ContinuePrint)
{
    // Only a print stopped by the paper running out waits to be continued.
    constexpr int AfterPaperOut = 3;
    if (device.status.ecrAdvancedMode != AfterPaperOut)
        return WrongOperation;
    device.status.ecrAdvancedMode = 0;
    device.printing.busyAnswers = 0;
    return 0;
}

VELMO_EMULATE(Test)
{
    // Both an open receipt and an open non-fiscal document answer 74; the period is checked only
    // after them.
    if (device.receipt.forming() || device.printing.nonFiscalOpen)
        return ReceiptOpen;
    if (p.RunningPeriod() < 0 || p.RunningPeriod() > 99)
        return BadParameter;
    device.status.testRunning = true;
    device.status.testRunPeriod = p.RunningPeriod();
    return 0;
}

VELMO_EMULATE(InterruptTest)
{
    device.status.testRunning = false;
    return 0;
}

VELMO_EMULATE(JournalOperation)
{
    EmuPrinting &printer = device.printing;
    switch (p.OperationType()) {
    // Only printing the journal can meet a busy printer; clearing it never does. Any other
    // operation type answers 51.
    case 0: // print what the journal ribbon holds, on the receipt ribbon
        if (busy(device))
            return EmuPrinting::Busy;
        device.printDocument(VelmoId::JournalOperation, printer.journal);
        return 0;
    case 1: printer.journal.clear(); return 0;
    default: return BadParameter;
    }
}

// The print buffer --------------------------------------------------------------------------------

VELMO_EMULATE(ReadPrintBufferLineNumber)
{
    // Lines held in the buffer, and how many of them count as printed; the two differ only after
    // delayed printing.
    p.setPrintBufferLineNumber(int(device.printing.buffer.size()));
    p.setLineNumber(device.printing.printedLines);
    return 0;
}

VELMO_EMULATE(ReadPrintBufferLine)
{
    // Line numbers start at 0, unlike table fields.
    const int number = p.LineNumber();
    if (number < 0 || number >= device.printing.buffer.size())
        return EmuPrinting::NoLine;
    p.setStringForPrinting(bufferLine(device.printing.buffer.at(number), p.PrintBufferFormat()));
    return 0;
}

VELMO_EMULATE(ClearPrintBuffer)
{
    // The journal and the print log stay; only the buffer and its printed count go.
    device.printing.buffer.clear();
    device.printing.printedLines = 0;
    return 0;
}

// The port lock of a shared device ----------------------------------------------------------------

VELMO_EMULATE(LockPort)
{
    // A lock owner of 0 means the port is free. An object that already holds the lock takes it
    // again without error.
    const quint64 caller = p.object().id();
    if (device.printing.lockOwner != 0 && device.printing.lockOwner != caller)
        return EmuPrinting::PortLocked;
    device.printing.lockOwner = caller;
    return 0;
}

VELMO_EMULATE(UnlockPort)
{
    // Unlocking a free port succeeds; a port held by another object cannot be unlocked.
    const quint64 caller = p.object().id();
    if (device.printing.lockOwner != 0 && device.printing.lockOwner != caller)
        return EmuPrinting::PortLocked;
    device.printing.lockOwner = 0;
    return 0;
}

VELMO_EMULATE(Disconnect)
{
    // A program that lets go of the device keeps no lock on it.
    if (device.printing.lockOwner == p.object().id())
        device.printing.lockOwner = 0;
    p.setConnected(false);
    return 0;
}

// Raw byte exchange ---------------------------------------------------------------------------------

VELMO_EMULATE(ExchangeBytes)
{
    // With BinaryConversion 1, TransferBytes is hexadecimal text; otherwise its characters are the
    // bytes themselves, in Latin-1.
    const QString text = p.TransferBytes();
    QByteArray command;
    if (p.BinaryConversion() == 1) {
        const std::optional<QByteArray> bytes = emuHexBytes(text);
        if (!bytes)
            return BadParameter;
        command = *bytes;
    } else {
        command = text.toLatin1();
    }
    if (command.isEmpty())
        return BadParameter;
    // Commands FF xx carry a two-byte code; the answer repeats the code, then the error code.
    const int codeLength = quint8(command[0]) == 0xFF && command.size() > 1 ? 2 : 1;
    // The answer table is searched for the whole command first, then for its command code alone.
    // With no entry at all, the answer is the code followed by a zero error byte. Example: FF 01
    // 00 with no entries answers FF 01 00.
    QByteArray answer = device.exchangeAnswers.value(command);
    if (answer.isEmpty())
        answer = device.exchangeAnswers.value(command.left(codeLength));
    if (answer.isEmpty())
        answer = command.left(codeLength) + QByteArray(1, '\0');
    // These ECR fields are kept, because VelmoWorld::call writes its own made-up frame only when
    // the method is not ExchangeBytes or the code is not 0.
    p.setECRInput(QString::fromLatin1(command.toHex(' ').toUpper()));
    p.setECROutput(QString::fromLatin1(answer.toHex(' ').toUpper()));
    p.setTransferBytes(p.BinaryConversion() == 1 ? QString::fromLatin1(answer.toHex(' ').toUpper())
                                                 : QString::fromLatin1(answer));
    // The error byte follows the command code. Example: answer 10 05 with a code length of 1
    // returns 5; an answer holding only the code returns 0.
    return answer.size() > codeLength ? quint8(answer[codeLength]) : 0;
}

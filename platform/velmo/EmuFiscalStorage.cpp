// Emulation of the fiscal storage (ФН) service methods: status, serial, expiry, version,
// resources, shift parameters, the document archive found by number, the calculation-state
// report and closing of the fiscal mode.
//
// The storage's state is EmulatedDevice::fn; a test may preset any of it (or script the
// methods outright).
#include "VelmoEmulator.h"
#include "VelmoState.h"

#include <QDate>

namespace {

// Fiscal storage error codes, as the driver reports them.
constexpr int FNOtherState = EmulatedDevice::FNOtherState;
constexpr int FNNoData = 8;       // "Нет запрошенных данных"

const QDate Epoch(1899, 12, 30);

QDateTime dateOnly(const QDate &d)
{
    return QDateTime(d, QTime(0, 0));
}

QDateTime timeOnly(const QTime &t)
{
    return QDateTime(Epoch, t);
}

// One archived document of a type at a moment.
EmuDocument document(int type, const QDateTime &when)
{
    EmuDocument doc;
    doc.type = type;
    doc.date = dateOnly(when.date());
    doc.time = timeOnly(when.time());
    return doc;
}

template <class T, class Set> void setIf(const std::optional<T> &value, Set set)
{
    if (value)
        set(*value);
}

} // namespace

const EmuDocument *EmuFiscalStorage::registration() const
{
    const QList<int> list = registrations();
    return list.isEmpty() ? nullptr : &*documents.constFind(quint32(list.last()));
}

QDateTime EmuFiscalStorage::moment(quint32 number) const
{
    const auto it = documents.constFind(number);
    return it == documents.cend() ? QDateTime() : QDateTime(it->date.date(), it->time.time());
}

QDateTime EmuFiscalStorage::sessionOpenedAt() const
{
    if (!sessionOpen)
        return {};
    const std::optional<quint32> report = documents.lastShiftReport();
    if (!report)
        return {};
    const EmuDocument &doc = *documents.constFind(*report);
    return doc.type == 2 && doc.sessionNumber == sessionNumber ? moment(*report) : QDateTime();
}

int EmuFiscalStorage::sessionOf(quint32 number) const
{
    // The nearest report of a shift at or before the document: an opening report, or the closing
    // report that is the document itself.
    const std::optional<quint32> report = documents.lastShiftReport(number);
    if (!report)
        return 0;
    const EmuDocument &doc = *documents.constFind(*report);
    if (doc.type == 2 || *report == number)
        return doc.sessionNumber.value_or(0);
    return 0;
}

QList<int> EmuFiscalStorage::sessionDocuments(int session) const
{
    QList<int> numbers;
    const std::optional<quint32> opening = documents.openingReport(session);
    if (!opening)
        return numbers;
    for (auto it = documents.constFind(*opening); it != documents.cend(); ++it) {
        numbers.append(int(it.key()));
        if (it->type == 5)
            break;
    }
    return numbers;
}

bool EmulatedDevice::canWorkFiscally() const
{
    return !modelParam(ModelParam::CapFN).toBool() || fn.fiscalModeOpen();
}

bool EmulatedDevice::sessionExpired() const
{
    constexpr qint64 Day = 24 * 3600;
    const QDateTime opened = fn.sessionOpenedAt();
    return opened.isValid() && opened.secsTo(clock()) > Day;
}

bool EmulatedDevice::beforeLastDocument(const QDateTime &moment) const
{
    // Documents carry the minute they were made in.
    const QDateTime minute(moment.date(), QTime(moment.time().hour(), moment.time().minute()));
    const QDateTime last = fn.moment(quint32(fn.lastDocument()));
    return last.isValid() && minute < last;
}

int EmulatedDevice::documentError(int documents) const
{
    // A document is dated by the clock, which shows the device's years only: one dated past them
    // could not be read back.
    const QDateTime now = clock();
    if (beforeLastDocument(now) || now.date() < EmuService::firstDate() || now.date() > EmuService::lastDate())
        return DateError;
    return fn.lastDocument() > EmuFiscalStorage::LastDocumentNumber - documents ? StorageExhausted : 0;
}

int EmulatedDevice::openSessionError() const
{
    if (const int code = documentError())
        return code;
    return fn.sessionNumber == std::numeric_limits<int>::max() ? StorageExhausted : 0;
}

int EmulatedDevice::beginSettlement(int method)
{
    if (!canWorkFiscally() || fn.currentDocument != 0 || fn.reportBegun)
        return FNOtherState;
    if (const int code = fn.sessionOpen ? documentError() : openSessionError())
        return code;
    if (fn.sessionOpen)
        return sessionExpired() ? ShiftExpired : 0;
    openSession(method);
    return 0;
}

void EmulatedDevice::cancelDocument()
{
    receipt.drop();
    fn.currentDocument = 0;
    fn.documentData = 0;
    fn.reportBegun.reset();
}

const EmuDocument &EmulatedDevice::addFiscalDocument(EmuDocument doc)
{
    const int number = fn.lastDocument() + 1;
    const QDateTime now = clock();
    doc.date = dateOnly(now.date());
    doc.time = timeOnly(QTime(now.time().hour(), now.time().minute()));
    doc.fiscalSign = VelmoState::fiscalSign(fn.serial, quint32(number), doc);
    doc.ofdTicketReceived = fnExchange.ofdOnline;
    printing.countDocument();
    return *fn.documents.insert(quint32(number), doc);
}

const EmuDocument &EmulatedDevice::openSession(int method)
{
    fn.sessionOpen = true;
    ++fn.sessionNumber;
    fn.receiptNumber = 0;
    fn.currentDocument = 0;
    EmuDocument report;
    report.type = 2;
    report.sessionNumber = fn.sessionNumber;
    const EmuDocument &made = addFiscalDocument(report);
    printArchived(method, quint32(fn.lastDocument()));
    return made;
}

const EmuDocument &EmulatedDevice::closeSession()
{
    fn.sessionOpen = false;
    fn.currentDocument = 0;
    // The registers begin the next shift at zero; the drawer's cash too when the device is set to
    // zero it (table 1, field 2).
    registers.clearShift();
    if (tableValue(1, 1, 2).toUInt() == 1)
        registers.cash[EmuRegisters::CashInDrawer] = Currency();
    for (EmuWare &ware : params.wares)
        std::fill(std::begin(ware.regs) + 4, std::end(ware.regs), Currency());
    EmuDocument report;
    report.type = 5;
    report.sessionNumber = fn.sessionNumber;
    return addFiscalDocument(report);
}

void EmulatedDevice::cutOffOFD(int waiting)
{
    fnExchange.ofdOnline = false;
    auto it = fn.documents.end();
    for (int n = 0; n < waiting && it != fn.documents.begin(); ++n)
        (--it)->ofdTicketReceived = false;
}

void EmulatedDevice::reachOFD()
{
    fnExchange.ofdOnline = true;
    for (int number : fn.unconfirmed())
        fn.documents[quint32(number)].ofdTicketReceived = true;
}

void EmulatedDevice::replaceFiscalStorage()
{
    // The device's tables keep what the old storage's registration said.
    if (VelmoTable *t = table(deviceTableNumber(18))) {
        for (int field : {2, 3, 5, 6})
            if (t->contains(1, field))
                t->setValue(1, field, fsField(field));
    }
    EmuFiscalStorage next;
    next.serial = QString::number(fn.serial.toULongLong() + 1).rightJustified(fn.serial.size(), QLatin1Char('0'));
    next.lifeState = 0x01;
    fn = next;
    // The marking notifications and what was being read out of the old storage went with it.
    fnExchange.notifications.clear();
    fnExchange.notificationFill = 0;
    fnExchange.tlvBlocks.clear();
    fnExchange.readIndex = -1;
    fnExchange.readOffset = 0;
    fnExchange.archiveBegun = false;
    fnExchange.archiveItems.clear();
}

// A registered storage: its registration, one shift opened, a receipt and the shift closed, all
// of them confirmed by the OFD. The device printed these documents and no others.
void EmulatedDevice::addStandardFiscalStorage()
{
    fn = {};
    const QDateTime start(QDate(2026, 1, 12), QTime(9, 0));
    EmuDocument registration = document(1, start);
    registration.documentNumber = 1;
    registration.inn = QStringLiteral("7707083893  ");
    registration.innOFD = QStringLiteral("7704211201  ");
    registration.rnm = QStringLiteral("0000000001023748    "); // valid for the INN and the device's serial
    registration.taxType = 1;
    registration.workMode = 0;
    registration.workModeEx = 0;
    registration.reasonCode = 0;
    registration.reasonCodeEx = 0;
    registration.user = fsField(7).toString();
    registration.address = fsField(9).toString();
    registration.place = fsField(14).toString();
    registration.ffd = tableValue(17, 1, 17).toInt();
    fn.documents.insert(1, registration);
    EmuDocument open = document(2, start.addSecs(60));
    open.sessionNumber = 1;
    fn.documents.insert(2, open);
    EmuDocument receipt = document(3, start.addSecs(300));
    receipt.operationType = 1;
    receipt.summ1 = Currency::fromRaw(1234500);
    receipt.receiptNumber = 1;
    fn.documents.insert(3, receipt);
    EmuDocument close = document(5, start.addSecs(3600));
    close.sessionNumber = 1;
    fn.documents.insert(4, close);
    for (auto it = fn.documents.begin(); it != fn.documents.end(); ++it)
        it->fiscalSign = VelmoState::fiscalSign(fn.serial, it.key(), *it);
    fn.sessionNumber = 1;
    fn.receiptNumber = 1;
    printing.documentNumber = fn.lastDocument();
}

VELMO_EMULATE(FNGetStatus)
{
    const QDateTime now = device.clock();
    const EmuReceipt &r = device.receipt;
    p.setFNLifeState(device.fn.lifeState);
    // A receipt being formed is the storage's current document.
    constexpr int ReceiptDocument = 0x04;
    constexpr int CorrectionDocument = 0x14;
    p.setFNCurrentDocument(r.open ? (r.correction ? CorrectionDocument : ReceiptDocument)
                           : r.correctionBegun ? CorrectionDocument
                                               : device.fn.currentDocument);
    p.setFNDocumentData(r.open && !r.items.isEmpty() ? 1 : device.fn.documentData);
    p.setFNSessionState(device.fn.sessionOpen ? 1 : 0);
    p.setFNWarningFlags(device.fn.warningFlags);
    p.setDate(dateOnly(now.date()));
    p.setTime(timeOnly(QTime(now.time().hour(), now.time().minute())));
    p.setSerialNumber(device.fn.serial);
    p.setDocumentNumber(device.fn.lastDocument());
    return 0;
}

VELMO_EMULATE(FNGetSerial)
{
    p.setSerialNumber(device.fn.serial);
    return 0;
}

VELMO_EMULATE(FNGetExpirationTime)
{
    p.setDate(dateOnly(device.fn.expiration));
    p.setFreeRegistration(device.fn.freeRegistrations());
    p.setRegistrationNumber(int(device.fn.registrations().size()));
    return 0;
}

VELMO_EMULATE(FNGetVersion)
{
    p.setFNSoftVersion(device.fn.softVersion);
    p.setFNSoftType(device.fn.softType);
    return 0;
}

VELMO_EMULATE(FNGetImplementation)
{
    p.setFNImplementation(device.fn.implementation);
    return 0;
}

VELMO_EMULATE(FNGetDocumentSize)
{
    p.setDocumentSize(device.fn.documentSize);
    p.setNotificationSize(device.fn.notificationSize);
    return 0;
}

VELMO_EMULATE(FNGetOSUSupportStatus)
{
    p.setFNOSUSupportStatus(device.fn.osuSupportStatus);
    return 0;
}

VELMO_EMULATE(FNGetFreeMemoryResource)
{
    p.setFN5YearResource(device.fn.resource5Year);
    p.setFN30DayResource(device.fn.resource30Day);
    p.setFNMarkingFillPercentage(device.fn.markingFillPercentage);
    return 0;
}

// The emulated registers are kept on their own, not counted from the storage's documents, so
// there is nothing to take them from: the device answers as to a command it does not have.
VELMO_EMULATE(FNCountersSync)
{
    constexpr int NotSupported = 55;
    return NotSupported;
}

// A begun document is the storage's current one (FNGetStatus) until it is built or cancelled.
VELMO_EMULATE(FNBeginOpenSession)
{
    if (!device.fn.fiscalModeOpen() || device.fn.sessionOpen || device.receipt.forming())
        return FNOtherState;
    device.fn.currentDocument = EmuFiscalStorage::OpenSessionReport;
    return 0;
}

VELMO_EMULATE(FNBeginCloseSession)
{
    if (!device.fn.sessionOpen || device.receipt.forming())
        return FNOtherState;
    device.fn.currentDocument = EmuFiscalStorage::CloseSessionReport;
    return 0;
}

VELMO_EMULATE(FNGetCurrentSessionParams)
{
    p.setFNSessionState(device.fn.sessionOpen ? 1 : 0);
    p.setSessionNumber(device.fn.sessionNumber);
    p.setReceiptNumber(device.fn.receiptNumber);
    return 0;
}

VELMO_EMULATE(FNBeginCalculationStateReport)
{
    if (!device.fn.fiscalModeOpen() || device.receipt.forming())
        return FNOtherState;
    device.fn.currentDocument = EmuFiscalStorage::CalculationStateReport;
    return 0;
}

// The report tells how many documents wait for the OFD as it is made, and the moment of the first.
VELMO_EMULATE(FNBuildCalculationStateReport)
{
    EmuFiscalStorage &fn = device.fn;
    if (!fn.fiscalModeOpen() || device.receipt.forming())
        return FNOtherState;
    if (const int code = device.documentError())
        return code;
    const QList<int> waiting = fn.unconfirmed();
    QDateTime first(Epoch, QTime(0, 0));
    if (!waiting.isEmpty()) {
        const EmuDocument &doc = fn.documents[quint32(waiting.first())];
        first = QDateTime(doc.date.date(), doc.time.time());
    }
    EmuDocument report;
    report.type = 21;
    report.documentCount = int(waiting.size());
    report.date2 = dateOnly(first.date());
    report.time2 = timeOnly(first.time());
    const EmuDocument &made = device.addFiscalDocument(report);
    device.printArchived(p.method(), quint32(fn.lastDocument()));
    fn.currentDocument = 0;
    p.setDocumentNumber(fn.lastDocument());
    p.setFiscalSign(int(made.fiscalSign));
    p.setDocumentCount(int(waiting.size()));
    p.setDate(*made.date2);
    p.setTime(*made.time2);
    return 0;
}

// Both drop the document being formed, a receipt as well as a begun report: nothing of it is
// archived.
VELMO_EMULATE(FNResetState)
{
    device.cancelDocument();
    return 0;
}

VELMO_EMULATE(FNCancelDocument)
{
    device.cancelDocument();
    return 0;
}

VELMO_EMULATE(FNBeginCloseFiscalMode)
{
    if (!device.fn.fiscalModeOpen() || device.fn.sessionOpen || device.receipt.forming())
        return FNOtherState;
    device.fn.currentDocument = EmuFiscalStorage::CloseFiscalModeReport;
    return 0;
}

// The closing report names the registration it ends.
VELMO_EMULATE(FNCloseFiscalMode)
{
    EmuFiscalStorage &fn = device.fn;
    if (!fn.fiscalModeOpen() || fn.sessionOpen || device.receipt.forming())
        return FNOtherState;
    if (const int code = device.documentError())
        return code;
    EmuDocument report;
    report.type = 6;
    if (const EmuDocument *registration = fn.registration()) {
        report.inn = registration->inn;
        report.rnm = registration->rnm;
    }
    const EmuDocument &made = device.addFiscalDocument(report);
    device.printArchived(p.method(), quint32(fn.lastDocument()));
    fn.lifeState = 0x07;
    fn.currentDocument = 0;
    p.setDocumentNumber(fn.lastDocument());
    p.setFiscalSign(int(made.fiscalSign));
    p.setFiscalSignAsString(QString::number(made.fiscalSign));
    return 0;
}

VELMO_EMULATE(FNFindDocument)
{
    const auto it = device.fn.documents.constFind(quint32(p.DocumentNumber()));
    if (it == device.fn.documents.cend())
        return FNNoData;
    const EmuDocument &doc = *it;
    p.setDocumentType(doc.type);
    p.setDate(doc.date);
    p.setTime(doc.time);
    p.setFiscalSign(int(doc.fiscalSign));
    p.setFiscalSignAsString(QString::number(doc.fiscalSign));
    p.setOFDTicketReceived(doc.ofdTicketReceived);
    setIf(doc.documentNumber, [&](int v) { p.setDocumentNumber(v); });
    setIf(doc.inn, [&](const QString &v) { p.setINN(v); });
    setIf(doc.innOFD, [&](const QString &v) { p.setINNOFD(v); });
    setIf(doc.rnm, [&](const QString &v) { p.setKKTRegistrationNumber(v); });
    setIf(doc.taxType, [&](int v) { p.setTaxType(v); });
    setIf(doc.workMode, [&](int v) { p.setWorkMode(v); });
    setIf(doc.workModeEx, [&](int v) { p.setWorkModeEx(v); });
    setIf(doc.reasonCode, [&](int v) { p.setRegistrationReasonCode(v); });
    setIf(doc.reasonCodeEx, [&](int v) { p.setRegistrationReasonCodeEx(v); });
    setIf(doc.sessionNumber, [&](int v) { p.setSessionNumber(v); });
    setIf(doc.receiptNumber, [&](int v) { p.setReceiptNumber(v); });
    setIf(doc.operationType, [&](int v) { p.setOperationType(v); });
    setIf(doc.documentCount, [&](int v) { p.setDocumentCount(v); });
    setIf(doc.summ1, [&](const Currency &v) { p.setSumm1(v); });
    setIf(doc.date2, [&](const QDateTime &v) { p.setDate2(v); });
    setIf(doc.time2, [&](const QDateTime &v) { p.setTime2(v); });
    return 0;
}

VELMO_EMULATE(FNReadFiscalBarcode)
{
    const quint32 number = quint32(p.DocumentNumber());
    const EmuDocument doc = device.fn.documents.value(number);
    // Only receipts carry a QR code.
    if (doc.type != 3 && doc.type != 4 && doc.type != 31 && doc.type != 41)
        return FNNoData;
    const QDateTime when(doc.date.date(), doc.time.time());
    p.setBarCode(QStringLiteral("t=%1&s=%2&fn=%3&i=%4&fp=%5&n=%6")
                     .arg(when.toString(QStringLiteral("yyyyMMddTHHmm")), doc.summ1.value_or(Currency()).toString(2),
                          device.fn.serial, QString::number(number), QString::number(doc.fiscalSign),
                          QString::number(doc.operationType.value_or(0))));
    return 0;
}

// Emulation of the fiscal storage (ФН) service methods: status, serial, expiry, version,
// resources, shift parameters, the document archive found by number, the calculation-state
// report and closing of the fiscal mode.
//
// The storage's state lives in EmulatedDevice::state under keys beginning with "FN."; it is
// seeded on first use, so a test may preset any of them (or script the methods outright).
#include "EmuFN.h"
#include "VelmoEmulator.h"

#include <QDate>

namespace {

// Fiscal storage error codes, as the driver reports them.
constexpr int FNOtherState = 2;   // "Другое состояние ФН"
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

// One archived document: its type and the driver properties FNFindDocument fills.
QVariantMap document(int type, const QDateTime &when, quint32 fiscalSign, const QVariantMap &more = {})
{
    QVariantMap doc = more;
    doc.insert(QStringLiteral("DocumentType"), type);
    doc.insert(QStringLiteral("Date"), dateOnly(when.date()));
    doc.insert(QStringLiteral("Time"), timeOnly(when.time()));
    doc.insert(QStringLiteral("FiscalSign"), int(fiscalSign));
    doc.insert(QStringLiteral("OFDTicketReceived"), true);
    return doc;
}

QVariantMap &fnState(EmulatedDevice &device)
{
    QVariantMap &s = device.state;
    if (s.contains(QStringLiteral("FN.Seeded")))
        return s;
    s.insert(QStringLiteral("FN.Seeded"), true);
    auto seed = [&s](const char *key, const QVariant &value) {
        if (!s.contains(QLatin1String(key)))
            s.insert(QLatin1String(key), value);
    };
    const QDateTime start(QDate(2026, 1, 12), QTime(9, 0));
    seed("FN.LifeState", 3); // set up, fiscal mode open
    seed("FN.CurrentDocument", 0);
    seed("FN.DocumentData", 0);
    seed("FN.WarningFlags", 0);
    seed("FN.Serial", QStringLiteral("9999078900001234"));
    seed("FN.Expiration", QDate(2027, 12, 31));
    seed("FN.FreeRegistration", 29);
    seed("FN.RegistrationCount", 1);
    seed("FN.SoftVersion", QStringLiteral("fn v 2.13.1"));
    seed("FN.SoftType", 1);
    seed("FN.Implementation", QStringLiteral("ФН-1.2"));
    seed("FN.DocumentSize", 0);
    seed("FN.NotificationSize", 0);
    seed("FN.OSUSupportStatus", 0);
    seed("FN.5YearResource", 245000);
    seed("FN.30DayResource", 4096);
    seed("FN.MarkingFillPercentage", 0);
    seed("FN.SessionOpen", false);
    seed("FN.SessionNumber", 1);
    seed("FN.ReceiptNumber", 0);
    seed("FN.Unconfirmed", 0);
    if (!s.contains(QStringLiteral("FN.Documents"))) {
        QVariantMap docs;
        docs.insert(QStringLiteral("1"),
                    document(1, start, 0x9A3F1C02,
                             {{QStringLiteral("INN"), QStringLiteral("7707083893  ")},
                              {QStringLiteral("INNOFD"), QStringLiteral("7704211201  ")},
                              {QStringLiteral("KKTRegistrationNumber"), QStringLiteral("0000000001010564    ")},
                              {QStringLiteral("TaxType"), 1},
                              {QStringLiteral("WorkMode"), 0},
                              {QStringLiteral("WorkModeEx"), 0}}));
        docs.insert(QStringLiteral("2"), document(2, start.addSecs(60), 0x51B2E7A4, {{QStringLiteral("SessionNumber"), 1}}));
        docs.insert(QStringLiteral("3"),
                    document(3, start.addSecs(300), 0x0C4D8E11,
                             {{QStringLiteral("OperationType"), 1},
                              {QStringLiteral("Summ1"), QVariant::fromValue(Currency::fromRaw(1234500))},
                              {QStringLiteral("ReceiptNumber"), 1}}));
        docs.insert(QStringLiteral("4"), document(5, start.addSecs(3600), 0xE2107B3C, {{QStringLiteral("SessionNumber"), 1}}));
        s.insert(QStringLiteral("FN.Documents"), docs);
        s.insert(QStringLiteral("FN.LastDocument"), 4);
    }
    return s;
}

int lastDocument(EmulatedDevice &device)
{
    return fnState(device).value(QStringLiteral("FN.LastDocument")).toInt();
}

// Appends a document to the archive; gives its number.
int archive(EmulatedDevice &device, QVariantMap doc)
{
    QVariantMap &s = fnState(device);
    const int number = lastDocument(device) + 1;
    QVariantMap docs = s.value(QStringLiteral("FN.Documents")).toMap();
    doc.insert(QStringLiteral("OFDTicketReceived"), false);
    docs.insert(QString::number(number), doc);
    s.insert(QStringLiteral("FN.Documents"), docs);
    s.insert(QStringLiteral("FN.LastDocument"), number);
    s.insert(QStringLiteral("FN.Unconfirmed"), s.value(QStringLiteral("FN.Unconfirmed")).toInt() + 1);
    return number;
}

// A made-up but stable fiscal sign of a document.
quint32 fiscalSignOf(int number)
{
    return quint32(number) * 2654435761u;
}

int fnInt(EmulatedDevice &device, const char *key)
{
    return fnState(device).value(QLatin1String(key)).toInt();
}

bool fiscalModeOpen(EmulatedDevice &device)
{
    return (fnInt(device, "FN.LifeState") & 0x07) == 0x03;
}

} // namespace

VELMO_EMULATE(FNGetStatus)
{
    const QDateTime now = QDateTime::currentDateTime();
    p.setFNLifeState(fnInt(device, "FN.LifeState"));
    p.setFNCurrentDocument(fnInt(device, "FN.CurrentDocument"));
    p.setFNDocumentData(fnInt(device, "FN.DocumentData"));
    p.setFNSessionState(fnState(device).value(QStringLiteral("FN.SessionOpen")).toBool() ? 1 : 0);
    p.setFNWarningFlags(fnInt(device, "FN.WarningFlags"));
    p.setDate(dateOnly(now.date()));
    p.setTime(timeOnly(QTime(now.time().hour(), now.time().minute())));
    p.setSerialNumber(fnState(device).value(QStringLiteral("FN.Serial")).toString());
    p.setDocumentNumber(lastDocument(device));
    return 0;
}

VELMO_EMULATE(FNGetSerial)
{
    p.setSerialNumber(fnState(device).value(QStringLiteral("FN.Serial")).toString());
    return 0;
}

VELMO_EMULATE(FNGetExpirationTime)
{
    p.setDate(dateOnly(fnState(device).value(QStringLiteral("FN.Expiration")).toDate()));
    p.setFreeRegistration(fnInt(device, "FN.FreeRegistration"));
    p.setRegistrationNumber(fnInt(device, "FN.RegistrationCount"));
    return 0;
}

VELMO_EMULATE(FNGetVersion)
{
    p.setFNSoftVersion(fnState(device).value(QStringLiteral("FN.SoftVersion")).toString());
    p.setFNSoftType(fnInt(device, "FN.SoftType"));
    return 0;
}

VELMO_EMULATE(FNGetImplementation)
{
    p.setFNImplementation(fnState(device).value(QStringLiteral("FN.Implementation")).toString());
    return 0;
}

VELMO_EMULATE(FNGetDocumentSize)
{
    p.setDocumentSize(fnInt(device, "FN.DocumentSize"));
    p.setNotificationSize(fnInt(device, "FN.NotificationSize"));
    return 0;
}

VELMO_EMULATE(FNGetOSUSupportStatus)
{
    p.setFNOSUSupportStatus(fnInt(device, "FN.OSUSupportStatus"));
    return 0;
}

VELMO_EMULATE(FNGetFreeMemoryResource)
{
    p.setFN5YearResource(fnInt(device, "FN.5YearResource"));
    p.setFN30DayResource(fnInt(device, "FN.30DayResource"));
    p.setFNMarkingFillPercentage(fnInt(device, "FN.MarkingFillPercentage"));
    return 0;
}

VELMO_EMULATE(FNCountersSync)
{
    return 0;
}

VELMO_EMULATE(FNBeginOpenSession)
{
    if (!fiscalModeOpen(device) || fnState(device).value(QStringLiteral("FN.SessionOpen")).toBool())
        return FNOtherState;
    return 0;
}

VELMO_EMULATE(FNBeginCloseSession)
{
    if (!fnState(device).value(QStringLiteral("FN.SessionOpen")).toBool())
        return FNOtherState;
    return 0;
}

VELMO_EMULATE(FNGetCurrentSessionParams)
{
    QVariantMap &s = fnState(device);
    p.setFNSessionState(s.value(QStringLiteral("FN.SessionOpen")).toBool() ? 1 : 0);
    p.setSessionNumber(s.value(QStringLiteral("FN.SessionNumber")).toInt());
    p.setReceiptNumber(s.value(QStringLiteral("FN.ReceiptNumber")).toInt());
    return 0;
}

VELMO_EMULATE(FNBeginCalculationStateReport)
{
    return fiscalModeOpen(device) ? 0 : FNOtherState;
}

VELMO_EMULATE(FNBuildCalculationStateReport)
{
    if (!fiscalModeOpen(device))
        return FNOtherState;
    const QDateTime now = QDateTime::currentDateTime();
    const int unconfirmed = fnInt(device, "FN.Unconfirmed");
    const int number = archive(device, document(21, now, fiscalSignOf(lastDocument(device) + 1),
                                                {{QStringLiteral("DocumentCount"), unconfirmed + 1},
                                                 {QStringLiteral("Date2"), dateOnly(now.date())},
                                                 {QStringLiteral("Time2"), timeOnly(now.time())}}));
    p.setDocumentNumber(number);
    p.setFiscalSign(int(fiscalSignOf(number)));
    p.setDocumentCount(unconfirmed + 1);
    p.setDate(dateOnly(now.date()));
    p.setTime(timeOnly(QTime(now.time().hour(), now.time().minute())));
    return 0;
}

VELMO_EMULATE(FNResetState)
{
    QVariantMap &s = fnState(device);
    s.insert(QStringLiteral("FN.CurrentDocument"), 0);
    s.insert(QStringLiteral("FN.DocumentData"), 0);
    return 0;
}

VELMO_EMULATE(FNCancelDocument)
{
    QVariantMap &s = fnState(device);
    s.insert(QStringLiteral("FN.CurrentDocument"), 0);
    s.insert(QStringLiteral("FN.DocumentData"), 0);
    return 0;
}

VELMO_EMULATE(FNBeginCloseFiscalMode)
{
    if (!fiscalModeOpen(device) || fnState(device).value(QStringLiteral("FN.SessionOpen")).toBool())
        return FNOtherState;
    return 0;
}

VELMO_EMULATE(FNCloseFiscalMode)
{
    if (!fiscalModeOpen(device) || fnState(device).value(QStringLiteral("FN.SessionOpen")).toBool())
        return FNOtherState;
    const int number = archive(device, document(6, QDateTime::currentDateTime(), fiscalSignOf(lastDocument(device) + 1),
                                                {{QStringLiteral("INN"), QStringLiteral("7707083893  ")},
                                                 {QStringLiteral("KKTRegistrationNumber"),
                                                  QStringLiteral("0000000001010564    ")}}));
    fnState(device).insert(QStringLiteral("FN.LifeState"), 0x07);
    p.setDocumentNumber(number);
    p.setFiscalSign(int(fiscalSignOf(number)));
    return 0;
}

VELMO_EMULATE(FNFindDocument)
{
    const QVariantMap docs = fnState(device).value(QStringLiteral("FN.Documents")).toMap();
    const auto it = docs.constFind(QString::number(quint32(p.DocumentNumber())));
    if (it == docs.cend())
        return FNNoData;
    const QVariantMap doc = it->toMap();
    for (auto field = doc.cbegin(); field != doc.cend(); ++field) {
        const VelmoMember *m = findVelmoMember(field.key());
        if (m && !m->isMethod())
            p.velmoSet(m->id, field.value());
    }
    return 0;
}

VELMO_EMULATE(FNReadFiscalBarcode)
{
    const QVariantMap docs = fnState(device).value(QStringLiteral("FN.Documents")).toMap();
    const QString number = QString::number(quint32(p.DocumentNumber()));
    const QVariantMap doc = docs.value(number).toMap();
    const int type = doc.value(QStringLiteral("DocumentType")).toInt();
    // Only receipts carry a QR code.
    if (type != 3 && type != 4 && type != 31 && type != 41)
        return FNNoData;
    const QDateTime when(doc.value(QStringLiteral("Date")).toDateTime().date(),
                         doc.value(QStringLiteral("Time")).toDateTime().time());
    p.setBarCode(QStringLiteral("t=%1&s=%2&fn=%3&i=%4&fp=%5&n=%6")
                     .arg(when.toString(QStringLiteral("yyyyMMddTHHmm")),
                          doc.value(QStringLiteral("Summ1")).value<Currency>().toString(2),
                          fnState(device).value(QStringLiteral("FN.Serial")).toString(), number,
                          QString::number(quint32(doc.value(QStringLiteral("FiscalSign")).toInt())),
                          QString::number(doc.value(QStringLiteral("OperationType")).toInt())));
    return 0;
}

// Shared with the other emulations of the fiscal storage (EmuFN.h).
QVariantMap &emuFNState(EmulatedDevice &device)
{
    return fnState(device);
}

int emuFNArchive(EmulatedDevice &device, const QVariantMap &doc)
{
    return archive(device, doc);
}

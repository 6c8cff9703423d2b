// Emulation of the registration of the cash register with its fiscal storage: the begun report,
// the registration and re-registration reports (which capture the properties and the fiscal
// storage table fields set before them), the results read back, last or by number, the
// registration document as text and one of its tags, and the device's serial number.
//
// Registration documents are documents of type 1 (registration) and 11 (re-registration) in the
// storage's archive (EmulatedDevice::fn); "registration number n" is the n-th of them in archive order.
// A begun report is kept in EmuFiscalStorage::reportBegun (its report type) until a report is built.
#include "VelmoEmulator.h"

#include <QDate>
#include <QDateTime>
#include <QtEndian>

#include <algorithm>

namespace {

constexpr int FNOtherState = 2; // "Другое состояние ФН"
constexpr int FNNoData = 8;     // "Нет запрошенных данных"
constexpr int BadParameter = 51;

// Report types of FNBeginRegistrationReport.
constexpr int FirstRegistration = 0;
constexpr int NewStorage = 1;
constexpr int Reregistration = 2;

// The n-th registration (1-based) of the storage: its document number and the document; number 0
// when there is none.
QPair<int, EmuDocument> registration(const EmulatedDevice &device, int n)
{
    const QList<int> list = device.fn.registrations();
    if (n < 1 || n > list.size())
        return {0, {}};
    return {list[n - 1], device.fn.documents.value(quint32(list[n - 1]))};
}

// Fills the driver properties of a registration result.
void showRegistration(VelmoProps &p, int number, const EmuDocument &doc)
{
    p.setINN(doc.inn.value_or(QString()));
    p.setINNOFD(doc.innOFD.value_or(QString()));
    p.setKKTRegistrationNumber(doc.rnm.value_or(QString()));
    p.setTaxType(doc.taxType.value_or(0));
    p.setWorkMode(doc.workMode.value_or(0));
    p.setWorkModeEx(doc.workModeEx.value_or(0));
    p.setDate(doc.date);
    p.setTime(doc.time);
    p.setRegistrationReasonCode(doc.reasonCode.value_or(0));
    p.setRegistrationReasonCodeEx(doc.reasonCodeEx.value_or(0));
    p.setDocumentNumber(number);
    p.setFiscalSign(int(doc.fiscalSign));
    p.setFiscalSignAsString(QString::number(doc.fiscalSign));
}

bool onlyDigits(const QString &text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// A taxpayer number: 10 digits (an organisation) or 12 (a person), as the storage's table holds it.
bool wellFormedINN(const QString &inn)
{
    return (inn.size() == 10 || inn.size() == 12) && onlyDigits(inn);
}

// A registration number: digits, at most the 20 the storage's table holds (none, as before, leaves
// the report without one). Its check digits are not verified: programs register with numbers of
// their own making.
bool wellFormedRNM(const QString &rnm)
{
    return rnm.size() <= 20 && onlyDigits(rnm);
}

// Builds the report begun: a registration report (document type 1) for a storage registered the
// first time, a re-registration report (type 11) otherwise, with the caller's reason; a storage put
// in for another is registered by either method. A malformed taxpayer or registration number is
// refused. The registration in force is then the new one: the storage's table reads it back.
int buildReport(EmulatedDevice &device, VelmoProps &p, bool reregistrationMethod)
{
    EmuFiscalStorage &fn = device.fn;
    if (!fn.reportBegun || fn.sessionOpen || device.receipt.forming())
        return FNOtherState;
    const int begun = *fn.reportBegun;
    const bool fitting = begun == NewStorage || (begun == FirstRegistration) != reregistrationMethod;
    if (!fitting || !(begun == Reregistration ? fn.fiscalModeOpen() : fn.readyForRegistration()))
        return FNOtherState;
    const QString inn = p.INN().trimmed();
    const QString rnm = p.KKTRegistrationNumber().trimmed();
    if (!wellFormedINN(inn) || !wellFormedRNM(rnm))
        return BadParameter;
    if (const int code = device.documentError())
        return code;

    EmuDocument doc;
    doc.type = begun == FirstRegistration ? 1 : 11;
    doc.documentNumber = fn.lastDocument() + 1;
    doc.inn = inn.leftJustified(12);
    doc.innOFD = device.fsField(12).toString().trimmed().leftJustified(12);
    doc.rnm = rnm.leftJustified(20);
    doc.taxType = p.TaxType() & 0xFF;
    doc.workMode = p.WorkMode() & 0xFF;
    doc.workModeEx = device.fsField(21).toInt();
    doc.user = device.fsField(7).toString().trimmed();
    doc.address = device.fsField(9).toString().trimmed();
    doc.place = device.fsField(14).toString().trimmed();
    doc.ffd = device.modelParam(ModelParam::CapDervalis).toBool() ? device.tableValue(10, 1, 29).toInt()
                                                                  : device.tableValue(17, 1, 17).toInt();
    doc.reasonCode = doc.type == 11 ? p.RegistrationReasonCode() : 0;
    doc.reasonCodeEx = doc.type == 11 ? int(device.fsField(22).toUInt()) : 0;
    const EmuDocument &made = device.addFiscalDocument(doc);
    device.printArchived(p.method(), quint32(fn.lastDocument()));

    fn.reportBegun.reset();
    fn.currentDocument = 0;
    fn.lifeState = (fn.lifeState & ~0x07) | 0x03;
    p.setDocumentNumber(fn.lastDocument());
    p.setFiscalSign(int(made.fiscalSign));
    p.setFiscalSignAsString(QString::number(made.fiscalSign));
    return 0;
}

QByteArray tlv(int tag, const QByteArray &value)
{
    QByteArray out(4, '\0');
    qToLittleEndian<quint16>(quint16(tag), out.data());
    qToLittleEndian<quint16>(quint16(value.size()), out.data() + 2);
    return out + value;
}

QByteArray uint32le(quint32 value)
{
    QByteArray out(4, '\0');
    qToLittleEndian<quint32>(value, out.data());
    return out;
}

QDateTime documentDateTime(const EmuDocument &doc)
{
    return QDateTime(doc.date.date(), doc.time.time());
}

// The value of one tag of a registration document; empty when the document has no such tag.
QByteArray registrationTag(const EmuDocument &doc, int number, int tag)
{
    switch (tag) {
    case 1012: return uint32le(quint32(documentDateTime(doc).toSecsSinceEpoch()));
    case 1017: return doc.innOFD.value_or(QString()).toLatin1();
    case 1018: return doc.inn.value_or(QString()).toLatin1();
    case 1037: return doc.rnm.value_or(QString()).toLatin1();
    case 1209: return doc.ffd ? QByteArray(1, char(*doc.ffd)) : QByteArray();
    case 1040: return uint32le(quint32(number));
    case 1062: return QByteArray(1, char(doc.taxType.value_or(0)));
    case 1077: {
        QByteArray sign(2, '\0');
        QByteArray value(4, '\0');
        qToBigEndian<quint32>(doc.fiscalSign, value.data());
        return sign + value;
    }
    case 1101:
        if (doc.type != 11)
            return {};
        return QByteArray(1, char(doc.reasonCode.value_or(0)));
    case 1205:
        if (doc.type != 11)
            return {};
        return uint32le(quint32(doc.reasonCodeEx.value_or(0)));
    default: return {};
    }
}

template <class T> QVariant optionalValue(const std::optional<T> &value)
{
    return value ? QVariant::fromValue(*value) : QVariant();
}

// A document as the driver prints it: its title, then one line per tag it carries.
QString documentText(const EmuDocument &doc, int number, bool showTags)
{
    QStringList lines{EmulatedDevice::documentTitle(doc.type)};
    auto add = [&](int tag, const QString &name, const QVariant &value) {
        if (!value.isValid())
            return;
        const QString text = value.toString().trimmed();
        lines << (showTags ? QStringLiteral("(%1) ").arg(tag) : QString()) + name + QStringLiteral(": ") + text;
    };
    add(1012, QStringLiteral("ДАТА, ВРЕМЯ"), documentDateTime(doc).toString(QStringLiteral("dd.MM.yy HH:mm")));
    add(1040, QStringLiteral("НОМЕР ФД"), number);
    add(1077, QStringLiteral("ФП"), doc.fiscalSign);
    add(1018, QStringLiteral("ИНН ПОЛЬЗОВАТЕЛЯ"), optionalValue(doc.inn));
    add(1037, QStringLiteral("РЕГ. НОМЕР ККТ"), optionalValue(doc.rnm));
    add(1017, QStringLiteral("ИНН ОФД"), optionalValue(doc.innOFD));
    add(1062, QStringLiteral("СНО"), optionalValue(doc.taxType));
    add(1048, QStringLiteral("ПОЛЬЗОВАТЕЛЬ"), optionalValue(doc.user));
    add(1009, QStringLiteral("АДРЕС РАСЧЕТОВ"), optionalValue(doc.address));
    add(1187, QStringLiteral("МЕСТО РАСЧЕТОВ"), optionalValue(doc.place));
    add(1209, QStringLiteral("ВЕРСИЯ ФФД"), optionalValue(doc.ffd));
    add(1038, QStringLiteral("НОМЕР СМЕНЫ"), optionalValue(doc.sessionNumber));
    add(1042, QStringLiteral("НОМЕР ЧЕКА"), optionalValue(doc.receiptNumber));
    if (doc.operationType)
        add(1054, QStringLiteral("ПРИЗНАК РАСЧЕТА"), EmulatedDevice::operationName(*doc.operationType));
    if (doc.summ1)
        add(1020, QStringLiteral("ИТОГ"), doc.summ1->toString(2));
    add(1116, QStringLiteral("НЕПОДТВЕРЖДЕННЫХ ДОКУМЕНТОВ"), optionalValue(doc.documentCount));
    if (doc.type == 11) {
        add(1101, QStringLiteral("КОД ПРИЧИНЫ ПЕРЕРЕГ."), optionalValue(doc.reasonCode));
        add(1205, QStringLiteral("КОДЫ ПРИЧИН ИЗМЕНЕНИЯ СВЕДЕНИЙ О ККТ"), quint32(doc.reasonCodeEx.value_or(0)));
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace

QString EmulatedDevice::documentTitle(int type)
{
    switch (type) {
    case 1: return QStringLiteral("ОТЧЕТ О РЕГИСТРАЦИИ");
    case 2: return QStringLiteral("ОТЧЕТ ОБ ОТКРЫТИИ СМЕНЫ");
    case 3: return QStringLiteral("КАССОВЫЙ ЧЕК");
    case 4: return QStringLiteral("БСО");
    case 5: return QStringLiteral("ОТЧЕТ О ЗАКРЫТИИ СМЕНЫ");
    case 6: return QStringLiteral("ОТЧЕТ О ЗАКРЫТИИ ФН");
    case 11: return QStringLiteral("ОТЧЕТ ОБ ИЗМ. ПАРАМЕТРОВ РЕГИСТРАЦИИ");
    case 21: return QStringLiteral("ОТЧЕТ О ТЕКУЩЕМ СОСТОЯНИИ РАСЧЕТОВ");
    case 31: return QStringLiteral("КАССОВЫЙ ЧЕК КОРРЕКЦИИ");
    default: return QStringLiteral("ФИСКАЛЬНЫЙ ДОКУМЕНТ");
    }
}

QString EmulatedDevice::operationName(int type)
{
    switch (type) {
    case 1: return QStringLiteral("ПРИХОД");
    case 2: return QStringLiteral("ВОЗВРАТ ПРИХОДА");
    case 3: return QStringLiteral("РАСХОД");
    case 4: return QStringLiteral("ВОЗВРАТ РАСХОДА");
    default: return QString::number(type);
    }
}

QString EmulatedDevice::documentText(quint32 number, bool showTags) const
{
    const auto it = fn.documents.constFind(number);
    return it == fn.documents.cend() ? QString() : ::documentText(*it, int(number), showTags);
}

// A registration, also of a storage put in for another, needs a storage set up and not yet
// registered; a re-registration one in fiscal mode; each a closed shift and no receipt being
// formed, as closing the fiscal mode does.
VELMO_EMULATE(FNBeginRegistrationReport)
{
    const int type = p.ReportTypeInt();
    if (device.fn.sessionOpen || device.receipt.forming())
        return FNOtherState;
    int current = 0;
    switch (type) {
    case FirstRegistration:
    case NewStorage:
        if (!device.fn.readyForRegistration())
            return FNOtherState;
        current = type == FirstRegistration ? 0x01 : 0x12;
        break;
    case Reregistration:
        if (!device.fn.fiscalModeOpen())
            return FNOtherState;
        current = 0x13;
        break;
    default: return BadParameter;
    }
    device.fn.reportBegun = type;
    device.fn.currentDocument = current;
    return 0;
}

VELMO_EMULATE(FNBuildRegistrationReport)
{
    return buildReport(device, p, false);
}

VELMO_EMULATE(FNBuildReregistrationReport)
{
    return buildReport(device, p, true);
}

VELMO_EMULATE(FNGetFiscalizationResult)
{
    const QList<int> list = device.fn.registrations();
    if (list.isEmpty())
        return FNOtherState;
    showRegistration(p, list.last(), device.fn.documents.value(quint32(list.last())));
    return 0;
}

VELMO_EMULATE(FNGetFiscalizationResultByNumber)
{
    const auto reg = registration(device, p.RegistrationNumber());
    if (reg.first == 0)
        return FNNoData;
    showRegistration(p, reg.first, reg.second);
    return 0;
}

VELMO_EMULATE(FNRequestRegistrationTLV)
{
    const auto reg = registration(device, p.RegistrationNumber());
    if (reg.first == 0)
        return FNNoData;
    const QByteArray value = registrationTag(reg.second, reg.first, p.TagNumber());
    if (value.isEmpty())
        return FNNoData;
    p.setTLVData(tlv(p.TagNumber(), value));
    return 0;
}

namespace {

// Request type 1: a registration document by its registration number; else any document of the
// archive by its document number. The document's text goes into StringForPrinting; gives 0 or the
// refusal, and the document.
int requestedDocumentText(EmulatedDevice &device, VelmoProps &p, EmuDocumentMark &document)
{
    int number = 0;
    EmuDocument doc;
    if (p.RequestDocumentType() == 1) {
        const auto reg = registration(device, p.RegistrationNumber());
        number = reg.first;
        doc = reg.second;
    } else {
        number = p.DocumentNumber();
        const auto it = device.fn.documents.constFind(quint32(number));
        if (it == device.fn.documents.cend())
            return FNNoData;
        doc = *it;
    }
    if (doc.type == 0)
        return FNNoData;
    p.setStringForPrinting(documentText(doc, number, p.ShowTagNumber()));
    document = {number, doc.fiscalSign};
    return 0;
}

} // namespace

VELMO_EMULATE(FNGetDocumentAsString)
{
    EmuDocumentMark document;
    return requestedDocumentText(device, p, document);
}

// The document's text, also printed line by line.
VELMO_EMULATE(FNPrintDocument)
{
    EmuDocumentMark document;
    const int result = requestedDocumentText(device, p, document);
    if (result != 0)
        return result;
    device.printDocument(p.method(), p.StringForPrinting().split(QLatin1Char('\n')), document);
    return 0;
}

// A copy of the last document of the archive, as it was printed.
VELMO_EMULATE(RepeatDocument)
{
    return device.printCopy(p.method()) ? 0 : FNNoData;
}

VELMO_EMULATE(ReadSerialNumber)
{
    p.setSerialNumber(device.fsField(1).toString().trimmed());
    return 0;
}

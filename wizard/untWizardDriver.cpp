/*
 * Wraps the shared driver object for the wizard. Every read or write selects a table, row and
 * field, maps logical table numbers through model parameters, and turns any non-zero result code
 * into an Exception through CheckResult. Field writes are described as TFieldWrite values, so
 * CheckFieldWrites can ask the device for each field's structure and reject the whole batch before
 * anything is written. Fiscalize builds such a list, checks it together with the registration
 * numbers and writes it. It then begins the report, sends tags and reasons, and builds the
 * registration or re-registration report, cancelling the document on any failure. Registration
 * calls go through busyRepeat, whose clock tests can replace.
 */
#include "untWizardDriver.h"

#include "Cp1251.h"
#include "Exceptions.h"
#include "LangUtils.h"
#include "untRegParams.h"

#include <QElapsedTimer>
#include <QHash>
#include <QStringList>

#include <algorithm>
#include <utility>

namespace {

// This is the code ReadTable gives for a field the device does not have.
constexpr int TableAbsent = 93;

TBusyClock &busyClock()
{
    // The clock is a function-local static built on first use, so it exists before any call to now
    // or SetBusyClock.
    static TBusyClock clock;
    return clock;
}

qint64 now()
{
    // An installed clock takes over. Otherwise a QElapsedTimer started on the first call is used;
    // busyRepeat only subtracts two readings, so the starting point does not matter.
    if (busyClock())
        return busyClock()();
    static QElapsedTimer timer;
    if (!timer.isValid())
        timer.start();
    return timer.elapsed();
}

bool isBusy(int code)
{
    return code == 80 || code == 75;
}

// A registration call, repeated while the device is busy, within the bound.
template<class F>
void busyRepeat(F call)
{
    const qint64 start = now();
    int code = call();
    // The first call always runs, and repeats follow with no pause while the code is busy and less
    // than BusyRepeatMs has passed. Example: a device that is busy for 3 s is polled until it
    // answers; one that is busy for 12 s is given up after 10 s.
    while (isBusy(code) && now() - start < BusyRepeatMs)
        code = call();
    // The last code goes to CheckResult whether it is busy or not, so only 0 returns normally.
    CheckResult(code);
}

void selectField(TDriver &d, int Table, int Row, int Field)
{
    // The table is mapped before any number is selected. MapTableNumber may read a model parameter
    // through the same driver and raise.
    const int table = MapTableNumber(Table);
    d.setTableNumber(table);
    d.setRowNumber(Row);
    d.setFieldNumber(Field);
}

// ReadTable's code; an absent field is no error when Optional.
bool readField(int Table, int Row, int Field, bool Optional)
{
    TDriver &d = Driver();
    selectField(d, Table, Row, Field);
    const int code = d.ReadTable();
    // Only with Optional does 93 become false, and false tells the caller not to read the value;
    // every other non-zero code still raises.
    if (Optional && code == TableAbsent)
        return false;
    CheckResult(code);
    return true;
}

// What the field whose structure the driver holds says of the value; empty when it fits.
QString fieldProblem(TDriver &d, const TFieldWrite &W)
{
    // A Caption takes precedence, so the message names the field as the page shows it.
    const QString name = !W.Caption.isEmpty() ? W.Caption : d.FieldName().trimmed();
    // A non-zero FieldType is handled as a text field and zero as a number field, the same split
    // WriteTableValue makes.
    if (d.FieldType()) {
        // A Value or Int write aimed at a text field is measured as its decimal text.
        const QString text = W.Kind == TFieldWrite::Str ? W.Text : QString::number(W.Number);
        // The device counts its field in bytes of its own code page, one per character.
        const int size = d.FieldSize();
        if (Cp1251::fromUnicode(text).size() > size)
            return GetRes("Текст в поле \"%1\" длиннее %2 символов").arg(name).arg(size);
        return {};
    }
    bool ok = true;
    // A Str write aimed at a number field must parse as an integer after trimming. If it does not,
    // ok is false and the range message is given.
    const qint64 number = W.Kind == TFieldWrite::Str ? W.Text.trimmed().toLongLong(&ok) : W.Number;
    // The bounds come as the driver's integers: those of 4-byte fields reach past the signed range.
    const qint64 min = quint32(d.MINValueOfField());
    qint64 max = quint32(d.MAXValueOfField());
    // A device that states no range bounds the number by its size.
    if (min == 0 && max == 0)
        max = d.FieldSize() >= 4 ? qint64(0xFFFFFFFFu) : (qint64(1) << (8 * qMax(d.FieldSize(), 0))) - 1;
    // Example: with no stated range, a 2-byte field allows 0..65535 and a field of 4 bytes or more
    // allows 0..4294967295. A driver bound of -1 likewise reads as 4294967295.
    if (!ok || number < min || number > max)
        return GetRes("Значение в поле \"%1\" должно быть от %2 до %3").arg(name).arg(min).arg(max);
    return {};
}

} // namespace

TBusyClock SetBusyClock(TBusyClock Clock)
{
    // std::exchange installs the new clock and returns the old one, so a test can put the old
    // clock back afterwards.
    return std::exchange(busyClock(), std::move(Clock));
}

void GetDriver()
{
    // When a driver already exists nothing is done, so the OFD exchange is suspended only at
    // creation.
    if (DriverExists())
        return;
    Driver().setOFDExchangeSuspended(true);
}

void CheckResult(int ResultCode)
{
    if (ResultCode == 0)
        return;
    throw Exception(GetRes("Ошибка ") + QString::number(ResultCode) + QStringLiteral(", ")
                    + Driver().ResultCodeDescription());
}

int MapTableNumber(int Table)
{
    int param = 0;
    // Only 18, 19 and 24 are logical; every other number returns unchanged without touching the
    // driver.
    switch (Table) {
    case 18: param = ModelParam::FSTableNumber; break;
    case 19: param = ModelParam::OFDTableNumber; break;
    case 24: param = ModelParam::EmbeddedTableNumber; break;
    default: return Table;
    }
    TDriver &d = Driver();
    d.setModelParamNumber(param);
    // A failed parameter read raises here, before the value is used.
    CheckResult(d.ReadModelParamValue());
    // QVariant::toInt gives 0 for a value that is not a number, and that value then raises as an
    // unsupported table.
    const int number = d.ModelParamValue().toInt();
    // Table 0 would address nothing the caller meant.
    if (number <= 0)
        throw Exception(GetRes("Таблица %1 не поддерживается данной моделью ККТ").arg(Table));
    return number;
}

QString ReadTableStr(int Table, int Row, int Field)
{
    // The non-optional read raises on any error, so its bool is not needed.
    readField(Table, Row, Field, false);
    return Driver().ValueOfFieldString();
}

int ReadTableInt(int Table, int Row, int Field)
{
    readField(Table, Row, Field, false);
    return Driver().ValueOfFieldInteger();
}

QString ReadTableStrOpt(int Table, int Row, int Field)
{
    return readField(Table, Row, Field, true) ? Driver().ValueOfFieldString() : QString();
}

int ReadTableIntOpt(int Table, int Row, int Field)
{
    return readField(Table, Row, Field, true) ? Driver().ValueOfFieldInteger() : 0;
}

void WriteTableStr(int Table, int Row, int Field, const QString &Value)
{
    TDriver &d = Driver();
    selectField(d, Table, Row, Field);
    d.setValueOfFieldString(Value);
    CheckResult(d.WriteTable());
}

void WriteTableValue(int Table, int Row, int Field, int Value)
{
    TDriver &d = Driver();
    selectField(d, Table, Row, Field);
    // The structure is fetched first, so FieldType tells whether the number goes in as text or as
    // an integer; without it, FieldType would still describe an earlier field.
    CheckResult(d.GetFieldStruct());
    if (d.FieldType())
        d.setValueOfFieldString(QString::number(Value));
    else
        d.setValueOfFieldInteger(Value);
    CheckResult(d.WriteTable());
}

void WriteTableInt(int Table, int Field, int Value)
{
    TDriver &d = Driver();
    // The row is fixed at 1 and the field type is not asked for, so the value always goes in as an
    // integer.
    selectField(d, Table, 1, Field);
    d.setValueOfFieldInteger(Value);
    CheckResult(d.WriteTable());
}

TFieldWrite TFieldWrite::str(int Table, int Field, const QString &Text, const QString &Caption)
{
    // The aggregate order is Kind, Table, Row (always 1), Field, Text, Number, Caption.
    return {Str, Table, 1, Field, Text, 0, Caption};
}

TFieldWrite TFieldWrite::value(int Table, int Field, qint64 Number, const QString &Caption)
{
    return {Value, Table, 1, Field, {}, Number, Caption};
}

TFieldWrite TFieldWrite::integer(int Table, int Field, qint64 Number, const QString &Caption)
{
    return {Int, Table, 1, Field, {}, Number, Caption};
}

QString FieldWriteProblem(const TFieldWrite &W)
{
    TDriver &d = Driver();
    // GetFieldStruct loads the structure that fieldProblem then reads from the driver.
    selectField(d, W.Table, W.Row, W.Field);
    CheckResult(d.GetFieldStruct());
    return fieldProblem(d, W);
}

void CheckFieldWrites(const QList<TFieldWrite> &Writes, const QStringList &Known)
{
    TDriver &d = Driver();
    // The cache means a list with many fields of table 18 reads the model parameter only once.
    QHash<int, int> tables; // each logical table looked up once
    QStringList problems;
    for (const TFieldWrite &w : Writes) {
        auto table = tables.constFind(w.Table);
        if (table == tables.cend())
            table = tables.insert(w.Table, MapTableNumber(w.Table));
        // The fields are selected directly rather than through selectField, so the cached mapped
        // number is used.
        d.setTableNumber(*table);
        d.setRowNumber(w.Row);
        d.setFieldNumber(w.Field);
        // A failing structure query raises at once, before any collected problem is reported.
        CheckResult(d.GetFieldStruct());
        const QString problem = fieldProblem(d, w);
        if (!problem.isEmpty())
            problems << problem;
    }
    // The Known problems follow the field problems, in the order the caller gave them.
    problems << Known;
    // Any problem raises with all of them on separate lines and a closing note that nothing was
    // written; no write has happened at this point.
    if (!problems.isEmpty())
        throw Exception(problems.join(QLatin1Char('\n')) + QLatin1Char('\n') + GetRes("В ККТ ничего не записано."));
}

void WriteField(const TFieldWrite &W)
{
    switch (W.Kind) {
    case TFieldWrite::Str: WriteTableStr(W.Table, W.Row, W.Field, W.Text); break;
    case TFieldWrite::Value: WriteTableValue(W.Table, W.Row, W.Field, int(W.Number)); break;
    case TFieldWrite::Int: WriteTableInt(W.Table, W.Field, int(W.Number)); break;
    }
}

void WriteFields(const QList<TFieldWrite> &Writes)
{
    // The list is checked as a whole first, so a single value that does not fit stops every write.
    CheckFieldWrites(Writes);
    for (const TFieldWrite &w : Writes)
        WriteField(w);
}

bool IsDervalisModel()
{
    TDriver &d = Driver();
    d.setModelParamNumber(ModelParam::CapDervalis);
    // The value of a failed read would be the one of an earlier parameter.
    if (d.ReadModelParamValue() != 0)
        return false;
    const QVariant value = d.ModelParamValue();
    // Only a value whose type is bool and which is true counts; a number or a text gives false.
    return value.metaType().id() == QMetaType::Bool && value.toBool();
}

bool IsDervalisDevice()
{
    // GetDeviceMetrics must succeed before the model parameter is read.
    CheckResult(Driver().GetDeviceMetrics());
    return IsDervalisModel();
}

bool IsModel19()
{
    TDriver &d = Driver();
    CheckResult(d.GetDeviceMetrics());
    return d.UModel() == 19;
}

int ReadFFDVersion()
{
    // The version is read from table 10 field 4 on a Dervalis device and from table 17 field 17
    // otherwise.
    return IsDervalisDevice() ? ReadTableInt(10, 1, 4) : ReadTableInt(17, 1, 17);
}

QList<TFieldWrite> FFDVersionWrites(bool Dervalis, int Code)
{
    // On a Dervalis device there is one write to table 10 field 29, with code 1 written as 0:
    // codes 0 and 1 both give 0, and code 3 gives 3.
    if (Dervalis)
        return {TFieldWrite::value(10, 29, Code == 1 ? 0 : Code)};
    QList<TFieldWrite> writes{TFieldWrite::value(17, 17, Code)};
    // Any code above 0 also writes 2 into field 3 of table 17, so code 0 writes only the version.
    if (Code > 0)
        writes << TFieldWrite::value(17, 3, 2);
    return writes;
}

void WriteFFDVersion(int Code)
{
    // The device is detected on each call, and the fields are written one by one without a prior
    // CheckFieldWrites.
    for (const TFieldWrite &w : FFDVersionWrites(IsDervalisDevice(), Code))
        WriteField(w);
}

QList<TFieldWrite> OFDServerWrites(const TRegParams &P)
{
    QList<TFieldWrite> writes;
    // The OFD pair is added only when OFDEnabled is set and the marking pair only with code 4, so
    // with neither the list is empty.
    if (P.OFDEnabled)
        writes << TFieldWrite::str(19, 1, P.OFDServer, GetRes("Сервер ОФД"))
               << TFieldWrite::value(19, 2, P.OFDPort, GetRes("Порт сервера ОФД"));
    if (P.FFD == 4)
        writes << TFieldWrite::str(19, 5, P.ServerKM, GetRes("Сервер КМ"))
               << TFieldWrite::value(19, 6, P.PortKM, GetRes("Порт сервера КМ"));
    return writes;
}

namespace {

bool AllDigits(const QString &Text)
{
    return std::all_of(Text.cbegin(), Text.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// The owner's or the cashier's taxpayer number: 10 digits for an organisation, 12 for a person.
QString INNProblem(const QString &INN, const QString &Caption)
{
    // Only the length and the digits are tested here; no check digit is computed, as ValidINN
    // does.
    if ((INN.size() == 10 || INN.size() == 12) && AllDigits(INN))
        return {};
    return GetRes("В поле \"%1\" должно быть 10 или 12 цифр").arg(Caption);
}

} // namespace

QString RNMProblem(const QString &RNM)
{
    constexpr int MaxDigits = 20;
    // Both an empty text and one longer than 20 characters fail; leading zeros pass, since only
    // digits are tested.
    if (!RNM.isEmpty() && RNM.size() <= MaxDigits && AllDigits(RNM))
        return {};
    return GetRes("В поле \"%1\" должно быть от 1 до %2 цифр").arg(GetRes("РНМ")).arg(MaxDigits);
}

QStringList RegistrationNumberProblems(const TRegParams &P)
{
    QStringList problems;
    // The cashier's number is checked only when one is given. The problems come in the order
    // registration number, owner's number, cashier's number, and an empty entry adds nothing.
    for (const QString &problem : {RNMProblem(P.RNM), INNProblem(P.INN, GetRes("ИНН")),
                                   P.CashierINN.isEmpty() ? QString() : INNProblem(P.CashierINN, GetRes("ИНН кассира"))})
        if (!problem.isEmpty())
            problems << problem;
    return problems;
}

void SendTagStr(int Tag, const QString &Text)
{
    TDriver &d = Driver();
    d.setTagNumber(Tag);
    d.setTagValueStr(Text);
    // Tag type 7 goes with the text value, and SendTagByte uses type 0 with the integer value.
    d.setTagType(7);
    // The lambda captures the driver by reference, so each repeat sends the tag that is already
    // set.
    busyRepeat([&d] { return d.FNSendTag(); });
}

void SendTagByte(int Tag, quint8 Value)
{
    TDriver &d = Driver();
    d.setTagNumber(Tag);
    d.setTagValueInt(Value);
    d.setTagType(0);
    busyRepeat([&d] { return d.FNSendTag(); });
}

void Fiscalize(const TRegParams &P)
{
    TDriver &d = Driver();
    // The longer timeout covers the registration calls below and stays set after return.
    d.setTimeout(10000);
    // The device is asked once, and every later choice of table and field below depends on the
    // answer.
    const bool dervalis = IsDervalisDevice();
    QList<TFieldWrite> writes;
    // A Dervalis device also gets value 1 in table 10 field 32, written before the format version.
    if (dervalis)
        writes << TFieldWrite::value(10, 32, 1);
    writes << FFDVersionWrites(dervalis, P.FFD);
    // Named as the pages show them.
    writes << TFieldWrite::str(18, 7, P.User, GetRes("Наименование организации"))
           << TFieldWrite::str(18, 8, P.Cashier, GetRes("Имя оператора"))
           << TFieldWrite::str(18, 9, P.Address, GetRes("Адрес расчетов"))
           << TFieldWrite::str(18, 10, P.OFDName, GetRes("Имя ОФД"))
           << TFieldWrite::str(18, 11, P.OFDUrl, GetRes("URL ОФД"))
           << TFieldWrite::str(18, 12, P.OFDINN, GetRes("ИНН ОФД"))
           << TFieldWrite::str(18, 13, P.TaxOfficeURL, GetRes("URL налог. органа"))
           << TFieldWrite::str(18, 14, P.PayPlace, GetRes("Место расчетов"))
           << TFieldWrite::str(18, 15, P.SenderEmail, GetRes("E-mail отправителя"));
    const QString automatNumber = GetRes("Номер автомата");
    // A Dervalis device keeps the extended work mode in table 13 and the automat number in table
    // 16. Other devices use logical tables 18 and 24, and get the agent mask only with format code
    // 2.
    if (dervalis) {
        writes << TFieldWrite::value(13, 21, P.WorkModeEx);
        if (IsAutomatic(P.WorkMode))
            writes << TFieldWrite::str(16, 1, P.AutomatNumber, automatNumber);
    } else {
        if (P.FFD == 2)
            writes << TFieldWrite::value(18, 16, P.Agent);
        writes << TFieldWrite::value(18, 21, P.WorkModeEx);
        if (IsAutomatic(P.WorkMode))
            writes << TFieldWrite::str(24, 1, P.AutomatNumber, automatNumber);
    }
    writes << OFDServerWrites(P);
    // The reasons go in once the report is begun; they are checked with the rest.
    QList<TFieldWrite> reasons;
    // Reasons are written only for a re-registration with format code 3 or above, as an integer
    // into field 22 of table 13 or 18.
    if (!P.FirstTime && P.FFD >= 3)
        reasons << TFieldWrite::integer(dervalis ? 13 : 18, 22, P.ReasonCodesEx);
    // The numbers go in with the report; a number the device would refuse there must write
    // nothing before.
    CheckFieldWrites(writes + reasons, RegistrationNumberProblems(P));
    // The table fields are written before the report begins, and the reasons are held back until
    // after it.
    for (const TFieldWrite &w : writes)
        WriteField(w);
    // The report type is 0 for a first registration, 1 with a new fiscal storage, and 2 for any
    // other re-registration.
    d.setReportTypeInt(P.FirstTime ? 0 : P.NewFN ? 1 : 2);
    // From here on a failure must cancel the open document; failures before this point have no
    // document to cancel.
    try {
        busyRepeat([&d] { return d.FNBeginRegistrationReport(); });
        if (!P.CashierINN.isEmpty())
            SendTagStr(1203, P.CashierINN);
        // The agent tag is sent only on a Dervalis device with format code 2 and a non-zero agent
        // mask; other devices had the mask written to table 18 field 16 above.
        if (P.FFD == 2 && P.Agent != 0 && dervalis)
            SendTagByte(1057, P.Agent);
        for (const TFieldWrite &w : reasons)
            WriteField(w);
        d.setINN(P.INN);
        d.setKKTRegistrationNumber(P.RNM);
        d.setTaxType(P.TaxSystem);
        d.setWorkMode(P.WorkMode);
        // With a new fiscal storage the reason code is forced to 1, whatever ReasonCode holds.
        d.setRegistrationReasonCode(P.NewFN ? 1 : P.ReasonCode);
        d.WaitForPrinting();
        // A first registration always builds a registration report. A new fiscal storage also
        // builds one, except on Dervalis devices, which build a re-registration report for it.
        const bool reregistration = !P.FirstTime && (!P.NewFN || dervalis);
        if (reregistration)
            busyRepeat([&d] { return d.FNBuildReregistrationReport(); });
        else
            busyRepeat([&d] { return d.FNBuildRegistrationReport(); });
    } catch (...) {
        // The cancel's result is not checked, and the original exception is rethrown unchanged.
        d.FNCancelDocument();
        throw;
    }
}

#include "untWizardDriver.h"

#include "Exceptions.h"
#include "LangUtils.h"
#include "untRegParams.h"

#include <QElapsedTimer>

#include <utility>

namespace {

constexpr int TableAbsent = 93;

TBusyClock &busyClock()
{
    static TBusyClock clock;
    return clock;
}

qint64 now()
{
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
    while (isBusy(code) && now() - start < BusyRepeatMs)
        code = call();
    CheckResult(code);
}

void selectField(TDriver &d, int Table, int Row, int Field)
{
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
    if (Optional && code == TableAbsent)
        return false;
    CheckResult(code);
    return true;
}

} // namespace

TBusyClock SetBusyClock(TBusyClock Clock)
{
    return std::exchange(busyClock(), std::move(Clock));
}

void GetDriver()
{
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
    switch (Table) {
    case 18: param = ModelParam::FSTableNumber; break;
    case 19: param = ModelParam::OFDTableNumber; break;
    case 24: param = ModelParam::EmbeddedTableNumber; break;
    default: return Table;
    }
    TDriver &d = Driver();
    d.setModelParamNumber(param);
    CheckResult(d.ReadModelParamValue());
    const int number = d.ModelParamValue().toInt();
    // Table 0 would address nothing the caller meant.
    if (number <= 0)
        throw Exception(GetRes("Таблица %1 не поддерживается данной моделью ККТ").arg(Table));
    return number;
}

QString ReadTableStr(int Table, int Row, int Field)
{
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

int TableFieldSize(int Table, int Row, int Field)
{
    TDriver &d = Driver();
    selectField(d, Table, Row, Field);
    CheckResult(d.GetFieldStruct());
    return d.FieldSize();
}

void WriteTableValue(int Table, int Row, int Field, int Value)
{
    TDriver &d = Driver();
    selectField(d, Table, Row, Field);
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
    selectField(d, Table, 1, Field);
    d.setValueOfFieldInteger(Value);
    CheckResult(d.WriteTable());
}

bool IsDervalisModel()
{
    TDriver &d = Driver();
    d.setModelParamNumber(ModelParam::CapDervalis);
    // The value of a failed read would be the one of an earlier parameter.
    if (d.ReadModelParamValue() != 0)
        return false;
    const QVariant value = d.ModelParamValue();
    return value.metaType().id() == QMetaType::Bool && value.toBool();
}

bool IsDervalisDevice()
{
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
    return IsDervalisDevice() ? ReadTableInt(10, 1, 4) : ReadTableInt(17, 1, 17);
}

void WriteFFDVersion(int Code)
{
    if (IsDervalisDevice()) {
        WriteTableValue(10, 1, 29, Code == 1 ? 0 : Code);
        return;
    }
    WriteTableValue(17, 1, 17, Code);
    if (Code > 0)
        WriteTableValue(17, 1, 3, 2);
}

void SendTagStr(int Tag, const QString &Text)
{
    TDriver &d = Driver();
    d.setTagNumber(Tag);
    d.setTagValueStr(Text);
    d.setTagType(7);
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
    d.setTimeout(10000);
    const bool dervalis = IsDervalisDevice();
    if (dervalis)
        WriteTableValue(10, 1, 32, 1);
    WriteFFDVersion(P.FFD);
    const QString texts[] = {P.User, P.Cashier, P.Address, P.OFDName, P.OFDUrl,
                             P.OFDINN, P.TaxOfficeURL, P.PayPlace, P.SenderEmail};
    int field = 7;
    for (const QString &text : texts)
        WriteTableStr(18, 1, field++, text);
    if (dervalis) {
        WriteTableValue(13, 1, 21, P.WorkModeEx);
        if (IsAutomatic(P.WorkMode))
            WriteTableStr(16, 1, 1, P.AutomatNumber);
    } else {
        if (P.FFD == 2)
            WriteTableValue(18, 1, 16, P.Agent);
        WriteTableValue(18, 1, 21, P.WorkModeEx);
        if (IsAutomatic(P.WorkMode))
            WriteTableStr(24, 1, 1, P.AutomatNumber);
    }
    if (P.OFDEnabled) {
        WriteTableStr(19, 1, 1, P.OFDServer);
        WriteTableValue(19, 1, 2, P.OFDPort);
    }
    if (P.FFD == 4) {
        WriteTableStr(19, 1, 5, P.ServerKM);
        WriteTableValue(19, 1, 6, P.PortKM);
    }
    d.setReportTypeInt(P.FirstTime ? 0 : P.NewFN ? 1 : 2);
    try {
        busyRepeat([&d] { return d.FNBeginRegistrationReport(); });
        if (!P.CashierINN.isEmpty())
            SendTagStr(1203, P.CashierINN);
        if (P.FFD == 2 && P.Agent != 0 && dervalis)
            SendTagByte(1057, P.Agent);
        if (!P.FirstTime && P.FFD >= 3)
            WriteTableInt(dervalis ? 13 : 18, 22, int(P.ReasonCodesEx));
        d.setINN(P.INN);
        d.setKKTRegistrationNumber(P.RNM);
        d.setTaxType(P.TaxSystem);
        d.setWorkMode(P.WorkMode);
        d.setRegistrationReasonCode(P.NewFN ? 1 : P.ReasonCode);
        d.WaitForPrinting();
        const bool reregistration = !P.FirstTime && (!P.NewFN || dervalis);
        if (reregistration)
            busyRepeat([&d] { return d.FNBuildReregistrationReport(); });
        else
            busyRepeat([&d] { return d.FNBuildRegistrationReport(); });
    } catch (...) {
        d.FNCancelDocument();
        throw;
    }
}

/*
 * Names the bit positions of the work-mode, tax-system and agent masks, wraps them in one-bit test
 * and set helpers, and prints registration parameters onto a slip. RegParamsToSlip first writes
 * label–value pairs, some of them only for re-registrations or for particular FFD values. It then
 * lists each mask's set bits as bracketed lines from the text tables below, whose index must equal
 * the bit number.
 */
#include "untRegParams.h"

#include "BinUtils.h"
#include "LangUtils.h"
#include "ReasonCodeTexts.h"
#include "slip.h"
#include "untController.h"
#include "untUtils.h"

#include <QLocale>

namespace {

// An unnamed enum, so the groups can reuse 0..5; each constant means something only against its
// own mask.
enum : int {
    // WorkMode
    BitEncryption = 0,
    BitAutonomous = 1,
    BitAutomatic = 2,
    BitServices = 3,
    BitBSO = 4,
    BitInternet = 5,
    // TaxSystem
    BitOSN = 0,
    BitUSNIncome = 1,
    BitUSNIncomeExpense = 2,
    BitENVD = 3,
    BitESHN = 4,
    BitPSN = 5,
    // Agent
    BitBankAgent = 0,
    BitBankSubagent = 1,
    BitPayingAgent = 2,
    BitPayingSubagent = 3,
};

const char *const TaxSystemTexts[] = {
    N_("ОСН"), N_("УСН доход"), N_("УСН доход минус расход"), N_("ЕНВД"), N_("ЕСХН"), N_("ПСН"),
};

// Indexed by bit number; entries 6 and 7 have no bit constant or helper here, but they still print
// when set.
const char *const WorkModeTexts[] = {
    N_("Шифрование"),
    N_("Автономный режим"),
    N_("Автоматический режим"),
    N_("Примен. в сф. услуг"),
    N_("Режим БСО"),
    N_("Примен. в Интернет"),
    N_("ККТ в общественном питании"),
    N_("Оптовая торговля с организациями и ИП"),
};

const char *const WorkModeExTexts[] = {
    N_("Продажа подакцизного товара"),
    N_("Проведение азартных игр"),
    N_("Проведение лотереи"),
    N_("Установка принтера в автомате"),
    N_("Торговля маркированными товарами"),
    N_("Ломбардная деятельность"),
    N_("Страховая деятельность"),
    N_("ККТ с торговым автоматом"),
};

const char *const AgentTexts[] = {
    N_("Банк. плат. агент"), N_("Банк. плат. субагент"), N_("Плат. агент"), N_("Плат. субагент"),
    N_("Поверенный"),        N_("Комиссионер"),          N_("Агент"),
};

// Only sets; none of the Set helpers clears a bit, so a mask must be built up from 0.
void set(quint8 &Value, int Bit)
{
    SetBit(Value, Bit);
}

} // namespace

bool IsEncryption(quint8 Value) { return TestBit(Value, BitEncryption); }
bool IsAutonomous(quint8 Value) { return TestBit(Value, BitAutonomous); }
bool IsAutomatic(quint8 Value) { return TestBit(Value, BitAutomatic); }
bool IsServices(quint8 Value) { return TestBit(Value, BitServices); }
bool IsBSO(quint8 Value) { return TestBit(Value, BitBSO); }
bool IsInternet(quint8 Value) { return TestBit(Value, BitInternet); }
bool IsOSN(quint8 Value) { return TestBit(Value, BitOSN); }
bool IsUSNIncome(quint8 Value) { return TestBit(Value, BitUSNIncome); }
bool IsUSNIncomeExpense(quint8 Value) { return TestBit(Value, BitUSNIncomeExpense); }
bool IsENVD(quint8 Value) { return TestBit(Value, BitENVD); }
bool IsESHN(quint8 Value) { return TestBit(Value, BitESHN); }
bool IsPSN(quint8 Value) { return TestBit(Value, BitPSN); }
void SetEncryption(quint8 &Value) { set(Value, BitEncryption); }
void SetAutonomous(quint8 &Value) { set(Value, BitAutonomous); }
void SetAutomatic(quint8 &Value) { set(Value, BitAutomatic); }
void SetServices(quint8 &Value) { set(Value, BitServices); }
void SetBSO(quint8 &Value) { set(Value, BitBSO); }
void SetInternet(quint8 &Value) { set(Value, BitInternet); }
void SetOSN(quint8 &Value) { set(Value, BitOSN); }
void SetUSNIncome(quint8 &Value) { set(Value, BitUSNIncome); }
void SetUSNIncomeExpense(quint8 &Value) { set(Value, BitUSNIncomeExpense); }
void SetENVD(quint8 &Value) { set(Value, BitENVD); }
void SetESHN(quint8 &Value) { set(Value, BitESHN); }
void SetPSN(quint8 &Value) { set(Value, BitPSN); }
void SetBankAgent(quint8 &Value) { set(Value, BitBankAgent); }
void SetBankSubagent(quint8 &Value) { set(Value, BitBankSubagent); }
void SetPayingAgent(quint8 &Value) { set(Value, BitPayingAgent); }
void SetPayingSubagent(quint8 &Value) { set(Value, BitPayingSubagent); }

void AddReasonCodesEx(TSlip &Slip, quint32 ReasonCodesEx)
{
    // The heading is printed even when no listed bit is set. Each set entry prints as its bit
    // number and translated text, so bit 3 gives "  3 [text]".
    Slip.AddStr(GetRes("Расширенные коды причин изменения сведений о ККТ:"));
    for (const TReasonCodeText &reason : ReasonCodeExTexts) {
        if (TestBit(ReasonCodesEx, reason.bit))
            Slip.AddStr(QStringLiteral("  %1 [%2]").arg(reason.bit).arg(GetRes(reason.text)));
    }
}

void RegParamsToSlip(TSlip &Slip, bool WithHeader)
{
    // Uses the process controller's RegParams, so the slip reflects whatever the pages have filled
    // in so far.
    RegParamsToSlip(Slip, WithHeader, Controller().RegParams);
}

void RegParamsToSlip(TSlip &Slip, bool WithHeader, const TRegParams &P)
{
    const auto pair = [&Slip](const char *Label, const QString &Value) { Slip.AddPair(GetRes(Label), Value); };
    // Walks bits 0..Count-1 of Mask, printing " [text]" for each set bit and then calling After
    // with that bit. This lets the work-mode list put the machine number right after its line.
    const auto lines = [&Slip](quint8 Mask, const char *const *Texts, int Count, auto &&After) {
        for (int bit = 0; bit < Count; ++bit) {
            if (TestBit(Mask, bit)) {
                Slip.AddStr(QStringLiteral(" [%1]").arg(GetRes(Texts[bit])));
                After(bit);
            }
        }
    };
    const auto nothing = [](int) {};

    if (WithHeader) {
        Slip.AddStr(GetRes("ОТЧЕТ О РЕГИСТРАЦИИ"), true);
        pair(N_("Дата, Время:"), DateTimeText(P.DateTime));
        pair(N_("Номер ФД:"), QString::number(P.DocNumber));
        pair(N_("ФПД:"), P.FiscalSign);
    }
    pair(N_("РНМ ККТ:"), P.RNM);
    pair(N_("ЗН ККТ:"), P.KKTSerial);
    pair(N_("ЗН ФН:"), P.FNSerial);
    pair(N_("Пользователь:"), P.User);
    pair(N_("ИНН пользователя:"), P.INN);
    pair(N_("Кассир:"), P.Cashier);
    // Optional pairs, the cashier's INN and the OFD site, are left out when empty rather than
    // printed blank.
    if (!P.CashierINN.isEmpty())
        pair(N_("ИНН кассира:"), P.CashierINN);
    pair(N_("Адрес расчета:"), P.Address);
    pair(N_("Место расчета:"), P.PayPlace);
    pair(N_("E-mail отправит.:"), P.SenderEmail);
    pair(N_("Сайт налог. органа:"), P.TaxOfficeURL);
    pair(N_("Версия ФФД:"), FFDToStr(P.FFD));
    // The reason code shows only when neither FirstTime nor NewFN is set; the extended codes show
    // for any registration that is not the first, with FFD 3 or more.
    if (!P.FirstTime && !P.NewFN)
        pair(N_("Причина перерегистр.:"), ReasonCodeToStr(P.ReasonCode));
    if (!P.FirstTime && P.FFD >= 3)
        AddReasonCodesEx(Slip, P.ReasonCodesEx);
    pair(N_("Имя ОФД:"), P.OFDName);
    pair(N_("ИНН ОФД:"), P.OFDINN);
    if (!P.OFDUrl.isEmpty())
        pair(N_("Сайт ОФД:"), P.OFDUrl);
    pair(N_("Сервер ОФД:"), P.OFDServer);
    pair(N_("Порт ОФД:"), QString::number(P.OFDPort));
    // The KM server and port appear only when FFD is exactly 4.
    if (P.FFD == 4) {
        pair(N_("Сервер КМ:"), P.ServerKM);
        pair(N_("Порт КМ:"), QString::number(P.PortKM));
    }

    // The tax-system heading is always printed; a mask of 0 leaves it with no lines under it.
    Slip.AddStr(GetRes("Системы налогообложения"));
    lines(P.TaxSystem, TaxSystemTexts, int(std::size(TaxSystemTexts)), nothing);
    Slip.AddStr(GetRes("Режим работы"));
    lines(P.WorkMode, WorkModeTexts, int(std::size(WorkModeTexts)), [&](int bit) {
        if (bit == BitAutomatic)
            Slip.AddPair(QLatin1Char(' ') + GetRes("Номер автомата"), P.AutomatNumber);
    });
    lines(P.WorkModeEx, WorkModeExTexts, int(std::size(WorkModeExTexts)), nothing);
    Slip.AddStr(GetRes("Признак агента"));
    // Agent 0 prints "Нет"; any other mask lists bits 0..6, so the "not set" value 255 lists all
    // seven texts.
    if (P.Agent == 0)
        Slip.AddStr(QLatin1Char(' ') + GetRes("Нет"));
    else
        lines(P.Agent, AgentTexts, int(std::size(AgentTexts)), nothing);
}

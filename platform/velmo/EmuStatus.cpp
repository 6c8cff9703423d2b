// Emulation of the device's status requests, error texts and registers.
#include "VelmoEmulator.h"

namespace {

// An unknown register number is answered with the same code as a bad parameter, 51.
constexpr int NoSuchRegister = 51;
constexpr int BadParameter = 51;

// The date GetECRStatus puts under the time of day, so that Time carries only hours, minutes and
// seconds.
const QDate DayZero(1899, 12, 30);

// Reads bit n of value; the cast to quint32 keeps a negative value's sign from being shifted in.
// For example, bit(0x4020, 14) and bit(0x4020, 5) are true, bit(0x4020, 4) is false.
bool bit(int value, int n)
{
    return (quint32(value) >> n) & 1;
}

// The descriptions and names the driver answers are in the program's language (the catalogue in
// force); the device's tables and paper keep their own texts.
QString modeText(int mode)
{
    // Modes with no text of their own (0, 7, 9 or above 10) fall to the default and are named by
    // number: mode 9 gives "Режим 9".
    switch (mode) {
    case 1: return MoCatalog::tr_("Выдача данных");
    case 2: return MoCatalog::tr_("Открытая смена, 24 часа не кончились");
    case 3: return MoCatalog::tr_("Открытая смена, 24 часа кончились");
    case 4: return MoCatalog::tr_("Закрытая смена");
    case 5: return MoCatalog::tr_("Блокировка по неправильному паролю налогового инспектора");
    case 6: return MoCatalog::tr_("Ожидание подтверждения ввода даты");
    case 8: return MoCatalog::tr_("Открытый документ");
    case 10: return MoCatalog::tr_("Тестовый прогон");
    default: return MoCatalog::tr_("Режим %1").arg(mode);
    }
}

// Submodes past 5 are likewise named by number, such as "Подрежим 6".
QString advancedModeText(int mode)
{
    switch (mode) {
    case 0: return MoCatalog::tr_("Бумага есть");
    case 1: return MoCatalog::tr_("Пассивное отсутствие бумаги");
    case 2: return MoCatalog::tr_("Активное отсутствие бумаги");
    case 3: return MoCatalog::tr_("После активного отсутствия бумаги");
    case 4: return MoCatalog::tr_("Фаза печати операции длинных отчетов");
    case 5: return MoCatalog::tr_("Фаза печати операции");
    default: return MoCatalog::tr_("Подрежим %1").arg(mode);
    }
}

// The mode follows a document being formed (8), a test run (10) and a shift opened since (2, or
// 3 once it has been open for more than 24 hours) over the mode set.
int currentMode(const EmulatedDevice &device)
{
    // The checks run in order of precedence: a receipt being formed or an open non-fiscal document
    // outranks a test run, which outranks the shift.
    if (device.receipt.forming() || device.printing.nonFiscalOpen)
        return 8;
    if (device.status.testRunning)
        return 10;
    // Only a set mode of 4 is replaced by the shift's state; any other set mode, such as 5, is
    // answered as set even with a shift open.
    if (device.status.ecrMode == 4 && device.fn.sessionOpen)
        return device.sessionExpired() ? 3 : 2;
    return device.status.ecrMode;
}

// What both status requests answer: the modes and the device flags, bit by bit of ECRFlags.
void setModesAndFlags(VelmoProps &p, const EmulatedDevice &device)
{
    const EmuDeviceStatus &s = device.status;
    // The mode is worked out once, so ECRMode and its description always agree.
    const int mode = currentMode(device);
    p.setECRMode(mode);
    p.setECRModeDescription(modeText(mode));
    p.setECRAdvancedMode(s.ecrAdvancedMode);
    p.setECRAdvancedModeDescription(advancedModeText(s.ecrAdvancedMode));
    p.setECRModeStatus(s.ecrModeStatus);
    p.setECRFlags(s.ecrFlags);
    // Bits 0 to 15 each become one property; any higher bits reach the caller only through
    // ECRFlags itself.
    const int f = s.ecrFlags;
    p.setJournalRibbonIsPresent(bit(f, 0));
    p.setReceiptRibbonIsPresent(bit(f, 1));
    p.setSlipDocumentIsMoving(bit(f, 2));
    p.setSlipDocumentIsPresent(bit(f, 3));
    p.setPointPosition(bit(f, 4));
    p.setEKLZIsPresent(bit(f, 5));
    p.setJournalRibbonOpticalSensor(bit(f, 6));
    p.setReceiptRibbonOpticalSensor(bit(f, 7));
    p.setJournalRibbonLever(bit(f, 8));
    p.setReceiptRibbonLever(bit(f, 9));
    p.setLidPositionSensor(bit(f, 10));
    p.setIsDrawerOpen(bit(f, 11));
    p.setPresenterOut(bit(f, 12));
    p.setPresenterIn(bit(f, 13));
    p.setIsEKLZOverflow(bit(f, 14));
    p.setQuantityPointPosition(bit(f, 15));
}

// The order is the order of the operation kinds in the registers: index 0 sales, 1 purchases, 2
// returns of sales, 3 returns of purchases. N_ only marks the texts for the catalogue; operation
// translates them when called.
const char *const RegisterOperations[] = {N_("продаж"), N_("покупок"), N_("возврата продаж"), N_("возврата покупок")};

QString operation(int n)
{
    return MoCatalog::tr_(RegisterOperations[n]);
}

// Department registers are counted from 0, sixteen per kind: register 17 gives kind 17 / 16 = 1
// ("покупок") and department 17 % 16 + 1 = 2.
QString cashRegisterName(int n)
{
    using R = EmuRegisters;
    if (n < R::Receipts)
        return MoCatalog::tr_("Накопление %1 в %2 отдел").arg(operation(n / 16)).arg(n % 16 + 1);
    // From Receipts on, one register per kind holds the shift's receipt totals, and from
    // Corrections on, the correction receipts' totals, both in RegisterOperations order.
    if (n < R::Corrections)
        return MoCatalog::tr_("Сумма чеков %1 за смену").arg(operation(n - R::Receipts));
    if (n < R::CashIn)
        return MoCatalog::tr_("Сумма чеков коррекции %1 за смену").arg(operation(n - R::Corrections));
    switch (n) {
    case R::CashIn: return MoCatalog::tr_("Внесено за смену");
    case R::CashOut: return MoCatalog::tr_("Выплачено за смену");
    case R::CashInDrawer: return MoCatalog::tr_("Наличность в кассе");
    // Every other kept number, such as those past CashInDrawer, is named only by its number.
    default: return MoCatalog::tr_("Денежный регистр %1").arg(n);
    }
}

// Laid out like cashRegisterName, but with no count for the cash in the drawer: that number falls
// to the default name.
QString operationRegisterName(int n)
{
    using R = EmuRegisters;
    if (n < R::Receipts)
        return MoCatalog::tr_("Количество %1 в %2 отдел").arg(operation(n / 16)).arg(n % 16 + 1);
    if (n < R::Corrections)
        return MoCatalog::tr_("Количество чеков %1 за смену").arg(operation(n - R::Receipts));
    if (n < R::CashIn)
        return MoCatalog::tr_("Количество чеков коррекции %1 за смену").arg(operation(n - R::Corrections));
    switch (n) {
    case R::CashIn: return MoCatalog::tr_("Количество внесений за смену");
    case R::CashOut: return MoCatalog::tr_("Количество выплат за смену");
    default: return MoCatalog::tr_("Операционный регистр %1").arg(n);
    }
}

QString cashRegisterExName(int n)
{
    return MoCatalog::tr_("Расширенный денежный регистр %1").arg(n);
}

} // namespace

void EmulatedDevice::addTableStandIns()
{
    const int lastTable = tables.isEmpty() ? 0 : tables.lastKey();
    for (int n = 1; n < lastTable; ++n) {
        if (tables.contains(n))
            continue;
        VelmoTable t;
        t.name = QStringLiteral("Таблица %1").arg(n);
        t.fields = {{QStringLiteral("Параметр 1"), false, 1, 0, 255, QVariant(0u)},
                    {QStringLiteral("Параметр 2"), true, 20, 0, 0, QVariant(QString())}};
        tables.insert(n, t);
    }
}

void EmulatedDevice::addStandardStatus()
{
    // Every status field goes back to the defaults of EmuDeviceStatus, dropping any preset applied
    // before.
    status = EmuDeviceStatus();
}

void EmulatedDevice::addStandardRegisters()
{
    // The maps are rebuilt from empty, so afterwards exactly the numbers 0 to 255 are kept and
    // GetCashReg and GetOperationReg answer 51 for any other number.
    registers = EmuRegisters();
    for (int n = 0; n <= 255; ++n) {
        // Some amount in every register the device keeps over shifts, with kopecks, so that both
        // amount forms show; the shift is closed, so those of the shift are clear.
        registers.cash.insert(n, n < EmuRegisters::ShiftEnd ? Currency() : Currency::fromRaw(qint64(n) * 1234500 + 5000));
        // Operation registers kept over shifts hold n mod 7, so they count from 0 to 6.
        registers.operation.insert(n, n < EmuRegisters::ShiftEnd ? 0 : n % 7);
    }
    // The one receipt made so far was paid in cash.
    registers.cash[EmuRegisters::CashInDrawer] = Currency::fromRaw(1234500);
    // Whole units, as the registers among them that count documents hold.
    for (int n = 4096; n <= 4522; ++n)
        registers.cashEx.insert(n, Currency::fromUnits((n - 4096) * 3));
}

// Only registers already kept are zeroed; the contains checks keep the loop from adding numbers
// that the register requests would then find.
void EmuRegisters::clearShift()
{
    for (int n = 0; n < ShiftEnd; ++n) {
        if (cash.contains(n))
            cash[n] = Currency();
        if (operation.contains(n))
            operation[n] = 0;
    }
}

// A preset changes only some fields on top of the current state, so it has to follow
// addStandardStatus, which would otherwise reset the flags and versions it sets.
void EmulatedDevice::applyStatusPreset(StatusPreset preset)
{
    EmuDeviceStatus &s = status;
    switch (preset) {
    case StatusPreset::FiscalStorage:
        setModelParam(ModelParam::CapFN, true);
        setModelParam(ModelParam::CapDervalis, false);
        setModelParam(ModelParam::CapSKNO, false);
        // Clears bit 5 and bit 14, which setModesAndFlags answers as EKLZIsPresent and
        // IsEKLZOverflow.
        s.ecrFlags &= ~(0x20 | 0x4000); // no ЭКЛЗ
        break;
    case StatusPreset::FiscalMemory:
        setModelParam(ModelParam::CapFN, false);
        setModelParam(ModelParam::CapDervalis, true);
        setModelParam(ModelParam::ModelID, 6);
        s.ecrFlags |= 0x20; // ЭКЛЗ present
        s.fmSoftVersion = QStringLiteral("W.2");
        s.fmBuild = 127;
        s.fmSoftDate = QDate(2016, 3, 1);
        // Bits 0 and 1 are the ones GetECRStatus answers as FM1IsPresent and FM2IsPresent.
        s.fmFlags = 0x03; // both memories
        s.fmFlagsEx = 0;
        // Marks the shift open directly, without the opening report that OpenSession makes.
        fn.sessionOpen = true;
        break;
    case StatusPreset::Model254:
        setModelParam(ModelParam::ModelID, 254);
        s.fmSoftVersion = QStringLiteral("N.3");
        s.updateKeysResultCode = 0;
        // Bits 2 and up hold the count and bit 0 the flag: (3 << 2) | 1 is 13.
        s.updateKeysStatus = (3 << 2) | 0x01; // three keys updated, another update due
        break;
    }
}

QString EmulatedDevice::errorDescription(int code)
{
    // Code 0 is the plain result text; a code with no device text gets a numbered one, so code 200
    // with no text gives "Ошибка устройства 200".
    if (code == 0)
        return VelmoWorld::resultText(0);
    const QString text = VelmoWorld::deviceErrorText(code);
    return text.isEmpty() ? MoCatalog::tr_("Ошибка устройства %1").arg(code) : text;
}

// Status --------------------------------------------------------------------------------------

VELMO_EMULATE(GetECRStatus)
{
    const EmuDeviceStatus &s = device.status;
    setModesAndFlags(p, device);
    // The driver reads the device's description whenever it connects.
    p.setUDescription(EmulatedDevice::description());
    p.setECRSoftVersion(s.ecrSoftVersion);
    p.setECRBuild(s.ecrBuild);
    p.setECRSoftDate(QDateTime(s.ecrSoftDate, QTime(0, 0)));
    p.setFMSoftVersion(s.fmSoftVersion);
    p.setFMBuild(s.fmBuild);
    p.setFMSoftDate(QDateTime(s.fmSoftDate, QTime(0, 0)));
    p.setLogicalNumber(s.logicalNumber);
    p.setOpenDocumentNumber(device.printing.documentNumber);
    p.setPortNumber(s.portNumber);
    p.setRegistrationNumber(int(device.fn.registrations().size()));
    p.setFreeRegistration(device.fn.freeRegistrations());
    // This is the number of the last closed shift, not of a shift open now.
    p.setSessionNumber(device.fn.lastClosedSession());
    p.setFreeRecordInFM(s.freeRecordInFM);
    const QDateTime clock = device.clock();
    p.setDate(QDateTime(clock.date(), QTime(0, 0)));
    // The seconds are kept and anything finer is dropped.
    p.setTime(QDateTime(DayZero, QTime(clock.time().hour(), clock.time().minute(), clock.time().second())));
    p.setSerialNumber(device.fsField(1).toString().trimmed());
    p.setINN(device.fsField(2).toString().trimmed());
    constexpr int SessionOpenFlag = 0x40;
    constexpr int DayOverFlag = 0x80;
    // Bits 6 and 7 of the stored flags are replaced by the live shift state: stored 0x03 with a
    // shift open for less than 24 hours gives 0x43, and once it has run past 24 hours, 0xC3.
    const int fmFlags = (s.fmFlags & ~(SessionOpenFlag | DayOverFlag)) | (device.fn.sessionOpen ? SessionOpenFlag : 0)
                        | (device.sessionExpired() ? DayOverFlag : 0);
    p.setFMFlags(fmFlags);
    // Bit 2 of the flags is answered only through FMFlags.
    p.setFM1IsPresent(bit(fmFlags, 0));
    p.setFM2IsPresent(bit(fmFlags, 1));
    p.setFMOverflow(bit(fmFlags, 3));
    p.setIsBatteryLow(bit(fmFlags, 4));
    p.setIsLastFMRecordCorrupted(bit(fmFlags, 5));
    p.setIsFMSessionOpen(bit(fmFlags, 6));
    p.setIsFM24HoursOver(bit(fmFlags, 7));
    p.setFMFlagsEx(s.fmFlagsEx);
    p.setIsASPDMode(bit(s.fmFlagsEx, 0));
    p.setIsCorruptedFMRecords(bit(s.fmFlagsEx, 1));
    p.setIsCorruptedFiscalizationInfo(bit(s.fmFlagsEx, 2));
    p.setIsBlockedByWrongTaxPassword(bit(s.fmFlagsEx, 3));
    p.setLastFMRecordType(s.lastFMRecordType);
    p.setSKNOStatus(s.skNOStatus);
    return 0;
}

VELMO_EMULATE(GetShortECRStatus)
{
    const EmuDeviceStatus &s = device.status;
    setModesAndFlags(p, device);
    // Operations (items) of the open receipt.
    p.setQuantityOfOperations(device.receipt.open ? int(device.receipt.items.size()) : 0);
    p.setBatteryVoltage(s.batteryVoltage);
    p.setPowerSourceVoltage(s.powerSourceVoltage);
    p.setPreviousECRMode(s.previousECRMode);
    p.setPrinterHeadTemperature(s.printerHeadTemperature);
    p.setUpdateKeysResultCode(s.updateKeysResultCode);
    p.setUpdateKeysStatus(s.updateKeysStatus);
    p.setLastPrintResult(s.lastPrintResult);
    p.setFMResultCode(s.fmResultCode);
    p.setEKLZResultCode(s.eklzResultCode);
    return 0;
}

VELMO_EMULATE(ReadErrorDescription)
{
    const int code = p.ErrorCode();
    // Codes are one byte, so only 0 to 255 are described.
    if (code < 0 || code > 255)
        return BadParameter;
    p.setErrorDescription(EmulatedDevice::errorDescription(code));
    return 0;
}

// Registers -----------------------------------------------------------------------------------

VELMO_EMULATE(GetCashReg)
{
    const int n = p.RegisterNumber();
    const auto it = device.registers.cash.constFind(n);
    if (it == device.registers.cash.cend())
        return NoSuchRegister;
    // The name comes from the number's place in the register layout, and the value from the map
    // lookup above.
    p.setNameCashReg(cashRegisterName(n));
    p.setContentsOfCashRegister(*it);
    return 0;
}

VELMO_EMULATE(GetCashRegEx)
{
    const int n = p.RegisterNumber();
    const auto it = device.registers.cashEx.constFind(n);
    if (it == device.registers.cashEx.cend())
        return NoSuchRegister;
    p.setNameCashRegEx(cashRegisterExName(n));
    // Extended registers answer through the same contents property as the ordinary cash registers.
    p.setContentsOfCashRegister(*it);
    return 0;
}

VELMO_EMULATE(GetOperationReg)
{
    const int n = p.RegisterNumber();
    const auto it = device.registers.operation.constFind(n);
    if (it == device.registers.operation.cend())
        return NoSuchRegister;
    // Counts are answered as stored, with no reference to the open receipt.
    p.setNameOperationReg(operationRegisterName(n));
    p.setContentsOfOperationRegister(*it);
    return 0;
}

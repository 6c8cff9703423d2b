// Emulation of the service commands: date and time, serial number, decimal point,
// service-centre password, resets, cash drawers, the authorisation key and restarts; and the
// raw service commands FE xx the extended service page sends.
//
// The state is EmulatedDevice::service; a test may preset any of it (or script the methods).
#include "VelmoEmulator.h"

#include <algorithm>
#include <cctype>

namespace {

constexpr int BadParameter = 51;
constexpr int NotSupported = 55;
constexpr int WrongPassword = 79;
constexpr int BadOperation = 94;

constexpr int MaxSCPassword = 99999999; // eight digits
constexpr int AuthKeySize = 16;

void clearRegisters(EmulatedDevice &device)
{
    for (Currency &sum : device.registers.cash)
        sum = Currency();
    for (int &count : device.registers.operation)
        count = 0;
}

} // namespace

QDateTime EmulatedDevice::clock() const
{
    return status.clock.isValid() ? status.clock : QDateTime::currentDateTime().addSecs(service.clockOffsetSecs);
}

void EmulatedDevice::setClock(const QDateTime &value)
{
    status.clock = QDateTime();
    service.clockOffsetSecs = QDateTime::currentDateTime().secsTo(value);
}

int EmulatedDevice::clockSetError(const QDateTime &moment) const
{
    if (!moment.isValid() || moment.date() < EmuService::firstDate() || moment.date() > EmuService::lastDate()
        || qAbs(QDateTime::currentDateTime().secsTo(moment)) > EmuService::MaxClockOffsetSecs)
        return BadParameters;
    return beforeLastDocument(moment) ? DateError : 0;
}

std::optional<QByteArray> emuHexBytes(const QString &text)
{
    QByteArray hex = text.toLatin1();
    hex.replace(' ', QByteArray());
    if (hex.size() % 2 != 0)
        return std::nullopt;
    for (const char c : hex) {
        if (!std::isxdigit(quint8(c)))
            return std::nullopt;
    }
    return QByteArray::fromHex(hex);
}

void EmulatedDevice::addStandardService()
{
    // The board's firmware version: code 0, then a text padded with a blank and a line feed.
    exchangeAnswers.insert(QByteArray::fromHex("FEEB00000000"), QByteArray::fromHex("FE00") + " 2.1.5\n");
    // ОСУ support of the fiscal storage: code 0, then 0 (supported, not active).
    exchangeAnswers.insert(QByteArray::fromHex("FE0F02000000"), QByteArray::fromHex("FE0000"));
}

// Date and time --------------------------------------------------------------------------------

// The clock may not go back before the archive's last document: the documents that follow would be
// dated before it. A new date takes effect only once ConfirmDate repeats it.
VELMO_EMULATE(SetDate)
{
    if (!p.Date().isValid())
        return BadParameter;
    if (const int code = device.clockSetError(QDateTime(p.Date().date(), device.clock().time())))
        return code;
    device.service.dateToConfirm = p.Date().date();
    return 0;
}

VELMO_EMULATE(ConfirmDate)
{
    EmuService &s = device.service;
    if (!s.dateToConfirm || !p.Date().isValid() || *s.dateToConfirm != p.Date().date())
        return BadOperation;
    const QDateTime moment(*s.dateToConfirm, device.clock().time());
    if (const int code = device.clockSetError(moment))
        return code;
    device.setClock(moment);
    s.dateToConfirm.reset();
    return 0;
}

VELMO_EMULATE(SetTime)
{
    if (!p.Time().isValid())
        return BadParameter;
    const QDateTime moment(device.clock().date(), p.Time().time());
    if (const int code = device.clockSetError(moment))
        return code;
    device.setClock(moment);
    return 0;
}

// Programming ----------------------------------------------------------------------------------

// The serial number goes where ReadSerialNumber finds it: the first field of the fiscal table.
VELMO_EMULATE(SetSerialNumber)
{
    const QString serial = p.SerialNumber().trimmed();
    VelmoTable *t = device.table(device.deviceTableNumber(18)); // where fsField(1) reads
    if (!t || !t->contains(1, 1))
        return NotSupported;
    const bool digits = std::all_of(serial.cbegin(), serial.cend(), [](QChar c) { return c.isDigit(); });
    if (serial.isEmpty() || !digits || serial.size() > t->fields[0].size)
        return BadParameter;
    t->setValue(1, 1, serial);
    return 0;
}

VELMO_EMULATE(SetPointPosition)
{
    device.service.twoDecimals = p.PointPosition();
    return 0;
}

VELMO_EMULATE(SetSCPassword)
{
    EmuService &s = device.service;
    if (p.SCPassword() != s.scPassword)
        return WrongPassword;
    if (p.NewSCPassword() < 0 || p.NewSCPassword() > MaxSCPassword)
        return BadParameter;
    s.scPassword = p.NewSCPassword();
    return 0;
}

// Resets ---------------------------------------------------------------------------------------

// Every setting back to its factory value, the registers cleared, the receipt being formed dropped
// (the non-clearable sums stay).
VELMO_EMULATE(ResetSettings)
{
    for (VelmoTable &t : device.tables)
        t.values.clear();
    clearRegisters(device);
    device.receipt.drop();
    device.service.twoDecimals = true;
    countUp(device.service.settingsResets);
    return 0;
}

// Clears every register; refused in the middle of a receipt and in an open shift, whose receipts
// the registers count.
VELMO_EMULATE(ResetSummary)
{
    if (device.receipt.forming())
        return EmulatedDevice::ReceiptOpen;
    if (device.fn.sessionOpen)
        return BadOperation;
    clearRegisters(device);
    countUp(device.service.summaryResets);
    return 0;
}

// The settings the EEPROM keeps are the device's tables: initialised, they are back as made.
VELMO_EMULATE(InitEEPROM)
{
    if (!device.service.belarusModel)
        return NotSupported;
    for (VelmoTable &t : device.tables)
        t.values.clear();
    countUp(device.service.eepromInits);
    return 0;
}

// Cash drawer, authorisation key, restart ------------------------------------------------------

VELMO_EMULATE(OpenDrawer)
{
    EmuService &s = device.service;
    if (p.DrawerNumber() < 0 || p.DrawerNumber() >= s.drawerCount)
        return BadParameter;
    s.drawersOpened.append(p.DrawerNumber());
    return 0;
}

namespace {

// The key of AuthKey: 16 bytes as hexadecimal text.
std::optional<QByteArray> authKeyOf(VelmoProps &p)
{
    const std::optional<QByteArray> key = emuHexBytes(p.AuthKey());
    if (!key || key->size() != AuthKeySize)
        return std::nullopt;
    return key;
}

} // namespace

// A key is written once; a written key is replaced only by RewriteAuthKey, which needs one.
VELMO_EMULATE(WriteAuthKey)
{
    const std::optional<QByteArray> key = authKeyOf(p);
    if (!key)
        return BadParameter;
    if (!device.service.authKey.isEmpty())
        return BadOperation;
    device.service.authKey = *key;
    return 0;
}

VELMO_EMULATE(RewriteAuthKey)
{
    const std::optional<QByteArray> key = authKeyOf(p);
    if (!key)
        return BadParameter;
    if (device.service.authKey.isEmpty())
        return BadOperation;
    device.service.authKey = *key;
    return 0;
}

VELMO_EMULATE(ResetAuthKey)
{
    device.service.authKey.clear();
    return 0;
}

// A restart forgets what was in progress: an unconfirmed date and the receipt or correction
// receipt being formed.
VELMO_EMULATE(RebootKKT)
{
    device.service.dateToConfirm.reset();
    device.receipt.drop();
    countUp(device.service.reboots);
    return 0;
}

// Back to a state that takes commands: the open document is cancelled and the printer's
// unfinished work ends; what the device keeps (shift, registers, archive, tables) stays.
VELMO_EMULATE(ResetECR)
{
    device.cancelDocument();
    device.printing.nonFiscalOpen = false;
    device.printing.busyAnswers = 0;
    device.status.testRunning = false;
    if (device.status.ecrAdvancedMode == 3) // stopped after the paper ran out
        device.status.ecrAdvancedMode = 0;
    device.service.dateToConfirm.reset();
    countUp(device.service.stateResets);
    return 0;
}

VELMO_EMULATE(Beep)
{
    countUp(device.service.beeps);
    return 0;
}

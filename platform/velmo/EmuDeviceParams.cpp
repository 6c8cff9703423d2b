// Emulation of the device parameter commands: the user font (load, hash, reset), the ware base
// and its cash registers, the boot loader's version and the non-clearable sums by payment kind.
//
// The state is EmulatedDevice::params (the loaded user font also sits among printing.fonts, so
// that its metrics and printing work like those of the device's own fonts).
#include "VelmoEmulator.h"

#include <QCryptographicHash>
#include <QFile>

namespace {

constexpr int NoData = 8;
constexpr int BadParameter = 51;
// The driver's own failure to read a font file.
constexpr int FileError = -6;

Currency Cents(std::int64_t cents)
{
    return Currency::fromRaw(cents * 100);
}

} // namespace

void EmulatedDevice::addStandardDeviceParams()
{
    EmuWare bread;
    bread.price = Cents(4550);
    bread.department = 1;
    bread.tax[0] = 1;
    bread.text = QStringLiteral("Хлеб");
    // No receipt is open and the shift is closed: its registers are clear.
    params.wares.insert(1, bread);

    // Odd cents, so that a total summed through doubles would show.
    for (int type = 1; type <= 4; ++type) {
        QList<Currency> sums;
        for (int i = 1; i <= 16; ++i)
            sums << Cents(type * 1000000 + i * 1001 + 1);
        params.nonClearableEx.insert(type, sums);
    }
    params.nonClearableEx.insert(5, {Cents(50001), Cents(20002), Cents(30003), Cents(40004)});
}

Currency EmuDeviceParams::nonClearableTotal(int type) const
{
    Currency total;
    for (const Currency &summ : nonClearableEx.value(type))
        total += summ;
    return total;
}

// Fonts -----------------------------------------------------------------------------------------

VELMO_EMULATE(LoadFont)
{
    QFile file(p.FileName());
    if (!file.open(QIODevice::ReadOnly))
        return FileError;
    const QByteArray data = file.readAll();
    if (data.isEmpty())
        return FileError;
    device.printing.fonts.insert(EmuDeviceParams::UserFont, VelmoFont{576, 12, 24});
    device.params.userFontHash = QCryptographicHash::hash(data, QCryptographicHash::Md5);
    return 0;
}

VELMO_EMULATE(ReadFontHash)
{
    if (device.params.userFontHash.isEmpty())
        return NoData;
    p.setFontHashHex(QString::fromLatin1(device.params.userFontHash.toHex(' ').toUpper()));
    return 0;
}

VELMO_EMULATE(ResetFont)
{
    device.printing.fonts.remove(EmuDeviceParams::UserFont);
    device.params.userFontHash.clear();
    return 0;
}

// Wares -----------------------------------------------------------------------------------------

VELMO_EMULATE(ReadWare)
{
    const auto it = device.params.wares.constFind(p.WareCode());
    if (it == device.params.wares.cend())
        return NoData;
    p.setPrice(it->price);
    p.setDepartment(it->department);
    p.setTax1(it->tax[0]);
    p.setTax2(it->tax[1]);
    p.setTax3(it->tax[2]);
    p.setTax4(it->tax[3]);
    p.setStringForPrinting(it->text);
    return 0;
}

VELMO_EMULATE(UpdateWare)
{
    const int taxes[4] = {p.Tax1(), p.Tax2(), p.Tax3(), p.Tax4()};
    if (p.WareCode() < 0 || p.Department() < 0 || p.Price() < Currency())
        return BadParameter;
    for (int tax : taxes)
        if (tax < 0 || tax > 4)
            return BadParameter;
    EmuWare &ware = device.params.wares[p.WareCode()];
    ware.price = p.Price();
    ware.department = p.Department();
    std::copy(std::begin(taxes), std::end(taxes), ware.tax);
    ware.text = p.StringForPrinting();
    return 0;
}

VELMO_EMULATE(RemoveWare)
{
    return device.params.wares.remove(p.WareCode()) ? 0 : NoData;
}

VELMO_EMULATE(GetWareBaseCashRegs)
{
    const auto it = device.params.wares.constFind(p.WareCode());
    if (it == device.params.wares.cend())
        return NoData;
    p.setRegSaleRec(it->regs[0]);
    p.setRegBuyRec(it->regs[1]);
    p.setRegSaleReturnRec(it->regs[2]);
    p.setRegBuyReturnRec(it->regs[3]);
    p.setRegSaleSession(it->regs[4]);
    p.setRegBuySession(it->regs[5]);
    p.setRegSaleReturnSession(it->regs[6]);
    p.setRegBuyReturnSession(it->regs[7]);
    return 0;
}

// Loader and non-clearable sums -----------------------------------------------------------------

VELMO_EMULATE(ReadLoaderVersion)
{
    p.setLoaderVersion(device.params.loaderVersion);
    return 0;
}

VELMO_EMULATE(FNGetNonClearableSummEx)
{
    const auto it = device.params.nonClearableEx.constFind(p.CheckType());
    if (it == device.params.nonClearableEx.cend())
        return BadParameter;
    const int ids[16] = {VelmoId::Summ1,  VelmoId::Summ2,  VelmoId::Summ3,  VelmoId::Summ4,
                         VelmoId::Summ5,  VelmoId::Summ6,  VelmoId::Summ7,  VelmoId::Summ8,
                         VelmoId::Summ9,  VelmoId::Summ10, VelmoId::Summ11, VelmoId::Summ12,
                         VelmoId::Summ13, VelmoId::Summ14, VelmoId::Summ15, VelmoId::Summ16};
    for (int i = 0; i < 16; ++i)
        p.velmoSet(ids[i], QVariant::fromValue(it->value(i)));
    return 0;
}

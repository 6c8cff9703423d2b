// Emulation of the marking-code scanner methods: the scanner on a serial port of the computer
// (search, link, key, check results handed to it) and the cash register's side (the key
// agreement and the last check status).
//
// The state is EmulatedDevice::scanner; a test may preset any of it (or script the methods).
#include "VelmoEmulator.h"

namespace {

constexpr int NoConnection = -1;
constexpr int NoData = 8;
constexpr int BadParameter = 51;
constexpr int KeySize = 16;

QString hexText(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

void setDeviceInfo(VelmoProps &p, const EmuScanner &s)
{
    p.setMCScannerDeviceName(s.deviceName);
    p.setMCScannerDeviceType(s.deviceType);
    p.setMCScannerFirmwareVersion(s.firmwareVersion);
    p.setMCScannerHardwareVersion(s.hardwareVersion);
}

// Whether the scanner answers on the port the caller names.
bool reachable(const EmulatedDevice &device, VelmoProps &p)
{
    return device.scanner.present && p.MCScannerComNumber() == device.scanner.comNumber;
}

} // namespace

VELMO_EMULATE(MCScannerSearchDevice)
{
    const EmuScanner &s = device.scanner;
    if (!s.present)
        return NoConnection;
    p.setMCScannerComNumber(s.comNumber);
    setDeviceInfo(p, s);
    return 0;
}

VELMO_EMULATE(MCScannerReadDeviceStatus)
{
    if (!reachable(device, p))
        return NoConnection;
    setDeviceInfo(p, device.scanner);
    return 0;
}

VELMO_EMULATE(MCScannerReadKey)
{
    if (!reachable(device, p))
        return NoConnection;
    p.setMCScannerKeyHex(hexText(device.scanner.key));
    return 0;
}

// The cash register takes the scanner's key and prepares the QR code that carries their
// agreement; Print2DBarcode prints it from the register's barcode buffer.
VELMO_EMULATE(MCScannerKeyAgreement)
{
    const std::optional<QByteArray> key = emuHexBytes(p.MCScannerKeyHex());
    if (!key || key->size() != KeySize)
        return BadParameter;
    device.scanner.agreedKey = *key;
    // The cash register keeps the agreement in its two-dimensional barcode blocks from block 0,
    // where Print2DBarcode finds it.
    const QByteArray agreement = key->leftJustified(device.scanner.agreementDataLength, '\0', true);
    constexpr int Block = EmuGraphics::BlockSize;
    for (qsizetype i = 0; i < agreement.size(); i += Block)
        device.graphics.blocks.insert(int(i / Block), agreement.mid(i, Block));
    p.setBarcodeDataLength(device.scanner.agreementDataLength);
    return 0;
}

VELMO_EMULATE(MCScannerGetLastMCStatus)
{
    if (device.scanner.lastMCStatus.isEmpty())
        return NoData;
    p.setMCScannerStatusHex(hexText(device.scanner.lastMCStatus));
    return 0;
}

VELMO_EMULATE(MCScannerSendMCStatus)
{
    if (!reachable(device, p))
        return NoConnection;
    const std::optional<QByteArray> status = emuHexBytes(p.MCScannerStatusHex());
    if (!status || status->isEmpty())
        return BadParameter;
    device.scanner.statusesSent.append(*status);
    return 0;
}

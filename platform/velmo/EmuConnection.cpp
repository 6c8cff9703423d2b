// Emulation of the link to the cash register (connecting, its interfaces' exchange parameters,
// the device search, the driver's logical devices, the remote server) and of the driver's
// receipt database.
#include "VelmoEmulator.h"

namespace {

constexpr int BadParameter = 51;
constexpr int NoData = 8;

// The interfaces of the usual model: RS-232, Bluetooth, USB, Wi-Fi and the TCP socket.
constexpr int Interfaces[] = {0, 1, 2, 3, 128};

void readLD(VelmoProps &p, EmuLogicalDevice &ld)
{
    ld.name = p.LDName();
    ld.comNumber = p.LDComNumber();
    ld.baudRate = p.LDBaudrate();
    ld.computerName = p.LDComputerName();
    ld.timeout = p.LDTimeout();
}

void showLD(VelmoProps &p, const EmuLogicalDevice &ld)
{
    p.setLDNumber(ld.number);
    p.setLDName(ld.name);
    p.setLDComNumber(ld.comNumber);
    p.setLDBaudrate(ld.baudRate);
    p.setLDComputerName(ld.computerName);
    p.setLDTimeout(ld.timeout);
}

// The receipt type as the database numbers it (1 sale, 2 purchase, 3 sale return, 4 purchase
// return) of a receipt's calculation sign (1 sale, 2 sale return, 3 purchase, 4 purchase return).
int dbType(int calculationSign)
{
    static const int types[] = {0, 1, 3, 2, 4};
    return calculationSign >= 1 && calculationSign <= 4 ? types[calculationSign] : 0;
}

// The database holds the documents of the device's fiscal storage, named by its serial number (an
// empty one names the storage of the device connected).
bool storageNamed(const EmulatedDevice &device, VelmoProps &p)
{
    const QString serial = p.SerialNumber().trimmed();
    return serial.isEmpty() || serial == device.fn.serial;
}

// A document of the storage's archive as the database holds it: its shift, date, fiscal sign, sum
// and text are the archive's.
std::optional<EmuDBDocument> findDocument(const EmulatedDevice &device, int number)
{
    const auto it = device.fn.documents.constFind(quint32(number));
    if (number <= 0 || it == device.fn.documents.cend())
        return std::nullopt;
    EmuDBDocument doc;
    doc.number = number;
    doc.session = device.fn.sessionOf(quint32(number));
    doc.type = it->type == 3 ? dbType(it->operationType.value_or(0)) : 0;
    doc.date = it->date;
    doc.time = it->time;
    doc.fiscalSign = QString::number(it->fiscalSign);
    doc.summ = it->summ1.value_or(Currency());
    doc.text = device.documentText(quint32(number));
    return doc;
}

void showDocument(VelmoProps &p, const EmuDBDocument &doc)
{
    p.setDocumentNumber(doc.number);
    p.setFiscalSignAsString(doc.fiscalSign);
    p.setDate(doc.date);
    p.setTime(doc.time);
    p.setSessionNumber(doc.session);
    p.setSumm1(doc.summ);
    p.setDBDocType(doc.type);
}

// The next document of the queried shift, or nothing at the end of the list.
std::optional<EmuDBDocument> nextDocument(EmulatedDevice &device)
{
    EmuReceiptDB &db = device.receiptDB;
    if (db.cursor >= db.query.size())
        return std::nullopt;
    return findDocument(device, db.query.at(db.cursor++));
}

} // namespace

const EmuLogicalDevice *EmuConnection::findLD(int number) const
{
    for (const EmuLogicalDevice &ld : logicalDevices)
        if (ld.number == number)
            return &ld;
    return nullptr;
}

EmuLogicalDevice *EmuConnection::findLD(int number)
{
    return const_cast<EmuLogicalDevice *>(std::as_const(*this).findLD(number));
}

void EmulatedDevice::addStandardConnection()
{
    for (const int number : Interfaces)
        connection.exchange.insert(number, EmuExchangeParams{});
}

void EmulatedDevice::addStandardReceiptDB()
{
    receiptDB = EmuReceiptDB();
}

// Connecting -----------------------------------------------------------------------------------

VELMO_EMULATE(Connect)
{
    p.setConnected(true);
    return 0;
}

// The device answers at once, so the wait ends connected.
VELMO_EMULATE(WaitConnection)
{
    p.setConnected(true);
    return 0;
}

// The emulated device closes no receipt on its own: one open when the wait begins is still open
// when it ends.
VELMO_EMULATE(WaitForCheckClose)
{
    return device.receipt.forming() ? EmulatedDevice::ReceiptOpen : 0;
}

VELMO_EMULATE(GetExchangeParam)
{
    const auto it = device.connection.exchange.constFind(p.PortNumber());
    if (it == device.connection.exchange.cend())
        return BadParameter;
    p.setBaudRate(it->baudRate);
    p.setTimeout(it->timeout);
    p.setTCPPort(it->tcpPort);
    return 0;
}

VELMO_EMULATE(SetExchangeParam)
{
    const auto it = device.connection.exchange.find(p.PortNumber());
    if (it == device.connection.exchange.end())
        return BadParameter;
    it->baudRate = p.BaudRate();
    it->timeout = p.Timeout();
    it->tcpPort = p.TCPPort();
    return 0;
}

// The search reports where the device answers on a serial port of the computer.
VELMO_EMULATE(FindDevice)
{
    for (const VelmoEndpoint &endpoint : device.endpoints) {
        if (endpoint.kind == VelmoEndpoint::Serial) {
            p.setComNumber(endpoint.comNumber);
            p.setBaudRate(endpoint.baudRate);
            return 0;
        }
    }
    return VelmoWorld::NoConnection;
}

// Logical devices --------------------------------------------------------------------------------

VELMO_EMULATE(AddLD)
{
    EmuConnection &c = device.connection;
    if (c.nextLDNumber == std::numeric_limits<int>::max())
        return BadParameter;
    EmuLogicalDevice ld;
    ld.number = c.nextLDNumber++;
    readLD(p, ld);
    c.logicalDevices.append(ld);
    showLD(p, ld);
    p.setLDCount(int(c.logicalDevices.size()));
    return 0;
}

VELMO_EMULATE(DeleteLD)
{
    EmuConnection &c = device.connection;
    const int number = p.LDNumber();
    const auto removed = c.logicalDevices.removeIf([number](const EmuLogicalDevice &ld) { return ld.number == number; });
    if (removed == 0)
        return BadParameter;
    if (c.activeLD == number)
        c.activeLD = 0;
    p.setLDCount(int(c.logicalDevices.size()));
    return 0;
}

VELMO_EMULATE(GetCountLD)
{
    p.setLDCount(int(device.connection.logicalDevices.size()));
    return 0;
}

VELMO_EMULATE(EnumLD)
{
    const EmuConnection &c = device.connection;
    const int index = p.LDIndex();
    p.setLDCount(int(c.logicalDevices.size()));
    if (index < 0 || index >= c.logicalDevices.size())
        return BadParameter;
    showLD(p, c.logicalDevices.at(index));
    return 0;
}

VELMO_EMULATE(SetParamLD)
{
    EmuLogicalDevice *ld = device.connection.findLD(p.LDNumber());
    if (!ld)
        return BadParameter;
    readLD(p, *ld);
    return 0;
}

VELMO_EMULATE(GetParamLD)
{
    const EmuLogicalDevice *ld = device.connection.findLD(p.LDNumber());
    if (!ld)
        return BadParameter;
    showLD(p, *ld);
    return 0;
}

VELMO_EMULATE(SetActiveLD)
{
    if (!device.connection.findLD(p.LDNumber()))
        return BadParameter;
    device.connection.activeLD = p.LDNumber();
    return 0;
}

VELMO_EMULATE(GetActiveLD)
{
    const EmuLogicalDevice *ld = device.connection.findLD(device.connection.activeLD);
    if (!ld)
        return BadParameter;
    showLD(p, *ld);
    return 0;
}

// The remote server ------------------------------------------------------------------------------

VELMO_EMULATE(ServerConnect)
{
    device.connection.serverConnected = true;
    return 0;
}

VELMO_EMULATE(ServerDisconnect)
{
    device.connection.serverConnected = false;
    return 0;
}

// An administrator frees the port whoever holds it.
VELMO_EMULATE(AdminUnlockPort)
{
    device.printing.lockOwner = 0;
    countUp(device.connection.adminUnlocks);
    return 0;
}

VELMO_EMULATE(AdminUnlockPorts)
{
    device.printing.lockOwner = 0;
    countUp(device.connection.adminUnlocks);
    return 0;
}

// The receipt database ---------------------------------------------------------------------------

VELMO_EMULATE(DBFindDocument)
{
    const std::optional<EmuDBDocument> doc = storageNamed(device, p) ? findDocument(device, p.DocumentNumber()) : std::nullopt;
    if (!doc)
        return NoData;
    showDocument(p, *doc);
    p.setStringForPrinting(doc->text);
    return 0;
}

VELMO_EMULATE(DBPrintDocument)
{
    const std::optional<EmuDBDocument> doc = storageNamed(device, p) ? findDocument(device, p.DocumentNumber()) : std::nullopt;
    if (!doc)
        return NoData;
    device.printDocument(VelmoId::DBPrintDocument, doc->text.split(QLatin1Char('\n')));
    showDocument(p, *doc);
    return 0;
}

VELMO_EMULATE(DBQueryDocumentsInSession)
{
    EmuReceiptDB &db = device.receiptDB;
    db.query.clear();
    db.cursor = 0;
    if (!storageNamed(device, p))
        return 0;
    db.query = device.fn.sessionDocuments(p.SessionNumber());
    return 0;
}

VELMO_EMULATE(DBPrintNextDocument)
{
    const std::optional<EmuDBDocument> doc = nextDocument(device);
    if (!doc)
        return EmuReceiptDB::EndOfList;
    device.printDocument(VelmoId::DBPrintNextDocument, doc->text.split(QLatin1Char('\n')));
    showDocument(p, *doc);
    return 0;
}

VELMO_EMULATE(DBGetNextDocument)
{
    const std::optional<EmuDBDocument> doc = nextDocument(device);
    if (!doc)
        return EmuReceiptDB::EndOfList;
    showDocument(p, *doc);
    return 0;
}

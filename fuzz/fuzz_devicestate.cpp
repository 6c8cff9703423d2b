#include "Velmo.h"
#include "VelmoState.h"
#include "VelmoStateCheck.h"

#include <QByteArray>
#include <QTemporaryDir>

#include <cstdint>

namespace {

// The emulator at work on a device the reader took: whatever the checks let through, no call
// reads outside a list, overflows, recurses without end or allocates without bound, and what the
// calls leave is a state the reader takes again.
void callOn(EmulatedDevice device)
{
    static const QTemporaryDir folder;
    VelmoWorld &world = VelmoWorld::instance();
    // Where a driver object finds it as made.
    device.name = QStringLiteral("default");
    device.endpoints = {VelmoEndpoint::serial(1, 6)};
    const EmuReceipt &r = device.receipt;
    const int root = r.structures.isEmpty() ? 0 : r.structures.firstKey();
    const int deepest = r.structures.isEmpty() ? 0 : r.structures.lastKey();
    const int lastDocument = device.fn.lastDocument();
    const QDate toConfirm = device.service.dateToConfirm.value_or(QDate());
    world.clear();
    world.addDevice(device);

    TVelmo v;
    v.GetECRStatus();
    v.GetShortECRStatus();
    v.FNGetStatus();
    v.FNGetInfoExchangeStatus();
    v.FNGetNonClearableSumm();
    v.UpdateFirmwareStatus();
    for (int i = 0; i < 3; ++i) {
        v.DBGetNextDocument();
        v.GetData();
        v.FNReadNotificationBlock();
    }
    v.setDocumentNumber(lastDocument);
    v.FNFindDocument();
    v.FNGetDocumentAsString();
    v.FNRequestFiscalDocumentTLV();
    v.FNReadFiscalDocumentTLV();
    v.RepeatDocument();
    v.setSessionNumber(device.fn.sessionNumber);
    v.DBQueryDocumentsInSession();
    v.DBGetNextDocument();

    v.setTableNumber(1);
    v.setRowNumber(1);
    v.setFieldNumber(1);
    v.GetTableStruct();
    v.ReadTable();
    v.setFileName(folder.filePath(QStringLiteral("tables.csv")));
    v.ExportTables();
    v.setRegisterNumber(EmuRegisters::CashInDrawer);
    v.GetCashReg();
    v.GetOperationReg();

    v.setTagID(deepest);
    v.setTagNumber(1224);
    v.FNBeginSTLVTag();
    v.setTagID(deepest);
    v.setTagNumber(1075);
    v.setTagType(7);
    v.setTagValueStr(QStringLiteral("+79001112233"));
    v.FNAddTag();
    v.setTagID(root);
    v.FNSendSTLVTag();
    v.setTagID(deepest);
    v.setTagType(8);
    v.GetTagAsTLV();

    v.setMCScannerKeyHex(QStringLiteral("00112233445566778899AABBCCDDEEFF"));
    v.MCScannerKeyAgreement();
    v.setBarcodeType(3);
    v.setBarcodeStartBlockNumber(0);
    v.Print2DBarcode();
    v.setLineNumber(1);
    v.setLineData(QByteArray(120, '\x0f'));
    v.LoadLineDataEx();
    v.setFirstLineNumber(1);
    v.setLastLineNumber(3);
    v.Draw();

    v.setCheckType(1);
    v.setPrice(Currency::fromUnits(10));
    v.setQuantity(1);
    v.setTax1(1);
    v.FNOperation();
    v.CheckSubTotal();
    v.setSumm1(Currency::fromUnits(10));
    v.setTaxType(1);
    v.FNCloseCheckEx();
    v.setSumm1(Currency::fromUnits(5));
    v.CashIncome();
    v.FNBuildCorrectionReceipt();
    v.PrintReportWithoutCleaning();
    v.PrintReportWithCleaning();
    v.PrintZReportFromBuffer();
    v.OpenSession();

    v.setDate(QDateTime(toConfirm, QTime(0, 0)));
    v.ConfirmDate();
    v.SetTime();
    v.Beep();
    v.setStringQuantity(255);
    v.FeedDocument();
    v.PrintDocumentTitle();
    v.AddLD();
    v.setLDIndex(0);
    v.EnumLD();
    v.setLineNumber(0);
    v.ReadPrintBufferLine();

    const EmulatedDevice after = world.withDevice({}, [](EmulatedDevice *d) { return *d; });
    if (!VelmoState::checkDevice(after).isEmpty() || !VelmoState::decode(VelmoState::encode({after}, 1), nullptr))
        __builtin_trap();
}

// The reader either refuses the file with a reason (the world then sets it aside) or reads
// devices from it, which written again read back as the same devices.
void read(const QByteArray &bytes)
{
    QString reason;
    const std::optional<VelmoState::File> file = VelmoState::decode(bytes, &reason);
    if (!file) {
        if (reason.isEmpty())
            __builtin_trap();
        return;
    }
    // Written once, the output logs are bounded; from then on a write reads back as it was.
    const std::optional<VelmoState::File> once = VelmoState::decode(VelmoState::encode(file->devices, 1), nullptr);
    if (!once)
        __builtin_trap();
    const std::optional<VelmoState::File> twice = VelmoState::decode(VelmoState::encode(once->devices, 2), nullptr);
    if (!twice || !VelmoState::sameState(twice->devices, once->devices))
        __builtin_trap();
    if (!file->devices.empty())
        callOn(file->devices.front());
}

// The bytes as a row of the database, as a program reads one that another wrote: the part's name
// as the row names it, a NUL, and the row's data; a map's entry has its key before the data, its
// length in one byte. A row that reads into the standard device and leaves it keeping the rules is
// worked on as a kept device is.
void readRow(const QByteArray &bytes)
{
    namespace Db = VelmoState::Db;
    const qsizetype nul = bytes.indexOf('\0');
    if (nul < 0)
        return;
    const QByteArray name = bytes.left(nul);
    QByteArray data = bytes.mid(nul + 1);
    EmulatedDevice d = EmulatedDevice::standard(QStringLiteral("default"), {VelmoEndpoint::serial(1, 6)});
    bool read = false;
    if (const int part = Db::partIndex(name); part >= 0) {
        if (Db::isMap(part)) {
            if (data.isEmpty())
                return;
            const qsizetype keySize = quint8(data.front());
            const QByteArray key = data.mid(1, keySize);
            data = data.mid(1 + keySize);
            read = Db::readEntry(d, part, key, data);
        } else {
            read = Db::readValue(d, part, data);
        }
    } else if (const int log = Db::logIndex(name); log >= 0) {
        read = Db::appendLogEntries(d, log, data);
    }
    if (read && VelmoState::checkDevice(d).isEmpty())
        callOn(std::move(d));
}

} // namespace

// A damaged or hostile state of the emulated cash register: the bytes as a state file, as the
// body of a file whose header fits them, so that what lies behind the check sum is reached too,
// and as a row of its database.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    read(bytes);
    read(VelmoState::withHeader(bytes, 1));
    readRow(bytes);
    return 0;
}

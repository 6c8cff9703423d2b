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

} // namespace

// A damaged or hostile state file of the emulated cash register: the bytes as a file, and as the
// body of a file whose header fits them, so that what lies behind the check sum is reached too.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    read(bytes);
    read(VelmoState::withHeader(bytes, 1));
    return 0;
}

/*
 * Emulates the device's firmware update, the writing of blocks onto the memory card and the memory
 * dump stream, all on the state in EmulatedDevice::firmware. UpdateFirmware starts an update. Each
 * later read of UpdateFirmwareStatus through firmwareStatus moves it one scripted step on, until a
 * step whose code is not Running ends it. CancelFirmwareUpdate can stop it sooner. A dump is
 * opened by DampRequest, which picks the area and reports how many blocks it has. GetData then
 * hands the area out block by block until it runs past the end or InterruptDataStream closes it.
 */
#include "VelmoEmulator.h"

#include <QFileInfo>

namespace {

constexpr int FileError = -21;   // "Ошибка открытия файла"
constexpr int BadParameter = 51;
constexpr int BadState = 88;     // no dump stream is open

// The memory areas the dump stream reads, by device code.
const QMap<int, QString> &deviceNames()
{
    static const QMap<int, QString> names = {
        {0, QStringLiteral(N_("Стационарная проверка ФП"))},
        {1, QStringLiteral(N_("Накопитель ФП1"))},
        {2, QStringLiteral(N_("Накопитель ФП2"))},
        {3, QStringLiteral(N_("Часы"))},
        {4, QStringLiteral(N_("Энергонезависимая память"))},
        {5, QStringLiteral(N_("Процессор ФП / Память программ ФП"))},
        {6, QStringLiteral(N_("Память программ"))},
        {7, QStringLiteral(N_("Оперативная память"))},
        {8, QStringLiteral(N_("Образ файловой системы"))},
        {9, QStringLiteral(N_("Образ uLinux"))},
        {10, QStringLiteral(N_("Исполняемый файл ПО"))},
        {134, QStringLiteral(N_("Память программ КЯ"))},
    };
    return names;
}

} // namespace

QString EmuFirmware::Status::shownMessage() const
{
    // The catalogue is asked at read time, so the message follows whichever language is current
    // when it is shown.
    return MoCatalog::current().translate(message);
}

QString EmuFirmware::deviceDescription(int code)
{
    return MoCatalog::current().translate(deviceNames().value(code));
}

void EmulatedDevice::addStandardFirmware()
{
    // Assigning a fresh EmuFirmware also drops any running update, the card blocks, an open dump
    // stream and the onDumpBlock callback.
    firmware = EmuFirmware();
    // Every area some bytes; the clock's area ends inside a block.
    for (auto it = deviceNames().cbegin(); it != deviceNames().cend(); ++it) {
        // The clock area is 40 bytes and every other area is 10 × 32 = 320 bytes. A dump of the
        // clock therefore ends with a short block of 8 bytes.
        const int size = it.key() == 3 ? 40 : 10 * EmuFirmware::DumpBlockSize;
        QByteArray bytes(size, '\0');
        for (int i = 0; i < size; ++i)
            bytes[i] = char((i + it.key()) & 0xFF);
        firmware.memory.insert(it.key(), bytes);
    }
}

// Firmware update --------------------------------------------------------------------------

VELMO_EMULATE(UpdateFirmware)
{
    EmuFirmware &f = device.firmware;
    // A second update is refused while one is still running.
    if (f.updating)
        return BadState;
    const QString file = p.FileName();
    // The file must exist as a regular file, so a directory fails as well.
    if (file.isEmpty() || !QFileInfo(file).isFile())
        return FileError;
    if (p.UpdateFirmwareMethod() < 0 || p.UpdateFirmwareMethod() > 1)
        return BadParameter;
    f.updateMethod = p.UpdateFirmwareMethod();
    f.updateFile = file;
    f.updating = true;
    // Each update replays updateSteps from the first step.
    f.nextStep = 0;
    f.status = {EmuFirmware::Running, QStringLiteral(N_("Подготовка к обновлению"))};
    // The preparing status is answered at once. The first status read after this already shows
    // step 0.
    p.setUpdateFirmwareStatus(f.status.code);
    p.setUpdateFirmwareStatusMessage(f.status.shownMessage());
    return 0;
}

VELMO_EMULATE(CancelFirmwareUpdate)
{
    EmuFirmware &f = device.firmware;
    // Outside an update the status is left as it is but still reported.
    if (f.updating) {
        f.updating = false;
        f.status = {3, QStringLiteral(N_("Обновление прервано"))};
    }
    p.setUpdateFirmwareStatus(f.status.code);
    p.setUpdateFirmwareStatusMessage(f.status.shownMessage());
    return 0;
}

std::optional<QVariant> EmulatedDevice::firmwareStatus(int id)
{
    EmuFirmware &f = firmware;
    if (id == VelmoId::UpdateFirmwareStatus) {
        // Each read of the code is one step further, as the driver follows the update.
        if (f.updating && !f.updateSteps.isEmpty()) {
            // The index is clamped to the last step. With 5 steps, any read from the fifth on
            // returns step 4.
            f.status = f.updateSteps.value(std::min(f.nextStep, int(f.updateSteps.size()) - 1));
            countUp(f.nextStep);
            // A final code ends the update, so later reads return it again without advancing.
            if (f.status.code != EmuFirmware::Running)
                f.updating = false;
        }
        return QVariant(f.status.code);
    }
    if (id == VelmoId::UpdateFirmwareStatusMessage)
        return QVariant(f.status.shownMessage());
    // Any other property id gets no answer from here.
    return std::nullopt;
}

// Memory card ------------------------------------------------------------------------------

VELMO_EMULATE(LoadBlockOnSDCard)
{
    const int type = p.FileType();
    if (type < 0 || type > 1)
        return BadParameter;
    const QByteArray data = p.BlockData();
    if (data.size() > 128)
        return BadParameter;
    // Blocks are appended in call order, with the number as given. Repeated or out-of-order
    // numbers are not checked, and an empty block is accepted.
    device.firmware.sdBlocks.append({type, p.BlockNumber(), data});
    return 0;
}

// Dump stream ------------------------------------------------------------------------------

VELMO_EMULATE(DampRequest)
{
    EmuFirmware &f = device.firmware;
    const int code = p.DeviceCode();
    // An unknown code leaves any open stream as it was.
    if (!f.memory.contains(code))
        return BadParameter;
    // A new request replaces an open stream and starts again at block 0.
    f.dumpDevice = code;
    f.dumpNext = 0;
    const int size = int(f.memory.value(code).size());
    // This rounds up to whole blocks. A 40-byte area gives (40 + 31) / 32 = 2 blocks, and a
    // 320-byte area gives 10.
    p.setDataBlockNumber((size + EmuFirmware::DumpBlockSize - 1) / EmuFirmware::DumpBlockSize);
    p.setDeviceCodeDescription(EmuFirmware::deviceDescription(code));
    return 0;
}

VELMO_EMULATE(GetData)
{
    EmuFirmware &f = device.firmware;
    if (f.dumpDevice < 0)
        return BadState;
    const QByteArray memory = f.memory.value(f.dumpDevice);
    const int offset = f.dumpNext * EmuFirmware::DumpBlockSize;
    // Reading past the last block closes the stream and signals the end with BadState. For the
    // 40-byte clock area, the third call starts at offset 64 and ends there.
    if (offset >= memory.size()) {
        f.dumpDevice = -1;
        return BadState;
    }
    p.setDataBlock(memory.mid(offset, EmuFirmware::DumpBlockSize));
    ++f.dumpNext;
    // Unlike DampRequest, where this was the block count, here it is the 1-based number of the
    // block just handed out.
    p.setDataBlockNumber(f.dumpNext);
    if (f.onDumpBlock)
        f.onDumpBlock(f.dumpNext);
    return 0;
}

VELMO_EMULATE(InterruptDataStream)
{
    // Closes the stream whether or not one is open, and always succeeds.
    device.firmware.dumpDevice = -1;
    return 0;
}

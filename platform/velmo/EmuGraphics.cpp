// The device's graphics memory, its dot lines and its barcodes.

#include "EmuService.h"
#include "VelmoEmulator.h"

#include <QImage>
#include <QImageReader>

#include <algorithm>
#include <optional>

namespace {

constexpr int BadParameter = 51;
// Bytes of one line of the extended buffer in a block load.
constexpr int NarrowLine = 40;
// This is the line width of LoadLineData and the widest line LoadImage builds: 80 bytes, or 640
// dots.
constexpr int MaxLine = 80;

// The model's command length bounds how much data one load command may carry.
int maxCmdLength(const EmulatedDevice &device)
{
    return device.modelParam(ModelParam::MaxCmdLength).toInt();
}

// Lines first through first + count − 1 must lie within 1..lineCount. With lineCount 100, first 99
// and count 3, the range ends at 101 and fails. A count of 0 passes while first ≤ lineCount + 1.
bool validLines(const EmulatedDevice &device, int first, qint64 count)
{
    return first >= 1 && count >= 0 && first + count - 1 <= device.graphics.lineCount;
}

// Stores Data as lines of LineBytes from First on; false when they do not fit the buffer.
bool storeLines(EmulatedDevice &device, QMap<int, QByteArray> &buffer, int first, const QByteArray &data, int lineBytes)
{
    // Rejecting empty data or a non-positive width keeps the line count at 1 or more.
    if (data.isEmpty() || lineBytes <= 0)
        return false;
    // This is a ceiling division: 100 bytes at 40 per line make 3 lines, the last holding 20
    // bytes. The range is checked before anything is inserted, so a failing load leaves the buffer
    // untouched.
    const int count = int((data.size() + lineBytes - 1) / lineBytes);
    if (!validLines(device, first, count))
        return false;
    for (int i = 0; i < count; ++i)
        buffer.insert(first + i, data.mid(qsizetype(i) * lineBytes, lineBytes));
    return true;
}

// The hexadecimal text when it was set after the bytes, else the bytes; nullopt for bad text.
std::optional<QByteArray> bytesOrHex(VelmoProps &p, int bytesId, int hexId)
{
    // When the hex property was not set after the bytes property, the raw bytes are used.
    if (!p.setAfter(hexId, bytesId))
        return p.velmoGet(bytesId).toByteArray();
    return emuHexBytes(p.velmoGet(hexId).toString());
}

int draw(EmulatedDevice &device, VelmoProps &p, const QMap<int, QByteArray> &buffer, const char *what)
{
    const int first = p.FirstLineNumber();
    const int last = p.LastLineNumber();
    // The count is computed in 64 bits, so last − first + 1 cannot overflow for extreme line
    // numbers.
    if (first > last || !validLines(device, first, qint64(last) - first + 1))
        return BadParameter;
    // Every line of the range must have been loaded into this buffer. One gap fails the whole draw
    // and nothing is recorded.
    for (int line = first; line <= last; ++line)
        if (!buffer.contains(line))
            return BadParameter;
    // Records the label and range, such as "Draw 1-10", in graphics.printed.
    device.graphics.printed.append(QStringLiteral("%1 %2-%3").arg(QLatin1String(what)).arg(first).arg(last));
    return 0;
}

int printBarcode(EmulatedDevice &device, VelmoProps &p, const char *what, int type)
{
    // Only empty text is rejected here. Callers check the barcode type themselves.
    if (p.BarCode().isEmpty())
        return BadParameter;
    device.graphics.printed.append(QStringLiteral("%1 %2 %3").arg(QLatin1String(what)).arg(type).arg(p.BarCode()));
    return 0;
}

bool valid2DType(int type)
{
    return (type >= 0 && type <= 3) || type == 131;
}

} // namespace

VELMO_EMULATE(LoadLineData)
{
    const QByteArray data = p.LineData();
    // The 80-byte limit keeps this to a single line.
    if (data.size() > MaxLine || !storeLines(device, device.graphics.lines, p.LineNumber(), data, MaxLine))
        return BadParameter;
    return 0;
}

// One line, or several 40-byte lines in one command of at most the device's command length.
VELMO_EMULATE(LoadLineDataEx)
{
    const QByteArray data = p.LineData();
    // The limit is the larger of 40 and the command length minus 10. With a command length of 256,
    // that is 246 bytes, stored as 7 lines of 40 (the last holding 6).
    if (data.size() > std::max(NarrowLine, maxCmdLength(device) - 10))
        return BadParameter;
    return storeLines(device, device.graphics.lines, p.LineNumber(), data, NarrowLine) ? 0 : BadParameter;
}

VELMO_EMULATE(WideLoadLineData)
{
    // Has no length limit of its own: any amount is split into 40-byte lines, if they fit the
    // buffer.
    return storeLines(device, device.graphics.lines, p.LineNumber(), p.LineData(), NarrowLine) ? 0 : BadParameter;
}

VELMO_EMULATE(LoadGraphics512)
{
    const QByteArray data = p.LineData();
    const int length = p.LineLength();
    // Here LineNumber is the count of lines and LineLength their width, from 1 to 64 bytes. The
    // data must be exactly width × count: 32 × 4 needs 128 bytes. GraphBufferType is only
    // range-checked.
    if (length < 1 || length > 64 || p.LineNumber() < 1 || data.size() != qsizetype(length) * p.LineNumber()
        || data.size() > maxCmdLength(device) - 12 || p.GraphBufferType() < 0 || p.GraphBufferType() > 1)
        return BadParameter;
    return storeLines(device, device.graphics.lines512, p.FirstLineNumber(), data, length) ? 0 : BadParameter;
}

VELMO_EMULATE(Draw)
{
    // Draw and DrawEx check the same buffer the same way and differ only in the recorded label.
    return draw(device, p, device.graphics.lines, "Draw");
}

VELMO_EMULATE(DrawEx)
{
    return draw(device, p, device.graphics.lines, "DrawEx");
}

VELMO_EMULATE(DrawScale)
{
    // Both scales must be 1..255. They are checked but not recorded.
    if (p.VertScale() < 1 || p.VertScale() > 255 || p.HorizScale() < 1 || p.HorizScale() > 255)
        return BadParameter;
    return draw(device, p, device.graphics.lines, "DrawScale");
}

VELMO_EMULATE(PrintGraphics512)
{
    return draw(device, p, device.graphics.lines512, "PrintGraphics512");
}

// The driver reads the picture itself and loads its rows from LineNumber on: a pixel darker
// than mid-grey prints.
VELMO_EMULATE(LoadImage)
{
    // A missing or unreadable file gives a null image, which is rejected.
    const QImage image = QImageReader(p.FileName()).read();
    if (image.isNull())
        return BadParameter;
    const int first = p.LineNumber();
    if (first < 1)
        return BadParameter;
    // Rows are clipped to the lines left in the buffer. With lineCount 100, first 90 and an image
    // 50 high, 11 rows are loaded. A first line past lineCount leaves no rows and fails.
    const int rows = std::min(image.height(), device.graphics.lineCount - first + 1);
    if (rows < 1)
        return BadParameter;
    for (int y = 0; y < rows; ++y) {
        // Width in bytes is rounded up and capped at 80. A 100-pixel image gives 13 bytes, and
        // pixels past 640 are cropped.
        QByteArray line(std::min(MaxLine, (image.width() + 7) / 8), '\0');
        for (int x = 0; x < std::min(image.width(), MaxLine * 8); ++x)
            if (qGray(image.pixel(x, y)) < 128)
                line[x / 8] = char(quint8(line[x / 8]) | (1u << (x % 8)));
        device.graphics.lines.insert(first + y, line);
    }
    // Reports the rows actually loaded, so a following draw can use exactly this range.
    p.setFirstLineNumber(first);
    p.setLastLineNumber(first + rows - 1);
    return 0;
}

VELMO_EMULATE(PrintLine)
{
    const auto data = bytesOrHex(p, VelmoId::LineData, VelmoId::LineDataHex);
    // LineNumber must be 0..65535. It is recorded beside the line's bytes in uppercase hex.
    if (!data || data->size() > MaxLine || p.LineNumber() < 0 || p.LineNumber() > 65535)
        return BadParameter;
    device.graphics.printed.append(
        QStringLiteral("PrintLine %1x %2").arg(p.LineNumber()).arg(QString::fromLatin1(data->toHex(' ').toUpper())));
    return 0;
}

VELMO_EMULATE(PrintBarcodeGraph)
{
    return printBarcode(device, p, "PrintBarcodeGraph", p.BarcodeType());
}

VELMO_EMULATE(PrintBarcodeLine)
{
    return printBarcode(device, p, "PrintBarcodeLine", p.BarcodeType());
}

VELMO_EMULATE(PrintBarCode)
{
    constexpr int Ean13 = 2;
    return printBarcode(device, p, "PrintBarCode", Ean13);
}

VELMO_EMULATE(PrintBarcodeUsingPrinter)
{
    static const QList<int> codes = {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 15, 16, 17, 20};
    if (!codes.contains(p.BarcodeType()))
        return BadParameter;
    return printBarcode(device, p, "PrintBarcodeUsingPrinter", p.BarcodeType());
}

VELMO_EMULATE(LoadBlockData)
{
    const auto data = bytesOrHex(p, VelmoId::BlockData, VelmoId::BlockDataHex);
    // A block holds 1..BlockSize bytes, must be of type 0 and is stored at an index from 0 to
    // BlockCount − 1, replacing any block already there.
    if (!data || data->isEmpty() || data->size() > EmuGraphics::BlockSize || p.BlockType() != 0
        || p.BlockNumber() < 0 || p.BlockNumber() >= EmuGraphics::BlockCount)
        return BadParameter;
    device.graphics.blocks.insert(p.BlockNumber(), *data);
    return 0;
}

// Prints the loaded blocks from the start block on, as many bytes as the data length says.
VELMO_EMULATE(Print2DBarcode)
{
    if (!valid2DType(p.BarcodeType()) || p.BarcodeDataLength() < 1)
        return BadParameter;
    QByteArray data;
    // Consecutive blocks are joined from the start block until there are enough bytes. With blocks
    // of 64 bytes each, a length of 100 reads two blocks. Any missing block along the way fails
    // the command.
    for (int block = p.BarcodeStartBlockNumber(); data.size() < p.BarcodeDataLength(); ++block) {
        if (!device.graphics.blocks.contains(block))
            return BadParameter;
        data += device.graphics.blocks.value(block);
    }
    // Bytes beyond the requested length, taken in with the last block, are dropped.
    data.truncate(p.BarcodeDataLength());
    device.graphics.printed.append(QStringLiteral("Print2DBarcode %1 %2")
                                       .arg(p.BarcodeType())
                                       .arg(QString::fromLatin1(data.toHex(' ').toUpper())));
    return 0;
}

VELMO_EMULATE(LoadAndPrint2DBarcode)
{
    // The block data is used only when its hex form was set after BarCode. Otherwise the BarCode
    // text is taken as UTF-8. Nothing is stored into the blocks.
    const auto data = p.setAfter(VelmoId::BlockDataHex, VelmoId::BarCode)
                          ? bytesOrHex(p, VelmoId::BlockData, VelmoId::BlockDataHex)
                          : std::optional<QByteArray>(p.BarCode().toUtf8());
    if (!data || data->isEmpty() || !valid2DType(p.BarcodeType()))
        return BadParameter;
    device.graphics.printed.append(QStringLiteral("LoadAndPrint2DBarcode %1 %2")
                                       .arg(p.BarcodeType())
                                       .arg(QString::fromLatin1(data->toHex(' ').toUpper())));
    return 0;
}

/*
 * Turns pictures into the byte lines that the device's graphics commands carry, and plans the
 * commands that load them. GetLineData packs one picture row into bits. The Plan* functions call
 * it once per row and group the lines into loads numbered by device line; where a MaxCmdLength is
 * given, it decides how many lines fit in one command. The two monochrome conversions reduce a
 * picture to pure black and white, which is what GetLineData tests. The rest splits barcode data
 * into numbered blocks, holds the barcode tables, and sends the short fixed print sequences that
 * pause, cut and test the print width.
 */
#include "untPrintGraphics.h"

#include "Exceptions.h"
#include "LangUtils.h"
#include "untDriver.h"

#include <QImageReader>
#include <QThread>

#include <algorithm>
#include <vector>

int ColorToInt(QRgb Color)
{
    return qRed(Color) + qGreen(Color) + qBlue(Color);
}

int GetPixelColor(const QImage &Image, int X, int Y)
{
    const QRgb c = Image.pixel(X, Y);
    // Squaring weighs a bright channel more than a plain sum does: (255,0,0) gives 65025 and
    // (128,128,128) gives 49152, so the pure red counts as the brighter one.
    return qRed(c) * qRed(c) + qGreen(c) * qGreen(c) + qBlue(c) * qBlue(c);
}

double GetAvColor(const QImage &Image)
{
    const qint64 count = qint64(Image.width()) * Image.height();
    if (count == 0)
        return 0;
    qint64 sum = 0;
    for (int y = 0; y < Image.height(); ++y)
        for (int x = 0; x < Image.width(); ++x)
            sum += GetPixelColor(Image, x, y);
    return double(sum) / double(count);
}

static bool IsBlack(const QImage &Image, int X, int Y)
{
    // Only the colour bytes are tested and alpha is masked off, so a transparent black pixel
    // counts as black and any non-zero colour byte counts as white.
    return (Image.pixel(X, Y) & 0xFFFFFFu) == 0;
}

QByteArray GetLineData(const QImage &Image, int Row, bool Wide, bool Cut)
{
    int n = Wide ? WideLineBytes : NarrowLineBytes;
    // Cut keeps only the bytes that cover the width, rounded up: a 100-dot picture gives 13 bytes,
    // Wide or not.
    if (Cut)
        n = std::min(n, (Image.width() + 7) / 8);
    QByteArray line(n, '\0');
    for (int c = 0; c < n; ++c) {
        quint8 byte = 0;
        for (int i = 0; i < 8; ++i) {
            const int x = 8 * c + i;
            // Columns past the picture's width stay 0, so a narrow picture is padded with white up
            // to 40 or 64 bytes.
            if (x < Image.width() && IsBlack(Image, x, Row))
                byte |= quint8(1u << i);
        }
        line[c] = char(byte);
    }
    return line;
}

static void Report(const TProgressProc &Progress, int Step)
{
    if (Progress)
        Progress(Step);
}

static QImage ToOneBit(const QImage &Image)
{
    // The input already holds only pure black and white, so the threshold mapping turns each pixel
    // straight into its bit.
    return Image.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither | Qt::AvoidDither);
}

QImage MonochromeImage(const QImage &Image, const TProgressProc &Progress)
{
    QImage result = Image.convertToFormat(QImage::Format_RGB32);
    // The mean is taken over squared sums, the same measure GetPixelColor returns, so both sides
    // of the comparison are on one scale.
    const double mean = GetAvColor(result);
    for (int x = 0; x < result.width(); ++x) {
        Report(Progress, x);
        for (int y = 0; y < result.height(); ++y)
            result.setPixel(x, y, mean > GetPixelColor(result, x, y) ? 0xFF000000u : 0xFFFFFFFFu);
    }
    return ToOneBit(result);
}

QImage MonochromeImage2(const QImage &Image, const TProgressProc &Progress)
{
    const QImage source = Image.convertToFormat(QImage::Format_RGB32);
    const int w = source.width();
    const int h = source.height();
    // Pass 1 decides every pixel from the unchanged picture; pass 2 paints.
    std::vector<bool> black(size_t(w) * size_t(h), false);
    // Starting at 1 and skipping the last column and row keeps every 3×3 neighbourhood inside the
    // picture; the skipped pixels stay false and are painted white in pass 2.
    for (int x = 1; x < w; ++x) {
        Report(Progress, x);
        for (int y = 1; y < h; ++y) {
            if (x == w - 1 || y == h - 1)
                continue;
            int s = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    if (dx != 0 || dy != 0)
                        s += ColorToInt(source.pixel(x + dx, y + dy));
            // The test s > 8 × centre compares the centre with the neighbours' mean without
            // dividing, using plain sums rather than squares; eight neighbours at 600 give 4800
            // against a centre of 500 × 8 = 4000, so the pixel becomes black.
            black[size_t(y) * size_t(w) + size_t(x)] = s > 8 * ColorToInt(source.pixel(x, y));
        }
    }
    // Row 0 and column 0 are never written, so they reach ToOneBit with their source colour.
    QImage result = source;
    for (int x = 1; x < w; ++x) {
        // Progress continues after the width, so pass 1 reports 1..width−1 and pass 2 reports
        // width+1..2·width−1.
        Report(Progress, w + x);
        for (int y = 1; y < h; ++y)
            result.setPixel(x, y, black[size_t(y) * size_t(w) + size_t(x)] ? 0xFF000000u : 0xFFFFFFFFu);
    }
    return ToOneBit(result);
}

QList<TLineLoad> PlanLineLoad(const QImage &Image, bool Wide)
{
    QList<TLineLoad> loads;
    const int rows = std::min(Image.height(), MaxGraphicsLines);
    for (int r = 0; r < rows; ++r)
        loads.append({r + 1, GetLineData(Image, r, Wide, false), r});
    return loads;
}

QList<TLineLoad> PlanLineLoadEx(const QImage &Image, int FirstLine)
{
    QList<TLineLoad> loads;
    for (int r = 0; r < Image.height(); ++r)
        loads.append({r + FirstLine, GetLineData(Image, r, false, false), r});
    return loads;
}

static void CheckLinesPerCommand(int Lines, int MaxCmdLength)
{
    if (Lines <= 0)
        throw Exception(GetRes("Максимальная длина команды (%1 байт) не вмещает ни одной строки графики")
                            .arg(MaxCmdLength));
}

QList<TLineLoad> PlanBlockLoad(const QImage &Image, int MaxCmdLength, int FirstDrawLine)
{
    // 10 bytes of MaxCmdLength are not counted for lines: 250 gives 6 lines per command, and
    // anything under 50 gives 0 and the exception.
    const int k = (MaxCmdLength - 10) / NarrowLineBytes;
    CheckLinesPerCommand(k, MaxCmdLength);
    QList<TLineLoad> loads;
    // For example, height 15 with 6 lines per command gives loads at rows 0, 6 and 12 holding 6, 6
    // and 3 lines, numbered FirstDrawLine, +6 and +12. An empty picture gives no loads.
    for (int r = 0; r < Image.height();) {
        TLineLoad load{r + FirstDrawLine, {}, r};
        for (int i = 0; i < k && r < Image.height(); ++i, ++r)
            load.LineData += GetLineData(Image, r, false, false);
        loads.append(load);
    }
    return loads;
}

TLineLoad PlanOneCommandLoad(const QImage &Image, int FirstLine)
{
    // A single load from row 0 with every line joined; nothing here checks its size against a
    // command length.
    TLineLoad load{FirstLine, {}, 0};
    for (int r = 0; r < Image.height(); ++r)
        load.LineData += GetLineData(Image, r, false, false);
    return load;
}

QList<TGraphics512Block> PlanGraphics512Load(const QImage &Image, bool Wide, int FirstLine, int MaxCmdLength)
{
    // Every line has the length of row 0's cut line, which depends only on the width; a zero-width
    // picture gives 0, so k is 0 and CheckLinesPerCommand raises.
    const int length = int(GetLineData(Image, 0, Wide, true).size());
    const int k = length > 0 ? (MaxCmdLength - 12) / length : 0;
    CheckLinesPerCommand(k, MaxCmdLength);
    QList<TGraphics512Block> blocks;
    const int h = Image.height();
    // p and e are 1-based rows. For example, width 100 (13 bytes) with MaxCmdLength 250 gives k =
    // 238 div 13 = 18; height 40 then gives blocks of 18, 18 and 4 lines starting at FirstLine,
    // FirstLine+18 and FirstLine+36.
    for (int p = 1; p <= h;) {
        const int e = std::min(p + k - 1, h);
        TGraphics512Block block{p + FirstLine - 1, length, e - p + 1, {}};
        for (int r = p - 1; r <= e - 1; ++r)
            block.LineData += GetLineData(Image, r, Wide, true);
        blocks.append(block);
        p = e + 1;
    }
    return blocks;
}

QImage LoadPicture(const QString &FileName)
{
    QImageReader reader(FileName);
    // read returns a null image on failure, and errorString then gives the reason.
    QImage image = reader.read();
    if (image.isNull())
        throw Exception(GetRes("Не удалось загрузить изображение из файла \"%1\": %2")
                            .arg(FileName, reader.errorString()));
    return image;
}

QList<QByteArray> SplitBarcodeBlocks(const QByteArray &Data)
{
    // The block count is rounded up: 130 bytes need 3 blocks (64, 64, 2), and the limit is 256 ×
    // 64 = 16384 bytes. Empty data gives no blocks.
    const qsizetype count = (Data.size() + BarcodeBlockSize - 1) / BarcodeBlockSize;
    if (count > MaxBarcodeBlocks)
        throw Exception(GetRes("Файл слишком велик: %1 байт, можно загрузить не более %2 байт")
                            .arg(Data.size())
                            .arg(MaxBarcodeBlocks * BarcodeBlockSize));
    QList<QByteArray> blocks;
    for (qsizetype i = 0; i < Data.size(); i += BarcodeBlockSize)
        blocks.append(Data.mid(i, BarcodeBlockSize));
    return blocks;
}

const QList<TBarcode> &BarcodePrinterTypes()
{
    // The codes are not consecutive, so a row's position in the list is not its BarcodeType; Code
    // is.
    static const QList<TBarcode> types = {
        {0, "UPC-A"},
        {1, "UPC-E"},
        {2, "EAN13 (JAN)"},
        {3, "EAN8 (JAN)"},
        {4, "CODE39"},
        {5, "ITF"},
        {6, "CODABAR"},
        {7, "CODE93"},
        {8, "CODE128"},
        {10, "PDF417"},
        {11, "GS1 Omnidirectional"},
        {12, "GS1 Truncated"},
        {13, "GS1 Limited"},
        {14, "GS1 Expanded"},
        {15, "GS1 Stacked"},
        {16, "GS1 Stacked Omnidirectional"},
        {17, "GS1 Expanded Stacked"},
        {20, "CODE32"},
    };
    return types;
}

const QList<TBarcodeParams> &BarcodeSamples()
{
    static const QList<TBarcodeParams> samples = {
        {"UPC-A: ", "123456789012", 0},
        {"UPC-E: ", "123456789012", 1},
        {"EAN13: ", "123456789012", 2},
        {"EAN8: ", "1234567", 3},
        {"CODE39: ", "123456789012", 4},
        {"ITF25: ", "123456789012", 5},
        {"CODABAR: ", "A123456789012D", 6},
        {"CODE93: ", "123456789012", 7},
        {"CODE128: ", "123456789012", 8},
        {"PDF417: ", "123456789012", 10},
        {"GS1 DataBar Omnidirectional: ", "1234567890123", 11},
        {"GS1 DataBar Truncated: ", "1234567890123", 12},
        {"GS1 DataBar Limited: ", "1234567890123", 13},
        {"GS1 DataBar Expanded: ", "123456789012", 14},
        {"GS1 DataBar Stacked: ", "1234567890123", 15},
        {"GS1 DataBar Stacked Omnidirectional: ", "1234567890123", 16},
        {"GS1 DataBar Expanded Stacked: ", "123456789012", 17},
    };
    return samples;
}

QStringList BarcodeGraphTypeNames()
{
    // N_ only marks a text for translation; every name goes through GetRes when the list is built,
    // so it follows the current language.
    static const char *const names[] = {
        N_("0. Code128A (только линии)"), N_("1. Code128B (только линии)"),
        N_("2. Code128C (только линии)"), N_("3. QR Code (только графика)"),
        "4. Code128 auto",                "5. Code39",
        "6. Code93",                      "7. ITF14",
        "8. UPCA",                        "9. UPCE",
        N_("10. PDF417 (только графика)"), N_("11. AZTEC (только графика)"),
        "12. ITF 2 of 5 Interleaved",
    };
    QStringList list;
    for (const char *name : names)
        list.append(GetRes(name));
    return list;
}

void PrintPause(int Ms)
{
    // A zero or negative value means no pause. msleep blocks the calling thread, so the window
    // does not redraw while it sleeps.
    if (Ms > 0)
        QThread::msleep(ulong(Ms));
}

void CutReceipt(TDriver &Driver, int PauseBeforeMs, int PauseAfterMs)
{
    PrintPause(PauseBeforeMs);
    // The ribbon flags stay as set here after the call, so a caller that needs other values must
    // set them again.
    Driver.setUseJournalRibbon(false);
    Driver.setUseReceiptRibbon(true);
    Driver.setUseSlipDocument(false);
    Driver.setStringQuantity(10);
    TDriver::Check(Driver.FeedDocument());
    Driver.setCutType(true);
    TDriver::Check(Driver.CutCheck());
    PrintPause(PauseAfterMs);
}

void PrintMaxWidthGraph(TDriver &Driver)
{
    PrintPause(100);
    // 640 dots, wider than any printer, so that the printer's own limit shows.
    Driver.setLineData(QByteArray(80, char(0xFF)));
    for (int line = 1; line <= 10; ++line) {
        Driver.setLineNumber(line);
        TDriver::Check(Driver.LoadLineData());
    }
    Driver.setFirstLineNumber(1);
    Driver.setLastLineNumber(10);
    TDriver::Check(Driver.Draw());
}

void PrintMaxWidthLine(TDriver &Driver, int PauseAfterMs)
{
    Driver.setFontType(1);
    // The metrics call fills PrintWidth for font 1, so it must come before the width is read; e.g.
    // a width of 576 dots gives 72 bytes of 0xFF.
    TDriver::Check(Driver.GetFontMetrics());
    const int width = Driver.PrintWidth() / 8;
    Driver.setLineNumber(10);
    Driver.setLineData(QByteArray(width, char(0xFF)));
    TDriver::Check(Driver.PrintLine());
    PrintPause(PauseAfterMs);
}

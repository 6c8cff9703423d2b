#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class TDriver;

// What the graphics printing pages compute on the computer before they talk to the device:
// printer raster lines of a picture, its black-and-white conversions, the commands that load
// it into the device's graphics memory, the blocks of a two-dimensional barcode's data, and the
// barcode tables. Planners return the commands to send, so that they can be checked without a
// device or a widget.

// Progress of a long computation: the step reached.
using TProgressProc = std::function<void(int Step)>;

// Red + green + blue bytes of the colour (0..765).
int ColorToInt(QRgb Color);
// Red² + green² + blue² of the pixel (0..195075).
int GetPixelColor(const QImage &Image, int X, int Y);
// Mean brightness of every pixel; 0 for an empty picture. Summed in 64 bits, so that large
// pictures do not overflow.
double GetAvColor(const QImage &Image);

// Bytes per raster line of the extended buffer (320 dots) and of the graphics-512 buffer.
inline constexpr int NarrowLineBytes = 40;
inline constexpr int WideLineBytes = 64;

// The raster line of a row: byte c holds pixels 8c..8c+7, the leftmost in bit 0; a bit is set
// for a pure black pixel only. Wide gives 64 bytes instead of 40; Cut shortens the line to the
// bytes that hold the picture's columns.
QByteArray GetLineData(const QImage &Image, int Row, bool Wide, bool Cut);

// Conversion by the mean brightness: darker than the mean becomes black, the rest white; the
// result has one bit per pixel. Progress runs over the columns (range = width).
QImage MonochromeImage(const QImage &Image, const TProgressProc &Progress = {});
// Conversion by the neighbourhood: a pixel darker than the mean of its eight neighbours becomes
// black; the last row and column become white, the first row and column keep their colour up
// to the one-bit switch. Progress range = 2 × width.
QImage MonochromeImage2(const QImage &Image, const TProgressProc &Progress = {});

// One load of raster lines: the device line number of the first line and the lines' bytes.
struct TLineLoad
{
    int LineNumber = 0;
    QByteArray LineData;
    int Row = 0; // the picture row (0-based) of the first line
};

// Graphics memory lines of the line-by-line load.
inline constexpr int MaxGraphicsLines = 200;

// Line by line (LoadLineData): rows 0..min(height, 200) − 1 as lines 1.., 40 or 64 bytes each.
QList<TLineLoad> PlanLineLoad(const QImage &Image, bool Wide);
// Line by line (LoadLineDataEx): every row as a 40-byte line, numbered from FirstLine.
QList<TLineLoad> PlanLineLoadEx(const QImage &Image, int FirstLine);
// Block mode (LoadLineDataEx): (MaxCmdLength − 10) div 40 lines per command, numbered from
// FirstDrawLine. A command length that holds no whole line raises an Exception before any
// command is planned.
QList<TLineLoad> PlanBlockLoad(const QImage &Image, int MaxCmdLength, int FirstDrawLine);
// The whole picture in one command (WideLoadLineData): every row's 40-byte line, joined.
TLineLoad PlanOneCommandLoad(const QImage &Image, int FirstLine);

// One command of the graphics-512 load.
struct TGraphics512Block
{
    int FirstLineNumber = 0;
    int LineLength = 0; // bytes per line
    int LineCount = 0;
    QByteArray LineData;
};
// Graphics-512 load: cut lines of LineLength bytes, (MaxCmdLength − 12) div LineLength lines per
// command, the first numbered FirstLine. Raises an Exception when no whole line fits.
QList<TGraphics512Block> PlanGraphics512Load(const QImage &Image, bool Wide, int FirstLine, int MaxCmdLength);

// Loads a bitmap file; raises an Exception naming the file when it cannot be read as a picture.
QImage LoadPicture(const QString &FileName);

// Two-dimensional barcode data goes to the device in blocks of this size, numbered 0..255.
inline constexpr int BarcodeBlockSize = 64;
inline constexpr int MaxBarcodeBlocks = 256;
// The data in blocks (the last one holds the rest). Data that needs more blocks than the
// numbering allows raises an Exception, so that nothing is loaded.
QList<QByteArray> SplitBarcodeBlocks(const QByteArray &Data);

// One row of a barcode type list: the driver's BarcodeType and its name.
struct TBarcode
{
    int Code = 0;
    const char *Name = "";
};
// One sample of the "print all" run of the printer's barcodes.
struct TBarcodeParams
{
    const char *Caption = "";
    const char *Data = "";
    int BarcodeType = 0;
};
// The barcode types the printer draws itself, in list order.
const QList<TBarcode> &BarcodePrinterTypes();
// The samples of the "print all" run, in print order.
const QList<TBarcodeParams> &BarcodeSamples();
// The barcode types the driver renders ("Штрихкод"): the item index is the type.
QStringList BarcodeGraphTypeNames();

// Pauses on the user-interface thread between print commands, as the printer needs them.
void PrintPause(int Ms);
// Feeds 10 lines of the receipt ribbon and cuts it in full; the pauses come before and after.
// A non-zero result ends the calling handler silently.
void CutReceipt(TDriver &Driver, int PauseBeforeMs, int PauseAfterMs);
// Ten lines of 640 dots drawn from graphics lines 1..10, after a pause of 100 ms.
void PrintMaxWidthGraph(TDriver &Driver);
// A full-width line (the width of font 1) printed 10 times; then the pause.
void PrintMaxWidthLine(TDriver &Driver, int PauseAfterMs);

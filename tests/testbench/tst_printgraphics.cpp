/*
 * Tests the routines that turn a picture into printer data. GetLineData packs one row into bytes,
 * and GetAvColor averages brightness. MonochromeImage and MonochromeImage2 reduce a picture to one
 * bit per pixel. The Plan functions split the rows into numbered loads or blocks sized to the room
 * a command has, and the barcode helpers split data into blocks and list the printer's barcode
 * types and samples. Pictures come from the picture helper, and each expected byte string is
 * worked out from where the black pixels fall.
 */
#include "Exceptions.h"
#include "untPrintGraphics.h"

#include <QTest>

namespace {

// A white picture with the given pixels black.
QImage picture(int width, int height, const QList<QPoint> &black = {})
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    for (const QPoint &p : black)
        image.setPixel(p, 0xFF000000u);
    return image;
}

// Gives the loads' line numbers in the list's order, so one comparison checks both the numbering
// and the count.
QList<int> lineNumbers(const QList<TLineLoad> &loads)
{
    QList<int> numbers;
    for (const TLineLoad &load : loads)
        numbers << load.LineNumber;
    return numbers;
}

} // namespace

class TestPrintGraphics : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rasterLine_data()
    {
        QTest::addColumn<QImage>("image");
        QTest::addColumn<bool>("wide");
        QTest::addColumn<bool>("cut");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("black at 0, 3, 9 of 10, cut")
            << picture(10, 1, {{0, 0}, {3, 0}, {9, 0}}) << false << true << QByteArray::fromHex("0902");
        QByteArray uncut(40, '\0');
        uncut[12] = char(0x0F);
        QTest::newRow("100 px uncut: 40 bytes, pixels 96..99 in byte 12")
            << picture(100, 1, {{96, 0}, {97, 0}, {98, 0}, {99, 0}}) << false << false << uncut;
        // Cut gives 100 pixels the 13 bytes they fill (12 full bytes plus 4 bits); uncut pads the
        // row to 40 bytes.
        QTest::newRow("100 px cut: 13 bytes") << picture(100, 1) << false << true << QByteArray(13, '\0');
        QTest::newRow("wide uncut: 64 bytes") << picture(8, 1, {{7, 0}}) << true << false
                                             << QByteArray(1, char(0x80)) + QByteArray(63, '\0');
        // 600 pixels would need 75 bytes, but a wide line never grows past 64.
        QTest::newRow("wide cut stays within 64 bytes") << picture(600, 1) << true << true << QByteArray(64, '\0');
        QImage grey = picture(8, 1);
        grey.setPixel(0, 0, qRgb(1, 0, 0));
        grey.setPixel(1, 0, qRgb(0, 0, 0));
        // qRgb(1, 0, 0) stays white, so only pixel 1 is set and the byte is 0x02.
        QTest::newRow("only pure black counts") << grey << false << true << QByteArray(1, char(0x02));
    }

    void rasterLine()
    {
        QFETCH(QImage, image);
        QFETCH(bool, wide);
        QFETCH(bool, cut);
        QFETCH(QByteArray, expected);
        QCOMPARE(GetLineData(image, 0, wide, cut), expected);
    }

    void rasterLineOfAOneBitPicture()
    {
        // After conversion to one bit per pixel the bit order is unchanged: pixel 2 gives 0x04 and
        // pixel 15 gives bit 7 of the second byte.
        QImage mono = picture(16, 1, {{2, 0}, {15, 0}}).convertToFormat(QImage::Format_Mono);
        QCOMPARE(GetLineData(mono, 0, false, true), QByteArray::fromHex("0480"));
    }

    void meanBrightnessOfALargePicture()
    {
        // 2000 × 2000 white pixels sum to 7.8e11, far beyond 32 bits.
        QImage image(2000, 2000, QImage::Format_RGB32);
        image.fill(Qt::white);
        // Every pixel is the same, so the mean equals one pixel's value; 4e6 pixels times 195075
        // makes the sum that would overflow 32 bits. An empty picture gives 0 instead of dividing
        // by zero.
        QCOMPARE(GetAvColor(image), 195075.0);
        QCOMPARE(GetAvColor(QImage()), 0.0);
    }

    void conversion1()
    {
        QImage uniform(5, 4, QImage::Format_RGB32);
        uniform.fill(qRgb(90, 90, 90));
        const QImage white = MonochromeImage(uniform);
        QCOMPARE(white.format(), QImage::Format_Mono);
        for (int y = 0; y < 4; ++y)
            QCOMPARE(GetLineData(white, y, false, true), QByteArray(1, '\0'));

        QImage image(4, 1, QImage::Format_RGB32);
        image.setPixel(0, 0, qRgb(10, 10, 10));
        image.setPixel(1, 0, qRgb(200, 200, 200));
        image.setPixel(2, 0, qRgb(60, 60, 60));
        image.setPixel(3, 0, qRgb(250, 250, 250));
        int steps = 0;
        const QImage result = MonochromeImage(image, [&](int) { ++steps; });
        // Of the four greys 10, 200, 60 and 250, only the two darkest turn black, which gives 0x05
        // (bits 0 and 2).
        QCOMPARE(GetLineData(result, 0, false, true), QByteArray(1, char(0x05)));
        // The progress callback is called four times for this 4 × 1 picture.
        QCOMPARE(steps, 4);
    }

    void conversion2()
    {
        // Black border, grey inside, one dark pixel in the middle.
        QImage image(5, 5, QImage::Format_RGB32);
        image.fill(qRgb(128, 128, 128));
        for (int i = 0; i < 5; ++i) {
            image.setPixel(i, 0, 0xFF000000u);
            image.setPixel(0, i, 0xFF000000u);
            image.setPixel(i, 4, 0xFF000000u);
            image.setPixel(4, i, 0xFF000000u);
        }
        image.setPixel(2, 2, qRgb(20, 20, 20));
        int last = -1;
        const QImage result = MonochromeImage2(image, [&](int step) { last = step; });
        QCOMPARE(result.format(), QImage::Format_Mono);
        // The last progress value reported for this 5 × 5 picture is 9.
        QCOMPARE(last, 2 * 5 - 1);
        // The first row and column keep their black; the last row and column turn white; the
        // dark middle pixel is darker than its neighbours' mean.
        QCOMPARE(GetLineData(result, 0, false, true), QByteArray(1, char(0x1F)));
        QCOMPARE(GetLineData(result, 2, false, true), QByteArray(1, char(0x05)));
        QCOMPARE(GetLineData(result, 4, false, true), QByteArray(1, char(0x01)));
        QCOMPARE(GetLineData(result, 1, false, true), QByteArray(1, char(0x01)));
    }

    void lineLoadStopsAt200Lines()
    {
        // 300 rows, but only 200 loads, numbered from 1; an uncut row is 40 bytes, a wide one 64.
        const QList<TLineLoad> loads = PlanLineLoad(picture(10, 300), false);
        QCOMPARE(loads.size(), 200);
        QCOMPARE(loads.first().LineNumber, 1);
        QCOMPARE(loads.last().LineNumber, 200);
        QCOMPARE(loads.first().LineData.size(), 40);
        QCOMPARE(PlanLineLoad(picture(10, 3), true).first().LineData.size(), 64);
    }

    void lineLoadExStartsAtTheFirstLine()
    {
        QCOMPARE(lineNumbers(PlanLineLoadEx(picture(10, 3), 7)), (QList<int>{7, 8, 9}));
    }

    void blockLoad()
    {
        // (250 − 10) div 40 = 6 lines per command.
        const QImage image = picture(10, 13, {{0, 12}});
        // 13 rows at 6 per command give loads of 6, 6 and 1 rows, numbered 5, 11 and 17. The last
        // holds row 12 alone.
        const QList<TLineLoad> loads = PlanBlockLoad(image, 250, 5);
        QCOMPARE(lineNumbers(loads), (QList<int>{5, 11, 17}));
        QCOMPARE(loads[0].LineData.size(), 240);
        QCOMPARE(loads[1].LineData.size(), 240);
        QCOMPARE(loads[2].LineData, GetLineData(image, 12, false, false));
    }

    void blockLoadWithoutRoomForALineIsRefused()
    {
        // (49 − 10) div 40 = 0 rows per command, so this is refused; 50 leaves room for exactly
        // one row, so 2 rows give 2 loads.
        QVERIFY_THROWS_EXCEPTION(Exception, PlanBlockLoad(picture(10, 13), 49, 1));
        QCOMPARE(PlanBlockLoad(picture(10, 2), 50, 1).size(), 2);
    }

    void oneCommandLoad()
    {
        // All 3 rows go into one load of 3 × 40 bytes. Pixel (1, 2) lands in byte 2 × 40 + 0 = 80
        // as bit 1.
        const TLineLoad load = PlanOneCommandLoad(picture(10, 3, {{1, 2}}), 4);
        QCOMPARE(load.LineNumber, 4);
        QCOMPARE(load.LineData.size(), 120);
        QCOMPARE(load.LineData.at(80), char(0x02));
    }

    void graphics512()
    {
        // (140 − 12) div 64 = 2 lines per command.
        const QImage image = picture(600, 5);
        // 5 rows at 2 per block give blocks starting at rows 10, 12 and 14. Each line is 64 bytes,
        // because a 600-pixel wide line is capped there.
        const QList<TGraphics512Block> blocks = PlanGraphics512Load(image, true, 10, 140);
        QCOMPARE(blocks.size(), 3);
        const int expected[3][2] = {{10, 2}, {12, 2}, {14, 1}};
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(blocks[i].FirstLineNumber, expected[i][0]);
            QCOMPARE(blocks[i].LineCount, expected[i][1]);
            QCOMPARE(blocks[i].LineLength, 64);
            QCOMPARE(blocks[i].LineData.size(), 64 * expected[i][1]);
        }
        // A narrow 100-pixel line is 13 bytes long.
        QCOMPARE(PlanGraphics512Load(picture(100, 1), false, 1, 256).first().LineLength, 13);
        // (75 − 12) div 64 = 0 lines per block, so this is refused.
        QVERIFY_THROWS_EXCEPTION(Exception, PlanGraphics512Load(image, true, 1, 75));
    }

    void barcodeBlocks()
    {
        QByteArray data(130, 'a');
        data[129] = 'z';
        // 130 bytes split into 64, 64 and the last 2 bytes, "az".
        const QList<QByteArray> blocks = SplitBarcodeBlocks(data);
        QCOMPARE(blocks.size(), 3);
        QCOMPARE(blocks[0].size(), 64);
        QCOMPARE(blocks[1].size(), 64);
        QCOMPARE(blocks[2], QByteArray("az"));
        QVERIFY(SplitBarcodeBlocks({}).isEmpty());
        // 256 full blocks are accepted; one byte more needs a 257th block and throws.
        QCOMPARE(SplitBarcodeBlocks(QByteArray(256 * 64, 'x')).size(), 256);
        QVERIFY_THROWS_EXCEPTION(Exception, SplitBarcodeBlocks(QByteArray(256 * 64 + 1, 'x')));
    }

    void barcodeTables()
    {
        const QList<TBarcode> &types = BarcodePrinterTypes();
        QCOMPARE(types.size(), 18);
        QList<int> codes;
        for (const TBarcode &type : types)
            codes << type.Code;
        // The codes skip 9, 18 and 19, so 18 types end at 20.
        QCOMPARE(codes, (QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 15, 16, 17, 20}));
        QCOMPARE(QLatin1String(types.last().Name), QLatin1String("CODE32"));

        const QList<TBarcodeParams> &samples = BarcodeSamples();
        QCOMPARE(samples.size(), 17);
        QCOMPARE(QLatin1String(samples[6].Caption), QLatin1String("CODABAR: "));
        QCOMPARE(QLatin1String(samples[6].Data), QLatin1String("A123456789012D"));
        QCOMPARE(samples[9].BarcodeType, 10);
        QCOMPARE(QLatin1String(samples[16].Caption), QLatin1String("GS1 DataBar Expanded Stacked: "));
        QCOMPARE(BarcodeGraphTypeNames().size(), 13);
        QCOMPARE(BarcodeGraphTypeNames().at(12), QStringLiteral("12. ITF 2 of 5 Interleaved"));
    }
};

QTEST_GUILESS_MAIN(TestPrintGraphics)
#include "tst_printgraphics.moc"

/*
 * Tests the page that prints barcodes with the printer's own barcode command, one chosen type or
 * all samples in a run. After a successful barcode the page feeds and cuts when the cut box is
 * checked, then reads font metrics and prints a full-width line. Model parameter reads are
 * filtered out of the call lists, since their count is not what these tests check. Each test gets
 * a reset device and a fresh page.
 */
#include "ExceptionGuard.h"
#include "PageTest.h"
#include "TempHome.h"
#include "VelmoEmulator.h"
#include "fmuPrintBarcodePrinter.h"
#include "untDriver.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

using namespace PageTest;

class TestFmPrintBarcodePrinter : public QObject
{
    Q_OBJECT

    TempHome m_home;
    TfmPrintBarcodePrinter *m_page = nullptr;

    // Drops every ReadModelParamValue entry and keeps the order of the other calls.
    static QStringList withoutParamReads(QStringList names)
    {
        names.removeAll("ReadModelParamValue");
        return names;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
    }

    void init()
    {
        resetDevice();
        m_page = new TfmPrintBarcodePrinter;
        m_page->show();
    }

    void cleanup()
    {
        delete m_page;
        m_page = nullptr;
    }

    void controls()
    {
        QCOMPARE(m_page->objectName(), QStringLiteral("fmPrintBarcodePrinter"));
        QCOMPARE(m_page->cbBarcodeType->count(), 18);
        QCOMPARE(m_page->cbBarcodeType->currentText(), QStringLiteral("UPC-A"));
        QCOMPARE(m_page->cbBarcodeType->itemText(2), QStringLiteral("EAN13 (JAN)"));
        QVERIFY(m_page->chbCutPaper->isChecked());
        QVERIFY(m_page->chbPrintMaxWidth->isChecked());
    }

    void code32SendsType20ThenCutsThenPrintsTheWidth()
    {
        // CODE32 is chosen by its text and goes to the device as type 20.
        m_page->cbBarcodeType->setCurrentIndex(m_page->cbBarcodeType->findText("CODE32"));
        m_page->seFontType->setValue(2);
        m_page->seHRIPosition->setValue(1);
        m_page->btnPrintBarcode->click();
        // Here the cut comes before the width line: barcode, feed, cut, then font metrics and the
        // line.
        QCOMPARE(withoutParamReads(world().callNames()),
                 (QStringList{"PrintBarcodeUsingPrinter", "FeedDocument", "CutCheck", "GetFontMetrics", "PrintLine"}));
        const VelmoCall c = world().lastCall(VelmoId::PrintBarcodeUsingPrinter);
        QCOMPARE(c.resultCode, 0);
        QCOMPARE(c.input(VelmoId::BarcodeType), QVariant(20));
        QCOMPARE(c.input(VelmoId::HRIPosition), QVariant(1));
        QCOMPARE(c.input(VelmoId::FontType), QVariant(2));
        QCOMPARE(c.input(VelmoId::BarCode), QVariant("12345678901234567890"));
        // The width comes from font 1 whatever the HRI font.
        QCOMPARE(world().lastCall(VelmoId::GetFontMetrics).input(VelmoId::FontType), QVariant(1));
    }

    void printAllPrintsTheSamplesInOrder()
    {
        m_page->btnPrintAll->click();
        const QStringList names = withoutParamReads(world().callNames());
        // Each of the 17 samples makes three calls, a dash separator, a caption and the barcode,
        // and the run ends with the feed, cut and width line.
        QCOMPARE(names.size(), 17 * 3 + 4);
        QCOMPARE(names.mid(17 * 3), (QStringList{"FeedDocument", "CutCheck", "GetFontMetrics", "PrintLine"}));
        const QList<VelmoCall> strings = world().calls(VelmoId::PrintString);
        const QList<VelmoCall> barcodes = world().calls(VelmoId::PrintBarcodeUsingPrinter);
        QCOMPARE(strings.size(), 34);
        // The separator is 35 dashes, and each caption is the type name with ": ", so the caption
        // for sample n is string 2n+1; CODABAR at 13 is sample 6.
        QCOMPARE(strings[0].input(VelmoId::StringForPrinting), QVariant(QString(35, '-')));
        QCOMPARE(strings[1].input(VelmoId::StringForPrinting), QVariant("UPC-A: "));
        QCOMPARE(strings[13].input(VelmoId::StringForPrinting), QVariant("CODABAR: "));
        QList<int> types;
        for (const VelmoCall &c : barcodes) {
            types << c.input(VelmoId::BarcodeType).toInt();
            QCOMPARE(c.resultCode, 0);
        }
        // Types run 0 to 17 with 9 left out, which is why 17 samples cover 18 type numbers.
        QCOMPARE(types, (QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 15, 16, 17}));
        // Sample 6, CODABAR, sends start and stop letters around its digits, and sample 3 sends
        // seven digits.
        QCOMPARE(barcodes[6].input(VelmoId::BarCode), QVariant("A123456789012D"));
        QCOMPARE(barcodes[3].input(VelmoId::BarCode), QVariant("1234567"));
    }

    void aFailedCodabarStopsTheRun()
    {
        // The seventh barcode, CODABAR, returns 80; the run stops there, with no feed, cut or
        // width line after it.
        world().scriptResults(VelmoId::PrintBarcodeUsingPrinter, {0, 0, 0, 0, 0, 0, 80});
        m_page->btnPrintAll->click();
        const QStringList names = withoutParamReads(world().callNames());
        QCOMPARE(names.size(), 7 * 3);
        QCOMPARE(names.last(), QStringLiteral("PrintBarcodeUsingPrinter"));
        QCOMPARE(world().lastCall(VelmoId::PrintBarcodeUsingPrinter).input(VelmoId::BarcodeType), QVariant(6));
        QVERIFY(allButtonsEnabled(m_page));
    }
};

QTEST_MAIN(TestFmPrintBarcodePrinter)
#include "tst_fmuprintbarcodeprinter.moc"

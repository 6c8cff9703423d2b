/*
 * Tests the barcode page: how the mouse wheel acts over its boxes when the page sits in a
 * scrolling tab sheet, the captions and ranges of its controls, and the call sequences of its
 * three print buttons. A printed barcode is followed by a full-width line when that box is checked
 * and by a feed and cut when the cut box is checked, while a refused barcode stops the sequence.
 * The wheel guard is installed once for the whole run; each other test gets a reset device and a
 * new page.
 */
#include "ExceptionGuard.h"
#include "PageTest.h"
#include "TempHome.h"
#include "VelmoEmulator.h"
#include "WheelGuard.h"
#include "WheelTurn.h"
#include "fmuTabbedPage.h"
#include "fmuPrintBarcode.h"
#include "untDriver.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QSpinBox>
#include <QTest>

using namespace PageTest;

class TestFmPrintBarcode : public QObject
{
    Q_OBJECT

    TempHome m_home;
    TfmPrintBarcode *m_page = nullptr;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        TWheelGuard::Install(); // as the program does at start
    }

    void init()
    {
        resetDevice();
        m_page = new TfmPrintBarcode;
        m_page->show();
    }

    void cleanup()
    {
        delete m_page;
        m_page = nullptr;
    }

    // On its tab sheet, lower than the page: a wheel turn over a box without the focus scrolls
    // the sheet and leaves the box's value; with the focus the box takes it.
    void wheelOverABoxWithoutFocusScrollsTheSheet_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("barcode type") << "cbBarcodeType";
        QTest::newRow("bar width") << "seBarWidth";
    }

    void wheelOverABoxWithoutFocusScrollsTheSheet()
    {
        QFETCH(QString, name);
        // The tabbed page puts the barcode page into a scroll area on tab 0, and that scroll area
        // is the sheet the wheel should move.
        TfmTabbedPage group;
        group.AddPage(m_page);
        // 300 pixels tall is lower than the page, which is what lets the sheet scroll.
        group.resize(500, 300);
        group.show();
        group.activateWindow();
        // The window must be active for setFocus and hasFocus to take effect.
        QVERIFY(QTest::qWaitForWindowActive(&group));
        auto *sheet = qobject_cast<QScrollArea *>(group.PageControl->widget(0));
        QVERIFY(sheet);
        auto *box = m_page->findChild<QWidget *>(name);
        QVERIFY(box);
        // Well inside the sheet, which can still scroll down.
        sheet->ensureWidgetVisible(box, 0, 100);
        QScrollBar *bar = sheet->verticalScrollBar();
        // If the sheet were already at its bottom, a wheel turn could not show that it scrolled.
        QVERIFY(bar->value() < bar->maximum());
        // Mid-range values, so a single wheel step would visibly change either box if the box took
        // it.
        m_page->seBarWidth->setValue(3);
        m_page->cbBarcodeType->setCurrentIndex(2);
        // The focus goes to another control so the box under the mouse does not hold it.
        m_page->edtBarcode->setFocus();
        const int top = bar->value();
        const QVariant value = boxValue(box);

        // -120 is one notch downward; without the focus the sheet moves and the box keeps its
        // value and does not take the focus.
        turnWheel(box, -120);
        QCOMPARE(boxValue(box), value);
        QVERIFY(bar->value() > top);
        QVERIFY(!box->hasFocus());

        // Once the box holds the focus, the same notch changes its value and the sheet stays where
        // it was.
        box->setFocus();
        const int focusedAt = bar->value();
        turnWheel(box, -120);
        QVERIFY(boxValue(box) != value);
        QCOMPARE(bar->value(), focusedAt);
        // AddPage made the group the page's parent; detaching it before the group goes out of
        // scope keeps cleanup the only owner that deletes it.
        m_page->setParent(nullptr); // the fixture deletes it
    }

    void controls()
    {
        QCOMPARE(m_page->objectName(), QStringLiteral("fmPrintBarcode"));
        QCOMPARE(m_page->edtBarcode->text(), QStringLiteral("12345678901234567890"));
        QCOMPARE(m_page->seLineNumber->maximum(), 1199);
        QCOMPARE(m_page->cbBarcodeType->count(), 13);
        QCOMPARE(m_page->cbBarcodeType->itemText(3), QStringLiteral("3. QR Code (только графика)"));
        QCOMPARE(m_page->cbBarcodeAlignment->count(), 3);
        QCOMPARE(m_page->cbBarcodeAlignment->itemText(2), QStringLiteral("Вправо"));
        QCOMPARE(m_page->cbPrintBarcodeText->itemText(3), QStringLiteral("под и над штрихкодом"));
        QVERIFY(m_page->chbCutPaper->isChecked());
        QVERIFY(!m_page->chbPrintMaxWidth->isChecked());
    }

    void graphicsThenMaxWidthThenCut()
    {
        m_page->chbPrintMaxWidth->setChecked(true);
        // Type 10 of the thirteen in the box, with right alignment and text mode 1, so each choice
        // can be seen among the sent values.
        m_page->cbBarcodeType->setCurrentIndex(10);
        m_page->cbBarcodeAlignment->setCurrentIndex(2);
        m_page->cbPrintBarcodeText->setCurrentIndex(1);
        m_page->seFirstLineNumber->setValue(20);
        m_page->btnPrintBarcodeGraph->click();
        // The graphics barcode is followed by ten line loads for the full-width line, one Draw,
        // then the feed and cut.
        QStringList expected{"PrintBarcodeGraph"};
        for (int i = 0; i < 10; ++i)
            expected << "LoadLineData";
        expected << "Draw" << "FeedDocument" << "CutCheck";
        QCOMPARE(world().callNames(), expected);
        const VelmoCall barcode = world().lastCall(VelmoId::PrintBarcodeGraph);
        QCOMPARE(barcode.input(VelmoId::UseReceiptRibbon), QVariant(true));
        QCOMPARE(barcode.input(VelmoId::BarcodeType), QVariant(10));
        QCOMPARE(barcode.input(VelmoId::BarcodeAlignment), QVariant(2));
        QCOMPARE(barcode.input(VelmoId::PrintBarcodeText), QVariant(1));
        QCOMPARE(barcode.input(VelmoId::FirstLineNumber), QVariant(20));
        QCOMPARE(barcode.input(VelmoId::LineNumber), QVariant(100));
        const QList<VelmoCall> lines = world().calls(VelmoId::LoadLineData);
        // Every loaded line is solid, 80 bytes of 0xFF, and the last load is line number 10.
        QCOMPARE(lines.first().input(VelmoId::LineData), QVariant(QByteArray(80, char(0xFF))));
        QCOMPARE(lines.last().input(VelmoId::LineNumber), QVariant(10));
        QCOMPARE(world().lastCall(VelmoId::Draw).resultCode, 0);
        const VelmoCall feed = world().lastCall(VelmoId::FeedDocument);
        // The feed is ten lines on the receipt ribbon only, before the cut.
        QCOMPARE(feed.input(VelmoId::StringQuantity), QVariant(10));
        QCOMPARE(feed.input(VelmoId::UseJournalRibbon), QVariant(false));
        QCOMPARE(world().lastCall(VelmoId::CutCheck).input(VelmoId::CutType), QVariant(true));
        QVERIFY(allButtonsEnabled(m_page));
    }

    void lineThenMaxWidthLineThenCut()
    {
        m_page->chbPrintMaxWidth->setChecked(true);
        m_page->chbLineSwapBytes->setChecked(true);
        m_page->btnPrintBarcodeLine->click();
        QStringList names = world().callNames();
        // Model parameter reads are dropped because their number is not part of what is checked
        // here.
        names.removeAll("ReadModelParamValue");
        QCOMPARE(names, (QStringList{"PrintBarcodeLine", "GetFontMetrics", "PrintLine", "FeedDocument", "CutCheck"}));
        QCOMPARE(world().lastCall(VelmoId::PrintBarcodeLine).input(VelmoId::LineSwapBytes), QVariant(true));
        const VelmoCall line = world().lastCall(VelmoId::PrintLine);
        // The full-width line is 576 dots, so 72 bytes of 0xFF, printed ten times.
        QCOMPARE(line.input(VelmoId::LineData), QVariant(QByteArray(576 / 8, char(0xFF))));
        QCOMPARE(line.input(VelmoId::LineNumber), QVariant(10));
        QCOMPARE(line.resultCode, 0);
    }

    void withoutTheBoxesOnlyTheBarcode()
    {
        m_page->chbCutPaper->setChecked(false);
        m_page->btnPrintBarCode->click();
        // With both boxes cleared the EAN13 button makes one call with the text from the edit box.
        QCOMPARE(world().callNames(), QStringList{"PrintBarCode"});
        QCOMPARE(world().lastCall(VelmoId::PrintBarCode).input(VelmoId::BarCode), QVariant("12345678901234567890"));
    }

    void aFailedBarcodeSkipsTheRest_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("method");
        QTest::newRow("graphics") << "btnPrintBarcodeGraph" << "PrintBarcodeGraph";
        QTest::newRow("line") << "btnPrintBarcodeLine" << "PrintBarcodeLine";
        QTest::newRow("EAN13") << "btnPrintBarCode" << "PrintBarCode";
    }

    void aFailedBarcodeSkipsTheRest()
    {
        QFETCH(QString, button);
        QFETCH(QString, method);
        m_page->chbPrintMaxWidth->setChecked(true);
        // The device returns 51 for an empty barcode, and each button then makes no call after its
        // barcode call.
        m_page->edtBarcode->clear(); // the device refuses an empty barcode
        m_page->findChild<QPushButton *>(button)->click();
        QCOMPARE(world().callNames(), QStringList{method});
        QCOMPARE(world().lastCall().resultCode, 51);
        QVERIFY(allButtonsEnabled(m_page));
    }
};

QTEST_MAIN(TestFmPrintBarcode)
#include "tst_fmuprintbarcode.moc"

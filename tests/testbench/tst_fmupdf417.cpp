/*
 * Drives the PDF417 page against the emulated device and checks what it sends. Each test gets a
 * device reset and a freshly built, shown page in init, and cleanup deletes it, so call logs and
 * box states never carry over between tests. The tests cover the boxes' starting contents,
 * printing an opened file with the defaults, printing with chosen parameters and no file, and the
 * separate cut button.
 */
#include "ExceptionGuard.h"
#include "PageTest.h"
#include "TempHome.h"
#include "VelmoEmulator.h"
#include "fmuPDF417.h"
#include "untDriver.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

using namespace PageTest;

class TestFmPDF417 : public QObject
{
    Q_OBJECT

    TempHome m_home;
    TfmPDF417 *m_page = nullptr;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
    }

    void init()
    {
        resetDevice();
        m_page = new TfmPDF417;
        m_page->show();
    }

    void cleanup()
    {
        delete m_page;
        m_page = nullptr;
    }

    void controls()
    {
        QCOMPARE(m_page->objectName(), QStringLiteral("fmPDF417"));
        // Index 0 is autoselect and indices 1 to 30 give that many columns, so index 30 is sent as
        // 30 in chosenParameters.
        QCOMPARE(m_page->cbColumnCount->count(), 31);
        QCOMPARE(m_page->cbColumnCount->itemText(0), QStringLiteral("0, autoselect"));
        QCOMPARE(m_page->cbModuleWidth->currentText(), QStringLiteral("3"));
        QCOMPARE(m_page->cbSymbolHeight->itemText(6), QStringLiteral("8"));
        QVERIFY(m_page->chbCutPaper->isChecked());
        QCOMPARE(m_page->edtStatus->text(), QStringLiteral("Файл не открыт"));
    }

    void defaultsSendTheFileAndCut()
    {
        const QString path = m_home.filePath("data.bin");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Two bytes, 0x01 and 0xAB, which the page sends as the hex text "01 AB ", each byte
        // followed by a space.
        f.write("\x01\xAB");
        f.close();
        m_page->OpenFile(path);
        QCOMPARE(m_page->edtStatus->text(), QStringLiteral("Файл открыт, длина 2 байт"));
        m_page->btnPrint->click();
        // The cut box starts checked, so a successful barcode is followed by a feed and a cut.
        QCOMPARE(world().callNames(), (QStringList{"LoadAndPrint2DBarcode", "FeedDocument", "CutCheck"}));
        const VelmoCall c = world().lastCall(VelmoId::LoadAndPrint2DBarcode);
        QCOMPARE(c.resultCode, 0);
        QCOMPARE(c.input(VelmoId::BarcodeType), QVariant(0));
        QCOMPARE(c.input(VelmoId::BlockDataHex), QVariant("01 AB "));
        const int params[] = {VelmoId::BarcodeParameter1, VelmoId::BarcodeParameter2, VelmoId::BarcodeParameter3,
                              VelmoId::BarcodeParameter4, VelmoId::BarcodeParameter5};
        // Defaults traced: columns autoselect gives 0, module width "3" gives 3, the symbol height
        // default gives 3, and the first, second and fifth parameters stay 0.
        const QList<int> expected{0, 0, 3, 3, 0};
        for (int i = 0; i < 5; ++i)
            QCOMPARE(c.input(params[i]).toInt(), expected[i]);
    }

    void chosenParameters()
    {
        m_page->cbColumnCount->setCurrentIndex(30);
        m_page->cbModuleWidth->setCurrentIndex(6);
        m_page->cbSymbolHeight->setCurrentIndex(0);
        m_page->cbBarcodeAlignment->setCurrentIndex(2);
        m_page->chbCutPaper->setChecked(false);
        // Without an opened file the device gets an empty text and refuses it.
        m_page->btnPrint->click();
        const VelmoCall c = world().lastCall(VelmoId::LoadAndPrint2DBarcode);
        // Index 30 of the column box gives 30, module width index 6 gives 8 and symbol height
        // index 0 gives 2, the first entry of its list.
        QCOMPARE(c.input(VelmoId::BarcodeParameter1), QVariant(30));
        QCOMPARE(c.input(VelmoId::BarcodeParameter3), QVariant(8));
        QCOMPARE(c.input(VelmoId::BarcodeParameter4), QVariant(2));
        QCOMPARE(c.input(VelmoId::BarcodeAlignment), QVariant(2));
        QCOMPARE(c.input(VelmoId::BlockDataHex), QVariant(""));
        // With the cut box cleared no feed or cut follows the barcode call, and the buttons are
        // enabled again once the click returns.
        QCOMPARE(world().callNames(), QStringList{"LoadAndPrint2DBarcode"});
        QVERIFY(allButtonsEnabled(m_page));
    }

    void cutButtonCutsWhateverTheBox()
    {
        m_page->chbCutPaper->setChecked(false);
        m_page->btnCut->click();
        // The cut button feeds and cuts even when the cut box is cleared.
        QCOMPARE(world().callNames(), (QStringList{"FeedDocument", "CutCheck"}));
    }
};

QTEST_MAIN(TestFmPDF417)
#include "tst_fmupdf417.moc"

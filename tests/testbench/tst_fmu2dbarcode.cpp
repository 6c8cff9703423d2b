/*
 * Drives the 2D barcode page against the emulated device through QtTest. Each test starts from a
 * reset device and a newly created, shown page. Errors the page would display are gathered in
 * m_errors so that tests can count them. The tests check the default controls and the parameter
 * captions that follow the barcode type. They also follow a file written into the temporary home
 * through OpenFile and the block load to the print calls, and check how a failed block, an
 * oversized file and an empty file end the load.
 */
#include "ExceptionGuard.h"
#include "PageTest.h"
#include "TempHome.h"
#include "VelmoEmulator.h"
#include "fmu2DBarcode.h"
#include "untDriver.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

using namespace PageTest;

class TestFm2DBarcode : public QObject
{
    Q_OBJECT

    TempHome m_home;
    Tfm2DBarcode *m_page = nullptr;
    QStringList m_errors;

    // Writes data over data.bin in the temporary home and returns its path; if the file cannot be
    // opened, an empty path is returned, so OpenFile then gets no file.
    QString file(const QByteArray &data)
    {
        const QString path = m_home.filePath("data.bin");
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return {};
        f.write(data);
        return path;
    }

    // Texts of the parameter labels in their array order, so a test can compare all five captions
    // at once.
    QStringList captions() const
    {
        QStringList list;
        for (QLabel *label : m_page->lblBarcodeParameter)
            list << label->text();
        return list;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        // Every error message the page raises is appended to m_errors, which init clears before
        // each test.
        setExceptionDisplay([this](const QString &message) { m_errors << message; });
    }

    void init()
    {
        resetDevice();
        m_errors.clear();
        m_page = new Tfm2DBarcode;
        m_page->show();
    }

    void cleanup()
    {
        delete m_page;
        m_page = nullptr;
    }

    void controls()
    {
        QCOMPARE(m_page->objectName(), QStringLiteral("fm2DBarcode"));
        QCOMPARE(m_page->edtStatus->text(), QStringLiteral("Файл не открыт"));
        QVERIFY(m_page->edtStatus->isReadOnly());
        QCOMPARE(m_page->cbBarcodeType->count(), 5);
        QCOMPARE(m_page->cbBarcodeType->itemText(4), QStringLiteral("ЕГАИС"));
        QCOMPARE(m_page->seBarcodeParameter[2]->value(), 6);
        QCOMPARE(m_page->seBarcodeParameter[4]->value(), 2);
        QVERIFY(!m_page->chbCutPaper->isChecked());
        QCOMPARE(captions(), (QStringList{"Количество столбцов:", "Количество рядов:", "Ширина:", "Высота:",
                                          "Ур. коррекц. ошибок:"}));
    }

    void egaisShowsTheQRCaptionsAndPrintsType131()
    {
        m_page->cbBarcodeType->setCurrentIndex(4);
        QCOMPARE(captions(), (QStringList{"Версия, 0=авто:", "Маска, 0=авто:", "Размер точки, 3-8:",
                                          "Не используется", "Ур. коррекц. ошибок, 0-3:"}));
        m_page->cbBarcodeType->setCurrentIndex(1);
        QCOMPARE(captions().at(4), QStringLiteral("Не используется"));
        m_page->cbBarcodeType->setCurrentIndex(4);
        m_page->edtBarcode->setText("text");
        m_page->btnPrintString->click();
        const VelmoCall c = world().lastCall(VelmoId::LoadAndPrint2DBarcode);
        QCOMPARE(c.resultCode, 0);
        // Type index 4 is sent as barcode type 131, and the third parameter box's default of 6
        // goes out as BarcodeParameter3.
        QCOMPARE(c.input(VelmoId::BarcodeType), QVariant(131));
        QCOMPARE(c.input(VelmoId::BarCode), QVariant("text"));
        QCOMPARE(c.input(VelmoId::BarcodeParameter3), QVariant(6));
    }

    void loadsInBlocksThenPrints()
    {
        QByteArray data(130, 'a');
        data[128] = char(0x0F);
        data[129] = char(0xA0);
        // The 130 bytes load as blocks of 64, 64 and 2 bytes numbered 0, 1 and 2, even though the
        // start block was set to 5; after the load the start block reads 0 and the length reads
        // 130.
        m_page->seStartBlockNumber->setValue(5);
        m_page->OpenFile(file(data));
        QCOMPARE(m_page->edtStatus->text(), QStringLiteral("Файл открыт, длина 130 байт"));
        m_page->btnLoadData->click();
        const QList<VelmoCall> blocks = world().calls(VelmoId::LoadBlockData);
        QCOMPARE(blocks.size(), 3);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(blocks[i].input(VelmoId::BlockNumber), QVariant(i));
            QCOMPARE(blocks[i].input(VelmoId::BlockType), QVariant(0));
            QCOMPARE(blocks[i].resultCode, 0);
        }
        // Each byte is sent as two hex digits and a space, so the last block is "0F A0 " and a
        // full block is 64 × 3 = 192 characters.
        QCOMPARE(blocks[2].input(VelmoId::BlockDataHex), QVariant("0F A0 "));
        QCOMPARE(blocks[0].input(VelmoId::BlockDataHex).toString().size(), 64 * 3);
        QCOMPARE(m_page->seBarcodeDataLength->value(), 130);
        QCOMPARE(m_page->seStartBlockNumber->value(), 0);

        m_page->chbCutPaper->setChecked(true);
        m_page->btnPrintFile->click();
        // The three load calls come first; printing with the cut box checked adds a feed and a cut
        // after the print.
        QCOMPARE(world().callNames().mid(3), (QStringList{"Print2DBarcode", "FeedDocument", "CutCheck"}));
        const VelmoCall print = world().lastCall(VelmoId::Print2DBarcode);
        QCOMPARE(print.resultCode, 0);
        QCOMPARE(print.input(VelmoId::BarcodeDataLength), QVariant(130));
        QCOMPARE(print.input(VelmoId::BarcodeStartBlockNumber), QVariant(0));
        QCOMPARE(print.input(VelmoId::DelayedPrint), QVariant(false));
    }

    void aFailedBlockEndsTheLoad()
    {
        m_page->OpenFile(file(QByteArray(200, 'x')));
        m_page->seBarcodeDataLength->setValue(9);
        // 200 bytes would need four blocks, but the second call answers 80, so the load stops
        // after two calls, leaves the length at 9 and reports nothing through the error display.
        world().scriptResults(VelmoId::LoadBlockData, {0, 80});
        m_page->btnLoadData->click();
        QCOMPARE(world().calls(VelmoId::LoadBlockData).size(), 2);
        QCOMPARE(m_page->seBarcodeDataLength->value(), 9);
        QVERIFY(m_errors.isEmpty());
        QVERIFY(allButtonsEnabled(m_page));
    }

    void aFileTooLargeForTheBlockNumbersIsRefused()
    {
        // 256 block numbers of 64 bytes hold 16384 bytes; one byte more is refused before any
        // block is sent, with one error naming that limit.
        m_page->OpenFile(file(QByteArray(256 * 64 + 1, 'x')));
        m_page->btnLoadData->click();
        QVERIFY(world().calls(VelmoId::LoadBlockData).isEmpty());
        QCOMPARE(m_errors.size(), 1);
        QVERIFY(m_errors.first().contains(QStringLiteral("16384")));
        QCOMPARE(m_page->seBarcodeDataLength->value(), 0);
    }

    void anEmptyFileLoadsNoBlock()
    {
        m_page->OpenFile(file({}));
        m_page->seStartBlockNumber->setValue(3);
        m_page->btnLoadData->click();
        QVERIFY(world().calls(VelmoId::LoadBlockData).isEmpty());
        QCOMPARE(m_page->seStartBlockNumber->value(), 0);
        QCOMPARE(m_page->seBarcodeDataLength->value(), 0);
    }
};

QTEST_MAIN(TestFm2DBarcode)
#include "tst_fmu2dbarcode.moc"

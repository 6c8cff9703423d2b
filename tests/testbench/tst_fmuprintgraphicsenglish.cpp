/*
 * Checks that, with the English catalogue chosen, the image, barcode, two-dimensional barcode and
 * line pages show English captions, list items and error messages. The language is set once before
 * any page is built, and exception messages go into m_errors so the English text of an error can
 * be compared.
 */
#include "LangUtils.h"
#include "PageTest.h"
#include "TempHome.h"
#include "VelmoEmulator.h"
#include "fmu2DBarcode.h"
#include "fmuPrintBarcode.h"
#include "fmuPrintImage.h"
#include "fmuPrintLine.h"
#include "untDriver.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

// The graphics printing pages with the English catalogue.
class TestFmPrintGraphicsEnglish : public QObject
{
    Q_OBJECT

    TempHome m_home;
    QStringList m_errors;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        SetLanguage(QStringLiteral("EN"));
        QCOMPARE(GetLanguage(), QStringLiteral("EN"));
        setExceptionDisplay([this](const QString &message) { m_errors << message; });
        PageTest::resetDevice();
    }

    void image()
    {
        TfmPrintImage page;
        QCOMPARE(page.windowTitle(), QStringLiteral("Image"));
        QCOMPARE(page.btnLoadImage->text(), QStringLiteral("Load image"));
        QCOMPARE(page.cbGraphBufferType->itemText(1), QStringLiteral("Graphics 512 buffer"));
    }

    void barcode()
    {
        TfmPrintBarcode page;
        QCOMPARE(page.cbBarcodeType->itemText(0), QStringLiteral("0. Code128A (lines only)"));
        QCOMPARE(page.cbBarcodeType->itemText(5), QStringLiteral("5. Code39"));
        QCOMPARE(page.cbBarcodeAlignment->itemText(1), QStringLiteral("Left"));
    }

    void twoDimensionalCaptions()
    {
        Tfm2DBarcode page;
        // The parameter captions follow the chosen barcode type, so the type is set before the
        // first caption is read.
        page.cbBarcodeType->setCurrentIndex(3);
        QCOMPARE(page.lblBarcodeParameter[0]->text(), QStringLiteral("Version, 0=auto:"));
        QCOMPARE(page.cbBarcodeType->itemText(4), QStringLiteral("EGAIS"));
    }

    void lineLengthError()
    {
        TfmPrintLine page;
        // With the model's maximum line width set to 4, a line of 5 bytes is refused through the
        // exception display with its English message.
        PageTest::setModelParam(ModelParam::MaxLineWidth, 4);
        page.seByteCount->setValue(5);
        page.btnPrintBlackLine->click();
        QCOMPARE(m_errors, QStringList{"Invalid line length"});
    }
};

QTEST_MAIN(TestFmPrintGraphicsEnglish)
#include "tst_fmuprintgraphicsenglish.moc"

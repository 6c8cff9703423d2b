/*
 * Checks the single-line print page against the emulated device. The typed hex line is passed
 * through unchanged, and the black line button builds a line of 0xFF bytes whose length is checked
 * against the printable width. That width comes from the model's line width when it is set, and
 * from the font metrics when it is 0. init() resets the device and builds a fresh page, and
 * displayed exceptions are gathered in m_errors.
 */
#include "ExceptionGuard.h"
#include "PageTest.h"
#include "TempHome.h"
#include "VelmoEmulator.h"
#include "fmuPrintLine.h"
#include "untDriver.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

using namespace PageTest;

class TestFmPrintLine : public QObject
{
    Q_OBJECT

    TempHome m_home;
    // Created in init() and deleted in cleanup().
    TfmPrintLine *m_page = nullptr;
    QStringList m_errors;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        setExceptionDisplay([this](const QString &message) { m_errors << message; });
    }

    void init()
    {
        resetDevice();
        m_errors.clear();
        m_page = new TfmPrintLine;
        m_page->show();
    }

    void cleanup()
    {
        delete m_page;
        m_page = nullptr;
    }

    void controls()
    {
        QCOMPARE(m_page->objectName(), QStringLiteral("fmPrintLine"));
        QCOMPARE(m_page->edtLineData->text(), QStringLiteral("FF FF FF FF FF FF FF FF FF FF FF FF "));
        QCOMPARE(m_page->seLineNumber->value(), 10);
        QCOMPARE(m_page->seLineNumber->minimum(), 1);
        QCOMPARE(m_page->seLineCount->value(), 20);
        QCOMPARE(m_page->seByteCount->value(), 0);
        QVERIFY(!m_page->Flags.chbDelayedPrint->isChecked());
    }

    void hexLineGoesAsTyped()
    {
        m_page->edtLineData->setText("0f f0");
        m_page->seLineNumber->setValue(3);
        m_page->chbLineSwapBytes->setChecked(true);
        m_page->Flags.chkUseSlipCheck->setChecked(true);
        m_page->btnPrintLine->click();
        const VelmoCall c = world().lastCall(VelmoId::PrintLine);
        QCOMPARE(c.resultCode, 0);
        // The hex text reaches the device exactly as typed, lower case and spaces included. The
        // emulator prints it back in upper case.
        QCOMPARE(c.input(VelmoId::LineDataHex), QVariant("0f f0"));
        QCOMPARE(c.input(VelmoId::LineNumber), QVariant(3));
        QCOMPARE(c.input(VelmoId::LineSwapBytes), QVariant(true));
        QCOMPARE(c.input(VelmoId::UseSlipCheck), QVariant(true));
        // The receipt ribbon flag is written as true although the test never touches it.
        QCOMPARE(c.input(VelmoId::UseReceiptRibbon), QVariant(true));
        device([](EmulatedDevice &d) { QCOMPARE(d.graphics.printed, QStringList{"PrintLine 3x 0F F0"}); });
    }

    void blackLineWidth_data()
    {
        // maxLineWidth 0 makes the page fall back to the font metrics, whose emulated width is 576
        // dots, or 72 bytes.
        QTest::addColumn<int>("maxLineWidth");
        QTest::addColumn<int>("bytes");
        QTest::addColumn<bool>("printed");
        // 576 dots at 8 dots per byte allow up to 72 bytes.
        QTest::newRow("font width 576/8 = 72") << 0 << 72 << true;
        QTest::newRow("73 refused") << 0 << 73 << false;
        QTest::newRow("model width 48") << 48 << 48 << true;
        QTest::newRow("49 refused by the model width") << 48 << 49 << false;
        // A zero-length line is still sent.
        QTest::newRow("empty line") << 0 << 0 << true;
    }

    void blackLineWidth()
    {
        QFETCH(int, maxLineWidth);
        QFETCH(int, bytes);
        QFETCH(bool, printed);
        setModelParam(ModelParam::MaxLineWidth, maxLineWidth);
        m_page->seByteCount->setValue(bytes);
        m_page->btnPrintBlackLine->click();
        const QList<VelmoCall> calls = world().calls(VelmoId::PrintLine);
        QCOMPARE(calls.size(), printed ? 1 : 0);
        // The font metrics are read only when the model reports no line width.
        QCOMPARE(world().calls(VelmoId::GetFontMetrics).size(), maxLineWidth == 0 ? 1 : 0);
        if (printed) {
            QCOMPARE(calls.first().input(VelmoId::LineData), QVariant(QByteArray(bytes, char(0xFF))));
            // The black line uses the line count box, whose default is 20, as its LineNumber.
            QCOMPARE(calls.first().input(VelmoId::LineNumber), QVariant(20));
            QVERIFY(m_errors.isEmpty());
        } else {
            // A refused width raises this one error and sends no line.
            QCOMPARE(m_errors, QStringList{"Неверная длина линии"});
        }
        QVERIFY(allButtonsEnabled(m_page));
    }

    void failedFontMetricsEndsSilently()
    {
        setModelParam(ModelParam::MaxLineWidth, 0);
        // The failed metrics read ends the black line quietly: no print and no error.
        script(VelmoId::GetFontMetrics, {}, 80);
        m_page->btnPrintBlackLine->click();
        QVERIFY(world().calls(VelmoId::PrintLine).isEmpty());
        QVERIFY(m_errors.isEmpty());
    }
};

// Builds the Qt application object and runs every private slot as a test.
QTEST_MAIN(TestFmPrintLine)
#include "tst_fmuprintline.moc"

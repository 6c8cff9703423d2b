/*
 * Drives a shown image-printing page against the emulated device and checks what it sends. Each
 * test gets a fresh page and a reset device from init(), and exceptions the page raises are
 * collected in m_errors rather than shown. Pictures come either from bitmap files written into the
 * temporary home and opened through OpenFile, or from in-memory images set with SetPicture. Each
 * load button is then clicked, and the logged device calls are read back to check line numbers,
 * block sizes, retries after a failed call and the restored state of the buttons.
 */
#include "ExceptionGuard.h"
#include "PageTest.h"
#include "TempHome.h"
#include "VelmoEmulator.h"
#include "fmuPrintImage.h"
#include "untDriver.h"
#include "untPrintGraphics.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

using namespace PageTest;

class TestFmPrintImage : public QObject
{
    Q_OBJECT

    TempHome m_home;
    // Created in init() and deleted in cleanup(), so no state carries from one test to the next.
    TfmPrintImage *m_page = nullptr;
    // Filled by the exception display installed in initTestCase(), and cleared in init().
    QStringList m_errors;

    // A white bitmap file with a black first pixel.
    QString bitmap(const QString &name, int width, int height)
    {
        // RGB32 is used so that setPixel takes a plain ARGB value: 0xFF000000 is opaque black.
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(Qt::white);
        image.setPixel(0, 0, 0xFF000000u);
        const QString path = m_home.filePath(name);
        image.save(path, "BMP");
        return path;
    }

    QImage picture(int width, int height)
    {
        // An all-white picture, so only the sizes of the sent lines matter and not their contents.
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(Qt::white);
        return image;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        // Routes every displayed exception into m_errors, so tests can count errors without a
        // dialog blocking them.
        setExceptionDisplay([this](const QString &message) { m_errors << message; });
    }

    void init()
    {
        // Resets the device before the page is built, so anything the page reads while it is
        // constructed comes from a fresh device.
        resetDevice();
        m_errors.clear();
        m_page = new TfmPrintImage;
        m_page->show();
    }

    void cleanup()
    {
        delete m_page;
        m_page = nullptr;
    }

    void controls()
    {
        QCOMPARE(m_page->objectName(), QStringLiteral("fmPrintImage"));
        QCOMPARE(m_page->seFirstLineNumber->value(), 1);
        QCOMPARE(m_page->seLastLineNumber->value(), 200);
        QCOMPARE(m_page->edtVertScale->maximum(), 255);
        QCOMPARE(m_page->cbGraphBufferType->currentText(), QStringLiteral("Буфер расшир. графики"));
        QVERIFY(m_page->Flags.chbUseSlipDocument->isChecked());
        QVERIFY(!m_page->Flags.chkUseSlipCheck->isChecked());
        QVERIFY(m_page->ProgressBar->isHidden());
        QCOMPARE(m_page->OpenPictureDialog->nameFilters(), QStringList{"Bitmaps (*.bmp)"});
        QCOMPARE(m_page->OpenPictureDialog->fileMode(), QFileDialog::ExistingFile);
    }

    void openPlacesTheLinesAtTheFirstGraphicsLine()
    {
        // The 12-line picture is placed starting at the model's first drawable line, so the range
        // becomes 5..16 (5 + 12 - 1).
        setModelParam(ModelParam::FirstDrawLine, 5);
        m_page->OpenFile(bitmap("a.bmp", 30, 12));
        QCOMPARE(m_page->lblImageSize->text(), QStringLiteral("30x12"));
        QCOMPARE(m_page->seFirstLineNumber->value(), 5);
        QCOMPARE(m_page->seLastLineNumber->value(), 16);
        QVERIFY(allButtonsEnabled(m_page));
    }

    void openWithAFailedParameterReadKeepsTheLines()
    {
        // The parameter read fails with result 1, so the page must keep the range it already had:
        // 3 as set here, and the default 200.
        script(VelmoId::ReadModelParamValue, {}, 1);
        m_page->seFirstLineNumber->setValue(3);
        m_page->OpenFile(bitmap("a.bmp", 30, 12));
        QCOMPARE(m_page->lblImageSize->text(), QStringLiteral("30x12"));
        QCOMPARE(m_page->seFirstLineNumber->value(), 3);
        QCOMPARE(m_page->seLastLineNumber->value(), 200);
    }

    void aFileThatIsNoPictureKeepsTheOldOne()
    {
        m_page->OpenFile(bitmap("a.bmp", 30, 12));
        const QString broken = m_home.filePath("broken.bmp");
        QFile file(broken);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The file begins like a bitmap but holds no image, so the image loader rejects it.
        file.write("BM not really");
        file.close();
        // The log is cleared after the good open, so the check on callIds covers only the failed
        // open.
        world().clearLog();
        // guarded() routes the exception into the display, so exactly one message, naming the
        // file, is expected.
        guarded([&] { m_page->OpenFile(broken); })();
        QCOMPARE(m_errors.size(), 1);
        QVERIFY(m_errors.first().contains(broken));
        QCOMPARE(m_page->Picture().size(), QSize(30, 12));
        QCOMPARE(m_page->lblImageSize->text(), QStringLiteral("30x12"));
        QVERIFY(world().callIds().isEmpty());
        QVERIFY(allButtonsEnabled(m_page));
    }

    void withoutAPictureTheLoadsDoNothing()
    {
        // Before any picture is set, none of these buttons may reach the device.
        for (QPushButton *button : {m_page->btnMonochrome, m_page->btnMonochrome2, m_page->btnLoadImage,
                                    m_page->btnLoadImageEx, m_page->btnWideLoad, m_page->btnLoadGraphics512})
            button->click();
        QVERIFY(world().callIds().isEmpty());
    }

    void lineByLineLoad()
    {
        m_page->SetPicture(picture(100, 300));
        // Buffer type index 1 is the one the graphics512 tests also expect to see sent as
        // GraphBufferType 1.
        m_page->cbGraphBufferType->setCurrentIndex(1);
        m_page->btnLoadImage->click();
        const QList<VelmoCall> calls = world().calls(VelmoId::LoadLineData);
        // The picture has 300 lines, but only the default range 1..200 is sent: one call per line.
        QCOMPARE(calls.size(), 200);
        QCOMPARE(calls.first().input(VelmoId::LineNumber), QVariant(1));
        QCOMPARE(calls.last().input(VelmoId::LineNumber), QVariant(200));
        // Each line is sent as 64 bytes, although a 100-pixel row needs only 13.
        QCOMPARE(calls.first().input(VelmoId::LineData).toByteArray().size(), 64);
        QVERIFY(m_page->ProgressBar->isHidden());
        QVERIFY(allButtonsEnabled(m_page));
    }

    void aFailedLineAsksAndYesSendsItAgain()
    {
        m_page->SetPicture(picture(10, 3));
        world().scriptResults(VelmoId::LoadLineData, {0, 80});
        Shown shown;
        answerMessageBox(m_page, QMessageBox::Yes, &shown);
        m_page->btnLoadImage->click();
        QVERIFY(shown.seen);
        QVERIFY(shown.text.startsWith(QStringLiteral("Error 80: ")));
        QVERIFY(shown.text.endsWith(QStringLiteral("\n\rContinue?")));
        QList<int> lines;
        for (const VelmoCall &c : world().calls(VelmoId::LoadLineData))
            lines << c.input(VelmoId::LineNumber).toInt();
        QCOMPARE(lines, (QList<int>{1, 2, 2, 3}));
    }

    void noEndsTheLoad()
    {
        m_page->SetPicture(picture(10, 3));
        world().scriptResults(VelmoId::LoadLineData, {80});
        answerMessageBox(m_page, QMessageBox::No);
        m_page->btnLoadImage->click();
        // A "No" answer after the first failed line stops the load, with no further lines sent.
        QCOMPARE(world().calls(VelmoId::LoadLineData).size(), 1);
        QVERIFY(m_page->ProgressBar->isHidden());
        QVERIFY(allButtonsEnabled(m_page));
    }

    void extendedLoadInBlocks()
    {
        // Each 10-pixel line is expected to take 40 bytes here. With a 250-byte limit, 6 lines
        // (240 bytes) fit in one block and 7 lines (280) do not.
        setModelParam(ModelParam::MaxCmdLength, 250);
        setModelParam(ModelParam::FirstDrawLine, 3);
        m_page->SetPicture(picture(10, 13));
        // A failed block is not sent again: "Да" goes on with the next.
        world().scriptResults(VelmoId::LoadLineDataEx, {80});
        answerMessageBox(m_page, QMessageBox::Yes);
        m_page->btnLoadImageEx->click();
        QList<int> lines, sizes;
        for (const VelmoCall &c : world().calls(VelmoId::LoadLineDataEx)) {
            lines << c.input(VelmoId::LineNumber).toInt();
            sizes << int(c.input(VelmoId::LineData).toByteArray().size());
        }
        QCOMPARE(lines, (QList<int>{3, 9, 15}));
        // The last block holds a single line: 1 × 40 = 40 bytes.
        QCOMPARE(sizes, (QList<int>{240, 240, 40}));
    }

    void blockModeWithTooShortCommandsEndsWithAnError()
    {
        // A 40-byte limit is too small for the block load, so the page raises an error quoting the
        // limit and sends no block.
        setModelParam(ModelParam::MaxCmdLength, 40);
        m_page->SetPicture(picture(10, 13));
        m_page->btnLoadImageEx->click();
        QCOMPARE(m_errors.size(), 1);
        QVERIFY(m_errors.first().contains(QStringLiteral("40")));
        QVERIFY(world().calls(VelmoId::LoadLineDataEx).isEmpty());
        QVERIFY(allButtonsEnabled(m_page));
    }

    void extendedLoadLineByLineWithoutBlockMode()
    {
        // Without block support the extended load goes one line per call, starting at the chosen
        // first line.
        setModelParam(ModelParam::CapLoadBlockGraphics, false);
        m_page->SetPicture(picture(10, 3));
        m_page->seFirstLineNumber->setValue(7);
        m_page->btnLoadImageEx->click();
        QList<int> lines;
        for (const VelmoCall &c : world().calls(VelmoId::LoadLineDataEx))
            lines << c.input(VelmoId::LineNumber).toInt();
        QCOMPARE(lines, (QList<int>{7, 8, 9}));
    }

    void oneCommandLoad()
    {
        m_page->SetPicture(picture(10, 3));
        m_page->seFirstLineNumber->setValue(4);
        m_page->btnWideLoad->click();
        const VelmoCall c = world().lastCall(VelmoId::WideLoadLineData);
        QCOMPARE(c.input(VelmoId::LineNumber), QVariant(4));
        // The whole 10x3 picture goes in one call: 3 lines × 40 bytes = 120.
        QCOMPARE(c.input(VelmoId::LineData).toByteArray().size(), 120);
    }

    void graphics512Load()
    {
        // Each line is 64 bytes, so 2 lines (128 bytes) fit under the 140-byte limit and 3 lines
        // (192) do not. The 5 lines go as 2 + 2 + 1.
        setModelParam(ModelParam::MaxCmdLength, 140);
        m_page->SetPicture(picture(600, 5));
        m_page->cbGraphBufferType->setCurrentIndex(1);
        m_page->seFirstLineNumber->setValue(10);
        // The failed middle block goes again after "Да".
        world().scriptResults(VelmoId::LoadGraphics512, {0, 80});
        answerMessageBox(m_page, QMessageBox::Yes);
        m_page->btnLoadGraphics512->click();
        QList<int> firsts, counts;
        for (const VelmoCall &c : world().calls(VelmoId::LoadGraphics512)) {
            firsts << c.input(VelmoId::FirstLineNumber).toInt();
            counts << c.input(VelmoId::LineNumber).toInt();
            QCOMPARE(c.input(VelmoId::LineLength), QVariant(64));
            QCOMPARE(c.input(VelmoId::GraphBufferType), QVariant(1));
        }
        // The second block, which starts at 12, fails and is sent again after "Да" before the last
        // block at 14.
        QCOMPARE(firsts, (QList<int>{10, 12, 12, 14}));
        QCOMPARE(counts, (QList<int>{2, 2, 2, 1}));
        // The final call's result is 0, so the load ends on a success.
        QCOMPARE(world().lastCall(VelmoId::LoadGraphics512).resultCode, 0);
    }

    void yesAfterAFailedLastBlockSendsItAgain()
    {
        setModelParam(ModelParam::MaxCmdLength, 140);
        m_page->SetPicture(picture(600, 5));
        m_page->cbGraphBufferType->setCurrentIndex(1);
        world().scriptResults(VelmoId::LoadGraphics512, {0, 0, 80});
        answerMessageBox(m_page, QMessageBox::Yes);
        m_page->btnLoadGraphics512->click();
        QList<int> firsts;
        for (const VelmoCall &c : world().calls(VelmoId::LoadGraphics512))
            firsts << c.input(VelmoId::FirstLineNumber).toInt();
        QCOMPARE(firsts, (QList<int>{1, 3, 5, 5}));
        QCOMPARE(world().lastCall(VelmoId::LoadGraphics512).resultCode, 0);
    }

    void graphics512OfANarrowPictureSendsCutLines()
    {
        m_page->SetPicture(picture(100, 2));
        m_page->btnLoadGraphics512->click();
        // A 100-pixel row rounds up to 13 bytes (100 / 8 = 12.5), so the narrow picture sends
        // 13-byte lines instead of 64.
        QCOMPARE(world().lastCall(VelmoId::LoadGraphics512).input(VelmoId::LineLength), QVariant(13));
    }

    void printsSendTheRangeFlagsAndScale_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("method");
        QTest::addColumn<bool>("flags");
        QTest::addColumn<bool>("scale");
        QTest::newRow("draw") << "btnDraw" << int(VelmoId::Draw) << false << false;
        QTest::newRow("extended") << "btnDrawEx" << int(VelmoId::DrawEx) << true << false;
        QTest::newRow("scaled") << "btnDrawScale" << int(VelmoId::DrawScale) << true << true;
        QTest::newRow("512") << "btnPrintGraphics512" << int(VelmoId::PrintGraphics512) << true << true;
    }

    void printsSendTheRangeFlagsAndScale()
    {
        QFETCH(QString, button);
        QFETCH(int, method);
        QFETCH(bool, flags);
        QFETCH(bool, scale);
        m_page->seFirstLineNumber->setValue(2);
        m_page->seLastLineNumber->setValue(9);
        m_page->edtVertScale->setValue(3);
        m_page->edtHorizScale->setValue(4);
        // Non-default flag values, so a written flag can be told apart from a default one.
        m_page->Flags.chbUseJournalRibbon->setChecked(false);
        m_page->Flags.chbDelayedPrint->setChecked(true);
        m_page->findChild<QPushButton *>(button)->click();
        const VelmoCall c = world().lastCall(method);
        QCOMPARE(c.method, method);
        QCOMPARE(c.input(VelmoId::FirstLineNumber), QVariant(2));
        QCOMPARE(c.input(VelmoId::LastLineNumber), QVariant(9));
        // An unwritten input reads back as an invalid QVariant, so isValid() shows whether the
        // page set it at all.
        QCOMPARE(c.input(VelmoId::UseJournalRibbon).isValid(), flags);
        if (flags) {
            QCOMPARE(c.input(VelmoId::UseReceiptRibbon), QVariant(true));
            QCOMPARE(c.input(VelmoId::UseJournalRibbon), QVariant(false));
            QCOMPARE(c.input(VelmoId::DelayedPrint), QVariant(true));
            QCOMPARE(c.input(VelmoId::UseSlipCheck), QVariant(false));
        }
        QCOMPARE(c.input(VelmoId::VertScale).isValid(), scale);
        if (scale)
            QCOMPARE(c.input(VelmoId::HorizScale), QVariant(4));
        QVERIFY(allButtonsEnabled(m_page));
    }

    void loadedPictureIsPrinted()
    {
        m_page->OpenFile(bitmap("a.bmp", 16, 4));
        m_page->btnLoadImage->click();
        m_page->btnDraw->click();
        QCOMPARE(world().lastCall(VelmoId::Draw).resultCode, 0);
        device([](EmulatedDevice &d) {
            QCOMPARE(d.graphics.lines.value(1).left(2), QByteArray::fromHex("0100"));
            QCOMPARE(d.graphics.printed, QStringList{"Draw 1-4"});
        });
    }

    void conversionsMakeTheImageOneBit()
    {
        QImage image(4, 4, QImage::Format_RGB32);
        // Dark gray everywhere except one light pixel at (1, 1).
        image.fill(qRgb(30, 30, 30));
        image.setPixel(1, 1, qRgb(250, 250, 250));
        m_page->SetPicture(image);
        m_page->btnMonochrome->click();
        QCOMPARE(m_page->Picture().format(), QImage::Format_Mono);
        QCOMPARE(GetLineData(m_page->Picture(), 1, false, true), QByteArray(1, char(0x0D)));
        m_page->SetPicture(image);
        m_page->btnMonochrome2->click();
        QCOMPARE(m_page->Picture().format(), QImage::Format_Mono);
        QVERIFY(m_page->ProgressBar->isHidden());
        // The conversions work on the picture alone and make no device call.
        QVERIFY(world().callIds().isEmpty());
    }
};

// Builds the Qt application object and runs every private slot as a test.
QTEST_MAIN(TestFmPrintImage)
#include "tst_fmuprintimage.moc"

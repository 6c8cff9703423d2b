/*
 * Checks a second image page that loads a picture file on the device itself by name, against the
 * emulated device. init() gives each test a fresh page and a reset device, and exceptions are
 * collected in m_errors. The tests open bitmaps written into the temporary home, answer the file
 * dialog, and read back the line range that the load call returns and the page copies into its
 * spin boxes.
 */
#include "ExceptionGuard.h"
#include "PageTest.h"
#include "TempHome.h"
#include "VelmoEmulator.h"
#include "fmuPrintImage2.h"
#include "untDriver.h"

#include <QCheckBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

using namespace PageTest;

class TestFmPrintImage2 : public QObject
{
    Q_OBJECT

    TempHome m_home;
    // Created in init() and deleted in cleanup(), so each test starts from the page's defaults.
    TfmPrintImage2 *m_page = nullptr;
    QStringList m_errors;

    QString bitmap(int width, int height)
    {
        QImage image(width, height, QImage::Format_RGB32);
        // Every call writes to the same picture.bmp, so a later call replaces the earlier file.
        image.fill(Qt::black);
        const QString path = m_home.filePath("picture.bmp");
        image.save(path, "BMP");
        return path;
    }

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
        m_page = new TfmPrintImage2;
        m_page->show();
    }

    void cleanup()
    {
        delete m_page;
        m_page = nullptr;
    }

    void controls()
    {
        QCOMPARE(m_page->objectName(), QStringLiteral("fmPrintImage2"));
        QCOMPARE(m_page->seLastLineNumber->value(), 200);
        QVERIFY(m_page->chbCenterImage->isChecked());
        QVERIFY(!m_page->chbShowProgress->isChecked());
        QCOMPARE(m_page->edtFileName->maxLength(), 4096);
    }

    void openShowsThePictureAndTakesItsName()
    {
        const QString path = bitmap(20, 10);
        m_page->OpenFile(path);
        QCOMPARE(m_page->edtFileName->text(), path);
        // Opening only previews the file: the label shows its pixmap and no device call is made.
        QCOMPARE(m_page->Image->pixmap().size(), QSize(20, 10));
        QVERIFY(world().callIds().isEmpty());
    }

    void openThroughTheDialogProposesTheFileName()
    {
        const QString first = bitmap(20, 10);
        m_page->edtFileName->setText(first);
        const QString second = m_home.filePath("second.bmp");
        // A second file, so the dialog answer can be told apart from the name already in the edit.
        QVERIFY(QFile::copy(first, second));
        QString proposed;
        answerFileDialog(m_page, m_page->OpenPictureDialog, second, -1, true, &proposed);
        m_page->btnOpen->click();
        // The dialog is offered the file name part of the current edit text, without its folder.
        QCOMPARE(proposed, QStringLiteral("picture.bmp"));
        QCOMPARE(m_page->edtFileName->text(), second);

        // An empty answer stands for a cancelled dialog, which must leave the file name unchanged.
        answerFileDialog(m_page, m_page->OpenPictureDialog, QString());
        m_page->btnOpen->click();
        QCOMPARE(m_page->edtFileName->text(), second);
    }

    void loadReadsBackTheLineRange()
    {
        m_page->edtFileName->setText(bitmap(20, 10));
        m_page->chbShowProgress->setChecked(true);
        m_page->btnLoadImage->click();
        const VelmoCall c = world().lastCall(VelmoId::LoadImage);
        QCOMPARE(c.resultCode, 0);
        QCOMPARE(c.input(VelmoId::LineNumber), QVariant(1));
        QCOMPARE(c.input(VelmoId::ShowProgress), QVariant(true));
        QCOMPARE(c.input(VelmoId::CenterImage), QVariant(true));
        QCOMPARE(m_page->seFirstLineNumber->value(), 1);
        QCOMPARE(m_page->seLastLineNumber->value(), 10);
        m_page->btnDrawEx->click();
        QCOMPARE(world().lastCall(VelmoId::DrawEx).resultCode, 0);
        // The default slip document flag is sent with DrawEx.
        QCOMPARE(world().lastCall(VelmoId::DrawEx).input(VelmoId::UseSlipDocument), QVariant(true));
    }

    void aFailedLoadStillReadsBackTheRange()
    {
        script(VelmoId::LoadImage, {{VelmoId::FirstLineNumber, 7}, {VelmoId::LastLineNumber, 8}}, 51);
        m_page->btnLoadImage->click();
        QCOMPARE(m_page->seFirstLineNumber->value(), 7);
        QCOMPARE(m_page->seLastLineNumber->value(), 8);
        QVERIFY(m_errors.isEmpty());
        QVERIFY(allButtonsEnabled(m_page));
    }

    void drawSendsTheRange()
    {
        m_page->seFirstLineNumber->setValue(3);
        m_page->seLastLineNumber->setValue(5);
        m_page->btnDraw->click();
        const VelmoCall c = world().lastCall(VelmoId::Draw);
        QCOMPARE(c.input(VelmoId::FirstLineNumber), QVariant(3));
        QCOMPARE(c.input(VelmoId::LastLineNumber), QVariant(5));
        // Draw carries only the range, with no ribbon flags written.
        QVERIFY(!c.input(VelmoId::UseReceiptRibbon).isValid());
    }
};

// Builds the Qt application object and runs every private slot as a test.
QTEST_MAIN(TestFmPrintImage2)
#include "tst_fmuprintimage2.moc"

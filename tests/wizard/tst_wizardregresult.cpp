// The registration's last pages without the wizard's window: the summary, the result page
// (read-back, printing with busy retries, saving) and the final page.

#include "Cp1251.h"
#include "ExceptionGuard.h"
#include "Exceptions.h"
#include "TempHome.h"
#include "VelmoModelParams.h"
#include "WizardTest.h"
#include "fmuConnectDevice.h"
#include "fmuFinalMessage.h"
#include "fmuFiscalizationBefore.h"
#include "fmuFiscalizationInfo.h"

#include <QFileDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace WizardTest;

namespace {

// The printed lines of the print log.
QStringList printedLines()
{
    QStringList lines;
    device([&](EmulatedDevice &d) {
        for (const VelmoPrinted &p : d.printing.log)
            if (p.method == VelmoId::PrintString)
                lines << p.text;
    });
    return lines;
}

} // namespace

class TestWizardRegResult : public QObject
{
    Q_OBJECT

    FakeFrame m_frame;

private slots:
    void init()
    {
        // Each test function starts from a fresh wizard state on the shared fake frame, so the
        // Controller() values set by one row or test do not reach the next.
        resetWizard(&m_frame);
        // Thrown messages are dropped by default; tests that need the text install their own
        // display instead.
        setExceptionDisplay([](const QString &) {});
    }

    void summaryShowsTheParameters_data()
    {
        QTest::addColumn<bool>("firstTime");
        QTest::newRow("registration") << true;
        QTest::newRow("re-registration") << false;
    }

    // For both rows, FormShow builds the summary from the device. It picks the heading by
    // FirstTime, fills the serial numbers, and fits every line of the memo within 80 characters.
    void summaryShowsTheParameters()
    {
        QFETCH(bool, firstTime);
        Controller().RegParams.FirstTime = firstTime;
        Controller().RegParams.User = QStringLiteral("ООО Ромашка");
        TfmFiscalizationBefore page;
        page.FormShow();
        QCOMPARE(page.lbl1->text(), firstTime ? QStringLiteral("Будет произведена регистрация ККТ со следующими параметрами:")
                                              : QStringLiteral("Будет произведена перерегистрация ККТ со следующими параметрами:"));
        QVERIFY(!Controller().RegParams.KKTSerial.isEmpty());
        QVERIFY(!Controller().RegParams.FNSerial.isEmpty());
        QVERIFY(page.Memo->toPlainText().contains(QStringLiteral("ООО Ромашка")));
        for (const QString &line : page.Memo->toPlainText().split(QLatin1Char('\n')))
            QVERIFY2(line.size() <= 80, qPrintable(line));
        // After reading the device, the page disconnects from it.
        QVERIFY(!world().calls(VelmoId::Disconnect).isEmpty());
    }

    // Nothing may move on when the report cannot be built: Next throws, NextPageClass stays null,
    // and the document the device had open is cancelled exactly once.
    void summaryFailureStaysOnThePage()
    {
        Controller().RegParams.FirstTime = true;
        Controller().RegParams.FFD = 2;
        Controller().RegParams.INN = QStringLiteral("7707083893");
        Controller().RegParams.RNM = QStringLiteral("0000000001012345");
        script(VelmoId::FNBuildRegistrationReport, {}, 2); // the device refuses the report
        TfmFiscalizationBefore page;
        QVERIFY_THROWS_EXCEPTION(Exception, page.Next());
        QCOMPARE(Controller().NextPageClass, nullptr);
        QCOMPARE(world().calls(VelmoId::FNCancelDocument).size(), 1);
    }

    // The five scripted answers are used up by the tries of the first line. Traced by i, they run
    // 80, 75, 80, 75, 80. The two later lines then print on their own calls, which gives seven
    // PrintString calls in all.
    void printingSkipsABusyLine()
    {
        TfmFiscalizationInfo page;
        page.Memo->setPlainText(QStringLiteral("first\nsecond\nthird"));
        for (int i = 0; i < 5; ++i)
            script(VelmoId::PrintString, {}, i % 2 ? 75 : 80);
        setModelParam(ModelParam::CapCutterPresent, false);
        QElapsedTimer timer;
        timer.start();
        page.btnPrintReceipt->click();
        // Five tries of the first line, each followed by a pause; then the others.
        QCOMPARE(world().calls(VelmoId::PrintString).size(), 7);
        // Each of the five tries is followed by a pause of at least 50 ms, so the click lasts at
        // least 250 ms.
        QVERIFY(timer.elapsed() >= 5 * 50);
        QCOMPARE(printedLines(), (QStringList{"second", "third"}));
        // value(0) yields a default call when no feed happened, so the method comparison fails
        // instead of indexing an empty list.
        const VelmoCall feed = world().calls(VelmoId::FeedDocument).value(0);
        QCOMPARE(feed.method, int(VelmoId::FeedDocument));
        // Without a cutter, the page feeds 8 lines and never calls CutCheck.
        QVERIFY(feed.written.contains({int(VelmoId::StringQuantity), 8}));
        QVERIFY(world().calls(VelmoId::CutCheck).isEmpty());
    }

    void printingCutsWhereTheModelCuts()
    {
        TfmFiscalizationInfo page;
        page.Memo->setPlainText(QStringLiteral("line"));
        script(VelmoId::PrintString, {}, 80);
        // With a cutter present, the page cuts once with CutType set, after printing the line.
        setModelParam(ModelParam::CapCutterPresent, true);
        page.btnPrintReceipt->click();
        QCOMPARE(printedLines(), QStringList{"line"});
        QCOMPARE(world().calls(VelmoId::CutCheck).size(), 1);
        QVERIFY(world().calls(VelmoId::CutCheck).first().properties.contains({int(VelmoId::CutType), true}));
    }

    // Traced from the font's sizes: a print width of 576 divided by a char width of 12 gives 48. A
    // char width of 0 gives 40 instead of a division.
    void charsPerLine()
    {
        device([](EmulatedDevice &d) {
            d.printing.fonts[1].printWidth = 576;
            d.printing.fonts[1].charWidth = 12;
        });
        QCOMPARE(GetCharsPerLine(1), 48);
        device([](EmulatedDevice &d) { d.printing.fonts[1].charWidth = 0; });
        QCOMPARE(GetCharsPerLine(1), 40);
    }

    // In OFD-setting mode, Next on the final page leads back to the connection page.
    void finalPageLeadsHome()
    {
        Controller().IsOFDSettingMode = true;
        TfmFinalMessage page;
        page.Next();
        QCOMPARE(Controller().NextPageClass, &TfmConnectDevice::staticMetaObject);
    }

    // The report is saved as CP1251 text. Each line ends in CRLF, including the last.
    void savedReport()
    {
        QTemporaryDir folder;
        TfmFiscalizationInfo page;
        page.Memo->setPlainText(QStringLiteral("ОТЧЕТ\n  ИНН 1"));
        const QString name = folder.filePath(QStringLiteral("report.txt"));
        page.dlgSave->setOption(QFileDialog::DontUseNativeDialog);
        page.dlgSave->setDirectory(folder.path());
        // The save dialog runs modally inside the click. The zero-delay timer lets the file be
        // chosen and accepted from within that dialog's event loop.
        QTimer::singleShot(0, this, [&] {
            page.dlgSave->selectFile(name);
            QMetaObject::invokeMethod(page.dlgSave, "accept");
        });
        page.btnSave->click();
        QFile file(name);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), Cp1251::fromUnicode(QStringLiteral("ОТЧЕТ\r\n  ИНН 1\r\n")));
        // The customer-file button stays hidden in this run.
        QVERIFY(!page.btnSaveQ8->isVisibleTo(&page));
    }

    // The chosen folder does not exist, so writing fails. The failure reaches the exception
    // display and leaves no file behind.
    void failedSaveIsReported()
    {
        QTemporaryDir folder;
        TfmFiscalizationInfo page;
        page.Memo->setPlainText(QStringLiteral("x"));
        QString shown;
        setExceptionDisplay([&](const QString &m) { shown = m; });
        const QString name = folder.filePath(QStringLiteral("missing/report.txt"));
        page.dlgSave->setOption(QFileDialog::DontUseNativeDialog);
        QTimer::singleShot(0, this, [&] {
            page.dlgSave->selectFile(name);
            QMetaObject::invokeMethod(page.dlgSave, "accept");
        });
        page.btnSave->click();
        QVERIFY(!shown.isEmpty());
        QVERIFY(!QFile::exists(name));
    }
};

// QTEST_MAIN creates the application object and runs every private slot in order, with init before
// each.
QTEST_MAIN(TestWizardRegResult)
#include "tst_wizardregresult.moc"

/*
 * Tests the encoding page: the three tables it fills the memo with, printing the memo line by line
 * with a chosen font, stopping a print midway, saving and loading the memo, and the font dialog.
 * Each test starts on a reset emulator with a new page that is created in init and deleted in
 * cleanup. Messages from the exception display are collected in m_errors, and TempHome supplies
 * the directory that the save and load tests write to. Device traffic is checked through the
 * emulator's call log, which the table and font tests expect to stay empty.
 */
#include "ExceptionGuard.h"
#include "PageTest.h"
#include "TempHome.h"
#include "VelmoEmulator.h"
#include "fmuTestEncoding.h"
#include "untDriver.h"
#include "untPrintPages.h"

#include <QFile>
#include <QFontDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

using namespace PageTest;

class TestFmTestEncoding : public QObject
{
    Q_OBJECT

    TempHome m_home;
    // Owned by the test: created and shown in init, deleted and reset to null in cleanup, so each
    // test function sees a fresh page.
    TfmTestEncoding *m_page = nullptr;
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
        m_page = new TfmTestEncoding;
        m_page->show();
    }

    void cleanup()
    {
        delete m_page;
        m_page = nullptr;
    }

    void controls()
    {
        QCOMPARE(m_page->objectName(), QStringLiteral("fmTestEncoding"));
        QVERIFY(m_page->Memo->toPlainText().isEmpty());
        QCOMPARE(m_page->lblStrCount->text(), QStringLiteral("0"));
        QCOMPARE(m_page->seFontType->value(), 1);
        QCOMPARE(m_page->seFontType->maximum(), 10);
        QVERIFY(!m_page->btnStop->isEnabled());
        QCOMPARE(m_page->btnFont->text(), QStringLiteral("Шрифт (Font)"));
        QCOMPARE(m_page->dlgSave->nameFilters(), (QStringList{"Текстовые файлы (*.txt)", "Все файлы (*.*)"}));
    }

    void tables_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        // Codes 0 to 15 are shown as U+2400 plus the code, and the last line shows codes 0xF0 to
        // 0xFF as the characters with those values, each line after a hex prefix.
        QString first = "0x00 ";
        for (int code = 0; code < 16; ++code)
            first += QChar(0x2400 + code);
        QString last = "0xF0 ";
        for (int code = 0xF0; code < 0x100; ++code)
            last += QChar(code);
        // Row counts follow from the layout: 256 codes in lines of 16 give 16 lines, the device
        // code page in lines of 8 gives 32, and Armenian from 0x0530 to 0x058F in lines of 8 gives
        // 96 / 8 = 12.
        QTest::newRow("Кодовая страница") << "btnCodePage" << 16 << first << last;
        QTest::newRow("Кодовая страница ФР")
            << "btnDeviceCodePage" << 32 << "0x00 &#0;&#1;&#2;&#3;&#4;&#5;&#6;&#7;"
            << "0xF8 &#248;&#249;&#250;&#251;&#252;&#253;&#254;&#255;";
        QTest::newRow("Армянский текст") << "btnArmenian" << 12 << QString("0x0530: ") + QStringView(u"\u0530\u0531\u0532\u0533\u0534\u0535\u0536\u0537").toString()
                                         << QString("0x0588: ") + QStringView(u"\u0588\u0589\u058A\u058B\u058C\u058D\u058E\u058F").toString();
    }

    void tables()
    {
        QFETCH(QString, button);
        QFETCH(int, count);
        QFETCH(QString, first);
        QFETCH(QString, last);
        // Presetting "old" proves the button replaces the memo's text rather than appending to it.
        m_page->Memo->setPlainText("old");
        m_page->findChild<QPushButton *>(button)->click();
        const QStringList lines = memoLines(m_page->Memo);
        QCOMPARE(lines.size(), count);
        QCOMPARE(m_page->Memo->blockCount(), count);
        QCOMPARE(lines.constFirst(), first);
        QCOMPARE(lines.constLast(), last);
        QCOMPARE(m_page->lblStrCount->text(), QString::number(count));
        // Building a table makes no device calls.
        QVERIFY(world().callNames().isEmpty());
    }

    void codePageShowsEveryCode()
    {
        const QStringList lines = TfmTestEncoding::CodePageLines();
        QCOMPARE(lines[1].mid(5), [] {
            QString s;
            for (int code = 16; code < 32; ++code)
                s += QChar(0x2400 + code);
            return s;
        }());
        QCOMPARE(lines[2], QStringLiteral("0x20  !\"#$%&'()*+,-./"));
        QCOMPARE(lines[7].right(1), QString(QChar(0x2421))); // DEL
        for (const QString &line : lines)
            QCOMPARE(line.size(), 5 + 16);
    }

    void printing()
    {
        m_page->seFontType->setValue(3);
        // The trailing line break adds no line, so three prints are sent, and the empty middle
        // line is printed as an empty string.
        m_page->Memo->setPlainText("one\n\nthree\n");
        m_page->btnPrint->click();
        const QList<VelmoCall> calls = world().calls(VelmoId::PrintStringWithFont);
        QCOMPARE(calls.size(), 3);
        // The font and the ribbon and slip flags are set before the text, in this order, on each
        // call.
        QCOMPARE(calls[0].writtenNames(), (QStringList{"FontType", "UseReceiptRibbon", "UseJournalRibbon",
                                                       "UseSlipDocument", "UseSlipCheck", "StringForPrinting"}));
        QCOMPARE(calls[0].input(VelmoId::FontType).toInt(), 3);
        QCOMPARE(calls[0].input(VelmoId::UseSlipCheck).toBool(), false);
        QCOMPARE(calls[0].input(VelmoId::UseSlipDocument).toBool(), true);
        QCOMPARE(calls[1].input(VelmoId::StringForPrinting).toString(), QString());
        QCOMPARE(calls[2].input(VelmoId::StringForPrinting).toString(), QStringLiteral("three"));
        QVERIFY(!m_page->btnStop->isEnabled());
        QVERIFY(m_page->btnPrint->isEnabled());
    }

    void printingStops()
    {
        // A font the device lacks: the first line fails and nothing more is sent.
        m_page->seFontType->setValue(10);
        m_page->btnArmenian->click();
        m_page->btnPrint->click();
        QCOMPARE(world().calls(VelmoId::PrintStringWithFont).size(), 1);
        QCOMPARE(world().lastCall().resultCode, 51);
        QCOMPARE(memoLines(m_page->Memo).size(), 12);
        QVERIFY(m_errors.isEmpty());

        world().clearLog();
        m_page->seFontType->setValue(1);
        // The zero-delay timer clicks Stop while printing is under way, which works only because
        // the print loop handles events between lines; exactly one line is sent before it stops.
        QTimer::singleShot(0, this, [&] { m_page->btnStop->click(); });
        m_page->btnPrint->click();
        QCOMPARE(world().calls(VelmoId::PrintStringWithFont).size(), 1);
        QVERIFY(!m_page->btnStop->isEnabled());
    }

    void loadAndSave()
    {
        m_page->btnDeviceCodePage->click();
        const QString name = m_home.filePath("table.txt");
        // The file dialog is answered ahead of the click, so Save writes to the given name without
        // waiting for input.
        answerFileDialog(this, m_page->dlgSave, name);
        m_page->btnSave->click();
        QVERIFY(QFile::exists(name));
        m_page->Memo->clear();
        answerFileDialog(this, m_page->dlgOpen, name);
        m_page->btnLoad->click();
        // Saving the device code page and loading it back gives the same lines as the page builds.
        QCOMPARE(MemoLines(m_page->Memo), TfmTestEncoding::DeviceCodePageLines());
    }

    // A file of the other system's programs, in Windows-1251.
    void loadReadsWindows1251()
    {
        const QString name = m_home.filePath("cp1251.txt");
        QFile file(name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Raw bytes with CR LF line ends; after loading, the memo must hold exactly the two lines
        // the comparison expects.
        file.write("\xCA\xEE\xE4\xEE\xE2\xE0\xFF \xF1\xF2\xF0\xE0\xED\xE8\xF6\xE0\r\n\xB9 1\r\n");
        file.close();
        answerFileDialog(this, m_page->dlgOpen, name);
        m_page->btnLoad->click();
        QCOMPARE(MemoLines(m_page->Memo), (QStringList{"Кодовая страница", "№ 1"}));
    }

    void fontDialogChangesTheMemoOnly()
    {
        QFont chosen(QStringLiteral("Monospace"), 17);
        // The click below blocks in the modal font dialog, so a zero-delay timer drives it: it
        // waits for the dialog, checks it opens on the memo's font family, picks size 17 and
        // accepts.
        QTimer::singleShot(0, this, [&] {
            QTRY_VERIFY(m_page->dlgFont->isVisible());
            QCOMPARE(m_page->dlgFont->currentFont().family(), m_page->Memo->font().family());
            m_page->dlgFont->setCurrentFont(chosen);
            m_page->dlgFont->accept();
        });
        m_page->btnFont->click();
        QCOMPARE(m_page->Memo->font().pointSize(), 17);
        // Changing the font affects only the memo and makes no device calls.
        QVERIFY(world().callNames().isEmpty());
    }
};

QTEST_MAIN(TestFmTestEncoding)
#include "tst_fmutestencoding.moc"

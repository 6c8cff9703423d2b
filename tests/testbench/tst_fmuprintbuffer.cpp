/*
 * Tests the print buffer page, which reads the line count, one line or the whole buffer from the
 * emulated device, and clears the buffer or the memo. The whole-buffer read first asks for the
 * line count, then reads line by line, and stops at the first failure or at the stop button. The
 * stop button is enabled only while such a read runs. Exception messages are collected in m_errors
 * to show that refusals are reported in the memo, not as errors.
 */
#include "ExceptionGuard.h"
#include "PageTest.h"
#include "TempHome.h"
#include "VelmoEmulator.h"
#include "fmuPrintBuffer.h"
#include "untDriver.h"
#include "untLongWork.h"

#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

using namespace PageTest;

class TestFmPrintBuffer : public QObject
{
    Q_OBJECT

    TempHome m_home;
    TfmPrintBuffer *m_page = nullptr;
    QStringList m_errors;

    // Sets the emulated device's buffer lines and its printed line count directly, without a
    // driver call.
    static void setBuffer(const QStringList &lines, int printed)
    {
        device([&](EmulatedDevice &d) {
            d.printing.buffer = lines;
            d.printing.printedLines = printed;
        });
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
        m_page = new TfmPrintBuffer;
        m_page->show();
    }

    void cleanup()
    {
        delete m_page;
        m_page = nullptr;
    }

    void controls()
    {
        QCOMPARE(m_page->objectName(), QStringLiteral("fmPrintBuffer"));
        QCOMPARE(m_page->seLineNumber->minimum(), 0);
        QCOMPARE(m_page->seLineNumber->maximum(), 65535);
        QCOMPARE(m_page->cbPrintBufferFormat->count(), 3);
        QCOMPARE(m_page->cbPrintBufferFormat->itemText(0), QStringLiteral("Без изменений"));
        QCOMPARE(m_page->cbPrintBufferFormat->currentIndex(), 2);
        QVERIFY(!m_page->btnStop->isEnabled());
    }

    void bufferLineNumbering_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("line");
        // Numbers are padded to three digits, and wider numbers are written in full.
        QTest::newRow("0") << 0 << "000: text";
        QTest::newRow("7") << 7 << "007: text";
        QTest::newRow("999") << 999 << "999: text";
        QTest::newRow("1000 is not cut") << 1000 << "1000: text";
    }

    void bufferLineNumbering()
    {
        QFETCH(int, number);
        QFETCH(QString, line);
        QCOMPARE(TfmPrintBuffer::BufferLine(number, "text"), line);
    }

    void lineCount()
    {
        setBuffer({"a", "b", "c"}, 2);
        m_page->Memo->setPlainText("old");
        m_page->btnReadLineCount->click();
        // The memo is replaced, so the earlier "old" text is gone.
        QCOMPARE(memoLines(m_page->Memo), (QStringList{"Количество строк в буфере печати : 3",
                                                       "Количество напечатаных строк : 2"}));
        QVERIFY(!m_page->btnStop->isEnabled());
        QVERIFY(m_page->btnReadLine->isEnabled());
    }

    void lineByNumber()
    {
        setBuffer({"first", "second"}, 2);
        m_page->seLineNumber->setValue(0);
        m_page->cbPrintBufferFormat->setCurrentIndex(1);
        m_page->btnReadLine->click();
        const VelmoCall c = world().lastCall(VelmoId::ReadPrintBufferLine);
        // The page writes the line number and then the format before the call; format index 1 is
        // sent as 1.
        QCOMPARE(c.writtenNames(), (QStringList{"LineNumber", "PrintBufferFormat"}));
        QCOMPARE(c.input(VelmoId::LineNumber).toInt(), 0);
        QCOMPARE(c.input(VelmoId::PrintBufferFormat).toInt(), 1);
        QCOMPARE(memoLines(m_page->Memo), QStringList{"first"});

        // A line the buffer does not have: the memo stays cleared, the panel tells.
        m_page->seLineNumber->setValue(5);
        m_page->btnReadLine->click();
        QCOMPARE(world().lastCall().resultCode, 8);
        QVERIFY(memoLines(m_page->Memo).isEmpty());
        QVERIFY(m_errors.isEmpty());
    }

    void wholeBuffer()
    {
        QStringList lines;
        for (int i = 0; i < 12; ++i)
            lines << QStringLiteral("line %1").arg(i);
        setBuffer(lines, 12);
        // Format index 0 is sent unchanged on the count call, and each line is shown as its
        // three-digit number and text.
        m_page->cbPrintBufferFormat->setCurrentIndex(0);
        m_page->btnReadBuffer->click();
        const QStringList memo = memoLines(m_page->Memo);
        QCOMPARE(memo.size(), 12);
        QCOMPARE(memo.constFirst(), QStringLiteral("000: line 0"));
        QCOMPARE(memo.constLast(), QStringLiteral("011: line 11"));
        const VelmoCall count = world().calls(VelmoId::ReadPrintBufferLineNumber).constFirst();
        // The count call writes only the format.
        QCOMPARE(count.writtenNames(), QStringList{"PrintBufferFormat"});
        QCOMPARE(count.input(VelmoId::PrintBufferFormat).toInt(), 0);
        QCOMPARE(world().calls(VelmoId::ReadPrintBufferLine).size(), 12);
        QVERIFY(!m_page->btnStop->isEnabled());
        QVERIFY(m_page->btnReadBuffer->isEnabled());
    }

    void wholeBufferEndsAtAFailure()
    {
        setBuffer({"a", "b", "c"}, 3);
        // The first line read succeeds with "a"; the next returns 8, so the memo ends with the
        // error text for 8 and no third line is read.
        world().scriptStep(VelmoId::ReadPrintBufferLine, {0, {{VelmoId::StringForPrinting, "a"}}, false, true, {}});
        world().scriptResults(VelmoId::ReadPrintBufferLine, {8});
        m_page->btnReadBuffer->click();
        QCOMPARE(memoLines(m_page->Memo),
                 (QStringList{"000: a", TLongWork::ErrorText(8, "Нет запрошенных данных")}));
        QVERIFY(m_errors.isEmpty());
    }

    void wholeBufferStopsBetweenLines()
    {
        setBuffer({"a", "b", "c"}, 3);
        // The zero timer fires the first time the read lets the event loop run, and the test
        // expects that to be after line one.
        QTimer::singleShot(0, this, [&] { m_page->btnStop->click(); });
        m_page->btnReadBuffer->click();
        QCOMPARE(memoLines(m_page->Memo), (QStringList{"000: a", TLongWork::StoppedText()}));
        QVERIFY(!m_page->btnStop->isEnabled());
    }

    void emptyBufferReadsNoLine()
    {
        m_page->Memo->setPlainText("old");
        m_page->btnReadBuffer->click();
        QVERIFY(memoLines(m_page->Memo).isEmpty());
        // With an empty buffer only the count is read and the memo is emptied.
        QCOMPARE(world().callNames(), QStringList{"ReadPrintBufferLineNumber"});
    }

    void clearBufferKeepsTheMemo()
    {
        setBuffer({"a"}, 1);
        m_page->Memo->setPlainText("kept");
        m_page->btnClearBuffer->click();
        QCOMPARE(world().callNames(), QStringList{"ClearPrintBuffer"});
        // Clearing the device buffer leaves the memo alone, and a later count shows 0 lines.
        QCOMPARE(m_page->Memo->toPlainText(), QStringLiteral("kept"));
        m_page->btnReadLineCount->click();
        QCOMPARE(memoLines(m_page->Memo).constFirst(), QStringLiteral("Количество строк в буфере печати : 0"));
    }

    void clearEmptiesTheMemoOnly()
    {
        m_page->Memo->setPlainText("text");
        m_page->btnClear->click();
        QVERIFY(m_page->Memo->toPlainText().isEmpty());
        // The clear button empties the memo without calling the device.
        QVERIFY(world().callNames().isEmpty());
        QVERIFY(!m_page->btnStop->isEnabled());
    }
};

QTEST_MAIN(TestFmPrintBuffer)
#include "tst_fmuprintbuffer.moc"

/*
 * Drives the text-printing page through its widgets against an emulated device, and checks what
 * reaches the device and what the page shows. Each test gets a new page from init, after
 * resetDevice, and cleanup deletes it. Messages sent to the exception display are collected in
 * m_errors through the hook set once in initTestCase. Button tests set flag values that differ
 * from their neighbours, click, then read the recorded calls and the device's print log. Memo
 * tests cover line splitting, stopping a run, loading files in two encodings, and the
 * 4096-character limit on every input path, including drops near the limit.
 */
#include "ExceptionGuard.h"
#include "PageTest.h"
#include "TempHome.h"
#include "VelmoEmulator.h"
#include "fmuPrintText.h"
#include "untDriver.h"
#include "untLongWork.h"
#include "untPrintPages.h"

#include <QCheckBox>
#include <QClipboard>
#include <QApplication>
#include <QFile>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

using namespace PageTest;

namespace {

// The five flag inputs, in the order the tests expect them at the head of every written-name list;
// writtenNames is compared as an ordered list, so this order matters.
const QStringList FiveFlags{"UseReceiptRibbon", "UseJournalRibbon", "UseSlipDocument", "CarryStrings", "DelayedPrint"};

} // namespace

class TestFmPrintText : public QObject
{
    Q_OBJECT

    TempHome m_home;
    // Created in init and deleted in cleanup, so no state carries over from one test to the next.
    TfmPrintText *m_page = nullptr;
    // Filled by the exception-display hook and cleared in init, so each test sees only its own
    // messages.
    QStringList m_errors;

    // Flags that differ from their neighbours, so that a mixed-up flag shows.
    void setFlags()
    {
        m_page->chbUseReceiptRibbon->setChecked(false);
        m_page->chbUseJournalRibbon->setChecked(true);
        m_page->chbUseSlipDocument->setChecked(false);
        m_page->chbCarryStrings->setChecked(true);
        m_page->chbDelayedPrint->setChecked(false);
        // UseSlipCheck is not checked by checkFlags; only the calls that write it check it
        // separately, and they expect true.
        m_page->chkUseSlipCheck->setChecked(true);
    }

    // Must mirror setFlags value for value. A QCOMPARE failure inside this helper returns only
    // from the helper, but the test is still marked failed.
    static void checkFlags(const VelmoCall &c)
    {
        QCOMPARE(c.input(VelmoId::UseReceiptRibbon).toBool(), false);
        QCOMPARE(c.input(VelmoId::UseJournalRibbon).toBool(), true);
        QCOMPARE(c.input(VelmoId::UseSlipDocument).toBool(), false);
        QCOMPARE(c.input(VelmoId::CarryStrings).toBool(), true);
        QCOMPARE(c.input(VelmoId::DelayedPrint).toBool(), false);
    }

    // Gathers the string of each PrintStringWithFont call in call order, whatever result code the
    // call got. The log is not cleared between two runs within one test, so it accumulates.
    QStringList printed() const
    {
        QStringList texts;
        for (const VelmoCall &c : world().calls(VelmoId::PrintStringWithFont))
            texts << c.input(VelmoId::StringForPrinting).toString();
        return texts;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        // Routes every message given to the exception display into m_errors, so a test can assert
        // that none or exactly one appeared.
        setExceptionDisplay([this](const QString &message) { m_errors << message; });
    }

    void init()
    {
        // The tests compare the whole call log, for example callNames() == {method}, so each test
        // must start with an empty log.
        resetDevice();
        m_errors.clear();
        m_page = new TfmPrintText;
        // Shown so that focus, key events and cursor geometry work in the typing and drop tests.
        m_page->show();
    }

    void cleanup()
    {
        delete m_page;
        m_page = nullptr;
    }

    void controls()
    {
        QCOMPARE(m_page->objectName(), QStringLiteral("fmPrintText"));
        QCOMPARE(m_page->windowTitle(), QStringLiteral("Текст"));
        QCOMPARE(m_page->edtStringForPrinting->text(), QStringLiteral("Строка для печати"));
        QCOMPARE(m_page->edtStringForPrinting->maxLength(), 4096);
        QCOMPARE(m_page->seFontType->value(), 1);
        QCOMPARE(m_page->seFontType->minimum(), 1);
        QCOMPARE(m_page->seFontType->maximum(), 9);
        QVERIFY(m_page->chbUseReceiptRibbon->isChecked());
        QVERIFY(m_page->chbUseJournalRibbon->isChecked());
        QVERIFY(m_page->chbUseSlipDocument->isChecked());
        QVERIFY(!m_page->chbCarryStrings->isChecked());
        QVERIFY(!m_page->chbDelayedPrint->isChecked());
        QVERIFY(!m_page->chkUseSlipCheck->isChecked());
        QCOMPARE(m_page->btnPrintStringWithWrap->text(), QStringLiteral("Печать строки c переносом"));
        // The memo starts with 14 lines, and the count label agrees with them before anything is
        // typed.
        QCOMPARE(MemoLines(m_page->Memo).size(), 14);
        QCOMPARE(m_page->lblStrCount->text(), QStringLiteral("14"));
        QVERIFY(!m_page->btnStop->isEnabled());
        QCOMPARE(m_page->dlgOpen->nameFilters(),
                 (QStringList{"Текстовые файлы (*.txt)", "Все файлы (*.*)"}));
        // Saving is expected to ask before overwriting an existing file.
        QVERIFY(!m_page->dlgSave->testOption(QFileDialog::DontConfirmOverwrite));
    }

    void stringButtons_data()
    {
        // Each row gives the button's object name for findChild, the single method it must call,
        // and the exact ordered input names written before that call.
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QStringList>("written");
        QTest::newRow("Печать строки") << "btnPrintString" << "PrintString"
                                       << FiveFlags + QStringList{"UseSlipCheck", "StringForPrinting"};
        QTest::newRow("Жирная строка") << "btnPrintWideString" << "PrintWideString"
                                       << FiveFlags + QStringList{"StringForPrinting"};
        QTest::newRow("Строка шрифтом") << "btnPrintStringWithFont" << "PrintStringWithFont"
                                        << FiveFlags + QStringList{"StringForPrinting", "FontType"};
        QTest::newRow("с переносом") << "btnPrintStringWithWrap" << "PrintStringWithWrap"
                                     << FiveFlags + QStringList{"UseSlipCheck", "StringForPrinting"};
        // The document open and close buttons write no inputs, so the test returns right after
        // checking the call name.
        QTest::newRow("открыть документ") << "btnOpenNonfiscalDocument" << "OpenNonfiscalDocument" << QStringList();
        // The method name is spelled differently from the button name; it must match the member
        // table exactly, because findVelmoMember looks it up.
        QTest::newRow("закрыть документ") << "btnCloseNonfiscalDocument" << "CloseNonFiscalDocument" << QStringList();
    }

    void stringButtons()
    {
        QFETCH(QString, button);
        QFETCH(QString, method);
        QFETCH(QStringList, written);
        setFlags();
        m_page->edtStringForPrinting->setText("Проба");
        // 3 differs from the default of 1, so a font type that is not passed through would fail
        // the check.
        m_page->seFontType->setValue(3);
        m_page->findChild<QPushButton *>(button)->click();
        // Exactly one call, the expected one, and no extra calls around it.
        QCOMPARE(world().callNames(), QStringList{method});
        const VelmoCall c = world().lastCall(findVelmoMember(method)->id);
        QCOMPARE(c.writtenNames(), written);
        // Rows with no written inputs have no flags or string to check.
        if (written.isEmpty())
            return;
        checkFlags(c);
        QCOMPARE(c.input(VelmoId::StringForPrinting).toString(), QStringLiteral("Проба"));
        if (written.contains("UseSlipCheck"))
            QCOMPARE(c.input(VelmoId::UseSlipCheck).toBool(), true);
        if (written.contains("FontType"))
            QCOMPARE(c.input(VelmoId::FontType).toInt(), 3);
        // The device saw the flags with the string.
        const VelmoPrinted line = world().printLog().constLast();
        QCOMPARE(line.text, QStringLiteral("Проба"));
        // Matches setFlags: receipt false, journal true, slip false, carry true, delayed false, as
        // the device recorded them with the printed line.
        QVERIFY(!line.receipt && line.journal && !line.slip && line.carry && !line.delayed);
        QVERIFY(!m_page->btnStop->isEnabled());
        // After a single-string print, Stop is off again and memo printing is available.
        QVERIFY(m_page->btnPrint->isEnabled());
    }

    // The single-string buttons leave a failure to the information panel.
    void stringFailureShowsNothing()
    {
        // The next PrintString returns 80.
        world().scriptResults(VelmoId::PrintString, {80});
        m_page->btnPrintString->click();
        // The call really got code 80, so the silence below is not because the call was skipped.
        QCOMPARE(world().lastCall(VelmoId::PrintString).resultCode, 80);
        QVERIFY(m_errors.isEmpty());
        QVERIFY(m_page->btnPrintString->isEnabled());
        QVERIFY(!m_page->btnStop->isEnabled());
    }

    void memoPrinting_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("empty memo prints nothing") << "" << QStringList();
        QTest::newRow("trailing line break adds nothing") << "one\ntwo\n" << QStringList{"one", "two"};
        QTest::newRow("empty lines are printed") << "one\n\nthree" << QStringList{"one", "", "three"};
        QTest::newRow("one empty line") << "\n" << QStringList{""};
    }

    void memoPrinting()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, lines);
        setFlags();
        m_page->seFontType->setValue(2);
        m_page->Memo->setPlainText(text);
        // The count label follows setPlainText before any printing, for example "2" for
        // "one\ntwo\n".
        QCOMPARE(m_page->lblStrCount->text(), QString::number(lines.size()));
        m_page->btnPrint->click();
        QCOMPARE(printed(), lines);
        // The call count equals the line count, so the memo run makes no calls other than the
        // per-line prints.
        QCOMPARE(world().callNames().size(), lines.size());
        if (!lines.isEmpty()) {
            const VelmoCall first = world().calls(VelmoId::PrintStringWithFont).constFirst();
            // The memo path writes FontType before StringForPrinting, the reverse of the button's
            // order, and writes no UseSlipCheck, as the next lines check.
            QCOMPARE(first.writtenNames(), (FiveFlags + QStringList{"FontType", "StringForPrinting"}));
            checkFlags(first);
            QCOMPARE(first.input(VelmoId::FontType).toInt(), 2);
            QVERIFY(!first.input(VelmoId::UseSlipCheck).isValid());
        }
        // Printing leaves the memo text as it was.
        QCOMPARE(m_page->Memo->toPlainText(), text);
        QVERIFY(m_page->btnPrint->isEnabled());
        QVERIFY(!m_page->btnStop->isEnabled());
        QVERIFY(m_errors.isEmpty());
    }

    void memoPrintingStopsAtAFailure()
    {
        m_page->Memo->setPlainText("1\n2\n3\n4\n5");
        world().scriptResults(VelmoId::PrintStringWithFont, {0, 0, 58});
        m_page->btnPrint->click();
        // "3" is listed because printed() reads the calls themselves, including the one that
        // failed.
        QCOMPARE(printed(), (QStringList{"1", "2", "3"}));
        // The memo is the text to print: no abort line is added to it.
        QCOMPARE(m_page->Memo->toPlainText(), QStringLiteral("1\n2\n3\n4\n5"));
        // A failed line ends the run without any message.
        QVERIFY(m_errors.isEmpty());
        QVERIFY(m_page->btnPrint->isEnabled());
        QVERIFY(!m_page->btnStop->isEnabled());
    }

    void memoPrintingStopsBetweenLines()
    {
        m_page->Memo->setPlainText("1\n2\n3");
        // Set inside the timer callback. It stays false if the callback did not run during the
        // print run.
        bool stopWasOn = false;
        // Runs at the first pause between two lines.
        QTimer::singleShot(0, this, [&] {
            // Captured while the run is still going: Stop is on and Print is off.
            stopWasOn = m_page->btnStop->isEnabled();
            QVERIFY(!m_page->btnPrint->isEnabled());
            // Stopping after the first line means only "1" reaches the device.
            m_page->btnStop->click();
        });
        m_page->btnPrint->click();
        QVERIFY(stopWasOn);
        QCOMPARE(printed(), QStringList{"1"});
        QCOMPARE(m_page->Memo->toPlainText(), QStringLiteral("1\n2\n3"));
        QVERIFY(!m_page->btnStop->isEnabled());
        QVERIFY(m_page->btnPrint->isEnabled());
        // A new run starts from the top again.
        m_page->btnPrint->click();
        // printed() accumulates over both runs: "1" from the stopped run, then "1", "2", "3" from
        // the full one.
        QCOMPARE(printed(), (QStringList{"1", "1", "2", "3"}));
    }

    void saveAndOpen()
    {
        const QString name = m_home.filePath("text.txt");
        m_page->Memo->setPlainText("первая\n\nтретья");
        // The dialog answer is set up before the click that opens the dialog.
        answerFileDialog(this, m_page->dlgSave, name);
        m_page->btnSave->click();
        QFile file(name);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The saved file ends each line with "\n", including the last one, so a three-line memo
        // gives two inner breaks plus a final one.
        QCOMPARE(QString::fromUtf8(file.readAll()), QStringLiteral("первая\n\nтретья\n"));
        file.close();

        m_page->Memo->clear();
        answerFileDialog(this, m_page->dlgOpen, name);
        m_page->btnOpen->click();
        // Reading back drops the final break, so the memo again holds three lines and the label
        // reads "3".
        QCOMPARE(m_page->Memo->toPlainText(), QStringLiteral("первая\n\nтретья"));
        QCOMPARE(m_page->lblStrCount->text(), QStringLiteral("3"));
        // Saving and opening files make no device calls.
        QVERIFY(world().callNames().isEmpty());
        QVERIFY(m_errors.isEmpty());
    }

    void openKeepsALongFileWholeAndCancelChangesNothing()
    {
        const QString name = m_home.filePath("long.txt");
        QFile file(name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The second line has 5000 characters, beyond the 4096 typing limit. The CRLF breaks must
        // still become memo line breaks.
        file.write("a\r\n" + QByteArray(5000, 'x') + "\r\n");
        file.close();
        answerFileDialog(this, m_page->dlgOpen, name);
        m_page->btnOpen->click();
        // Loading is not cut to the typing limit.
        QCOMPARE(MemoLines(m_page->Memo), (QStringList{"a", QString(5000, 'x')}));

        // An empty answer acts as a cancel: the memo keeps the two loaded lines.
        answerFileDialog(this, m_page->dlgOpen, QString());
        m_page->btnOpen->click();
        QCOMPARE(MemoLines(m_page->Memo).size(), 2);
    }

    // A loaded file beyond the typing limit: typing at its end, or at its start, adds nothing and
    // takes nothing of what was loaded.
    void typingIntoALongLoadedFileKeepsIt()
    {
        const QString name = m_home.filePath("long.txt");
        QFile file(name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QByteArray bytes;
        for (int i = 0; i < 500; ++i)
            bytes += QByteArray::number(1000000000 + i) + '\n'; // 5500 characters, no two lines alike
        file.write(bytes);
        file.close();
        answerFileDialog(this, m_page->dlgOpen, name);
        m_page->btnOpen->click();
        const QString loaded = m_page->Memo->toPlainText();
        // 500 × 11 = 5500 bytes, but the final break is not kept in the memo, leaving 5499
        // characters.
        QCOMPARE(loaded.size(), 5499);

        m_page->Memo->setFocus();
        m_page->Memo->moveCursor(QTextCursor::End);
        QTest::keyClicks(m_page->Memo, "ab");
        // Return is refused like the letters once the text is over the limit.
        QTest::keyClick(m_page->Memo, Qt::Key_Return);
        QCOMPARE(m_page->Memo->toPlainText(), loaded);
        m_page->Memo->moveCursor(QTextCursor::Start);
        // At the start of the text too, nothing is inserted and nothing loaded is removed to make
        // room.
        QTest::keyClicks(m_page->Memo, "cd");
        QCOMPARE(m_page->Memo->toPlainText(), loaded);
    }

    void openReadsUtf8AndWindows1251_data()
    {
        // Each row pairs raw file bytes with the memo text expected from them. CRLF and LF both
        // become "\n", and a trailing break is dropped.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("UTF-8") << QByteArray("\xD0\xA7\xD0\xB5\xD0\xBA 1\r\n\xD0\x98\xD1\x82\xD0\xBE\xD0\xB3\r\n")
                               << "Чек 1\nИтог";
        QTest::newRow("UTF-8 with a byte-order mark")
            << QByteArray("\xEF\xBB\xBF\xD0\xA7\xD0\xB5\xD0\xBA 1\n\xD0\x98\xD1\x82\xD0\xBE\xD0\xB3") << "Чек 1\nИтог";
        QTest::newRow("Windows-1251") << QByteArray("\xD7\xE5\xEA 1\r\n\xC8\xF2\xEE\xE3\r\n") << "Чек 1\nИтог";
        // The whole file decides, not its first line.
        QTest::newRow("Windows-1251 after ASCII") << QByteArray("Chek 1\r\n\xC8\xF2\xEE\xE3") << "Chek 1\nИтог";
        // The file ends in a lone lead byte. The row expects it to yield one character, not to be
        // dropped or to make the load fail.
        QTest::newRow("a UTF-8 sequence cut at the end") << QByteArray("Chek 1\r\n\xD0") << "Chek 1\nР";
    }

    // "Открыть файл" reads the file's encoding; the "Кодировки" page shares the same loading.
    void openReadsUtf8AndWindows1251()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        const QString name = m_home.filePath("encoded.txt");
        QFile file(name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        answerFileDialog(this, m_page->dlgOpen, name);
        m_page->btnOpen->click();
        QCOMPARE(m_page->Memo->toPlainText(), text);
        // No encoding case raises a message.
        QVERIFY(m_errors.isEmpty());
    }

    void openFailureNamesTheFile()
    {
        m_page->Memo->setPlainText("kept");
        answerFileDialog(this, m_page->dlgOpen, m_home.filePath("missing.txt"));
        m_page->dlgOpen->setFileMode(QFileDialog::AnyFile); // let the dialog hand over a missing file
        m_page->btnOpen->click();
        // Exactly one message, naming the file in native separators.
        QCOMPARE(m_errors.size(), 1);
        // The system's reason in the program's words.
        QCOMPARE(m_errors.constFirst(), QStringLiteral("Не удалось прочитать файл \"%1\": нет такого файла или папки")
                                            .arg(QDir::toNativeSeparators(m_home.filePath("missing.txt"))));
        // A failed read leaves the memo's previous text in place.
        QCOMPARE(m_page->Memo->toPlainText(), QStringLiteral("kept"));
    }

    void typingStopsAt4096Characters()
    {
        // With 4094 characters there is room for 2 more, so of "abcd" only "ab" is kept.
        m_page->Memo->setPlainText(QString(4094, 'x'));
        m_page->Memo->setFocus();
        m_page->Memo->moveCursor(QTextCursor::End);
        QTest::keyClicks(m_page->Memo, "abcd");
        QCOMPARE(m_page->Memo->toPlainText(), QString(4094, 'x') + "ab");

        m_page->Memo->setPlainText(QString(4090, 'x'));
        m_page->Memo->moveCursor(QTextCursor::End);
        QGuiApplication::clipboard()->setText("0123456789");
        m_page->Memo->paste();
        // With 4090 characters there is room for 6, so a 10-character paste keeps "012345".
        QCOMPARE(m_page->Memo->toPlainText(), QString(4090, 'x') + "012345");

        // Typing over a selection makes room.
        m_page->Memo->selectAll();
        // Typing over a full selection replaces it, so the limit does not block it.
        QTest::keyClicks(m_page->Memo, "z");
        QCOMPARE(m_page->Memo->toPlainText(), QStringLiteral("z"));
    }

    void everyInputStopsAtTheLimit_data()
    {
        // Each row names an input path, and the text it should leave once every 'x' is removed.
        // Key paths press three times, so the third press must be refused.
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("kept");
        QTest::newRow("typing") << "typing" << "ab";
        QTest::newRow("Tab") << "tab" << "\t\t";
        QTest::newRow("Enter") << "return" << "\n\n";
        QTest::newRow("Enter of the keypad") << "enter" << "\n\n";
        QTest::newRow("Shift+Enter") << "shift-return" << "\n\n";
        // The clipboard holds "0123" and is pasted once; with room for 2, only "01" arrives.
        QTest::newRow("Ctrl+V") << "ctrl-v" << "01";
        QTest::newRow("Shift+Insert") << "shift-insert" << "01";
        QTest::newRow("drop") << "drop" << "01";
        QTest::newRow("input method") << "input-method" << "01";
    }

    // Two characters of room: whatever way the text comes, two of it are kept and no more.
    void everyInputStopsAtTheLimit()
    {
        QFETCH(QString, input);
        QFETCH(QString, kept);
        QPlainTextEdit *memo = m_page->Memo;
        memo->setPlainText(QString(4094, 'x'));
        memo->setFocus();
        memo->moveCursor(QTextCursor::End);
        QGuiApplication::clipboard()->setText("0123");
        // Three presses against two characters of room: for Tab, 2 tabs kept, the third refused.
        const auto keys = [memo](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
            for (int i = 0; i < 3; ++i)
                QTest::keyClick(memo, key, modifiers);
        };
        if (input == "typing") {
            QTest::keyClicks(memo, "abcd");
        } else if (input == "tab") {
            keys(Qt::Key_Tab);
        } else if (input == "return") {
            keys(Qt::Key_Return);
        } else if (input == "enter") {
            keys(Qt::Key_Enter, Qt::KeypadModifier);
        } else if (input == "shift-return") {
            keys(Qt::Key_Return, Qt::ShiftModifier);
        } else if (input == "ctrl-v") {
            QTest::keyClick(memo, Qt::Key_V, Qt::ControlModifier);
        } else if (input == "shift-insert") {
            QTest::keyClick(memo, Qt::Key_Insert, Qt::ShiftModifier);
        } else if (input == "drop") {
            QMimeData data;
            data.setText("0123");
            // The drop lands at the cursor, which is at the end of the text.
            const QPoint at = memo->cursorRect().center();
            QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(memo->viewport(), &enter);
            QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(memo->viewport(), &drop);
            // A drop that delivers part of its text is still accepted.
            QVERIFY(drop.isAccepted());
        } else if (input == "input-method") {
            QInputMethodEvent commit;
            // A committed input-method string goes through the same limit as typing.
            commit.setCommitString("0123");
            QApplication::sendEvent(memo, &commit);
        }
        // characterCount counts the document's final paragraph separator, so minus one is the text
        // length, which must be exactly 4096 on every path.
        QCOMPARE(memo->document()->characterCount() - 1, 4096);
        QString text = memo->document()->toRawText();
        // toRawText gives U+2029 for Enter and U+2028 for Shift+Enter. Mapping both to '\n' lets
        // either one compare as "\n\n".
        text.replace(QChar::ParagraphSeparator, '\n').replace(QChar::LineSeparator, '\n');
        // Removing the padding leaves only what the input added.
        QCOMPARE(text.remove('x'), kept);
    }

    void dropNearTheLimit_data()
    {
        QTest::addColumn<int>("length"); // of the memo's text before the drop
        QTest::addColumn<QString>("arrived");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<bool>("moved"); // accepted as the move the source proposed, not as a copy
        QTest::newRow("room for all") << 4000 << "0123" << true << true;
        QTest::newRow("cut short") << 4094 << "01" << true << false;
        QTest::newRow("full") << 4096 << "" << false << false;
        QTest::newRow("beyond the limit, as loaded") << 5000 << "" << false << false;
    }

    // A source that honours the move deletes what it dragged: a drop says it moved the text only
    // when all of it arrived, a copy when part of it did, and is refused when none did.
    void dropNearTheLimit()
    {
        QFETCH(int, length);
        QFETCH(QString, arrived);
        QFETCH(bool, accepted);
        QFETCH(bool, moved);
        QPlainTextEdit *memo = m_page->Memo;
        memo->setPlainText(QString(length, 'x'));
        memo->moveCursor(QTextCursor::End);
        QMimeData data;
        data.setText("0123");
        const QPoint at = memo->cursorRect().center();
        const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction;
        // Shift asks for a move, as a plain drag from a text field does.
        QDragEnterEvent enter(at, offered, &data, Qt::LeftButton, Qt::ShiftModifier);
        QApplication::sendEvent(memo->viewport(), &enter);
        QDropEvent drop(at, offered, &data, Qt::LeftButton, Qt::ShiftModifier);
        // Confirms that the event really proposes a move, so the moved column tests something.
        QCOMPARE(drop.proposedAction(), Qt::MoveAction);
        QApplication::sendEvent(memo->viewport(), &drop);

        QCOMPARE(drop.isAccepted(), accepted);
        if (accepted)
            QCOMPARE(drop.dropAction(), moved ? Qt::MoveAction : Qt::CopyAction);
        // Whatever part arrived is appended at the end; nothing of the original text is lost.
        QCOMPARE(memo->toPlainText(), QString(length, 'x') + arrived);
    }
};

// Qt Test runs the slots in declaration order, calling init before each test and cleanup after it.
QTEST_MAIN(TestFmPrintText)
#include "tst_fmuprinttext.moc"

/*
 * Tests the dump-reading page and the dump viewer dialog against the emulated device. The page
 * asks the device for a dump of the chosen code, then reads it in 32-byte blocks. It does this
 * either step by step with the request, get-data and interrupt buttons, or in a full load on a
 * worker that ends with btnLoad enabled again, which the tests wait for with QTRY_VERIFY. Hooks in
 * firmware.onDumpBlock let a test stop or hold the worker at a chosen block. The viewer is checked
 * for its grid layout, its comparison with a reference file, and saving.
 */
#include "ExceptionGuard.h"
#include "PageTest.h"
#include "TempHome.h"
#include "VelmoEmulator.h"
#include "fmuDump.h"
#include "fmuReadDump.h"
#include "untDriver.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>
#include <QDeadlineTimer>
#include <QSemaphore>
#include <QTest>
#include <QThread>

using namespace PageTest;

class TestFmReadDump : public QObject
{
    Q_OBJECT

    TempHome m_home;
    TfmReadDump *m_page = nullptr;
    QStringList m_errors;

    static QByteArray memory(int code)
    {
        // Reads the expected bytes through device(), the same accessor the tests use to change the
        // firmware, so expectations come from the device's own memory.
        return device([&](EmulatedDevice &d) { return d.firmware.memory.value(code); });
    }

    // If the file cannot be opened, nothing is written, but the path is still returned.
    QString writeFile(const QString &name, const QByteArray &data)
    {
        const QString path = m_home.filePath(name);
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(data);
        return path;
    }

    static QString cell(const TfmDump &dlg, int row, int column)
    {
        // Reads the display text of a cell, as the grid's model gives it.
        return dlg.Grid->model()->index(row, column).data().toString();
    }

    static QString header(const TfmDump &dlg, Qt::Orientation orientation, int section)
    {
        return dlg.Grid->model()->headerData(section, orientation).toString();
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
        m_page = new TfmReadDump;
        // Initialize runs before each test.
        m_page->Initialize();
        m_page->show();
    }

    void cleanup()
    {
        delete m_page;
        // A test may already have deleted the page and set the pointer to null; deleting null does
        // nothing.
        m_page = nullptr;
    }

    void controls()
    {
        QCOMPARE(m_page->cbDeviceCode->count(), 12);
        QCOMPARE(m_page->cbDeviceCode->currentIndex(), 0);
        QCOMPARE(m_page->cbDeviceCode->itemText(11), QStringLiteral("86h Память программ КЯ"));
        // The item data is the numeric code: 134 is 0x86, the "86h" in the item text.
        QCOMPARE(m_page->cbDeviceCode->itemData(11), QVariant(134));
        QVERIFY(!m_page->btnStop->isEnabled());
        QVERIFY(m_page->lblCount->isHidden());
        QVERIFY(m_page->Progress->isHidden());
        QCOMPARE(m_page->Timer->interval(), 500);
    }

    void blockLines_data()
    {
        QTest::addColumn<QByteArray>("block");
        QTest::addColumn<QStringList>("lines");
        // 16 bytes per line, each as two upper-case hex digits and a space. 17 bytes give one full
        // line plus "10 ". An empty block gives one empty line, not none.
        QTest::newRow("empty") << QByteArray() << QStringList{QString()};
        QTest::newRow("two bytes") << QByteArray::fromHex("0AFF") << QStringList{"0A FF "};
        QTest::newRow("17 bytes") << QByteArray::fromHex("000102030405060708090A0B0C0D0E0F10")
                                  << QStringList{"00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F ", "10 "};
    }

    void blockLines()
    {
        QFETCH(QByteArray, block);
        QFETCH(QStringList, lines);
        QCOMPARE(TfmReadDump::BlockLines(block), lines);
    }

    void blockAccess()
    {
        m_page->cbDeviceCode->setCurrentIndex(3); // the clock: 40 bytes, two blocks
        m_page->btnDumpRequest->click();
        // Combo index 3 goes to the device as code 3.
        QCOMPARE(world().lastCall(VelmoId::DampRequest).input(VelmoId::DeviceCode), QVariant(3));
        // 40 bytes in 32-byte blocks make 2 blocks.
        QCOMPARE(m_page->edtBlockCount->text(), QStringLiteral("2"));
        m_page->btnGetData->click();
        QCOMPARE(m_page->edtBlockNumber->text(), QStringLiteral("1"));
        // The first block shows bytes 0 to 31; the second click shows the remaining 8.
        QCOMPARE(memoLines(m_page->Memo), TfmReadDump::BlockLines(memory(3).left(32)));
        m_page->btnGetData->click();
        QCOMPARE(memoLines(m_page->Memo), TfmReadDump::BlockLines(memory(3).mid(32)));
        m_page->btnInterrupt->click();
        QCOMPARE(world().calls(VelmoId::InterruptDataStream).size(), 1);
        // No stream: the fields are cleared, the buttons come back.
        m_page->btnGetData->click();
        QVERIFY(m_page->edtBlockNumber->text().isEmpty());
        // A failing dump request clears the block count and shows no message.
        script(VelmoId::DampRequest, {}, 51);
        m_page->btnDumpRequest->click();
        QVERIFY(m_page->edtBlockCount->text().isEmpty());
        QVERIFY(m_errors.isEmpty());
        QVERIFY(m_page->btnLoad->isEnabled());
        QVERIFY(!m_page->btnStop->isEnabled());
    }

    void fullReadThenInterrupt()
    {
        m_page->cbDeviceCode->setCurrentIndex(4);
        m_page->btnLoad->click();
        // The load may already be done when the click returns, so either state is accepted here.
        QVERIFY(m_page->WorkRunning() || m_page->btnLoad->isEnabled());
        QTRY_VERIFY(m_page->btnLoad->isEnabled());
        QCOMPARE(m_page->Dump(), memory(4));
        // Code 4's memory takes 10 GetData calls, and a completed load ends with
        // InterruptDataStream.
        QCOMPARE(world().calls(VelmoId::GetData).size(), 10);
        QCOMPARE(world().callNames().last(), QStringLiteral("InterruptDataStream"));
        QVERIFY(!m_page->WorkRunning());
        QVERIFY(m_page->Progress->isHidden());
        QVERIFY(!m_page->btnStop->isEnabled());
    }

    void failureKeepsTheBlocksBefore()
    {
        // Four blocks read as the device has them, the fifth fails.
        for (int i = 0; i < 4; ++i) {
            VelmoScriptStep step;
            // These steps let the device answer as it normally would; the fifth step returns code
            // 2 instead.
            step.runHandler = true;
            world().scriptStep(VelmoId::GetData, step);
        }
        VelmoScriptStep failing;
        failing.code = 2;
        world().scriptStep(VelmoId::GetData, failing);
        Shown shown;
        // The message box is answered before the click, because it appears during the load.
        answerMessageBox(m_page, QMessageBox::Ok, &shown);
        m_page->btnLoad->click();
        QTRY_VERIFY(shown.seen);
        QTRY_VERIFY(m_page->btnLoad->isEnabled());
        // The four good blocks, 4 × 32 bytes, are kept.
        QCOMPARE(m_page->Dump(), memory(0).left(4 * 32));
        QCOMPARE(world().calls(VelmoId::GetData).size(), 5);
        // Unlike a completed load, a failed one sends no interrupt.
        QVERIFY(world().calls(VelmoId::InterruptDataStream).isEmpty());
        QVERIFY(shown.text.startsWith(QStringLiteral("Ошибка 2: ")));
        QCOMPARE(shown.icon, QMessageBox::Warning);
    }

    void stopDuringBlock3()
    {
        device([this](EmulatedDevice &d) {
            // The hook runs on the worker's thread. BlockingQueuedConnection makes the worker wait
            // until the page's thread has clicked Stop. The result is 3 × 32 bytes, three GetData
            // calls and one interrupt.
            d.firmware.onDumpBlock = [this](int block) {
                if (block == 3)
                    QMetaObject::invokeMethod(m_page, [this] { m_page->btnStop->click(); }, Qt::BlockingQueuedConnection);
            };
        });
        m_page->btnLoad->click();
        QVERIFY(m_page->btnStop->isEnabled());
        // While the load runs, Stop is on and Save is off.
        QVERIFY(!m_page->btnSave->isEnabled());
        QTRY_VERIFY(m_page->btnLoad->isEnabled());
        QCOMPARE(m_page->Dump(), memory(0).left(3 * 32));
        QCOMPARE(world().calls(VelmoId::GetData).size(), 3);
        QCOMPARE(world().calls(VelmoId::InterruptDataStream).size(), 1);
        QVERIFY(m_errors.isEmpty());
    }

    // The worker is held at block 3 until the page asks it to stop, so that it cannot finish the
    // whole dump before the page goes, however the threads are scheduled.
    void closingThePageStopsTheWorker()
    {
        // Released by the worker on reaching block 3, so the page is deleted only while the worker
        // is inside the hook.
        QSemaphore atBlock3;
        // The hook keeps its own copy of the pointer, because m_page is set to null while the
        // worker may still be polling.
        TPage *page = m_page;
        device([&](EmulatedDevice &d) {
            // 2000 blocks, so the dump cannot finish before block 3 is reached.
            d.firmware.memory[0] = QByteArray(32 * 2000, 'a');
            d.firmware.onDumpBlock = [&, page](int block) {
                if (block != 3)
                    return;
                atBlock3.release();
                QDeadlineTimer bound(60000); // a broken page fails the test rather than hangs it
                // Polls every millisecond until the page reports a stop request or the bound runs
                // out.
                while (!page->StopRequested() && !bound.hasExpired())
                    QThread::msleep(1);
            };
        });
        m_page->btnLoad->click();
        // Waits up to 60 s for the worker to reach block 3.
        QVERIFY(atBlock3.tryAcquire(1, 60000));
        delete m_page; // asks the worker to stop and waits for it
        m_page = nullptr;
        // Only the three blocks read before the stop, then one interrupt.
        QCOMPARE(world().calls(VelmoId::GetData).size(), 3);
        QCOMPARE(world().calls(VelmoId::InterruptDataStream).size(), 1);
    }

    void saveWritesTheBytes()
    {
        m_page->cbDeviceCode->setCurrentIndex(3);
        m_page->btnLoad->click();
        QTRY_VERIFY(m_page->btnLoad->isEnabled());
        const QString name = m_home.filePath(QStringLiteral("dump.bin"));
        answerFileDialog(m_page, m_page->SaveDialog, name);
        m_page->btnSave->click();
        QFile f(name);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The file holds the dump's raw bytes and nothing else.
        QCOMPARE(f.readAll(), memory(3));
    }

    void grid_data()
    {
        QTest::addColumn<int>("size");
        // Row headers are offsets in six hex digits, 16 bytes per row. 33 bytes give three rows,
        // 16 bytes give one, and an empty dump still gives one empty row.
        QTest::addColumn<QStringList>("offsets");
        QTest::newRow("33 bytes") << 33 << QStringList{"000000", "000010", "000020"};
        QTest::newRow("empty") << 0 << QStringList{"000000"};
        QTest::newRow("16 bytes") << 16 << QStringList{"000000"};
    }

    // The columns' "00".."0F" and the rows' offsets are the view's own headers; the cells hold
    // the bytes and nothing else.
    void grid()
    {
        QFETCH(int, size);
        QFETCH(QStringList, offsets);
        QByteArray dump(size, '\0');
        for (int i = 0; i < size; ++i)
            dump[i] = char(i);
        TfmDump dlg;
        dlg.SetDump(dump, {3, QStringLiteral("Часы")});
        dlg.UpdatePage();
        dlg.show();
        // A picture of the viewer for whoever looks at the layout.
        const QString shots = qEnvironmentVariable("MORVANTEL_SCREENSHOT_DIR");
        if (!shots.isEmpty())
            dlg.grab().save(shots + QStringLiteral("/dialog-fmDump-%1.png").arg(size));
        QCOMPARE(dlg.windowTitle(), QStringLiteral("Дамп"));
        QVERIFY(dlg.Grid->horizontalHeader()->isVisible());
        QVERIFY(dlg.Grid->verticalHeader()->isVisible());
        // The vertical header is 60 pixels wide; gridOfALargeDump's layout check relies on the
        // same width.
        QCOMPARE(dlg.Grid->verticalHeader()->width(), 60);
        QCOMPARE(dlg.Grid->model()->columnCount(), 16);
        QCOMPARE(header(dlg, Qt::Horizontal, 0), QStringLiteral("00"));
        QCOMPARE(header(dlg, Qt::Horizontal, 10), QStringLiteral("0A"));
        QCOMPARE(header(dlg, Qt::Horizontal, 15), QStringLiteral("0F"));
        QCOMPARE(dlg.Grid->model()->rowCount(), offsets.size());
        for (int r = 0; r < offsets.size(); ++r)
            QCOMPARE(header(dlg, Qt::Vertical, r), offsets[r]);
        const int last = offsets.size() - 1;
        // The number of bytes in the last row. For 33 bytes: last = 2 and inLast = 1, so only
        // column 0 shows "20". For 16 bytes, all of "00".."0F" show; for 0 bytes, no cell does.
        const int inLast = size - 16 * last;
        for (int c = 0; c < 16; ++c) {
            const QString expected = c < inLast ? QStringLiteral("%1").arg(16 * last + c, 2, 16, QLatin1Char('0')).toUpper() : QString();
            QCOMPARE(cell(dlg, last, c), expected);
        }
    }

    // Bytes of every value, at the far end of a large dump.
    void gridOfALargeDump()
    {
        QByteArray dump(1024 * 1024 + 3, '\0');
        // Multiplying the index by 7 and truncating to a byte passes through every byte value.
        for (int i = 0; i < dump.size(); ++i)
            dump[i] = char(i * 7);
        TfmDump dlg;
        dlg.SetDump(dump, {});
        dlg.UpdatePage();
        dlg.show();
        // 1048579 bytes make 65536 full rows plus one row of 3 bytes.
        QCOMPARE(dlg.Grid->model()->rowCount(), 65537);
        // Row 65536 starts at 16 × 65536 = 0x100000.
        QCOMPARE(header(dlg, Qt::Vertical, 65536), QStringLiteral("100000"));
        QCOMPARE(cell(dlg, 65536, 2), QStringLiteral("%1").arg(quint8((1024 * 1024 + 2) * 7), 2, 16, QLatin1Char('0')).toUpper());
        QCOMPARE(cell(dlg, 65536, 3), QString());
        QStringList row;
        for (int c = 0; c < 16; ++c)
            row << cell(dlg, 1, c);
        // Row 1 holds indexes 16 to 31, and 16 × 7 = 112 = 0x70, stepping by 7 each column.
        QCOMPARE(row.join(' '), QStringLiteral("70 77 7E 85 8C 93 9A A1 A8 AF B6 BD C4 CB D2 D9"));
        // Scrolled to the end, the headers are still in place.
        dlg.Grid->scrollToBottom();
        dlg.Grid->horizontalScrollBar()->setValue(dlg.Grid->horizontalScrollBar()->maximum());
        QVERIFY(dlg.Grid->verticalScrollBar()->value() > 0);
        QVERIFY(dlg.Grid->horizontalHeader()->isVisible());
        // After scrolling, the column header sits directly above the row header's top, and the row
        // header sits 60 pixels to its left.
        QCOMPARE(dlg.Grid->horizontalHeader()->geometry().top(), dlg.Grid->verticalHeader()->geometry().top() - dlg.Grid->horizontalHeader()->height());
        QCOMPARE(dlg.Grid->verticalHeader()->geometry().left(), dlg.Grid->horizontalHeader()->geometry().left() - 60);
    }

    void compare_data()
    {
        // Any difference in length or in a single byte means a mismatch; two empty arrays match.
        QTest::addColumn<QByteArray>("dump");
        QTest::addColumn<QByteArray>("reference");
        QTest::addColumn<QString>("text");
        QTest::newRow("both empty") << QByteArray() << QByteArray() << "Прошивка совпадает с эталонной.";
        QTest::newRow("equal") << QByteArray("abc") << QByteArray("abc") << "Прошивка совпадает с эталонной.";
        QTest::newRow("longer reference") << QByteArray("abc") << QByteArray("abcd") << "Прошивка не совпадает с эталонной.";
        QTest::newRow("shorter reference") << QByteArray("abc") << QByteArray("ab") << "Прошивка не совпадает с эталонной.";
        QTest::newRow("empty reference") << QByteArray("abc") << QByteArray() << "Прошивка не совпадает с эталонной.";
        QTest::newRow("other byte") << QByteArray("abc") << QByteArray("abd") << "Прошивка не совпадает с эталонной.";
    }

    void compare()
    {
        QFETCH(QByteArray, dump);
        QFETCH(QByteArray, reference);
        QFETCH(QString, text);
        TfmDump dlg;
        dlg.SetDump(dump, {});
        Shown shown;
        // The reference file is written first, and its path answers the open dialog before the
        // click.
        answerFileDialog(&dlg, dlg.OpenDialog, writeFile(QStringLiteral("ref.bin"), reference));
        answerMessageBox(&dlg, QMessageBox::Ok, &shown);
        dlg.btnCompare->click();
        QTRY_VERIFY(shown.seen);
        QCOMPARE(shown.text, text);
    }

    void viewerSavesAnEmptyDump()
    {
        TfmDump dlg;
        // An empty dump still creates a file, of zero bytes.
        dlg.SetDump({}, {});
        const QString name = m_home.filePath(QStringLiteral("empty.bin"));
        answerFileDialog(&dlg, dlg.SaveDialog, name);
        dlg.btnSave->click();
        QVERIFY(QFile::exists(name));
        QCOMPARE(QFileInfo(name).size(), 0);
    }
};

QTEST_MAIN(TestFmReadDump)
#include "tst_fmureaddump.moc"

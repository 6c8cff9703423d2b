/*
 * Tests TfmSDCard's static block rules, its progress arithmetic and whole WriteFile runs against
 * the emulator, which records each SD block it receives. makeFile writes test files under the
 * temporary home with a byte pattern, so the joined recorded blocks can be compared with the file
 * byte for byte. WriteFile is called through guarded, so a refusal lands in m_errors instead of
 * leaving the test. sizeRefused relies on this. Each test gets a fresh shown page after
 * resetDevice, and cleanup deletes it.
 */
#include "ExceptionGuard.h"
#include "PageTest.h"
#include "TempHome.h"
#include "VelmoEmulator.h"
#include "fmuSDCard.h"
#include "untDriver.h"

#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

using namespace PageTest;

class TestFmSDCard : public QObject
{
    Q_OBJECT

    TempHome m_home;
    // Created in init and deleted in cleanup; null between tests.
    TfmSDCard *m_page = nullptr;
    QStringList m_errors;

    // The name carries the size, so files of different sizes in one test do not overwrite each
    // other. On an open failure it returns an empty name.
    QString makeFile(qint64 size)
    {
        const QString name = m_home.filePath(QStringLiteral("file%1.bin").arg(size));
        QFile f(name);
        if (!f.open(QIODevice::WriteOnly))
            return {};
        QByteArray data(size, '\0');
        // 251 does not divide 128, so no two 128-byte blocks start the same way, and a block sent
        // out of order would fail the joined comparison.
        for (qint64 i = 0; i < size; ++i)
            data[i] = char(i % 251);
        f.write(data);
        return name;
    }

    static QList<EmuFirmware::SDBlock> sdBlocks()
    {
        // Copies the emulator's list of received SD blocks through device().
        return device([](EmulatedDevice &d) { return d.firmware.sdBlocks; });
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
        m_page = new TfmSDCard;
        m_page->show();
    }

    void cleanup()
    {
        delete m_page;
        m_page = nullptr;
    }

    void controls()
    {
        QCOMPARE(m_page->lblLoading->text(), QStringLiteral("Загрузка: 0%"));
        QCOMPARE(m_page->Progress->maximum(), 100);
        QVERIFY(m_page->lblSuccess->isHidden());
        QVERIFY(!m_page->btnStop->isEnabled());
        QCOMPARE(m_page->OpenDialog->nameFilters(), (QStringList{"*.bin", "*.*"}));
    }

    void blockRules_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("d3");
        QTest::addColumn<int>("blocks");
        QTest::addColumn<bool>("endBlock");
        // Blocks are 128 bytes, rounded up: 28672 / 128 = 224 exactly, and 28673 needs a 225th
        // block holding one byte. Kind 0 is the loader and 1 is firmware. A partial loader block
        // brings an end block except on D.3, while the partial firmware row on D.3 still gets one.
        QTest::newRow("loader 28672") << 0 << qint64(28672) << false << 224 << false;
        QTest::newRow("loader 28673") << 0 << qint64(28673) << false << 225 << true;
        QTest::newRow("loader 28673, D.3") << 0 << qint64(28673) << true << 225 << false;
        QTest::newRow("firmware 491520") << 1 << qint64(491520) << false << 3840 << false;
        QTest::newRow("firmware 491521, D.3") << 1 << qint64(491521) << true << 3841 << true;
    }

    void blockRules()
    {
        QFETCH(int, kind);
        QFETCH(qint64, size);
        QFETCH(bool, d3);
        QFETCH(int, blocks);
        QFETCH(bool, endBlock);
        QCOMPARE(TfmSDCard::BlockCount(size), blocks);
        QCOMPARE(TfmSDCard::NeedsEndBlock(kind, size, d3), endBlock);
    }

    void progress()
    {
        // 129 of 28672 is 0.45 % and gives 0. 14337 is just over half and gives 50. 28673, one
        // past the total, gives 100.
        QCOMPARE(TfmSDCard::ProgressPercent(129, 28672), 0);
        QCOMPARE(TfmSDCard::ProgressPercent(14337, 28672), 50);
        QCOMPARE(TfmSDCard::ProgressPercent(28673, 28672), 100);
    }

    // The whole road: every block with its number and bytes, then the end block where one is due.
    void writes_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("version");
        QTest::addColumn<int>("blocks");
        QTest::addColumn<bool>("endBlock");
        QTest::newRow("loader 28672") << 0 << qint64(28672) << "C.1" << 224 << false;
        QTest::newRow("loader 28673") << 0 << qint64(28673) << "C.1" << 225 << true;
        QTest::newRow("loader 28673 on D.3") << 0 << qint64(28673) << "D.3.5" << 225 << false;
        QTest::newRow("firmware 491521 on D.3") << 1 << qint64(491521) << "D.3" << 3841 << true;
    }

    void writes()
    {
        QFETCH(int, kind);
        QFETCH(qint64, size);
        QFETCH(QString, version);
        QFETCH(int, blocks);
        QFETCH(bool, endBlock);
        // The version is set before the write, because the end-block rule depends on it. The
        // "D.3.5" row behaves like the D.3 row of blockRules.
        device([&](EmulatedDevice &d) { d.status.ecrSoftVersion = version; });
        const QString name = makeFile(size);
        QFile f(name);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray data = f.readAll();

        guarded([&] { m_page->WriteFile(name, kind); })();

        QVERIFY(m_errors.isEmpty());
        const QList<EmuFirmware::SDBlock> written = sdBlocks();
        QCOMPARE(written.size(), blocks + (endBlock ? 1 : 0));
        QByteArray joined;
        // Blocks must be numbered 0, 1, 2… in order, and each must carry the file kind.
        for (int i = 0; i < blocks; ++i) {
            QCOMPARE(written[i].number, i);
            QCOMPARE(written[i].fileType, kind);
            joined += written[i].data;
        }
        QCOMPARE(joined, data);
        // The last data block holds the remainder. For 28673 bytes that is 28673 − 224 × 128 = 1
        // byte; for 28672 it is a full 128.
        QCOMPARE(written[blocks - 1].data.size(), int(size - qint64(blocks - 1) * 128));
        if (endBlock)
            QVERIFY(written.last().data.isEmpty());
        QCOMPARE(m_page->Progress->value(), 100);
        QCOMPARE(m_page->lblLoading->text(), QStringLiteral("Загрузка: 100%"));
        QVERIFY(m_page->lblSuccess->isVisible());
        QCOMPARE(m_page->lblSuccess->text(), QStringLiteral("Запись прошла успешно"));
        QVERIFY(!m_page->btnStop->isEnabled());
        QVERIFY(m_page->btnLoadLoader->isEnabled());
    }

    void sizeRefused_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<qint64>("size");
        // Each row is under a size accepted elsewhere: 28671 is one byte under the loader's 28672,
        // and 491519 is one under firmware's 491520.
        QTest::newRow("loader 28671") << 0 << qint64(28671);
        QTest::newRow("firmware 300") << 1 << qint64(300);
        QTest::newRow("firmware 491519") << 1 << qint64(491519);
    }

    void sizeRefused()
    {
        QFETCH(int, kind);
        QFETCH(qint64, size);
        guarded([&] { m_page->WriteFile(makeFile(size), kind); })();
        QCOMPARE(m_errors, QStringList{QStringLiteral("Invalid file size")});
        // The size is checked before any block is sent.
        QVERIFY(world().calls(VelmoId::LoadBlockOnSDCard).isEmpty());
        QVERIFY(m_page->lblSuccess->isHidden());
        QVERIFY(m_page->btnLoadFirmware->isEnabled());
        QVERIFY(!m_page->btnStop->isEnabled());
    }

    void failedBlockKeepsTheOthers()
    {
        // The first three block writes succeed and the fourth returns 5. A 30000-byte file would
        // need 235 blocks, so the write stops part way.
        world().scriptResults(VelmoId::LoadBlockOnSDCard, {0, 0, 0, 5});
        guarded([&] { m_page->WriteFile(makeFile(30000), TfmSDCard::LoaderFile); })();
        QVERIFY(m_errors.isEmpty()); // a driver failure ends silently
        // Three blocks went, the fourth failed, no end block followed.
        const QList<VelmoCall> calls = world().calls(VelmoId::LoadBlockOnSDCard);
        QCOMPARE(calls.size(), 4);
        QCOMPARE(calls.last().input(VelmoId::BlockNumber), QVariant(3));
        // The failed block is the fourth, number 3, and is a full 128 bytes.
        QCOMPARE(calls.last().input(VelmoId::BlockData).toByteArray().size(), 128);
        QVERIFY(m_page->lblSuccess->isVisible());
        QVERIFY(m_page->lblSuccess->text().startsWith(QStringLiteral("Ошибка: ")));
        QVERIFY(!m_page->btnStop->isEnabled());
        QVERIFY(m_page->btnFormat->isEnabled());
    }

    void stopEndsTheWrite()
    {
        // A zero-delay timer fires only when events are processed. The click therefore lands while
        // WriteFile processes events, and the test expects this after the first block.
        QTimer::singleShot(0, m_page, [this] { m_page->btnStop->click(); });
        guarded([&] { m_page->WriteFile(makeFile(30000), TfmSDCard::LoaderFile); })();
        // Stopping ends the write with the cancel message, and exactly one block has reached the
        // card.
        QCOMPARE(m_errors, QStringList{QStringLiteral("Операция отменена")});
        QCOMPARE(sdBlocks().size(), 1);
        QVERIFY(m_page->lblSuccess->isHidden());
        QVERIFY(!m_page->btnStop->isEnabled());
        QVERIFY(m_page->btnLoadLoader->isEnabled());
    }

    void loadThroughTheDialog()
    {
        // The dialog is answered in advance, so clicking the button writes that 28672-byte file as
        // 224 blocks.
        answerFileDialog(m_page, m_page->OpenDialog, makeFile(28672));
        m_page->btnLoadLoader->click();
        QCOMPARE(sdBlocks().size(), 224);
        // An empty answer is a cancelled dialog, and the block count must stay at 224.
        answerFileDialog(m_page, m_page->OpenDialog, QString());
        m_page->btnLoadFirmware->click();
        QCOMPARE(sdBlocks().size(), 224);
    }

    void format()
    {
        m_page->btnFormat->click();
        const VelmoCall c = world().lastCall(VelmoId::ExchangeBytes);
        // Spaces are removed and letters uppercased before comparing, so only the bytes matter,
        // not how the page spaces or cases them.
        QCOMPARE(c.input(VelmoId::TransferBytes).toString().remove(QLatin1Char(' ')).toUpper(),
                 QStringLiteral("FE0400000000"));
        QVERIFY(m_page->btnFormat->isEnabled());
        QVERIFY(!m_page->btnStop->isEnabled());
    }
};

QTEST_MAIN(TestFmSDCard)
#include "tst_fmusdcard.moc"

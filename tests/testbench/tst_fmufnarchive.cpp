/*
 * Tests the storage archive page. It reads a range of documents into a file, and it downloads
 * exchange notifications into a file, confirming each one on the device. Each slot gets a new page
 * over a reset device whose documents 5 to 30 are copies of document 3, and the page's errors land
 * in m_messages. File dialogs and message boxes are answered before the click, because the page
 * opens them from inside its button handlers. Helpers in the anonymous namespace fill and read the
 * emulated notification list and read little-endian fields of a written file. Progress-bar signals
 * are used as hooks to press Stop in the middle of a job.
 */
#include "Exceptions.h"
#include "ExceptionGuard.h"
#include "PageTest.h"
#include "TempHome.h"
#include "VelmoEmulator.h"
#include "fmuFNArchive.h"
#include "untDriver.h"
#include "untFNNotificationArchive.h"

#include <QCheckBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QtEndian>

using namespace PageTest;

namespace {

// Replaces the stored notifications with numbers first to last, giving notification n the data
// notificationData(n, 100 + n). When first > last the list is left empty, as in
// setNotifications(1, 0).
void setNotifications(int first, int last)
{
    device([&](EmulatedDevice &d) {
        d.fnExchange.notifications.clear();
        for (int n = first; n <= last; ++n)
            d.fnExchange.notifications.append({n, EmuFNExchange::notificationData(n, 100 + n)});
    });
}

QList<int> storedNotifications()
{
    // Gives the numbers still held by the device; the tests expect confirmed notifications to
    // disappear from this list.
    return device([](EmulatedDevice &d) {
        QList<int> numbers;
        for (const EmuNotification &n : d.fnExchange.notifications)
            numbers << n.number;
        return numbers;
    });
}

qint32 field(const QByteArray &file, int offset)
{
    // Reads a 32-bit little-endian integer at a byte offset. The caller must make sure offset + 4
    // lies within the file.
    return qFromLittleEndian<qint32>(file.constData() + offset);
}

} // namespace

class TestFNArchive : public QObject
{
    Q_OBJECT
    TempHome m_home;
    TfmFNArchive *m_page = nullptr;
    QStringList m_messages;

    // Gives the NotificationNumber of every FNConfirmNotificationRead call, in call order.
    QList<int> confirmedNumbers() const
    {
        QList<int> numbers;
        for (const VelmoCall &c : world().calls(VelmoId::FNConfirmNotificationRead))
            numbers << c.input(VelmoId::NotificationNumber).toInt();
        return numbers;
    }

    // Runs the notification job with the given file name; whether the success message showed.
    bool saveNotifications(const QString &name)
    {
        // Both answers are armed before the click, since the dialog and the box open inside it.
        answerFileDialog(this, m_page->dlgSaveNotifications, name);
        Shown shown;
        answerMessageBox(m_page, QMessageBox::Ok, &shown);
        m_page->btnSaveNotifications->click();
        // True only if a box appeared with exactly the success text; a stopped or failed job gives
        // false.
        return shown.seen && shown.text == "Файл успешно сохранен";
    }

    void takeSome(const QString &first, const QString &count)
    {
        // Download-all starts checked, so one click turns it off and enables the two range edits.
        m_page->chkDownloadAll->click();
        QVERIFY(!m_page->chkDownloadAll->isChecked());
        m_page->edtFirstNotification->setText(first);
        m_page->edtNotificationCount->setText(count);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        setExceptionDisplay([this](const QString &message) { m_messages << message; });
    }

    void init()
    {
        resetDevice();
        m_messages.clear();
        device([](EmulatedDevice &d) {
            for (int n = 5; n <= 30; ++n) {
                // value(3) is copied into numbers 5 to 30, which makes 30 the last document
                // number.
                EmuDocument doc = d.fn.documents.value(3);
                d.fn.documents.insert(quint32(n), doc);
            }
        });
        m_page = new TfmFNArchive;
        m_page->show();
    }

    void cleanup()
    {
        delete m_page;
    }

    void startsAtRest()
    {
        QVERIFY(!m_page->btnStop->isEnabled());
        QCOMPARE(m_page->lblPercent->text(), QString("0%"));
        QVERIFY(m_page->chkDownloadAll->isChecked());
        QVERIFY(!m_page->edtFirstNotification->isEnabled());
        QVERIFY(!m_page->edtNotificationCount->isEnabled());
        m_page->chkDownloadAll->click();
        QVERIFY(m_page->edtFirstNotification->isEnabled());
        QVERIFY(m_page->edtNotificationCount->isEnabled());
        // The last-number box accepts values up to the int maximum.
        QCOMPARE(m_page->seLastDocumentNumber->maximum(), 2147483647);
    }

    void defaultFileName_data()
    {
        QTest::addColumn<QString>("serial");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::addColumn<QString>("name");
        // The serial is padded with zeros to 16 digits and the numbers to at least two: 1234
        // becomes 0000000000001234, and 1 becomes 01.
        QTest::newRow("short serial") << "1234" << 1 << 25 << "Arc_0000000000001234_01_25";
        // Surrounding blanks are trimmed, and numbers longer than two digits are kept whole.
        QTest::newRow("blanks") << " 9999078900001234 " << 100 << 2000 << "Arc_9999078900001234_100_2000";
        // A serial longer than 16 digits is kept as it is, not cut.
        QTest::newRow("long") << "123456789012345678" << 5 << 5 << "Arc_123456789012345678_05_05";
    }

    void defaultFileName()
    {
        QFETCH(QString, serial);
        QFETCH(int, first);
        QFETCH(int, last);
        QFETCH(QString, name);
        QCOMPARE(TfmFNArchive::GetDefaultFileName(serial, first, last), name);
    }

    void defaultFileNameRefusesOtherSerials()
    {
        // A serial that holds anything but digits raises EConvertError.
        QVERIFY_THROWS_EXCEPTION(EConvertError, TfmFNArchive::GetDefaultFileName("12AB", 1, 2));
    }

    void percent_data()
    {
        QTest::addColumn<qint64>("part");
        QTest::addColumn<qint64>("whole");
        QTest::addColumn<QString>("text");
        QTest::newRow("one of one") << qint64(1) << qint64(1) << "100%";
        QTest::newRow("a third") << qint64(1) << qint64(3) << "33%";
        QTest::newRow("two thirds") << qint64(2) << qint64(3) << "67%";
        // Ties round to even: 1/8 is 12.5% and gives 12, while 3/8 is 37.5% and gives 38.
        QTest::newRow("half down to even") << qint64(1) << qint64(8) << "12%";
        QTest::newRow("half up to even") << qint64(3) << qint64(8) << "38%";
        // With 64-bit arithmetic, 2147483646 × 100 does not overflow, and 99.99…% rounds to 100%.
        QTest::newRow("large, no overflow") << qint64(2147483646) << qint64(2147483647) << "100%";
        QTest::newRow("large half") << qint64(1073741824) << qint64(2147483648) << "50%";
    }

    void percent()
    {
        QFETCH(qint64, part);
        QFETCH(qint64, whole);
        QFETCH(QString, text);
        QCOMPARE(TfmFNArchive::PercentText(part, whole), text);
    }

    void readLastDocumentNumber()
    {
        m_page->btnReadLastDoc->click();
        // Init made 30 the last document.
        QCOMPARE(m_page->seLastDocumentNumber->value(), 30);
    }

    void archiveOfOneDocument()
    {
        m_page->seFirstDocumentNumber->setValue(5);
        m_page->seLastDocumentNumber->setValue(5);
        m_page->chkIncludeMarkingOnly->setChecked(true);
        const QString name = m_home.filePath("arc");
        QString proposed;
        // Filter 0 is chosen and the dialog accepted, and proposed receives the name the page
        // suggested.
        answerFileDialog(this, m_page->SaveDialog, name, 0, true, &proposed);
        Shown shown;
        answerMessageBox(m_page, QMessageBox::Ok, &shown);
        m_page->btnReadFNArchive->click();
        // The suggestion is GetDefaultFileName of the emulator's serial and the range 5..5.
        QCOMPARE(proposed, QString("Arc_9999078900001234_05_05"));
        QCOMPARE(world().callNames(),
                 (QStringList{"FNGetStatus", "ResetECR", "FNBeginReadArchive", "FNReadArchiveItem", "FNSaveArchive"}));
        QCOMPARE(world().lastCall(VelmoId::FNReadArchiveItem).input(VelmoId::DocumentNumber), QVariant(5));
        const VelmoCall save = world().lastCall(VelmoId::FNSaveArchive);
        // With filter 0 the page adds ".crpt" to a name that has no extension.
        QCOMPARE(save.input(VelmoId::FileName), QVariant(name + ".crpt"));
        QCOMPARE(save.input(VelmoId::FNArchiveType), QVariant(0));
        // The archive type follows the filter index, and the marking-only box is passed through as
        // it is.
        QCOMPARE(save.input(VelmoId::MarkingOnly), QVariant(true));
        QVERIFY(QFile::exists(name + ".crpt"));
        QCOMPARE(m_page->lblPercent->text(), QString("100%"));
        QCOMPARE(m_page->Progress->value(), m_page->Progress->maximum());
        QVERIFY(shown.seen);
        QCOMPARE(shown.text, QString("Файл успешно сохранен"));
        // After the job the buttons are back at rest.
        QVERIFY(!m_page->btnStop->isEnabled());
        QVERIFY(m_page->btnReadFNArchive->isEnabled());
    }

    void archiveTextFilterAddsNoSecondExtension()
    {
        m_page->seFirstDocumentNumber->setValue(1);
        m_page->seLastDocumentNumber->setValue(3);
        const QString name = m_home.filePath("a.txt");
        // Filter 1 with a name already ending in .txt: no extension is added, and the type is 1.
        answerFileDialog(this, m_page->SaveDialog, name, 1);
        answerMessageBox(m_page, QMessageBox::Ok);
        m_page->btnReadFNArchive->click();
        const VelmoCall save = world().lastCall(VelmoId::FNSaveArchive);
        QCOMPARE(save.input(VelmoId::FileName), QVariant(name));
        QCOMPARE(save.input(VelmoId::FNArchiveType), QVariant(1));
        // One item read for each of documents 1 to 3.
        QCOMPARE(world().calls(VelmoId::FNReadArchiveItem).size(), 3);
    }

    void lastBelowFirstRefusedAfterTheDialog()
    {
        m_page->seFirstDocumentNumber->setValue(7);
        m_page->seLastDocumentNumber->setValue(3);
        // The dialog is answered before the range check fails, so the refusal comes after it.
        answerFileDialog(this, m_page->SaveDialog, m_home.filePath("x"), 0);
        m_page->btnReadFNArchive->click();
        QCOMPARE(m_messages, QStringList{"Номер последнего документа не может быть меньше номера первого документа"});
        // Only the status read happened; nothing was read from the archive.
        QCOMPARE(world().callNames(), QStringList{"FNGetStatus"});
        QVERIFY(m_page->btnReadFNArchive->isEnabled());
        QVERIFY(!m_page->btnStop->isEnabled());
    }

    void cancelledDialogReadsNothing()
    {
        // Passing false cancels the dialog: nothing is read and nothing is shown.
        answerFileDialog(this, m_page->SaveDialog, m_home.filePath("x"), 0, false);
        m_page->btnReadFNArchive->click();
        QCOMPARE(world().callNames(), QStringList{"FNGetStatus"});
        QVERIFY(m_messages.isEmpty());
    }

    void stopMeansNoSave()
    {
        m_page->seFirstDocumentNumber->setValue(1);
        m_page->seLastDocumentNumber->setValue(20);
        bool stopLive = false;
        // At step 2 the hook records that Stop is live and Read disabled while the job runs, then
        // presses Stop. The page reacts between items, so exactly two items are read and nothing
        // is saved.
        connect(m_page->Progress, &QProgressBar::valueChanged, this, [&](int value) {
            if (value == 2) {
                stopLive = m_page->btnStop->isEnabled() && !m_page->btnReadFNArchive->isEnabled();
                m_page->btnStop->click();
            }
        });
        answerFileDialog(this, m_page->SaveDialog, m_home.filePath("stopped"), 0);
        m_page->btnReadFNArchive->click();
        QVERIFY(stopLive);
        QCOMPARE(world().calls(VelmoId::FNReadArchiveItem).size(), 2);
        QVERIFY(world().calls(VelmoId::FNSaveArchive).isEmpty());
        QVERIFY(m_messages.isEmpty());
        QVERIFY(!m_page->btnStop->isEnabled());
        QVERIFY(m_page->btnReadFNArchive->isEnabled());
    }

    void failedItemEndsSilently()
    {
        m_page->seFirstDocumentNumber->setValue(1);
        m_page->seLastDocumentNumber->setValue(5);
        // The first item read succeeds and the second answers code 3. The job then ends with no
        // save and no message.
        world().scriptResults(VelmoId::FNReadArchiveItem, {0, 3});
        answerFileDialog(this, m_page->SaveDialog, m_home.filePath("failed"), 0);
        m_page->btnReadFNArchive->click();
        QCOMPARE(world().calls(VelmoId::FNReadArchiveItem).size(), 2);
        QVERIFY(world().calls(VelmoId::FNSaveArchive).isEmpty());
        QVERIFY(m_messages.isEmpty());
    }

    void notificationCount()
    {
        setNotifications(4, 9);
        // For notifications 4 to 9 the page fills in first 4 and count 6.
        m_page->btnGetNotificationCount->click();
        QCOMPARE(m_page->edtFirstNotification->text(), QString("4"));
        QCOMPARE(m_page->edtNotificationCount->text(), QString("6"));
    }

    // All notifications: the file is the library's archive of them, and each is confirmed with
    // its own CRC.
    void allNotificationsWrittenAndConfirmed()
    {
        setNotifications(1, 3);
        const QString name = m_home.filePath("all.crpt2");
        QVERIFY(saveNotifications(name));
        QFile file(name);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray written = file.readAll();

        // The registration number and the storage's serial as the storage's table shows them.
        TFNNotificationArchive expected(TfmFNArchive::ProgramName(), tableValue(18, 3).toString().toLatin1(),
                                        "9999078900001234", 4);
        for (int n = 1; n <= 3; ++n)
            expected.Add(n, EmuFNExchange::notificationData(n, 100 + n));
        QCOMPARE(written, expected.Build());

        const auto confirms = world().calls(VelmoId::FNConfirmNotificationRead);
        QCOMPARE(confirms.size(), 3);
        for (int i = 0; i < 3; ++i) {
            const TNotification *n = expected.Notifications().GetItem(i);
            QCOMPARE(confirms[i].input(VelmoId::NotificationNumber), QVariant(n->Number()));
            // Each confirmation carries the number and the CRC the library computed for that
            // notification, in order.
            QCOMPARE(confirms[i].input(VelmoId::CheckSum), QVariant(int(n->GetCRC())));
            QCOMPARE(confirms[i].resultCode, 0);
        }
        // All three were confirmed and removed from the device.
        QVERIFY(storedNotifications().isEmpty());
        QCOMPARE(m_page->lblPercent->text(), QString("100%"));
        QVERIFY(m_page->btnSaveNotifications->isEnabled());
    }

    void proposedNotificationFileName()
    {
        setNotifications(12, 14);
        QString proposed;
        // Filter -1 and false cancel the dialog. The page had proposed serial_first_last.crpt2,
        // and the cancel confirms nothing, leaving all three stored.
        answerFileDialog(this, m_page->dlgSaveNotifications, m_home.filePath("x.crpt2"), -1, false, &proposed);
        m_page->btnSaveNotifications->click();
        QCOMPARE(proposed, QString("9999078900001234_12_14.crpt2"));
        QVERIFY(world().calls(VelmoId::FNConfirmNotificationRead).isEmpty());
        QCOMPARE(storedNotifications().size(), 3);
    }

    void range_data()
    {
        QTest::addColumn<int>("storedFirst");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("count");
        QTest::addColumn<QList<int>>("taken");
        // Three and the four after it, all inside the stored 1 to 10.
        QTest::newRow("first 3, count 5, storage from 1") << 1 << "3" << "5" << QList<int>{3, 4, 5, 6, 7};
        // The range 1 to 5 is cut to its stored part, 4 and 5.
        QTest::newRow("first 1, count 5, storage from 4") << 4 << "1" << "5" << QList<int>{4, 5};
        // The count is cut at the last stored number, 10.
        QTest::newRow("count beyond the storage") << 1 << "9" << "10" << QList<int>{9, 10};
    }

    void range()
    {
        QFETCH(int, storedFirst);
        QFETCH(QString, first);
        QFETCH(QString, count);
        QFETCH(QList<int>, taken);
        setNotifications(storedFirst, 10);
        takeSome(first, count);
        // The file is named after the row, so the rows do not overwrite each other's files.
        const QString name = m_home.filePath(QString::fromUtf8(QTest::currentDataTag()) + ".crpt2");
        QVERIFY(saveNotifications(name));
        QCOMPARE(confirmedNumbers(), taken);
        QFile file(name);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray written = file.readAll();
        // The header ints at offsets 359, 363 and 367 hold the first number, the last number and
        // the count written.
        QCOMPARE(field(written, 359), taken.first());
        QCOMPARE(field(written, 363), taken.last());
        QCOMPARE(field(written, 367), qint32(taken.size()));
    }

    void countAtOrBelowZeroWritesNoFile_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("count");
        QTest::newRow("zero") << "4" << "0";
        QTest::newRow("negative") << "4" << "-3";
        // The range 1 to 2 ends before the first stored number, 4, so nothing is left to take,
        // just as with a count of 0 or below.
        QTest::newRow("range ends before the storage") << "1" << "2";
    }

    void countAtOrBelowZeroWritesNoFile()
    {
        QFETCH(QString, first);
        QFETCH(QString, count);
        setNotifications(4, 10);
        takeSome(first, count);
        m_page->btnSaveNotifications->click(); // a dialog would wait here unanswered
        QVERIFY(world().calls(VelmoId::FNReadNotificationBlock).isEmpty());
        QVERIFY(world().calls(VelmoId::FNConfirmNotificationRead).isEmpty());
        QVERIFY(m_messages.isEmpty());
        // All 7 notifications, 4 to 10, are still stored.
        QCOMPARE(storedNotifications().size(), 7);
    }

    void emptyStorageWritesNothing()
    {
        setNotifications(1, 0);
        // With empty storage the click returns with no message, no confirmation, and the button
        // enabled.
        m_page->btnSaveNotifications->click();
        QVERIFY(world().calls(VelmoId::FNConfirmNotificationRead).isEmpty());
        QVERIFY(m_messages.isEmpty());
        QVERIFY(m_page->btnSaveNotifications->isEnabled());
    }

    void badCrcWritesNoFile()
    {
        setNotifications(1, 3);
        // XOR 0x5A changes byte 20 of the second notification, so its CRC check fails.
        device([](EmulatedDevice &d) { d.fnExchange.notifications[1].data[20] ^= 0x5A; });
        const QStringList before = QDir(m_home.path()).entryList({"*.crpt2"});
        m_page->btnSaveNotifications->click(); // a file dialog would wait here unanswered
        // The CRC is checked before any file dialog, so the error names notification 2, no file
        // appears, and nothing is confirmed.
        QCOMPARE(m_messages, QStringList{"Notification 2: Invalid CRC"});
        QVERIFY(world().calls(VelmoId::FNConfirmNotificationRead).isEmpty());
        QCOMPARE(QDir(m_home.path()).entryList({"*.crpt2"}), before);
        QCOMPARE(storedNotifications().size(), 3);
    }

    void emptyBlockIsAFailure()
    {
        // The first block gives notification 5, size 40, with 10 bytes at offset 0.
        script(VelmoId::FNReadNotificationBlock, {{VelmoId::NotificationNumber, 5},
                                                  {VelmoId::NotificationSize, 40},
                                                  {VelmoId::DataOffset, 0},
                                                  {VelmoId::DataBlock, QByteArray(10, 'x')}});
        // The second block comes back empty at offset 10, before the 40 bytes are complete.
        script(VelmoId::FNReadNotificationBlock, {{VelmoId::DataOffset, 10}, {VelmoId::DataBlock, QByteArray()}});
        m_page->btnSaveNotifications->click();
        QCOMPARE(m_messages, QStringList{"Уведомление 5: пустой блок данных"});
        // Reading stops after exactly those two block reads.
        QCOMPARE(world().calls(VelmoId::FNReadNotificationBlock).size(), 2);
        QVERIFY(m_page->btnSaveNotifications->isEnabled());
    }

    void blockFromTheMiddleEndsReading()
    {
        int number = 0;
        QByteArray data;
        script(VelmoId::FNReadNotificationBlock, {{VelmoId::DataOffset, 64}, {VelmoId::DataBlock, QByteArray(8, 'x')}});
        // A first block whose offset is 64 instead of 0 cannot start a notification.
        // ReadNotification returns false and leaves data empty.
        QVERIFY(!m_page->ReadNotification(number, data));
        QVERIFY(data.isEmpty());
    }

    void readingStopsAtTheNotificationsSize()
    {
        // A block larger than what is left: the notification ends there, the next read starts anew.
        device([](EmulatedDevice &d) {
            d.fnExchange.notificationBlockSize = 1000;
            d.fnExchange.notifications = {{7, EmuFNExchange::notificationData(7, 300)}};
        });
        // ReadNotification is called outside the page's job here, so the reading is begun by hand.
        Driver().FNBeginReadNotifications();
        int number = 0;
        QByteArray data;
        QVERIFY(m_page->ReadNotification(number, data));
        QCOMPARE(number, 7);
        QCOMPARE(data, EmuFNExchange::notificationData(7, 300));
        // Nothing is left, so the second read reports false after one more block call.
        QVERIFY(!m_page->ReadNotification(number, data));
        QCOMPARE(world().calls(VelmoId::FNReadNotificationBlock).size(), 2);
    }

    void stopWhileConfirming()
    {
        setNotifications(1, 4);
        // Reading takes steps 1 to 4, confirming 5 to 8: stop after the second confirmation.
        connect(m_page->Progress, &QProgressBar::valueChanged, this, [&](int value) {
            if (value == 6)
                m_page->btnStop->click();
        });
        const QString name = m_home.filePath("stopped.crpt2");
        // The stopped job shows no success box, so the helper returns false.
        QVERIFY(!saveNotifications(name));
        QCOMPARE(m_messages, QStringList{"Прервано пользователем"});
        // The file is written before confirming starts, so it exists even though the job was
        // stopped.
        QVERIFY(QFile::exists(name));
        QCOMPARE(confirmedNumbers(), (QList<int>{1, 2}));
        // Only 1 and 2 were confirmed; 3 and 4 stay on the device.
        QCOMPARE(storedNotifications(), (QList<int>{3, 4}));
        QVERIFY(!m_page->btnStop->isEnabled());
    }

    void badNumbersStopBeforeAnyCall()
    {
        takeSome("x", "5");
        m_page->btnSaveNotifications->click();
        // "x" is not a number, so one message is shown and not even the count is read from the
        // device.
        QCOMPARE(m_messages.size(), 1);
        QVERIFY(world().callNames().isEmpty());
    }
};

QTEST_MAIN(TestFNArchive)
#include "tst_fmufnarchive.moc"

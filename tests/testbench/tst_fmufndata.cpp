/*
 * Drives the fiscal-storage data page through its buttons against an emulated device, then checks
 * the device calls that were logged and the texts the page shows. Each test gets a reset device
 * and a freshly shown page from init(), and cleanup() deletes it. Range reading runs on a worker
 * that posts one "ReadEvent" per document number through the global event bus. Several tests
 * subscribe to that bus to look at, interrupt or stall the worker mid-read. Device results and
 * outputs are scripted per call beforehand, and the range dialog is answered by a queued timer
 * because clicking the button blocks inside that modal dialog.
 */
#include "BinUtils.h"
#include "EventBus.h"
#include "ExceptionGuard.h"
#include "NotifyThread.h"
#include "PageTest.h"
#include "TempHome.h"
#include "VelmoEmulator.h"
#include "fmuFNData.h"
#include "fmuMain.h"
#include "fmuRNM.h"
#include "fmuSelectFNDocumentRange.h"
#include "untDriver.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>

#include <atomic>

using namespace PageTest;

namespace {

// Documents 1 to last in the storage: receipts, with a shift closing at every fifth.
void fillStorage(int last)
{
    // The lambda edits the emulated device's storage directly, and clearing it first leaves keys
    // 1..last as the only documents.
    device([&](EmulatedDevice &d) {
        d.fn.documents.clear();
        for (int n = 1; n <= last; ++n) {
            EmuDocument doc;
            // For last = 10, documents 5 and 10 are type 5 and the other eight are type 3.
            doc.type = n % 5 == 0 ? 5 : 3;
            doc.date = QDateTime(QDate(2026, 3, 4), QTime(0, 0));
            // Only the clock part of this value is meant to matter. listRowTexts shows a row built
            // from the date field's day plus the time field's clock.
            doc.time = QDateTime(QDate(1899, 12, 30), QTime(10, n % 60, 7));
            // Gives each document its own fiscal sign, e.g. 1003 for document 3.
            doc.fiscalSign = quint32(1000 + n);
            if (doc.type == 3) {
                doc.operationType = 1;
                // The raw scale is 1/10000, as listRowTexts shows with 1234500 becoming 123.45.
                // Document 1 therefore sums to 1.50 and document 2 to 2.50.
                doc.summ1 = Currency::fromRaw(n * 10000 + 5000);
            } else {
                // Shift closings get session n/5, so document 5 closes shift 1 and document 10
                // closes shift 2.
                doc.sessionNumber = n / 5;
            }
            d.fn.documents.insert(quint32(n), doc);
        }
    });
}

// Answers the next range dialog: the two numbers, then OK (or "Отмена").
void answerRange(QObject *context, int first, int last, bool ok = true)
{
    // A zero-delay shot runs once the event loop spins, which happens inside the dialog's modal
    // loop after the caller's click.
    QTimer::singleShot(0, context, [=] {
        auto *dialog = qobject_cast<TfmSelectFNDocumentRange *>(QApplication::activeModalWidget());
        // The dialog may not be up yet on this pass, so the lambda queues itself again and retries
        // on each pass until a range dialog is the active modal widget.
        if (!dialog) {
            answerRange(context, first, last, ok);
            return;
        }
        // Setting the last number before the first means the first one is then limited by the
        // wanted last value rather than the dialog's default.
        dialog->udLastDocumentNumber->setValue(last);
        dialog->udFirstDocumentNumber->setValue(first);
        (ok ? dialog->btnOK : dialog->btnCancel)->click();
    });
}

// Every button of the page itself (not those of the dialogs it owns).
bool pageButtonsEnabled(const QWidget *page)
{
    // findChildren also returns buttons of dialogs parented to the page. The predicate counts only
    // buttons whose top-level window is the page's own.
    const auto buttons = page->findChildren<QPushButton *>();
    return std::all_of(buttons.cbegin(), buttons.cend(),
                       [page](QPushButton *b) { return b->window() != page->window() || b->isEnabled(); });
}

// Document numbers passed to every FNFindDocument call in the log, in call order, as strings.
QStringList foundNumbers()
{
    QStringList numbers;
    for (const VelmoCall &c : world().calls(VelmoId::FNFindDocument))
        numbers << c.input(VelmoId::DocumentNumber).toString();
    return numbers;
}

} // namespace

// Widget tests for TfmFNData, each run on a fresh page and a reset emulated device.
class TestFNData : public QObject
{
    Q_OBJECT
    TempHome m_home;
    // Recreated in init() and deleted in cleanup() or by the test itself, which then sets it to
    // null.
    TfmFNData *m_page = nullptr;
    // Every message the exception display would show, collected so tests can check that none or
    // exactly one appeared.
    QStringList m_messages;

    // Column 0 texts of the page's document list, top to bottom.
    QStringList listNumbers() const
    {
        QStringList numbers;
        for (int i = 0; i < m_page->lvDocuments->topLevelItemCount(); ++i)
            numbers << m_page->lvDocuments->topLevelItem(i)->text(0);
        return numbers;
    }

    // The answer must be queued before the click, since the click does not return until the dialog
    // is closed. QTRY_VERIFY then spins the event loop until the worker has finished.
    void readRange(int first, int last)
    {
        answerRange(this, first, last);
        m_page->btnUpdateDocuments->click();
        QTRY_VERIFY(!m_page->InReadingState());
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        // Routes shown error messages into m_messages, so that a failing call is counted by tests
        // and no message window waits for input.
        setExceptionDisplay([this](const QString &message) { m_messages << message; });
    }

    void init()
    {
        // Each test starts from the emulator's default state and an empty call log.
        resetDevice();
        m_messages.clear();
        m_page = new TfmFNData;
        m_page->show();
    }

    void cleanup()
    {
        delete m_page;
        m_page = nullptr;
        // readingLocksOtherPages installs a hook capturing its locals, and it must not be called
        // after that test returns.
        PageNotifier().OnLock = nullptr;
    }

    void startsIdle()
    {
        QCOMPARE(m_page->lblDocs->text(), QString("Документы ФН:"));
        QCOMPARE(m_page->btnUpdateDocuments->text(), QString("Обновить список"));
        QCOMPARE(m_page->lvDocuments->columnCount(), 5);
        QVERIFY(m_page->chbShowTag->isChecked());
        QCOMPARE(m_page->edtDocumentNumber->text(), QString("0"));
    }

    void rangeDialogOffersWhatIsAvailable()
    {
        // The constructor argument is the available count, so the range starts as 1..12.
        TfmSelectFNDocumentRange dialog(12);
        QCOMPARE(dialog.windowTitle(), QString("Выберите диапазон документов"));
        QCOMPARE(dialog.lblAvailable->text(), QString("В ФН доступно 12 документов"));
        QCOMPARE(dialog.udFirstDocumentNumber->value(), 1);
        QCOMPARE(dialog.udLastDocumentNumber->value(), 12);
        // Neither number can pass the other.
        dialog.udLastDocumentNumber->setValue(4);
        // From 1, ten steps would reach 11, but the first number is capped at the last one, 4.
        dialog.udFirstDocumentNumber->stepBy(10);
        QCOMPARE(dialog.udFirstDocumentNumber->value(), 4);
        // From 4, the last number would drop to -6, but it is floored at the first one, 4.
        dialog.udLastDocumentNumber->stepBy(-10);
        QCOMPARE(dialog.udLastDocumentNumber->value(), 4);
        // Twenty steps up stop at the available count, 12.
        dialog.udLastDocumentNumber->stepBy(20);
        QCOMPARE(dialog.udLastDocumentNumber->value(), 12);
    }

    void rangeFiveToFiveReadsOneDocument()
    {
        fillStorage(10);
        readRange(5, 5);
        // A single-document range makes exactly one find call.
        QCOMPARE(foundNumbers(), QStringList{"5"});
        QCOMPARE(listNumbers(), QStringList{"5"});
        // The first item is selected and shown.
        QCOMPARE(m_page->edtDocumentNumber->text(), QString("5"));
        // Selecting the first row fetches that document's text into the memo.
        QCOMPARE(world().lastCall(VelmoId::FNGetDocumentAsString).input(VelmoId::DocumentNumber), QVariant(5));
        QVERIFY(!m_page->Memo->toPlainText().isEmpty());
        QVERIFY(pageButtonsEnabled(m_page));
        QCOMPARE(m_page->lblDocs->text(), QString("Документы ФН:"));
        QCOMPARE(m_page->btnUpdateDocuments->text(), QString("Обновить список"));
    }

    void cancelledRangeStartsNothing()
    {
        fillStorage(10);
        answerRange(this, 2, 3, false);
        m_page->btnUpdateDocuments->click();
        // Checked at once without QTRY, since a cancelled dialog must not start the worker at all.
        QVERIFY(!m_page->InReadingState());
        // Only the status query that sized the dialog reaches the device.
        QCOMPARE(world().callNames(), QStringList{"FNGetStatus"});
        QVERIFY(pageButtonsEnabled(m_page));
    }

    void failedStatusShowsNoDialog()
    {
        // Scripted results are consumed one per call, and this makes the status query fail with
        // -1.
        world().scriptResults(VelmoId::FNGetStatus, {-1});
        m_page->btnUpdateDocuments->click(); // a dialog would block here unanswered
        QVERIFY(!m_page->InReadingState());
        QCOMPARE(world().callNames(), QStringList{"FNGetStatus"});
    }

    // "Прервать" pressed while document 3 is reported: the worker ends before document 4.
    void stopAfterThirdDocument()
    {
        fillStorage(10);
        bool stoppedWithCaption = false;
        const int id = GlobalEventBus().subscribe(
            "ReadEvent", this,
            [&](const QString &message) {
                if (message != "3")
                    return;
                // On the worker, which waits here until the press is handled.
                Synchronize([&] {
                    // The update button must still be live during reading, because it acts as the
                    // stop button.
                    stoppedWithCaption = m_page->btnUpdateDocuments->isEnabled();
                    m_page->btnUpdateDocuments->click();
                });
            },
            false);
        readRange(1, 10);
        GlobalEventBus().unsubscribe(id);
        QVERIFY(stoppedWithCaption);
        // The press made on document 3 stops the worker before it looks up document 4.
        QCOMPARE(foundNumbers(), (QStringList{"1", "2", "3"}));
        QCOMPARE(listNumbers(), (QStringList{"1", "2", "3"}));
        QVERIFY(pageButtonsEnabled(m_page));
        // A new reading runs in full again.
        world().clearLog();
        readRange(9, 10);
        QCOMPARE(listNumbers(), (QStringList{"9", "10"}));
    }

    void failureOnFirstDocumentLeavesEmptyList()
    {
        fillStorage(4);
        // The first find call fails with 2, so nothing is read. No message may appear either.
        world().scriptResults(VelmoId::FNFindDocument, {2});
        readRange(1, 4);
        QCOMPARE(foundNumbers(), QStringList{"1"});
        QCOMPARE(m_page->lvDocuments->topLevelItemCount(), 0);
        QVERIFY(pageButtonsEnabled(m_page));
        QVERIFY(m_page->lvDocuments->isEnabled());
        QVERIFY(m_messages.isEmpty());
    }

    void failureLaterListsWhatWasRead()
    {
        fillStorage(6);
        // The first two find calls succeed and the third fails with 8, so documents 1 and 2 stay
        // listed.
        world().scriptResults(VelmoId::FNFindDocument, {0, 0, 8});
        readRange(1, 6);
        QCOMPARE(listNumbers(), (QStringList{"1", "2"}));
    }

    void readEventsArriveInOrderOnUiThread()
    {
        fillStorage(4);
        QStringList received;
        bool allOnUiThread = true;
        QStringList labels;
        // Without the trailing false argument, the handler is expected to run on the
        // user-interface thread, and each call checks that.
        const int id = GlobalEventBus().subscribe("ReadEvent", this, [&](const QString &message) {
            received << message;
            allOnUiThread = allOnUiThread && QThread::currentThread() == qApp->thread();
        });
        // The page's own progress text, as each number arrives.
        const int labelId = GlobalEventBus().subscribe("ReadEvent", m_page->lblDocs, [&](const QString &) {
            labels << m_page->lblDocs->text();
        });
        readRange(1, 4);
        GlobalEventBus().unsubscribe(id);
        GlobalEventBus().unsubscribe(labelId);
        QCOMPARE(received, (QStringList{"1", "2", "3", "4"}));
        QVERIFY(allOnUiThread);
        // At some point the caption shows progress out of the four requested documents.
        QVERIFY(std::any_of(labels.cbegin(), labels.cend(),
                            [](const QString &l) { return l.startsWith("Чтение ") && l.endsWith("/4"); }));
    }

    // While the worker reads, the window is locked on the page and only "Прервать" is live.
    void readingLocksOtherPages()
    {
        fillStorage(3);
        QList<bool> locks;
        // Records only this page's lock changes, which should be one lock on start and one unlock
        // on finish.
        PageNotifier().OnLock = [&](TPage *page, bool locked) {
            if (page == m_page)
                locks << locked;
        };
        bool onlyStopLive = false;
        QString caption;
        const int id = GlobalEventBus().subscribe(
            "ReadEvent", this,
            [&](const QString &message) {
                if (message != "2")
                    return;
                Synchronize([&] {
                    // Mid-read, stop is live, the reading and save buttons are off, and the page
                    // reports its worker as running.
                    onlyStopLive = m_page->btnUpdateDocuments->isEnabled() && !m_page->btnReadTLVDoc->isEnabled()
                                   && !m_page->btnSave->isEnabled() && m_page->WorkRunning();
                    caption = m_page->btnUpdateDocuments->text();
                });
            },
            false);
        readRange(1, 3);
        GlobalEventBus().unsubscribe(id);
        QVERIFY(onlyStopLive);
        QCOMPARE(caption, QString("Прервать"));
        QCOMPARE(locks, (QList<bool>{true, false}));
        // Once reading ends, the worker must no longer count as running.
        QVERIFY(!m_page->WorkRunning());
    }

    // In the program: the page tree, the other pages and the driver settings are off while the
    // worker reads, and on again once it has ended.
    void readingLocksTheMainWindow()
    {
        fillStorage(3);
        // A one-group tree with two pages, from which TfmMain builds its page list.
        static const QList<TPageGroupInfo> tree{
            {"Group", {{"Данные", "TfmFNData", createPage<TfmFNData>}, {"РНМ", "TfmRNM", createPage<TfmRNM>}}}};
        TfmMain window(tree);
        window.show();
        // The pages are looked up by class from the window's own page set, not the test's m_page.
        auto *page = window.Pages()->PageByClass<TfmFNData>();
        auto *other = window.Pages()->PageByClass<TfmRNM>();
        QVERIFY(page && other);
        bool locked = false;
        const int id = GlobalEventBus().subscribe(
            "ReadEvent", this,
            [&](const QString &message) {
                if (message != "2")
                    return;
                Synchronize([&] {
                    // The page tree, the other page and the settings button must all be disabled.
                    // The window must name this page as locked, while its stop button stays
                    // usable.
                    locked = !window.ListBox->isEnabled() && !other->isEnabled() && !window.btnProperties->isEnabled()
                             && window.LockedPage() == page && page->btnUpdateDocuments->isEnabled();
                });
            },
            false);
        answerRange(this, 1, 3);
        page->btnUpdateDocuments->click();
        QTRY_VERIFY(!page->InReadingState());
        GlobalEventBus().unsubscribe(id);
        QVERIFY(locked);
        QVERIFY(window.ListBox->isEnabled());
        QVERIFY(other->isEnabled());
        // After reading, the window holds no locked page.
        QVERIFY(window.LockedPage() == nullptr);
        QVERIFY(pageButtonsEnabled(page));
    }

    // The page goes while its worker reads (on the user-interface thread, as the window frees
    // it): the worker ends before its next document and the page waits for it.
    void closingWhileReadingWaitsForTheWorker()
    {
        fillStorage(50);
        TfmFNData *page = m_page;
        // Atomic because it is written on the worker and polled on the user-interface thread by
        // QTRY_VERIFY.
        std::atomic<bool> reached{false};
        // On the worker after document 2: it goes on only once the page has asked it to stop.
        const int id = GlobalEventBus().subscribe(
            "ReadEvent", this,
            [&](const QString &message) {
                if (message != "2")
                    return;
                reached = true;
                // Stalls the worker right after document 2 until deleting the page raises its stop
                // flag.
                while (!page->Stopping())
                    QThread::yieldCurrentThread();
            },
            false);
        answerRange(this, 1, 50);
        m_page->btnUpdateDocuments->click();
        QTRY_VERIFY(reached);
        // Deleting the page asks the worker to stop and waits for it. The handler above then
        // returns and the worker ends without another lookup.
        delete m_page;
        m_page = nullptr;
        GlobalEventBus().unsubscribe(id);
        // Only documents 1 and 2 were looked up out of the fifty requested.
        QCOMPARE(world().calls(VelmoId::FNFindDocument).size(), 2);
    }

    // Each row gives the document type, the operation type, the session, the expected type text
    // and whether column 3 shows a sum.
    void listRowTexts_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("checkType");
        QTest::addColumn<int>("session");
        QTest::addColumn<QString>("typeText");
        QTest::addColumn<bool>("hasSum");
        QTest::newRow("income return") << 3 << 2 << 0 << "чек возвр. прихода" << true;
        QTest::newRow("income") << 3 << 1 << 0 << "чек прихода" << true;
        QTest::newRow("bso expense") << 4 << 3 << 0 << "БСО расхода" << true;
        QTest::newRow("correction expense return") << 31 << 4 << 0 << "чек корр. возвр. расхода" << true;
        QTest::newRow("bso correction, unknown kind") << 41 << 9 << 0 << "БСО корр." << true;
        QTest::newRow("shift closing") << 5 << 0 << 7 << "закр. смены №7" << false;
        QTest::newRow("shift opening") << 2 << 1 << 12 << "откр. смены №12" << false;
        QTest::newRow("registration") << 1 << 0 << 0 << "регистрация ФН" << false;
        QTest::newRow("report") << 21 << 0 << 0 << "отч. о тек. сост. расч." << false;
        QTest::newRow("unknown") << 99 << 1 << 3 << "неизв." << false;
    }

    void listRowTexts()
    {
        QFETCH(int, type);
        QFETCH(int, checkType);
        QFETCH(int, session);
        QFETCH(QString, typeText);
        QFETCH(bool, hasSum);
        device([&](EmulatedDevice &d) {
            d.fn.documents.clear();
            EmuDocument doc;
            doc.type = type;
            doc.date = QDateTime(QDate(2026, 3, 4), QTime(0, 0));
            doc.time = QDateTime(QDate(1899, 12, 30), QTime(13, 45, 9));
            // A fiscal sign above the signed 32-bit range checks that it is shown as unsigned.
            doc.fiscalSign = 4000000000u;
            doc.operationType = checkType;
            doc.sessionNumber = session;
            doc.summ1 = Currency::fromRaw(1234500);
            d.fn.documents.insert(1, doc);
        });
        readRange(1, 1);
        QCOMPARE(m_page->lvDocuments->topLevelItemCount(), 1);
        const QTreeWidgetItem *item = m_page->lvDocuments->topLevelItem(0);
        // The raw 1234500 is shown as 123.45 with the current locale's decimal point.
        const QString sum = QString("123") + QLocale().decimalPoint() + "45";
        QCOMPARE(item->text(0), QString("1"));
        QCOMPARE(item->text(1), QString("04.03.2026 13:45:09"));
        QCOMPARE(item->text(2), typeText);
        // Types without a sum show a dash in column 3.
        QCOMPARE(item->text(3), hasSum ? sum : QString("-"));
        QCOMPARE(item->text(4), QString("4000000000"));
    }

    void requestTLVShowsTypeAndLength()
    {
        // Scripted outputs of the request call, which the page prints as two memo lines.
        script(VelmoId::FNRequestFiscalDocumentTLV, {{VelmoId::DocumentType, 3}, {VelmoId::DataLength, 215}});
        m_page->edtDocumentNumber->setText("3");
        m_page->btnFNRequestFiscalDocumentTLV->click();
        QCOMPARE(world().lastCall(VelmoId::FNRequestFiscalDocumentTLV).input(VelmoId::DocumentNumber), QVariant(3));
        // The typed number 3 is passed as the request's document number.
        QCOMPARE(memoLines(m_page->Memo), (QStringList{"Тип документа: 3", "Длина док-та: 215"}));
    }

    void readWholeTLVAppendsBlocks()
    {
        script(VelmoId::FNReadFiscalDocumentTLV, {{VelmoId::TLVData, QByteArray::fromHex("0a0b")}});
        script(VelmoId::FNReadFiscalDocumentTLV, {{VelmoId::TLVData, QByteArray::fromHex("ff")}});
        // The third read call returns 8, which ends the loop after the two scripted blocks.
        world().scriptResults(VelmoId::FNReadFiscalDocumentTLV, {8});
        m_page->btnReadFiscalDocumentTLV->click();
        // Blocks are appended as uppercase hex bytes, each followed by a space.
        QCOMPARE(m_page->Memo->toPlainText(), QString("0A 0B FF "));
        QCOMPARE(world().calls(VelmoId::FNReadFiscalDocumentTLV).size(), 3);
    }

    void readWholeTLVEndsAtOnceOnNoData()
    {
        m_page->Memo->setPlainText("old");
        // The first read already returns 8: the memo is cleared, the loop ends, and no message is
        // shown.
        world().scriptResults(VelmoId::FNReadFiscalDocumentTLV, {8});
        m_page->btnReadFiscalDocumentTLV->click();
        QVERIFY(m_page->Memo->toPlainText().isEmpty());
        QCOMPARE(world().calls(VelmoId::FNReadFiscalDocumentTLV).size(), 1);
        QVERIFY(m_messages.isEmpty());
        QVERIFY(pageButtonsEnabled(m_page));
    }

    void readWholeTLVStopsOnEmptyDataAndOnErrors()
    {
        // An empty block ends reading after one call.
        script(VelmoId::FNReadFiscalDocumentTLV, {{VelmoId::TLVData, QByteArray()}});
        m_page->btnReadFiscalDocumentTLV->click();
        QCOMPARE(world().calls(VelmoId::FNReadFiscalDocumentTLV).size(), 1);
        world().clearLog();
        // Result 3 also ends reading after one call and leaves the buttons enabled.
        world().scriptResults(VelmoId::FNReadFiscalDocumentTLV, {3});
        m_page->btnReadFiscalDocumentTLV->click();
        QCOMPARE(world().calls(VelmoId::FNReadFiscalDocumentTLV).size(), 1);
        QVERIFY(pageButtonsEnabled(m_page));
    }

    // The emulated storage: request, then read the whole document.
    void requestThenReadWholeDocument()
    {
        // Uses the emulator's default storage, which holds a document 3 after reset.
        m_page->edtDocumentNumber->setText("3");
        m_page->btnFNRequestFiscalDocumentTLV->click();
        QCOMPARE(memoLines(m_page->Memo).first(), QString("Тип документа: 3"));
        m_page->btnReadFiscalDocumentTLV->click();
        const QString text = m_page->Memo->toPlainText();
        // Tag 1040 (document number 3) is among the blocks.
        QVERIFY2(text.contains("10 04 04 00 03 00 00 00 "), qPrintable(text));
        QVERIFY(text.endsWith(' '));
    }

    void sendTLVTakesTheMemoAsHex()
    {
        // The memo text is parsed as hex, spaces allowed, for both send calls, and the memo itself
        // is left unchanged.
        m_page->Memo->setPlainText("01 02 ab");
        m_page->btnFNSendTLV->click();
        QCOMPARE(world().lastCall(VelmoId::FNSendTLV).input(VelmoId::TLVData), QVariant(QByteArray::fromHex("0102ab")));
        m_page->btnFNSendTLVOperation->click();
        QCOMPARE(world().lastCall(VelmoId::FNSendTLVOperation).input(VelmoId::TLVData),
                 QVariant(QByteArray::fromHex("0102ab")));
        QCOMPARE(m_page->Memo->toPlainText(), QString("01 02 ab"));
    }

    void readDocumentAsText()
    {
        // The unchecked box is passed as ShowTagNumber false, and the request type is always 0
        // here.
        m_page->chbShowTag->setChecked(false);
        m_page->edtDocumentNumber->setText("2");
        m_page->btnReadTLVDoc->click();
        const VelmoCall c = world().lastCall(VelmoId::FNGetDocumentAsString);
        QCOMPARE(c.input(VelmoId::RequestDocumentType), QVariant(0));
        QCOMPARE(c.input(VelmoId::ShowTagNumber), QVariant(false));
        QCOMPARE(c.input(VelmoId::DocumentNumber), QVariant(2));
        QVERIFY(m_page->Memo->toPlainText().contains("НОМЕР ФД: 2"));
    }

    void failedDocumentTextShowsNothing()
    {
        m_page->Memo->setPlainText("old");
        // A failing result of 8 comes with stale output, which the page must not show.
        script(VelmoId::FNGetDocumentAsString, {{VelmoId::StringForPrinting, "stale"}}, 8);
        m_page->btnReadTLVDoc->click();
        QVERIFY(m_page->Memo->toPlainText().isEmpty());
    }

    void readLastDocumentTakesItsNumber()
    {
        // The number comes from the status query, which reports 4 on the reset emulator, and is
        // then read as text.
        m_page->btnReadLastDocument->click();
        QCOMPARE(m_page->edtDocumentNumber->text(), QString("4"));
        QCOMPARE(world().callNames(), (QStringList{"FNGetStatus", "FNGetDocumentAsString"}));
        QCOMPARE(world().lastCall(VelmoId::FNGetDocumentAsString).input(VelmoId::DocumentNumber), QVariant(4));
        QVERIFY(m_page->Memo->toPlainText().contains("НОМЕР ФД: 4"));
    }

    void printDocument()
    {
        m_page->edtDocumentNumber->setText("3");
        m_page->btnPrintText->click();
        QCOMPARE(world().lastCall(VelmoId::FNPrintDocument).input(VelmoId::DocumentNumber), QVariant(3));
        QVERIFY(m_page->Memo->toPlainText().contains("НОМЕР ФД: 3"));
        QVERIFY(!world().printLog().isEmpty());
    }

    void failedPrintLeavesMemoEmpty()
    {
        m_page->Memo->setPlainText("old");
        // A failed print with result 80 clears the memo without showing a message.
        world().scriptResults(VelmoId::FNPrintDocument, {80});
        m_page->btnPrintText->click();
        QVERIFY(m_page->Memo->toPlainText().isEmpty());
        QVERIFY(m_messages.isEmpty());
    }

    void printLastDocument()
    {
        // Same status-then-act order as above, but printing instead of reading.
        m_page->btnReadAndPrintLastDocument->click();
        QCOMPARE(world().callNames(), (QStringList{"FNGetStatus", "FNPrintDocument"}));
        QCOMPARE(world().lastCall(VelmoId::FNPrintDocument).input(VelmoId::DocumentNumber), QVariant(4));
    }

    void badNumberStopsBeforeTheCall()
    {
        // A number that does not parse is rejected with one message before any device call.
        m_page->edtDocumentNumber->setText("x1");
        m_page->btnFNRequestFiscalDocumentTLV->click();
        QVERIFY(world().callNames().isEmpty());
        QCOMPARE(m_messages.size(), 1);
        QVERIFY(pageButtonsEnabled(m_page));
    }

    void saveProposesDocNameAndWritesMemo()
    {
        m_page->edtDocumentNumber->setText("17");
        m_page->Memo->setPlainText("0A 0B\nFF");
        const QString name = m_home.filePath("doc.hex");
        QString proposed;
        // Queued before the click, because the save dialog runs modally. QTRY_VERIFY waits inside
        // that modal loop until it is visible.
        QTimer::singleShot(0, this, [&] {
            QTRY_VERIFY(m_page->dlgSave->isVisible());
            // The file name the page proposed, taken before it is replaced by the test's path.
            proposed = m_page->dlgSave->selectedFiles().value(0);
            m_page->dlgSave->selectFile(name);
            static_cast<QDialog *>(m_page->dlgSave)->accept();
        });
        m_page->btnSave->click();
        // The proposal is built from the typed document number.
        QCOMPARE(QFileInfo(proposed).fileName(), QString("Doc17.hex"));
        QFile file(name);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The memo's plain text is written as it stands, with a trailing newline added.
        QCOMPARE(file.readAll(), QByteArray("0A 0B\nFF\n"));
    }
};

QTEST_MAIN(TestFNData)
#include "tst_fmufndata.moc"

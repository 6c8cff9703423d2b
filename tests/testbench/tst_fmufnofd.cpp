/*
 * Drives the OFD exchange page (TfmFNOFD) through its buttons against the emulated device, then
 * checks the memo text it writes, the device calls it records and the state it leaves its buttons
 * in. Each test gets a fresh device, a fresh page and a fresh FakeServiceStatus backend from init.
 * cleanup deletes the page and unregisters the backend, so scripted results and memo text never
 * carry between tests. Device answers come either from script and scriptResults on the emulated
 * world or from editing the emulated device directly. Exceptions the page raises collect in
 * m_messages, which separates a refused input from a quiet device failure.
 */
#include "BinUtils.h"
#include "ExceptionGuard.h"
#include "FakeServiceStatus.h"
#include "PageTest.h"
#include "ServiceStatus.h"
#include "TempHome.h"
#include "VelmoEmulator.h"
#include "fmuFN.h"
#include "fmuFNOFD.h"
#include "untDriver.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>


using namespace PageTest;

namespace {

// Every flag row of the status block goes through here, so all of them pass the same 40 as line's
// third argument and share one layout.
QString boolLine(const QString &name, bool flag)
{
    return line(name, yesNo(flag), 40);
}

// Midnight of 1899-12-30. notificationState uses it as both the date and the time part when no
// notification is pending. The time values in other tests sit on the same day with only the clock
// set.
const QDateTime Zero(QDate(1899, 12, 30), QTime(0, 0));

// The exchange status block for these outputs of FNGetInfoExchangeStatus.
QStringList statusBlock(const QString &hex, const QList<bool> &bits, bool reading, int count, int number,
                        const QString &when)
{
    // The names are in bit order: index 0 describes bit 0 of the exchange status value, and index
    // 5 describes bit 5.
    const QStringList names{"Транспортное соединение установлено", "Есть сообщение для передачи в ОФД",
                            "Ожидание ответного сообщения от ОФД", "Есть команда от ОФД",
                            "Изменились настройки соединения с ОФД", "Ожидание ответа на команду от ОФД"};
    // A header row holding the status as hex text, framed by separators, comes before the flags.
    QStringList lines{Separator, line("Статус инф. обмена", hex), Separator};
    // Each of the six names is paired with the entry of bits at the same index, so callers must
    // pass at least six flags.
    for (int bit = 0; bit < 6; ++bit)
        lines << boolLine(names[bit], bits[bit]);
    // The second part shows the reading flag, the message count, the first queued document number
    // and its date text. The whole block is 3 + 6 + 1 + 4 = 14 lines, a count extendedReport
    // depends on.
    lines << Separator << boolLine("Состояние чтения сообщения", reading)
          << line("Количество сообщений для ОФД", QString::number(count))
          << line("Номер документа для ОФД первого в очереди", QString::number(number))
          << line("Дата и время документа для ОФД первого в очереди", when);
    return lines;
}

} // namespace

// m_home gives the run a temporary home directory, and initTestCase checks it once before any test
// starts.
class TestFNOFD : public QObject
{
    Q_OBJECT
    TempHome m_home;
    // The test owns the page: init creates it for each test and cleanup deletes it.
    TfmFNOFD *m_page = nullptr;
    // Replaced in every init, so its services map, its asked list and its fail flag start empty
    // for each test.
    std::shared_ptr<FakeServiceStatus> m_services;
    // Every text passed to the exception display during the current test, cleared in init.
    QStringList m_messages;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        // Exceptions go into m_messages so a test can count them.
        setExceptionDisplay([this](const QString &message) { m_messages << message; });
    }

    void init()
    {
        // The device is reset before the page is built, so the page starts against the default
        // emulated state.
        resetDevice();
        m_messages.clear();
        m_services = std::make_shared<FakeServiceStatus>();
        // The page asks this backend for service states, and extendedReport and serviceStates set
        // entries on it.
        setServiceStatusBackend(m_services);
        m_page = new TfmFNOFD;
        m_page->show();
    }

    void cleanup()
    {
        delete m_page;
        // The backend is unregistered only after the page is gone.
        setServiceStatusBackend(nullptr);
    }

    void exchangeStatus_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("hex");
        QTest::addColumn<QList<bool>>("bits");
        QTest::newRow("none") << 0 << "0h" << QList<bool>{false, false, false, false, false, false};
        // 33 is 0x21, which sets bit 0 and bit 5. So the first and sixth flags read true and the
        // header shows 21h.
        QTest::newRow("33") << 33 << "21h" << QList<bool>{true, false, false, false, false, true};
        // 0x3F sets all six low bits.
        QTest::newRow("all") << 0x3F << "3Fh" << QList<bool>{true, true, true, true, true, true};
    }

    void exchangeStatus()
    {
        QFETCH(int, status);
        QFETCH(QString, hex);
        QFETCH(QList<bool>, bits);
        // The date carries only the day and the time carries only the clock. TfmFN::DateTimeText
        // joins them into the expected text.
        const QDateTime date(QDate(2026, 5, 6), QTime(0, 0));
        const QDateTime time(QDate(1899, 12, 30), QTime(7, 8));
        script(VelmoId::FNGetInfoExchangeStatus, {{VelmoId::InfoExchangeStatus, status},
                                                  {VelmoId::MessageState, 1},
                                                  {VelmoId::MessageCount, 4},
                                                  {VelmoId::DocumentNumber, 17},
                                                  {VelmoId::Date, date},
                                                  {VelmoId::Time, time}});
        // The old text shows that the button replaces the memo rather than appending to it.
        m_page->Memo->setPlainText("old");
        m_page->btnFNGetInfoExchangeStatus->click();
        // MessageState 1 appears as a true reading flag.
        QCOMPARE(memoLines(m_page->Memo), statusBlock(hex, bits, true, 4, 17, TfmFN::DateTimeText(date, time)));
        QVERIFY(allButtonsEnabled(m_page, Qt::FindDirectChildrenOnly));
    }

    void failedStatusShowsNothing()
    {
        m_page->Memo->setPlainText("old");
        // A result of -1 makes the call fail. The page then clears the memo and raises no
        // exception, and m_messages stays empty.
        world().scriptResults(VelmoId::FNGetInfoExchangeStatus, {-1});
        m_page->btnFNGetInfoExchangeStatus->click();
        QVERIFY(m_page->Memo->toPlainText().isEmpty());
        QVERIFY(m_messages.isEmpty());
        QVERIFY(allButtonsEnabled(m_page, Qt::FindDirectChildrenOnly));
    }

    void unconfirmedCount()
    {
        // The count the page reads back must match the 3 passed to cutOffOFD.
        device([](EmulatedDevice &d) { d.cutOffOFD(3); });
        m_page->btnFNGetUnconfirmedDocCount->click();
        QCOMPARE(memoLines(m_page->Memo), QStringList{line("Кол-во неподтвержденных документов", "3")});
    }

    void ticketByNumber()
    {
        const QDateTime date(QDate(2026, 1, 12), QTime(0, 0));
        const QDateTime time(QDate(1899, 12, 30), QTime(9, 5));
        // DocumentNumber -2 comes out as 4294967294, that is -2 + 2^32, read as an unsigned 32-bit
        // value. The OFD sign bytes 01ab00ff print as spaced uppercase pairs.
        script(VelmoId::FNGetOFDTicketByDocNumber, {{VelmoId::Date, date},
                                                    {VelmoId::Time, time},
                                                    {VelmoId::FiscalSignOFD, QByteArray::fromHex("01ab00ff")},
                                                    {VelmoId::DocumentNumber, -2}});
        m_page->edtDocumentNumber->setText("3");
        m_page->btnFNGetOFDTicketByDocNumber->click();
        // The edit's text "3" reaches the device as the integer input 3.
        QCOMPARE(world().lastCall(VelmoId::FNGetOFDTicketByDocNumber).input(VelmoId::DocumentNumber), QVariant(3));
        QCOMPARE(memoLines(m_page->Memo),
                 (QStringList{Separator, "Квитанция", Separator, line("Дата и время", TfmFN::DateTimeText(date, time)),
                              line("Фискальный признак ОФД", "01 AB 00 FF"), line("Номер ФД", "4294967294")}));
    }

    void ticketMissingShowsNothing()
    {
        // Without a received ticket for document 3, the call ends with result code 8 and the memo
        // is left empty.
        device([](EmulatedDevice &d) { d.fn.documents[3].ofdTicketReceived = false; });
        m_page->edtDocumentNumber->setText("3");
        m_page->btnFNGetOFDTicketByDocNumber->click();
        QCOMPARE(world().lastCall(VelmoId::FNGetOFDTicketByDocNumber).resultCode, 8);
        QVERIFY(m_page->Memo->toPlainText().isEmpty());
    }

    void printOperatorConfirmKeepsMemo()
    {
        m_page->Memo->setPlainText("kept");
        m_page->edtDocumentNumber->setText("99");
        // On the default device this call fails with code 8 for document 99. Even so, the memo
        // keeps its text and no message is raised.
        m_page->btnFNPrintOperatorConfirm->click();
        QCOMPARE(world().lastCall(VelmoId::FNPrintOperatorConfirm).input(VelmoId::DocumentNumber), QVariant(99));
        QCOMPARE(world().lastCall(VelmoId::FNPrintOperatorConfirm).resultCode, 8);
        QCOMPARE(m_page->Memo->toPlainText(), QString("kept"));
        QVERIFY(m_messages.isEmpty());
    }

    void badNumberStopsBeforeTheCall()
    {
        m_page->edtDocumentNumber->setText("abc");
        // A non-numeric number is refused with exactly one message before any device call is made.
        m_page->btnFNGetOFDTicketByDocNumber->click();
        QVERIFY(world().callNames().isEmpty());
        QCOMPARE(m_messages.size(), 1);
    }

    void notificationState_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("stateText");
        QTest::addColumn<bool>("hasDate");
        // With no date, both parts are Zero, and the page prints the all-confirmed text in place
        // of a date.
        QTest::newRow("idle, all confirmed") << 0 << "0, нет активного обмена" << false;
        QTest::newRow("reading") << 1 << "1, начато чтение уведомления" << true;
        QTest::newRow("waiting") << 2 << "2, ожидание квитанции на уведомление" << true;
        // A state outside 0 to 2 still prints its number, followed by the unknown-value text.
        QTest::newRow("unknown") << 7 << "7, неизвестное значение" << true;
    }

    void notificationState()
    {
        QFETCH(int, state);
        QFETCH(QString, stateText);
        QFETCH(bool, hasDate);
        const QDateTime date = hasDate ? QDateTime(QDate(2026, 2, 3), QTime(0, 0)) : Zero;
        const QDateTime time = hasDate ? QDateTime(QDate(1899, 12, 30), QTime(4, 5)) : Zero;
        script(VelmoId::FNGetKMServerExchangeStatus, {{VelmoId::MessageState, state},
                                                      {VelmoId::MessageCount, 12},
                                                      {VelmoId::MessageNumber, 40},
                                                      {VelmoId::Date, date},
                                                      {VelmoId::Time, time},
                                                      {VelmoId::FreeMemorySize, 3}});
        m_page->btnFNGetKMServerExchangeStatus->click();
        const QString dateLine = hasDate
            ? "Дата и время текущего уведомления: " + TfmFN::DateTimeText(date, time)
            : QString("Дата и время текущего уведомления: на все уведомления получена квитанция");
        // The labels are compared with their padding. FreeMemorySize 3 prints as 3%.
        QCOMPARE(memoLines(m_page->Memo),
                 (QStringList{"Состояние передачи уведомлений   : " + stateText,
                              "Количество уведомлений в очереди : 12", "Номер текущего уведомления       : 40",
                              dateLine, "Заполн. обл. хранения уведомлений  : 3%"}));
    }

    // The extended report on the emulated device, with its tables set as a user would see them.
    void extendedReport()
    {
        // Pontarel is installed and running, and its report line is expected to say the service is
        // running.
        m_services->services.insert("Pontarel", {true, true, 4});
        // Each value set below reappears in the expected tail. For example, table 20 value 5
        // becomes the answer-code line, and tables 18 and 19 supply the OFD INN, server and port.
        setTableValue(20, 6, 1);
        setTableValue(20, 7, 5);
        setTableValue(20, 9, "connect ok");
        setTableValue(20, 12, "sent 3");
        setTableValue(18, 12, "7704211201");
        setTableValue(19, 1, "ofd.test");
        setTableValue(19, 2, 21101);
        setTableValue(16, 1, 0);
        for (int i = 0; i < 4; ++i) {
            setTableValue(16, 3 + i, QList<int>{192, 168, 0, 1}[i]);
            setTableValue(16, 20 + i, QList<int>{10, 0, 0, 9}[i]);
        }
        setTableValue(16, 19, 1);
        setTableValue(16, 24, 1080);
        m_page->btnFNGetInfoExchangeStatusEx->click();
        const QStringList lines = memoLines(m_page->Memo);
        const QStringList tail{Separator,
                               " Лог обмена с ОФД",
                               Separator,
                               " Код ответа ОФД: 5, Неверный CRC",
                               " connect ok",
                               " sent 3",
                               Separator,
                               " Параметры обмена с ОФД",
                               Separator,
                               " ИНН ОФД    : 7704211201",
                               " Сервер ОФД : ofd.test",
                               " Порт ОФД   : 21101",
                               "",
                               " IP KKT     : Динамический",
                               " IP ККТ     : 192.168.0.1",
                               "",
                               " Socks5 клиент: Включен",
                               " IP Socks5  : 10.0.0.9",
                               " Порт Socks5: 1080",
                               "",
                               " Pontarel    : Служба запущена"};
        // Only the tail is compared exactly. The next check pins the 14 lines before it, the size
        // of the plain status block.
        QCOMPARE(lines.mid(lines.size() - tail.size()), tail);
        QCOMPARE(lines.size(), 14 + tail.size());
        // The service state is asked for by the name Pontarel.
        QCOMPARE(m_services->asked.value(0), QString("Pontarel"));
        // The report must turn updates back on before returning.
        QVERIFY(m_page->Memo->updatesEnabled());
        QVERIFY(allButtonsEnabled(m_page, Qt::FindDirectChildrenOnly));
    }

    void extendedReportLogicalTables()
    {
        // The storage's and the operator's settings live in other device tables on this model.
        device([](EmulatedDevice &d) {
            // The FS and OFD settings are copied into tables 28 and 29, changed there, and the
            // model params point at the new numbers. The report must show the changed values,
            // which are present only in 28 and 29.
            d.tables.insert(28, d.tables.value(18));
            d.tables.insert(29, d.tables.value(19));
            d.tables[28].setValue(1, 12, "1111111111");
            d.tables[29].setValue(1, 1, "moved.ofd");
            d.setModelParam(ModelParam::FSTableNumber, 28);
            d.setModelParam(ModelParam::OFDTableNumber, 29);
        });
        m_page->btnFNGetInfoExchangeStatusEx->click();
        const QStringList lines = memoLines(m_page->Memo);
        QVERIFY(lines.contains(" ИНН ОФД    : 1111111111"));
        QVERIFY(lines.contains(" Сервер ОФД : moved.ofd"));
    }

    void serviceStates_data()
    {
        QTest::addColumn<bool>("installed");
        QTest::addColumn<bool>("running");
        QTest::addColumn<bool>("fail");
        QTest::addColumn<QString>("text");
        QTest::newRow("not installed") << false << false << false << "Служба не установлена";
        QTest::newRow("running") << true << true << false << "Служба запущена";
        QTest::newRow("stopped") << true << false << false << "Служба остановлена";
        // A failing query reads as not installed, even though the entry says installed and
        // running.
        QTest::newRow("query fails") << true << true << true << "Служба не установлена";
    }

    void serviceStates()
    {
        QFETCH(bool, installed);
        QFETCH(bool, running);
        QFETCH(bool, fail);
        QFETCH(QString, text);
        m_services->services.insert("Pontarel", {installed, running, running ? 4 : 1});
        m_services->fail = fail;
        m_page->btnFNGetInfoExchangeStatusEx->click();
        // The service line is always the last line of the extended report.
        QCOMPARE(memoLines(m_page->Memo).last(), " Pontarel    : " + text);
    }

    void emptyLogAddsNoLines()
    {
        m_page->btnFNGetInfoExchangeStatusEx->click();
        const QStringList lines = memoLines(m_page->Memo);
        // On the default device the answer code is 0 and the log is empty, so a separator follows
        // the answer line directly.
        const int answer = int(lines.indexOf(" Код ответа ОФД: 0, Нет ошибок"));
        QVERIFY(answer > 0);
        QCOMPARE(lines.value(answer + 1), Separator);
        // With no table values set, the IP is static and the Socks5 client is off.
        QVERIFY(lines.contains(" IP KKT     : Статический"));
        QVERIFY(lines.contains(" Socks5 клиент: Выключен"));
    }

    void extendedReportOnDervalisEqualsPlain()
    {
        // With CapDervalis, the extended report must equal the plain one, read no table and ask
        // about no service.
        setModelParam(ModelParam::CapDervalis, true);
        m_page->btnFNGetInfoExchangeStatus->click();
        const QString plain = m_page->Memo->toPlainText();
        // The log is cleared so that only the extended press's calls are checked.
        world().clearLog();
        m_page->btnFNGetInfoExchangeStatusEx->click();
        QCOMPARE(m_page->Memo->toPlainText(), plain);
        QVERIFY(world().calls(VelmoId::ReadTable).isEmpty());
        QVERIFY(m_services->asked.isEmpty());
    }

    void failedTableReadKeepsLinesSoFar()
    {
        // The third ReadTable fails with 3. The report keeps the lines it had, ending at the
        // answer-code line, and restores updates and buttons without raising a message.
        world().scriptResults(VelmoId::ReadTable, {0, 0, 3});
        m_page->btnFNGetInfoExchangeStatusEx->click();
        const QStringList lines = memoLines(m_page->Memo);
        QCOMPARE(lines.last(), QString(" Код ответа ОФД: 0, Нет ошибок"));
        QVERIFY(m_page->Memo->updatesEnabled());
        QVERIFY(allButtonsEnabled(m_page, Qt::FindDirectChildrenOnly));
        QVERIFY(m_messages.isEmpty());
    }

    void printPrintsTheMemo()
    {
        // Each memo line prints as its own string with font 5, and FinishDocument is the last
        // call.
        m_page->Memo->setPlainText("first\nsecond");
        m_page->btnPrint->click();
        QStringList printed;
        for (const VelmoPrinted &p : world().printLog())
            printed << p.text;
        QCOMPARE(printed, (QStringList{"first", "second"}));
        QCOMPARE(world().lastCall(VelmoId::PrintStringWithFont).input(VelmoId::FontType), QVariant(5));
        QCOMPARE(world().callNames().last(), QString("FinishDocument"));
    }

    void saveWritesTheMemo()
    {
        m_page->Memo->setPlainText("a\nb");
        const QString name = m_home.filePath("ofd.txt");
        // The shot is queued before the click, because the save dialog runs modally inside the
        // click. The lambda waits for the dialog to show, picks the file and accepts it.
        QTimer::singleShot(0, this, [&] {
            QTRY_VERIFY(m_page->dlgSave->isVisible());
            m_page->dlgSave->selectFile(name);
            static_cast<QDialog *>(m_page->dlgSave)->accept();
        });
        m_page->btnSaveAs->click();
        QFile file(name);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Every line is written with a trailing newline, so "a\nb" becomes "a\nb\n" on disk.
        QCOMPARE(file.readAll(), QByteArray("a\nb\n"));
    }
};

QTEST_MAIN(TestFNOFD)
#include "tst_fmufnofd.moc"

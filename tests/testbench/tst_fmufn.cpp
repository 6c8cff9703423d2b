/*
 * Drives the fiscal-storage page TfmFN through its buttons against the emulated device and checks
 * the text it writes into its memo. Each test gets a freshly reset device and a new, shown page
 * from init. It may script the outputs of one device method with script, clicks a button found by
 * object name, and compares memoLines of the memo with lines built by line and boolLine. It then
 * inspects the recorded calls through world(). Error messages are collected into m_errors instead
 * of being shown, and dialogs are answered by answerMessageBox or a zero-delay timer so no test
 * blocks. Tests with no script run on the emulator's own state: a fiscalised storage with archived
 * documents.
 */
#include "ExceptionGuard.h"
#include "PageTest.h"
#include "PrinterTypes.h"
#include "TempHome.h"
#include "VelmoEmulator.h"
#include "fmuFN.h"
#include "untDriver.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace PageTest;

namespace {

// Flag rows pass 40 as the third argument of line and render the flag with yesNo, so every
// expected flag line is built the same way here and in the tables below.
QString boolLine(const QString &name, bool flag)
{
    return line(name, yesNo(flag), 40);
}

// Date values carry only a meaningful date and time values only a meaningful time; dateText joins
// the date part of one with the time part of the other, so the date held inside DocTime and Time2
// is never read.
const QDateTime DocDate(QDate(2026, 3, 4), QTime(0, 0));
const QDateTime DocTime(QDate(1899, 12, 30), QTime(13, 45));
const QDateTime Date2(QDate(2026, 2, 1), QTime(0, 0));
const QDateTime Time2(QDate(1899, 12, 30), QTime(8, 5));

// Uses the default locale, which initTestCase fixes to C, so the expected text does not depend on
// the machine running the tests.
QString dateText(const QDateTime &date, const QDateTime &time)
{
    return QLocale().toString(QDateTime(date.date(), time.time()), QLocale::ShortFormat);
}

// Outputs of a found document shared by every type.
VelmoValues documentOutputs(int type)
{
    // Every scripted FNFindDocument returns all of these, whatever the type; each row of
    // findDocument_data lists only the lines its type prints. FiscalSign -1 must print as
    // 4294967295, i.e. reinterpreted as unsigned 32-bit. The raw Summ1 1234567 must print as
    // 123.46.
    return {{VelmoId::DocumentType, type},
            {VelmoId::OFDTicketReceived, true},
            {VelmoId::Date, DocDate},
            {VelmoId::Time, DocTime},
            {VelmoId::Date2, Date2},
            {VelmoId::Time2, Time2},
            {VelmoId::DocumentNumber, 12},
            {VelmoId::FiscalSign, -1},
            {VelmoId::INN, QStringLiteral("7707083893")},
            {VelmoId::INNOFD, QStringLiteral("7704211201")},
            {VelmoId::KKTRegistrationNumber, QStringLiteral("0000000001010564")},
            {VelmoId::SessionNumber, 7},
            {VelmoId::OperationType, 2},
            {VelmoId::Summ1, QVariant::fromValue(Currency::fromRaw(1234567))},
            {VelmoId::DocumentCount, 3},
            {VelmoId::TaxType, 0x21},
            {VelmoId::WorkMode, 0x05},
            {VelmoId::WorkModeEx, 0x0A},
            {VelmoId::RegistrationReasonCode, 4},
            {VelmoId::RegistrationReasonCodeEx, 0x00200002}};
}

// Lines every found document with a non-empty body starts with, after the two common lines that
// findDocument adds itself.
QStringList headerLines()
{
    return {line("Дата", dateText(DocDate, DocTime)), line("Номер ФД", "12"), line("Фискальный признак", "4294967295")};
}

QStringList registrationLines()
{
    // TaxType 0x21 prints as 33, and only its bits 0 and 5 show "yes" (ОСН and Патент). WorkMode
    // 0x05 sets bits 0 and 2 (Шифрование, Автоматический режим). WorkModeEx 0x0A sets bits 1 and 3
    // (азартные игры, принтер в автомате).
    return headerLines()
           + QStringList{line("ИНН", "7707083893"), line("ИНН ОФД", "7704211201"),
                         line("Рег. номер ККТ", "0000000001010564"), line("Код сист. налогообложения", "33"),
                         boolLine("  ОСН", true), boolLine("  УСН доход", false),
                         boolLine("  УСН доход минус расход", false), boolLine("  ЕНВД", false),
                         boolLine("  ЕСХН", false), boolLine("  Патент", true), line("Режим работы", "5"),
                         boolLine("  Шифрование", true), boolLine("  Автономный режим", false),
                         boolLine("  Автоматический режим", true), boolLine("  Применение в сфере услуг", false),
                         boolLine("  Режим БСО", false), boolLine("  Применение в Интернет", false),
                         line("Расширенные признаки работы ККТ", "10"),
                         boolLine("  Продажа подакцизного товара", false),
                         boolLine("  Признак проведения азартных игр", true),
                         boolLine("  Признак проведения лотереи", false),
                         boolLine("  Признак установки принтера в автомате", true)};
}

} // namespace

// One page instance per test function; m_home stays for the whole run and supplies the folder that
// save tests write into.
class TestFmFN : public QObject
{
    Q_OBJECT

    TempHome m_home;
    // Created in init and deleted in cleanup, so no state leaks between test functions, including
    // data-driven rows.
    TfmFN *m_page = nullptr;
    // Filled by the exception display hook installed once in initTestCase; cleared in init so each
    // test sees only its own messages.
    QStringList m_errors;

    // Looks up a button by object name anywhere under the page.
    QPushButton *button(const QString &name) const
    {
        auto *b = m_page->findChild<QPushButton *>(name);
        // A missing button aborts the whole run at once instead of letting a test dereference
        // null.
        if (!b)
            qFatal("no button %s", qPrintable(name));
        return b;
    }

private Q_SLOTS:
    // m_home must be valid before any save test can write into it.
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        // Every date expected by the tests is formatted with QLocale(), so the default must be the
        // same fixed locale the page uses.
        QLocale::setDefault(QLocale::c());
        // Messages that would otherwise be shown in a dialog go into m_errors; tests check its
        // size to tell a rejected input from a failed device call.
        setExceptionDisplay([this](const QString &message) { m_errors << message; });
    }

    // The device is reset before the page is built, so whatever the page reads while being created
    // comes from the clean device.
    void init()
    {
        resetDevice();
        m_errors.clear();
        m_page = new TfmFN;
        m_page->show();
    }

    void cleanup()
    {
        delete m_page;
        m_page = nullptr;
    }

    // Checks the static layout: title, exactly 24 direct child buttons, captions, tooltips,
    // default edit values and a read-only memo.
    void controls()
    {
        QCOMPARE(m_page->windowTitle(), QStringLiteral("Состояние ФН"));
        QCOMPARE(m_page->findChildren<QPushButton *>(QString(), Qt::FindDirectChildrenOnly).size(), 24);
        QCOMPARE(button("btnFNGetStatus")->text(), QStringLiteral("Запрос статуса ФН"));
        QCOMPARE(button("btnFNGetStatus")->toolTip(), QStringLiteral("FNGetStatus"));
        QCOMPARE(button("btnFNUpdateOKPKeys")->toolTip(), QStringLiteral("Требуется прошивка 13.02.23 и новее"));
        QCOMPARE(m_page->edtRequestType->text(), QStringLiteral("0"));
        QCOMPARE(m_page->edtDocumentNumber->text(), QStringLiteral("0"));
        QVERIFY(m_page->Memo->isReadOnly());

        // Only digits and "." are typed.
        m_page->edtDocumentNumber->clear();
        // Typed through real key events, so the edit's input filter applies: "a" and "-" are
        // dropped and "1", "2", ".", "3" are kept.
        QTest::keyClicks(m_page->edtDocumentNumber, QStringLiteral("1a2.-3"));
        QCOMPARE(m_page->edtDocumentNumber->text(), QStringLiteral("12.3"));
    }

    // Checks the formatting of every FNGetStatus field. FNLifeState 3 sets bits 0 and 1, so only
    // the first two phase flags read "[да]". Hex fields print as two upper-case digits with "h"
    // followed by their decimal value or description, e.g. 10 gives "0Ah, 10". DocumentNumber -2
    // prints as 4294967294.
    void statusBlock()
    {
        script(VelmoId::FNGetStatus, {{VelmoId::FNLifeState, 3},
                               {VelmoId::FNCurrentDocument, 0x11},
                               {VelmoId::FNDocumentData, 1},
                               {VelmoId::FNSessionState, 0},
                               {VelmoId::FNWarningFlags, 10},
                               {VelmoId::Date, DocDate},
                               {VelmoId::Time, DocTime},
                               {VelmoId::SerialNumber, "9999078900001234"},
                               {VelmoId::DocumentNumber, -2}});
        // The old memo text must be replaced, not appended to.
        m_page->Memo->setPlainText("old");
        button("btnFNGetStatus")->click();

        const QStringList expected = {
            Separator,
            line("Состояние фазы жизни", "03h, 3"),
            Separator,
            line("  Проведена настройка ФН", "[да]"),
            line("  Открыт фискальный режим", "[да]"),
            line("  Закрыт фискальный режим", "[нет]"),
            // Longer than its width: not cut, ": " right after the name.
            " " + QStringLiteral("  Закончена передача фискальных данных в ОФД: [нет]"),
            Separator,
            line("Текущий документ", "11h, " + FNStatusDocumentTypeToStr(0x11)),
            line("Данные документа", "01h, Получены данные документа"),
            line("Состояние смены", "00h, Смена закрыта"),
            line("Флаги предупреждения", "0Ah, 10"),
            line("Дата и время ФН", dateText(DocDate, DocTime)),
            line("Номер ФН", "9999078900001234"),
            line("Номер последнего ФД", "4294967294"),
        };
        QCOMPARE(memoLines(m_page->Memo), expected);
        QCOMPARE(world().callNames(), QStringList{"FNGetStatus"});
        // Buttons that are disabled during the call must all be enabled again afterwards.
        QVERIFY(allButtonsEnabled(m_page, Qt::FindDirectChildrenOnly));
    }

    // Types 3, 4 and 31 share the receipt body; types 2 and 5 share the shift body. Types 7 and 41
    // print nothing beyond the two common lines.
    void findDocument_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QStringList>("data");
        QTest::newRow("1 registration") << 1 << registrationLines();
        QTest::newRow("2 shift opened") << 2 << headerLines() + QStringList{line("Номер смены", "7")};
        QTest::newRow("5 shift closed") << 5 << headerLines() + QStringList{line("Номер смены", "7")};
        const QStringList receipt = headerLines() + QStringList{line("Тип операции", "2"), line("Сумма операции", "123.46")};
        QTest::newRow("3 receipt") << 3 << receipt;
        QTest::newRow("4 strict form") << 4 << receipt;
        QTest::newRow("31 correction") << 31 << receipt;
        QTest::newRow("6 storage closed")
            << 6 << headerLines() + QStringList{line("ИНН", "7707083893"), line("Рег. номер ККТ", "0000000001010564")};
        // RegistrationReasonCodeEx 0x00200002 prints as 2097154; bits 1 and 21 are set, and
        // exactly two reason lines follow.
        QTest::newRow("11 re-registration")
            << 11
            << registrationLines()
                   + QStringList{line("Код причины перерегистрации", "4"),
                                 line("Код причины изменения сведений о ККТ", "2097154"),
                                 boolLine("  Замена оператора фискальных данных", true),
                                 boolLine("  Изменение версии ФФД", true)};
        QTest::newRow("21 calculation state")
            << 21
            << headerLines()
                   + QStringList{line("Кол-во неподтвержд. документов", "3"),
                                 line("Дата 1-го неподтвержд. документа", dateText(Date2, Time2))};
        QTest::newRow("7 operator confirmation") << 7 << QStringList();
        QTest::newRow("41 correction strict form") << 41 << QStringList();
    }
    // Every type is scripted with the same outputs from documentOutputs, so any difference in the
    // memo comes from the type alone.
    void findDocument()
    {
        QFETCH(int, type);
        QFETCH(QStringList, data);
        script(VelmoId::FNFindDocument, documentOutputs(type));
        // The number typed in the edit must reach the device as the DocumentNumber input, checked
        // below as 12.
        m_page->edtDocumentNumber->setText("12");
        button("btnFNFindDocument")->click();

        // Every found document starts with its type, as number and description, and the ticket
        // flag; the row's own lines follow.
        const QStringList expected = QStringList{line("Тип фиск. документа",
                                                      QString::number(type) + ", " + FNFindDocumentTypeToStr(type)),
                                                 line("Получена ли квитанция из ОФД", "[да]")}
                                     + data;
        QCOMPARE(memoLines(m_page->Memo), expected);
        const QList<VelmoCall> calls = world().calls(VelmoId::FNFindDocument);
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls[0].input(VelmoId::DocumentNumber).toInt(), 12);
    }

    // Checks both ends of the 32-bit reason mask: 0x80000001 prints as 2147483649 and yields
    // exactly two reason lines, one for each set bit.
    void reasonMaskBits0And31()
    {
        VelmoValues outputs = documentOutputs(11);
        // The value is stored as a signed int; the page must still read bit 31 and print the
        // number as unsigned.
        outputs[VelmoId::RegistrationReasonCodeEx] = int(0x80000001u);
        script(VelmoId::FNFindDocument, outputs);
        button("btnFNFindDocument")->click();

        const QStringList lines = memoLines(m_page->Memo);
        // The reason lines must be the last lines of the memo, so everything after the header is
        // compared.
        const int header = int(lines.indexOf(line("Код причины изменения сведений о ККТ", "2147483649")));
        QVERIFY(header > 0);
        QCOMPARE(lines.mid(header + 1), (QStringList{boolLine("  Замена фискального накопителя", true),
                                                     boolLine("  Иные причины", true)}));
    }

    // With WorkMode full and WorkModeEx zero, the extended flags must read only WorkModeEx and so
    // all four print "[нет]".
    void workModeExFromItsOwnProperty()
    {
        VelmoValues outputs = documentOutputs(1);
        outputs[VelmoId::WorkMode] = 0xFF;
        outputs[VelmoId::WorkModeEx] = 0;
        script(VelmoId::FNFindDocument, outputs);
        button("btnFNFindDocument")->click();
        const QStringList lines = memoLines(m_page->Memo);
        const int header = int(lines.indexOf(line("Расширенные признаки работы ККТ", "0")));
        QVERIFY(header > 0);
        // The four lines right after the extended header are its four flags.
        for (int i = 1; i <= 4; ++i)
            QVERIFY2(lines[header + i].endsWith(": [нет]"), qPrintable(lines[header + i]));
    }

    // Each row pairs a button with the single device method it calls; the key-update button goes
    // through ExchangeBytes.
    void failedCallLeavesMemoEmpty_data()
    {
        QTest::addColumn<QString>("buttonName");
        QTest::addColumn<int>("method");
        QTest::newRow("status") << "btnFNGetStatus" << int(VelmoId::FNGetStatus);
        QTest::newRow("serial") << "btnFNGetSerial" << int(VelmoId::FNGetSerial);
        QTest::newRow("expiry") << "btnFNGetExpirationTime" << int(VelmoId::FNGetExpirationTime);
        QTest::newRow("version") << "btnFNGetVersion" << int(VelmoId::FNGetVersion);
        QTest::newRow("implementation, unchecked") << "btnFNGetImplementation" << int(VelmoId::FNGetImplementation);
        QTest::newRow("document size, unchecked") << "btnFNGetDocumentSize" << int(VelmoId::FNGetDocumentSize);
        QTest::newRow("osu, unchecked") << "btnFNGetOSUSupportStatus" << int(VelmoId::FNGetOSUSupportStatus);
        QTest::newRow("resources, unchecked") << "btnFNGetFreeMemoryResource" << int(VelmoId::FNGetFreeMemoryResource);
        QTest::newRow("open shift") << "btnFNOpenSession" << int(VelmoId::OpenSession);
        QTest::newRow("calculation report") << "btnBuildCalculationStateReport" << int(VelmoId::FNBuildCalculationStateReport);
        QTest::newRow("shift params") << "btnFNGetCurrentSessionParams" << int(VelmoId::FNGetCurrentSessionParams);
        QTest::newRow("find document") << "btnFNFindDocument" << int(VelmoId::FNFindDocument);
        QTest::newRow("read qr") << "btnFNReadFiscalBarcode" << int(VelmoId::FNReadFiscalBarcode);
        QTest::newRow("key update") << "btnFNUpdateOKPKeys" << int(VelmoId::ExchangeBytes);
    }
    // With 2 as script's third argument, every row must leave the memo empty, re-enable all
    // buttons, make exactly one call and show no error message.
    void failedCallLeavesMemoEmpty()
    {
        QFETCH(QString, buttonName);
        QFETCH(int, method);
        // The scripted outputs give the key-update and QR rows something they could print, so an
        // empty memo proves they were not shown.
        script(method, {{VelmoId::TransferBytes, "FE 02"}, {VelmoId::BarCode, "t=1"}}, 2);
        m_page->Memo->setPlainText("old");
        button(buttonName)->click();
        QCOMPARE(m_page->Memo->toPlainText(), QString());
        QVERIFY(allButtonsEnabled(m_page, Qt::FindDirectChildrenOnly));
        QCOMPARE(world().callIds(), QList<int>{method});
        // No message may reach m_errors from these calls.
        QVERIFY(m_errors.isEmpty());
    }

    // FNCountersSync scripted with 2 as its third argument: the old memo text stays untouched and
    // the buttons come back enabled.
    void countersSyncKeepsMemoAndIgnoresResult()
    {
        script(VelmoId::FNCountersSync, {}, 2);
        m_page->Memo->setPlainText("old");
        button("btnFNCountersSync")->click();
        QCOMPARE(m_page->Memo->toPlainText(), QStringLiteral("old"));
        QCOMPARE(world().callNames(), QStringList{"FNCountersSync"});
        QVERIFY(allButtonsEnabled(m_page, Qt::FindDirectChildrenOnly));
    }

    // The page notifier must report ctStart before the call and ctStop after it, exactly once
    // each, even when scripted with 2.
    void notificationsFrameTheCall()
    {
        QList<TChangeType> changes;
        // The handler captures the local list by reference.
        PageNotifier().OnChange = [&](TPageNotifier *, TChangeType change) { changes << change; };
        script(VelmoId::FNGetSerial, {}, 2);
        button("btnFNGetSerial")->click();
        // Cleared before the list goes out of scope, so later tests never call into a dangling
        // capture.
        PageNotifier().OnChange = nullptr;
        QCOMPARE(changes, (QList<TChangeType>{ctStart, ctStop}));
    }

    // "1.5" passes the edit's digit-and-dot filter but is not an integer, so each button must
    // reject it before calling the device.
    void nonIntegerInputCallsNothing_data()
    {
        QTest::addColumn<QString>("buttonName");
        QTest::addColumn<QString>("edit");
        QTest::newRow("reset state") << "btnFNResetState" << "edtRequestType";
        QTest::newRow("find document") << "btnFNFindDocument" << "edtDocumentNumber";
        QTest::newRow("read qr") << "btnFNReadFiscalBarcode" << "edtDocumentNumber";
    }
    void nonIntegerInputCallsNothing()
    {
        QFETCH(QString, buttonName);
        QFETCH(QString, edit);
        m_page->findChild<QLineEdit *>(edit)->setText("1.5");
        button(buttonName)->click();
        QCOMPARE(m_errors.size(), 1);
        // The single message must quote the rejected text.
        QVERIFY(m_errors[0].contains("1.5"));
        QVERIFY(world().callNames().isEmpty());
        QVERIFY(allButtonsEnabled(m_page, Qt::FindDirectChildrenOnly));
    }

    // No script is set, so the call goes to the emulator's default handling; only the recorded
    // input is checked.
    void resetStatePassesRequestType()
    {
        m_page->edtRequestType->setText("5");
        button("btnFNResetState")->click();
        const QList<VelmoCall> calls = world().calls(VelmoId::FNResetState);
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls[0].input(VelmoId::RequestType).toInt(), 5);
    }

    // Each row scripts one method, clicks its button and expects exactly these lines, replacing
    // the old memo text.
    void simpleOutputs_data()
    {
        QTest::addColumn<QString>("buttonName");
        QTest::addColumn<int>("method");
        QTest::addColumn<VelmoValues>("outputs");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("serial") << "btnFNGetSerial" << int(VelmoId::FNGetSerial) << VelmoValues{{VelmoId::SerialNumber, "12345"}}
                                << QStringList{line("Номер ФН", "12345")};
        QTest::newRow("expiry") << "btnFNGetExpirationTime" << int(VelmoId::FNGetExpirationTime)
                                << VelmoValues{{VelmoId::Date, DocDate}, {VelmoId::FreeRegistration, 28}, {VelmoId::RegistrationNumber, 2}}
                                << QStringList{line("Срок действия ФН", QLocale().toString(DocDate, QLocale::ShortFormat)),
                                               line("Кол-во оставшихся отчетов о перерегистрации", "28"),
                                               line("Выполнено отчетов о перерегистрации", "2")};
        QTest::newRow("version") << "btnFNGetVersion" << int(VelmoId::FNGetVersion)
                                 << VelmoValues{{VelmoId::FNSoftVersion, "fn 2.13"}, {VelmoId::FNSoftType, 1}}
                                 << QStringList{line("Версия ПО ФН", "fn 2.13"), line("Тип ПО ФН", "01h, Серийная версия")};
        QTest::newRow("implementation") << "btnFNGetImplementation" << int(VelmoId::FNGetImplementation)
                                        << VelmoValues{{VelmoId::FNImplementation, "ФН-1.2"}}
                                        << QStringList{line("Исполнение ФН:", "ФН-1.2")};
        QTest::newRow("document size") << "btnFNGetDocumentSize" << int(VelmoId::FNGetDocumentSize)
                                       << VelmoValues{{VelmoId::DocumentSize, 120}, {VelmoId::NotificationSize, 44}}
                                       << QStringList{line("Размер текущего документа для ОФД, байт", "120"),
                                                      line("Размер текущего уведомления о реализации маркированных "
                                                           "товаров для ОИСМ, байт",
                                                           "44")};
        // Status 255 has its own description; any code without one, such as 7 in the next row,
        // gets the unknown-answer text.
        QTest::newRow("osu") << "btnFNGetOSUSupportStatus" << int(VelmoId::FNGetOSUSupportStatus)
                             << VelmoValues{{VelmoId::FNOSUSupportStatus, 255}}
                             << QStringList{line("Статус поддержки ОСУ:", "255, ФН не поддерживает ОСУ")};
        QTest::newRow("osu unknown") << "btnFNGetOSUSupportStatus" << int(VelmoId::FNGetOSUSupportStatus)
                                     << VelmoValues{{VelmoId::FNOSUSupportStatus, 7}}
                                     << QStringList{line("Статус поддержки ОСУ:", "7, Неизвестный код ответа")};
        // A 5-year resource of -1 prints as 4294967295; a marking fill of 0 is still printed.
        QTest::newRow("resources")
            << "btnFNGetFreeMemoryResource" << int(VelmoId::FNGetFreeMemoryResource)
            << VelmoValues{{VelmoId::FN5YearResource, -1}, {VelmoId::FN30DayResource, 512}, {VelmoId::FNMarkingFillPercentage, 0}}
            << QStringList{line("Ресурс данных 5 летнего хранения", "4294967295 документов"),
                           line("Ресурс данных 30 дневного хранения", "512 Кб"),
                           line("Процент заполнения оласти хранения увед. о реализации маркир. товара", "0 %")};
        // A marking fill of -1 drops its line entirely, leaving two lines.
        QTest::newRow("resources without marking")
            << "btnFNGetFreeMemoryResource" << int(VelmoId::FNGetFreeMemoryResource)
            << VelmoValues{{VelmoId::FN5YearResource, 10}, {VelmoId::FN30DayResource, 512}, {VelmoId::FNMarkingFillPercentage, -1}}
            << QStringList{line("Ресурс данных 5 летнего хранения", "10 документов"),
                           line("Ресурс данных 30 дневного хранения", "512 Кб")};
        // FiscalSign 0x80000000 and DocumentCount -1 both print as unsigned 32-bit values,
        // 2147483648 and 4294967295.
        QTest::newRow("calculation report")
            << "btnBuildCalculationStateReport" << int(VelmoId::FNBuildCalculationStateReport)
            << VelmoValues{{VelmoId::DocumentNumber, 40}, {VelmoId::FiscalSign, int(0x80000000u)}, {VelmoId::DocumentCount, -1},
                           {VelmoId::Date, DocDate}, {VelmoId::Time, DocTime}}
            << QStringList{line("Номер ФД", "40"), line("Фискальный признак", "2147483648"),
                           line("Кол-во неподтвержденных документов", "4294967295"),
                           line("Дата первого неподтвержденного документа", dateText(DocDate, DocTime))};
        QTest::newRow("shift params") << "btnFNGetCurrentSessionParams" << int(VelmoId::FNGetCurrentSessionParams)
                                      << VelmoValues{{VelmoId::SessionNumber, 3}, {VelmoId::FNSessionState, 1}, {VelmoId::ReceiptNumber, 17}}
                                      << QStringList{line("Номер смены", "3"), line("Состояние смены", "1"),
                                                     line("Номер чека", "17")};
        QTest::newRow("read qr") << "btnFNReadFiscalBarcode" << int(VelmoId::FNReadFiscalBarcode)
                                 << VelmoValues{{VelmoId::BarCode, "t=20260304T1345&s=1.00"}}
                                 << QStringList{"t=20260304T1345&s=1.00"};
    }
    void simpleOutputs()
    {
        QFETCH(QString, buttonName);
        QFETCH(int, method);
        QFETCH(VelmoValues, outputs);
        QFETCH(QStringList, expected);
        script(method, outputs);
        m_page->Memo->setPlainText("old");
        button(buttonName)->click();
        QCOMPARE(memoLines(m_page->Memo), expected);
        QCOMPARE(world().callIds(), QList<int>{method});
    }

    // Opening a shift is followed by a status read whose key-update code and status choose the
    // lines under the fixed heading.
    void openShiftShowsKeyUpdateState_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("expected");
        // Code 0 with status 14 (binary 1110) reports 3 keys updated, followed by the support
        // text.
        QTest::newRow("updated, support text")
            << 0 << 14
            << QStringList{"ОБНОВЛЕНО КЛЮЧЕЙ: 3, ОШИБОК НЕТ",
                           "Обновление ключей проверки не выполнено. Обратитесь в службу технической поддержки"};
        // Code 254 gives its own first line; status 1 gives the short failure line without the
        // support text.
        QTest::newRow("bit 0 only") << 254 << 1
                                    << QStringList{"Обновление не требуется", "Обновление ключей проверки не выполнено."};
        // Code 255 prints one line and no status line; any other code, such as 0x23, prints the
        // storage error description.
        QTest::newRow("no link") << 255 << 0 << QStringList{"НЕТ СВЯЗИ"};
        QTest::newRow("storage error") << 0x23 << 0 << QStringList{GetFNErrorDescription(0x23)};
    }
    void openShiftShowsKeyUpdateState()
    {
        QFETCH(int, code);
        QFETCH(int, status);
        QFETCH(QStringList, expected);
        script(VelmoId::GetShortECRStatus, {{VelmoId::UpdateKeysResultCode, code}, {VelmoId::UpdateKeysStatus, status}});
        button("btnFNOpenSession")->click();
        QCOMPARE(memoLines(m_page->Memo), QStringList{"Состояние обновления ключей:"} + expected);
        // The shift is opened first and the status read afterwards, in that order.
        QCOMPARE(world().callNames(), (QStringList{"OpenSession", "GetShortECRStatus"}));
    }

    // The first byte of the answer chooses the text; the number of keys also chooses the Russian
    // noun and verb form.
    void keyUpdateAnswer_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("expected");
        const QString prefix = QStringLiteral("Результат обновления ключей ОКП: ");
        QTest::newRow("0") << "00" << QStringList{prefix + "Успешно. 0 ключей обновлено"};
        // Bytes after the first are ignored: "01 FF" reads as one key.
        QTest::newRow("1") << "01 FF" << QStringList{prefix + "Успешно. 1 ключ обновлен"};
        QTest::newRow("2") << "02" << QStringList{prefix + "Успешно. 2 ключа обновлено"};
        QTest::newRow("254") << "FE" << QStringList{prefix + "Ошибка. См. напечатанное.",
                                                    " Либо не поддерживается данной прошивкой,",
                                                    " либо ключи уже обновлены"};
        QTest::newRow("255") << "FF" << QStringList{prefix + "Нет связи с сервером ОКП"};
        QTest::newRow("253") << "FD" << QStringList{prefix + "Неизвестный ответ"};
        // An empty answer prints nothing and clears the old memo text.
        QTest::newRow("empty") << "" << QStringList();
    }
    // Also checks the request: binary conversion on, a byte string starting "FE E1 " with six
    // space-separated tokens in all.
    void keyUpdateAnswer()
    {
        QFETCH(QString, answer);
        QFETCH(QStringList, expected);
        script(VelmoId::ExchangeBytes, {{VelmoId::TransferBytes, answer}});
        m_page->Memo->setPlainText("old");
        button("btnFNUpdateOKPKeys")->click();
        QCOMPARE(memoLines(m_page->Memo), expected);
        const QList<VelmoCall> calls = world().calls(VelmoId::ExchangeBytes);
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls[0].input(VelmoId::BinaryConversion).toInt(), 1);
        QVERIFY(calls[0].input(VelmoId::TransferBytes).toString().startsWith("FE E1 "));
        QCOMPARE(calls[0].input(VelmoId::TransferBytes).toString().split(' ').size(), 6);
    }

    // Cancelling the warning must leave everything as it was: no device call, old memo text, all
    // buttons enabled.
    void closeFiscalModeCancelled()
    {
        m_page->Memo->setPlainText("old");
        Shown shown;
        // Answers the next message box with Cancel and records its title, text and icon in shown.
        answerMessageBox(this, QMessageBox::Cancel, &shown);
        button("btnFNCloseFiscalMode")->click();
        QCOMPARE(shown.title, QStringLiteral("Закрытие фискального режима?"));
        QCOMPARE(shown.text, QStringLiteral("Вы уверены, что хотите произвести закрытие фискального режима?\nДанное "
                                      "действие необратимо."));
        QCOMPARE(shown.icon, QMessageBox::Warning);
        QVERIFY(world().callNames().isEmpty());
        QCOMPARE(m_page->Memo->toPlainText(), QStringLiteral("old"));
        QVERIFY(allButtonsEnabled(m_page, Qt::FindDirectChildrenOnly));
    }

    // The fiscal sign 3000000000 does not fit a signed int, so it is scripted as a negative int
    // and must print unsigned.
    void closeFiscalModeConfirmed()
    {
        script(VelmoId::FNCloseFiscalMode, {{VelmoId::DocumentNumber, 99}, {VelmoId::FiscalSign, int(3000000000u)}});
        answerMessageBox(this, QMessageBox::Ok);
        button("btnFNCloseFiscalMode")->click();
        QCOMPARE(world().callNames(), QStringList{"FNCloseFiscalMode"});
        QCOMPARE(memoLines(m_page->Memo),
                 (QStringList{line("Номер ФД", "99"), line("Фискальный признак", "3000000000")}));
    }

    // The saved file holds the whole memo, one line per row and a trailing newline, and saving
    // makes no device call.
    void saveWritesTheMemo()
    {
        script(VelmoId::FNGetSerial, {{VelmoId::SerialNumber, "9999078900001234"}});
        button("btnFNGetSerial")->click();
        m_page->Memo->appendPlainText("second\nthird");
        const QString name = m_home.filePath("memo.txt");
        // The click blocks while the save dialog runs modally, so the dialog is driven from a
        // zero-delay timer that fires inside its event loop.
        QTimer::singleShot(0, this, [&] {
            QTRY_VERIFY(m_page->dlgSave->isVisible());
            m_page->dlgSave->selectFile(name);
            // accept is reached through QDialog.
            static_cast<QDialog *>(m_page->dlgSave)->accept();
        });
        button("btnSaveAs")->click();
        QFile file(name);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(file.readAll()),
                 line("Номер ФН", "9999078900001234") + "\nsecond\nthird\n");
        QVERIFY(world().callNames() == QStringList{"FNGetSerial"});
    }

    void saveCancelledWritesNothing()
    {
        m_page->Memo->setPlainText("text");
        const QString name = m_home.filePath("cancelled.txt");
        QTimer::singleShot(0, this, [&] {
            QTRY_VERIFY(m_page->dlgSave->isVisible());
            m_page->dlgSave->selectFile(name);
            // Rejecting the dialog must leave no file behind.
            m_page->dlgSave->reject();
        });
        button("btnSaveAs")->click();
        QVERIFY(!QFile::exists(name));
    }

    // In the middle of a receipt the storage's document is the receipt: cancelling it, or resetting
    // the storage's state, drops it whole. Nothing is archived, and the next receipt starts anew.
    void cancelDropsTheReceiptBeingFormed_data()
    {
        QTest::addColumn<QString>("buttonName");
        QTest::newRow("cancel") << "btnFNCancelDocument";
        QTest::newRow("reset state") << "btnFNResetState";
    }
    // After an item opens a receipt, the status shows document 04h and the last FD is still 5.
    // After the button it shows 00h with the same FD, and the driver result code is 0.
    void cancelDropsTheReceiptBeingFormed()
    {
        QFETCH(QString, buttonName);
        // A second driver object shares the emulated device with the page, so the receipt it opens
        // is visible to the page's status read.
        TVelmo v;
        QCOMPARE(addItem(v, Currency::fromUnits(30)), 0);
        button("btnFNGetStatus")->click();
        QVERIFY(memoLines(m_page->Memo).contains(line("Текущий документ", "04h, " + FNStatusDocumentTypeToStr(4))));
        QVERIFY(memoLines(m_page->Memo).contains(line("Номер последнего ФД", "5"))); // the shift's opening report

        button(buttonName)->click();
        QCOMPARE(Driver().ResultCode(), 0);
        button("btnFNGetStatus")->click();
        QVERIFY(memoLines(m_page->Memo).contains(line("Текущий документ", "00h, " + FNStatusDocumentTypeToStr(0))));
        QVERIFY(memoLines(m_page->Memo).contains(line("Номер последнего ФД", "5")));
        // Until a new receipt starts, CheckSubTotal and closing the dropped receipt both return
        // 94, while the status read returns 0, the mode is 2 and no operations remain.
        QCOMPARE(v.CheckSubTotal(), 94);
        QCOMPARE(v.GetShortECRStatus(), 0);
        QCOMPARE(v.ECRMode(), 2);
        QCOMPARE(v.QuantityOfOperations(), 0);
        QCOMPARE(closeReceipt(v, Currency::fromUnits(30)), 94);

        // The next item begins a receipt of its own, the shift's first.
        QCOMPARE(addItem(v, Currency::fromUnits(7)), 0);
        // A fresh item succeeds: subtotal 0 and a sum of exactly 7 units.
        QCOMPARE(v.CheckSubTotal(), 0);
        QCOMPARE(v.Summ1(), Currency::fromUnits(7));
        QCOMPARE(closeReceipt(v, Currency::fromUnits(7)), 0);
        // Closing it gives FD 6, right after 5, and receipt number 1.
        QCOMPARE(v.DocumentNumber(), 6);
        QCOMPARE(v.ReceiptNumber(), 1);
    }

    // The emulated device without scripts: a fiscalised storage with a few archived documents.
    void emulatedStorage()
    {
        // Without scripts the emulator starts in life state 3 with four archived documents.
        button("btnFNGetStatus")->click();
        QVERIFY(memoLines(m_page->Memo).contains(line("Состояние фазы жизни", "03h, 3")));
        QVERIFY(memoLines(m_page->Memo).contains(line("Номер последнего ФД", "4")));

        // Each of documents 1 to 4 must print more than the two common lines.
        for (int number = 1; number <= 4; ++number) {
            m_page->edtDocumentNumber->setText(QString::number(number));
            button("btnFNFindDocument")->click();
            QVERIFY2(memoLines(m_page->Memo).size() > 2, qPrintable(QString::number(number)));
        }
        // Only the memo from the last search, document 4, is checked here.
        QVERIFY(memoLines(m_page->Memo).contains(line("Номер смены", "1")));

        // A number past the archive must leave the memo empty and the driver result code at 8.
        m_page->edtDocumentNumber->setText("99");
        button("btnFNFindDocument")->click();
        QVERIFY(memoLines(m_page->Memo).isEmpty());
        QCOMPARE(Driver().ResultCode(), 8);

        m_page->edtDocumentNumber->setText("3");
        button("btnFNReadFiscalBarcode")->click();
        QVERIFY(m_page->Memo->toPlainText().startsWith("t="));

        // Confirming the close must add document 5 and move the life state to 7; document 5 is
        // found with type 6.
        answerMessageBox(this, QMessageBox::Ok);
        button("btnFNCloseFiscalMode")->click();
        QVERIFY(memoLines(m_page->Memo).contains(line("Номер ФД", "5")));
        button("btnFNGetStatus")->click();
        QVERIFY(memoLines(m_page->Memo).contains(line("Состояние фазы жизни", "07h, 7")));
        m_page->edtDocumentNumber->setText("5");
        button("btnFNFindDocument")->click();
        QCOMPARE(memoLines(m_page->Memo).first(), line("Тип фиск. документа", "6, " + FNFindDocumentTypeToStr(6)));
    }
};

// Creates the application object that the page widgets and message boxes need, then runs every
// private slot as a test.
QTEST_MAIN(TestFmFN)
#include "tst_fmufn.moc"

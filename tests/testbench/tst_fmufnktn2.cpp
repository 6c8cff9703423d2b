/*
 * Exercises the TfmFNKTN2 page: checking and sending marking codes, quantity data for item
 * statuses, separator display in the code memo, and reading and confirming notifications. Tests
 * either script a device answer with script() or rely on the emulated device's own answers. They
 * click a button, then compare the lines of memResult and the calls logged by world(). init resets
 * the device and the default locale, clears collected errors and loads Code44 into the memo, so
 * tests that set no text of their own check that code. Reported exceptions are gathered in
 * m_errors rather than failing the test, so tests can assert on their wording.
 */
#include "BinUtils.h"
#include "ExceptionGuard.h"
#include "Notifications.h"
#include "PageTest.h"
#include "RNMUtil.h"
#include "TempHome.h"
#include "fmuFNKTN2.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

using namespace PageTest;

namespace {

// The group separator character 0x1D, which the memo shows as the text "<0x1D>".
const QString GS = QString(QChar(0x1D));
// A code with a 44-character check value that the fiscal storage checks.
const QString Code44 = "0104650117240408215NaLbV" + GS + "91EE10" + GS + "92" + QString(44, QLatin1Char('A'));

} // namespace

class TestFmFNKTN2 : public QObject
{
    Q_OBJECT

    TempHome m_home;
    TfmFNKTN2 *m_page = nullptr;
    // Messages the page reported as exceptions during the current test; init clears it.
    QStringList m_errors;

    // The memResult memo split into lines, so tests compare output line by line.
    QStringList memo() const { return memoLines(m_page->memResult); }

    void setStatus(int code)
    {
        // Status codes 1 to 6 map to combo indices 0 to 5 and 255 maps to index 6. For example,
        // status 4 selects index 3.
        m_page->cbItemStatus->setCurrentIndex(code == 255 ? 6 : code - 1);
    }

    // The most recent FNCheckItemBarcode call.
    VelmoCall lastCheck() const { return world().lastCall(VelmoId::FNCheckItemBarcode); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        // Collect messages instead of failing, so tests can check the exact error text and that no
        // device call followed.
        setExceptionDisplay([this](const QString &message) { m_errors << message; });
    }

    void init()
    {
        resetDevice();
        // The C locale makes "2.5" parse as a number. quantityInTheLocalesFormat changes the
        // locale, and cleanup restores it.
        QLocale::setDefault(QLocale::c());
        m_errors.clear();
        m_page = new TfmFNKTN2;
        m_page->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_page));
        // Code44 passes through ShowSeparators before it enters the memo, as a user would see it.
        m_page->memBarcode->setPlainText(TMarkingCodeEdit::ShowSeparators(Code44));
    }

    void cleanup()
    {
        delete m_page;
        m_page = nullptr;
        QLocale::setDefault(QLocale::c());
    }

    // Statuses 1, 6 and 255 send an empty TLV and make only the check call. Statuses 2 and 4 first
    // build two tags. The fraction row also builds a structured tag from numerator 3 and
    // denominator 4 before the final tag.
    void quantityData_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("fraction");
        QTest::addColumn<QString>("tlv");
        QTest::addColumn<QStringList>("calls");
        const QStringList none{"FNCheckItemBarcode"};
        QTest::newRow("status 1") << 1 << false << "" << none;
        QTest::newRow("status 6 sends none") << 6 << false << "" << none;
        QTest::newRow("status 255") << 255 << false << "" << none;
        // 2108 = 0 (one byte), 1023 = 2.5 as FVLN: one decimal, 25.
        const QStringList quantity{"GetTagAsTLV", "GetTagAsTLV", "FNCheckItemBarcode"};
        QTest::newRow("status 2") << 2 << false << "3C080100" "0B" "FF030200" "0119" << quantity;
        QTest::newRow("status 4") << 4 << false << "3C080100" "0B" "FF030200" "0119" << quantity;
        // 1023 = 1 and 1291 of 1293 = 3 and 1294 = 4.
        QTest::newRow("fraction") << 2 << true
                                  << "3C080100" "0B" "FF030200" "0001" "0B050A00" "0D05010003" "0E05010004"
                                  << QStringList{"GetTagAsTLV", "GetTagAsTLV", "FNBeginSTLVTag", "FNAddTag",
                                                 "FNAddTag", "GetTagAsTLV", "FNCheckItemBarcode"};
    }

    // Unit index 2, quantity 2.5 and fraction 3/4 are filled in for every row. The row's status
    // and checkbox decide which of them reach the device.
    void quantityData()
    {
        QFETCH(int, status);
        QFETCH(bool, fraction);
        QFETCH(QString, tlv);
        QFETCH(QStringList, calls);
        setStatus(status);
        m_page->cbMeasureUnit->setCurrentIndex(2); // 11. Килограмм
        m_page->edtQuantity->setText("2.5");
        m_page->chkDivisionalQuantity->setChecked(fraction);
        m_page->edtNumerator->setText("3");
        m_page->edtDenominator->setText("4");
        m_page->btnFNCheckItemBarcode->click();
        QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join('\n')));
        QCOMPARE(world().callNames(), calls);
        QCOMPARE(lastCheck().input(VelmoId::ItemStatus).toInt(), status);
        QCOMPARE(lastCheck().input(VelmoId::TLVDataHex).toString(), tlv);
        QCOMPARE(lastCheck().resultCode, 0);
        // Only the plain status 2 row checks that the first tag built carries the unit value 11
        // chosen at index 2.
        if (status == 2 && !fraction) {
            const VelmoCall unit = world().calls(VelmoId::GetTagAsTLV).first();
            QCOMPARE(unit.input(VelmoId::TagValueInt).toInt(), 11);
        }
    }

    // Under the Russian locale "2,5" parses as 2.5. A non-number such as "x" yields an error
    // message and no device call at all, since the log was cleared before the click.
    void quantityInTheLocalesFormat()
    {
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        setStatus(2);
        m_page->edtQuantity->setText("2,5");
        m_page->btnFNCheckItemBarcode->click();
        QCOMPARE(world().calls(VelmoId::GetTagAsTLV).last().input(VelmoId::TagValueFVLND).toDouble(), 2.5);
        world().clearLog();
        m_page->edtQuantity->setText("x");
        m_page->btnFNCheckItemBarcode->click();
        QCOMPARE(m_errors, QStringList{"\"x\" не является числом"});
        QVERIFY(world().callLog().isEmpty());
    }

    // Status 1 disables the unit and quantity, and status 6 enables both. The fraction checkbox
    // then swaps the quantity for the numerator and denominator. Switching to status 3 disables
    // the numerator again.
    void quantityControlsFollowTheStatus()
    {
        setStatus(1);
        QVERIFY(!m_page->cbMeasureUnit->isEnabled());
        QVERIFY(!m_page->edtQuantity->isEnabled());
        setStatus(6);
        QVERIFY(m_page->cbMeasureUnit->isEnabled());
        QVERIFY(m_page->edtQuantity->isEnabled());
        QVERIFY(!m_page->edtNumerator->isEnabled());
        m_page->chkDivisionalQuantity->click();
        QVERIFY(!m_page->edtQuantity->isEnabled());
        QVERIFY(m_page->edtNumerator->isEnabled());
        QVERIFY(m_page->edtDenominator->isEnabled());
        setStatus(3);
        QVERIFY(!m_page->edtNumerator->isEnabled());
    }

    // Separator markers match in either letter case, and line breaks are dropped, so both "<0X1d>"
    // and "<0x1D>" become GS. In HEX mode the send call gets the memo's hex text with only the
    // line break removed.
    void separatorsBecomeByte29()
    {
        m_page->memBarcode->setPlainText("0104650117240408215NaLbV<0X1d>91EE10\n<0x1D>92AB");
        m_page->btnFNCheckItemBarcode->click();
        QCOMPARE(lastCheck().input(VelmoId::BarCode).toString(),
                 "0104650117240408215NaLbV" + GS + "91EE10" + GS + "92AB");
        m_page->rbHEX->setChecked(true);
        m_page->memBarcode->setPlainText("30 31\n3C");
        m_page->btnFNSendItemBarcode->click();
        QCOMPARE(world().lastCall(VelmoId::FNSendItemBarcode).input(VelmoId::BarcodeHex).toString(),
                 QStringLiteral("30 313C"));
    }

    // The emulated device's own answer for Code44 produces these lines without any script.
    // Accepting leaves a 6-line memo headed by the saved result 15. The work status then reports
    // one saved result. Declining after the code was accepted returns code 2 and clears the memo.
    void checkLinesOfAnAnsweredCheck()
    {
        m_page->btnFNCheckItemBarcode->click();
        QCOMPARE(memo(), (QStringList{
                             "Статус локальной проверки    : 3",
                             "  код маркировки проверен фискальным накопителем с использованием ключа проверки КП",
                             "  результат проверки КП КМ фискальным накопителем с использованием ключа проверки КП "
                             "положительный",
                             "Результат локальной проверки : 0, КМ проверен в ФН",
                             "Распознанный тип КМ          : 4, КМ со значением кода проверки длиной 44 символа, "
                             "подлежащим проверке в ФН",
                             "Код ответа ФН на команду онлайн-проверки: 0, Ошибок нет",
                             "Результат проверки КМ        : 15",
                             "  код маркировки проверен",
                             "  результат проверки КП КМ положительный",
                             "  проверка статуса ОИСМ выполнена",
                             "  от ОИСМ получены сведения, что планируемый статус товара корректен",
                             "  результат проверки КП КМ и статуса товара сформирован ККТ, работающей в режиме "
                             "передачи данных",
                             "Реквизиты ответа сервера     : 3A0801000F",
                         }));
        // Accepting keeps the result.
        m_page->btnFNAcceptMarkingCode->click();
        QCOMPARE(memo().first(), QStringLiteral("Сохраненный результат проверки КМ: 15"));
        QCOMPARE(memo().size(), 6);
        m_page->btnFNGetMarkingCodeWorkStatus->click();
        QCOMPARE(memo().mid(0, 4), (QStringList{"Состояние проверки КМ               : 1, нет КМ на проверке",
                                               "Сост. по форм. уведомления          : 0, уведомление о реализации не "
                                               "формируется",
                                               "Флаги разрешения команд работы с КМ : 15",
                                               "Кол-во сохр. результатов проверки КМ: 1"}));
        // Nothing under check any more.
        m_page->btnFNDeclineMarkingCode->click();
        QVERIFY(memo().isEmpty());
        QCOMPARE(world().lastCall().resultCode, 2);
    }

    // The label padding differs between the two buttons, 13 blanks for check and 15 for send, so
    // both are pinned.
    void reasonLabels_data()
    {
        QTest::addColumn<bool>("sendButton");
        QTest::addColumn<QString>("line");
        QTest::newRow("check: 13 blanks") << false << "Причина ошибки             : 5, Неверный CRC блока данных";
        QTest::newRow("send: 15 blanks") << true << "Причина ошибки               : 5, Неверный CRC блока данных";
    }

    // Server error code 32 has no text, so its line ends after ", ". Only the send output starts
    // with the recognised type line.
    void reasonLabels()
    {
        QFETCH(bool, sendButton);
        QFETCH(QString, line);
        const VelmoValues answer{{VelmoId::CheckItemLocalResult, 0}, {VelmoId::CheckItemLocalError, 1},
                                 {VelmoId::MarkingType2, 5},         {VelmoId::KMServerErrorCode, 32},
                                 {VelmoId::KMServerCheckingStatus, 5}, {VelmoId::MarkingType, 17485},
                                 {VelmoId::MarkingTypeEx, 1}};
        script(sendButton ? VelmoId::FNSendItemBarcode : VelmoId::FNCheckItemBarcode, answer);
        (sendButton ? m_page->btnFNSendItemBarcode : m_page->btnFNCheckItemBarcode)->click();
        QCOMPARE(memo().last(), line);
        QCOMPARE(memo().at(memo().size() - 2), QStringLiteral("Код ответа ФН на команду онлайн-проверки: 32, "));
        if (sendButton)
            QCOMPARE(memo().first(), QStringLiteral("Распознанный тип КТ: Код GS1 Data Matrix: Симметричный"));
    }

    // Sending without an online check gives six lines. A scripted failure 51 clears the memo and
    // leaves every button enabled.
    void sendShowsTypeAndLocalCheck()
    {
        m_page->btnFNSendItemBarcode->click();
        QCOMPARE(memo().first(), QStringLiteral("Распознанный тип КТ: Код GS1 Data Matrix: КМ-44"));
        QCOMPARE(memo().size(), 6); // no online check: no server lines
        script(VelmoId::FNSendItemBarcode, {}, 51);
        m_page->btnFNSendItemBarcode->click();
        QVERIFY(memo().isEmpty());
        QVERIFY(allButtonsEnabled(m_page));
    }

    // The separate checkbox is disabled until the OSU sign is set. With both on, only the GTIN
    // part of Code44 is sent, the 14 digits after "01". Clearing the OSU sign unchecks and
    // disables it again.
    void productIdentifierOnlyWithOSU()
    {
        m_page->chkSeparateKT->setChecked(true);
        QVERIFY(!m_page->chkSeparateKT->isEnabled());
        m_page->chkOSUSign->setChecked(true);
        QVERIFY(m_page->chkSeparateKT->isEnabled());
        m_page->chkSeparateKT->setChecked(true);
        m_page->btnFNSendItemBarcode->click();
        const VelmoCall c = world().lastCall(VelmoId::FNSendItemBarcode);
        QCOMPARE(c.input(VelmoId::BarCode).toString(), QStringLiteral("04650117240408"));
        QCOMPARE(c.input(VelmoId::MCOSUSign).toBool(), true);
        m_page->chkOSUSign->setChecked(false);
        QVERIFY(!m_page->chkSeparateKT->isChecked());
        QVERIFY(!m_page->chkSeparateKT->isEnabled());
    }

    // Typing Ctrl+] with GS text over the selected "X" replaces it with "<0x1D>". The cursor lands
    // at 8, which is 2 plus the 6 characters of the marker.
    void typedSeparatorShownAsText()
    {
        m_page->memBarcode->setPlainText("01XY");
        QTextCursor cursor = m_page->memBarcode->textCursor();
        cursor.setPosition(2);
        cursor.setPosition(3, QTextCursor::KeepAnchor); // "X" selected
        m_page->memBarcode->setTextCursor(cursor);
        QKeyEvent key(QEvent::KeyPress, Qt::Key_BracketRight, Qt::ControlModifier, GS);
        QApplication::sendEvent(m_page->memBarcode, &key);
        QCOMPARE(m_page->memBarcode->toPlainText(), QStringLiteral("01<0x1D>Y"));
        QCOMPARE(m_page->memBarcode->textCursor().position(), 8);
    }

    // The pasted GS shows as a marker in the memo, while the clipboard keeps the raw separator.
    void pasteRewritesOnlyTheEntry()
    {
        QClipboard *clipboard = QApplication::clipboard();
        clipboard->setText("91EE10" + GS + "92AB");
        m_page->memBarcode->setPlainText("01");
        m_page->memBarcode->moveCursor(QTextCursor::End);
        m_page->memBarcode->paste();
        QCOMPARE(m_page->memBarcode->toPlainText(), QStringLiteral("0191EE10<0x1D>92AB"));
        QCOMPARE(clipboard->text(), "91EE10" + GS + "92AB");
    }

    // When both Date and Time are 1899-12-30 00:00, the date line shows the all-acknowledged text
    // instead of a date. FreeMemorySize 12 is shown as 12%.
    void exchangeStatus()
    {
        script(VelmoId::FNGetKMServerExchangeStatus,
               {{VelmoId::MessageState, 2}, {VelmoId::MessageCount, 3}, {VelmoId::MessageNumber, 7},
                {VelmoId::Date, QDateTime(QDate(1899, 12, 30), QTime(0, 0))},
                {VelmoId::Time, QDateTime(QDate(1899, 12, 30), QTime(0, 0))}, {VelmoId::FreeMemorySize, 12}});
        m_page->btnFNGetKMServerExchangeStatus->click();
        QCOMPARE(memo(), (QStringList{"Состояние передачи уведомлений   : 2, ожидание квитанции на уведомление",
                                      "Количество уведомлений в очереди : 3",
                                      "Номер текущего уведомления       : 7",
                                      "Дата и время текущего уведомления: на все уведомления получена квитанция",
                                      "Заполн. обл. хранения уведомлений  : 12%"}));
        // The shown moment takes its day from Date and its time of day from Time, formatted in the
        // locale's short format. State 9 has no text and reads as an unknown value.
        const QDateTime when(QDate(2026, 1, 12), QTime(10, 5));
        script(VelmoId::FNGetKMServerExchangeStatus,
               {{VelmoId::MessageState, 9}, {VelmoId::Date, QDateTime(when.date(), QTime(0, 0))},
                {VelmoId::Time, QDateTime(QDate(1899, 12, 30), when.time())}});
        m_page->btnFNGetKMServerExchangeStatus->click();
        QCOMPARE(memo().first(), QStringLiteral("Состояние передачи уведомлений   : 9, неизвестное значение"));
        QCOMPARE(memo().at(3), "Дата и время текущего уведомления: " + QLocale().toString(when, QLocale::ShortFormat));
    }

    // The data block's bytes go on a separate line as spaced hex after an empty label.
    void notificationBlocks()
    {
        script(VelmoId::FNBeginReadNotifications,
               {{VelmoId::NotificationCount, 2}, {VelmoId::NotificationNumber, 4}, {VelmoId::NotificationSize, 9}});
        m_page->btnFNBeginReadNotifications->click();
        QCOMPARE(memo(), (QStringList{"Количество уведомлений    : 2", "Номер первого уведомления : 4",
                                      "Размер первого уведомления: 9"}));
        script(VelmoId::FNReadNotificationBlock, {{VelmoId::NotificationNumber, 4}, {VelmoId::DataOffset, 0},
                                                  {VelmoId::NotificationSize, 9}, {VelmoId::DataBlock, QByteArray("ab\x01")}});
        m_page->btnFNReadNotificationBlock->click();
        QCOMPARE(memo(), (QStringList{"Номер текущего уведомления   : 4", "Смещение текущего уведомления: 0",
                                      "Размер текущего уведомления  : 9", "Блок данных                  : ",
                                      "61 62 01"}));
    }

    // Two scripted blocks at offsets 0 and 4 total 9 bytes, matching NotificationSize, so the read
    // stops after them. All 9 bytes are shown, but the CRC covers "abefghi", skipping bytes 3 and
    // 4 ("cd"). The number and CRC are copied into the confirm fields, and confirming sends them.
    void wholeNotificationAndItsCRC()
    {
        const auto block = [](int offset, const QByteArray &data) {
            script(VelmoId::FNReadNotificationBlock, {{VelmoId::NotificationNumber, 12}, {VelmoId::DataOffset, offset},
                                                      {VelmoId::NotificationSize, 9}, {VelmoId::DataBlock, data}});
        };
        block(0, "abcd");
        block(4, "efghi");
        m_page->btnReadNotification->click();
        const int crc = CRCCITT16("abefghi");
        QCOMPARE(memo(), (QStringList{"Уведомление: 12", "CRC: " + QString::number(crc), "Данные:",
                                      "61 62 63 64 65 66 67 68 69"}));
        QCOMPARE(m_page->edtNotificationNumber->text(), QStringLiteral("12"));
        QCOMPARE(m_page->edtCheckSum->text(), QString::number(crc));
        m_page->btnFNConfirmNotificationRead->click();
        const VelmoCall c = world().lastCall(VelmoId::FNConfirmNotificationRead);
        QCOMPARE(c.input(VelmoId::NotificationNumber).toInt(), 12);
        QCOMPARE(c.input(VelmoId::CheckSum).toInt(), crc);
    }

    // Uses the emulated storage's own queue rather than a script. The CRC shown must match the
    // little-endian value in bytes 3 and 4. Confirming removes exactly one notification.
    void notificationsOfTheStorageReadAndConfirmed()
    {
        const int waiting = device([](EmulatedDevice &d) { return int(d.fnExchange.notifications.size()); });
        QVERIFY(waiting > 0);
        m_page->btnFNGetMarkingCodeWorkStatus->click();
        QCOMPARE(memo().last(), "Количество уведомлений в очереди: " + QString::number(waiting));
        m_page->btnFNBeginReadNotifications->click();
        m_page->btnReadNotification->click();
        const QByteArray data = device([](EmulatedDevice &d) { return d.fnExchange.notifications.first().data; });
        // The check sum the notification carries in its bytes 3 and 4.
        const int stored = quint8(data[2]) | quint8(data[3]) << 8;
        QCOMPARE(m_page->edtCheckSum->text(), QString::number(stored));
        QCOMPARE(memo().last(), StrToHex(data));
        m_page->btnFNConfirmNotificationRead->click();
        QCOMPARE(world().lastCall().resultCode, 0);
        QCOMPARE(device([](EmulatedDevice &d) { return int(d.fnExchange.notifications.size()); }), waiting - 1);
    }

    // A first block that starts at offset 4, or a failing code 8 with no data, stops the read
    // after one call.
    void notificationReadFails_data()
    {
        QTest::addColumn<int>("offset");
        QTest::addColumn<QByteArray>("first");
        QTest::addColumn<int>("code");
        QTest::newRow("first block from the middle") << 4 << QByteArray("efgh") << 0;
        QTest::newRow("no more data") << 0 << QByteArray() << 8;
    }

    // After either failure the memo starts with zero number and CRC, and the check sum field holds
    // "0".
    void notificationReadFails()
    {
        QFETCH(int, offset);
        QFETCH(QByteArray, first);
        QFETCH(int, code);
        script(VelmoId::FNReadNotificationBlock, {{VelmoId::NotificationNumber, 12}, {VelmoId::DataOffset, offset},
                                                  {VelmoId::NotificationSize, 9}, {VelmoId::DataBlock, first}},
               code);
        m_page->btnReadNotification->click();
        QCOMPARE(world().calls(VelmoId::FNReadNotificationBlock).size(), 1);
        QCOMPARE(memo().mid(0, 3), (QStringList{"Уведомление: 0",
                                                "CRC: 0", "Данные:"}));
        QCOMPARE(m_page->edtCheckSum->text(), QStringLiteral("0"));
    }

    // An empty block with a success code is reported with the notification number, and the read
    // makes no second call.
    void anEmptyBlockEndsTheRead()
    {
        script(VelmoId::FNReadNotificationBlock, {{VelmoId::NotificationNumber, 12}, {VelmoId::DataOffset, 0},
                                                  {VelmoId::NotificationSize, 9}, {VelmoId::DataBlock, QByteArray()}});
        m_page->btnReadNotification->click();
        QCOMPARE(m_errors, QStringList{"Уведомление 12: пустой блок данных"});
        QCOMPARE(world().calls(VelmoId::FNReadNotificationBlock).size(), 1);
        QVERIFY(allButtonsEnabled(m_page));
    }

    // A non-integer check sum is rejected before any confirm call is made.
    void confirmationFieldsAreNumbers()
    {
        m_page->edtCheckSum->setText("CRC");
        m_page->btnFNConfirmNotificationRead->click();
        QCOMPARE(m_errors, QStringList{"\"CRC\" не является целым числом"});
        QVERIFY(world().calls(VelmoId::FNConfirmNotificationRead).isEmpty());
    }

    void texts_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("typeEx");
        QTest::addColumn<QString>("text");
        QTest::newRow("tobacco") << 17485 << 2 << "Код GS1 Data Matrix: Табачный";
        // A subtype with no text leaves only the GS1 prefix.
        QTest::newRow("gs1 unknown subtype") << 17485 << 9 << "Код GS1 Data Matrix: ";
        QTest::newRow("osu") << 20237 << 0 << "ОСУ EAN-13";
        QTest::newRow("unknown") << 1 << 0 << "Неизвестный тип";
    }

    void texts()
    {
        QFETCH(int, type);
        QFETCH(int, typeEx);
        QFETCH(QString, text);
        // MarkingTypeText is called directly, without showing anything in the page.
        QCOMPARE(TfmFNKTN2::MarkingTypeText(type, typeEx), text);
    }
};

QTEST_MAIN(TestFmFNKTN2)
#include "tst_fmufnktn2.moc"

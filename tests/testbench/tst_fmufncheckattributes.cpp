/*
 * Tests the receipt requisites page, including its cashless payment blocks, correction and
 * customer data, operation and industry attributes, contacts, the user attribute, and how it
 * scrolls under the mouse wheel. Each slot gets a new page over a reset device holding an open
 * receipt with one item, and the log is cleared after the page is built, so only the test's clicks
 * are compared. Cashless blocks are reached through the page's Cashless array, which fillBlock
 * checks and fills. TWheelGuard is installed once so that the wheel tests see the program's
 * behaviour. The default locale is set to C around each slot, since amount parsing is run under
 * other locales.
 */
#include "ExceptionGuard.h"
#include "PageTest.h"
#include "TempHome.h"
#include "WheelGuard.h"
#include "WheelTurn.h"
#include "fmuFNCheckAttributes.h"
#include "fmuFNKTN2.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimeEdit>

using namespace PageTest;

class TestFmFNCheckAttributes : public QObject
{
    Q_OBJECT

    TempHome m_home;
    TfmFNCheckAttributes *m_page = nullptr;
    QStringList m_errors;

    // A wheel notch: the system's lines per notch of the page's text lines.
    int notch() const { return QApplication::wheelScrollLines() * m_page->fontMetrics().lineSpacing(); }

    void uncheckAll()
    {
        // With every box unchecked, each field is skipped, so the structure buttons send empty
        // structures.
        for (QCheckBox *box : m_page->findChildren<QCheckBox *>())
            box->setChecked(false);
    }

    // Block n (1-based) checked with these values.
    void fillBlock(int n, const QString &summ, const QString &method, const QString &ids, const QString &info = {})
    {
        // n is 1-based, so it must lie from 1 to the size of Cashless.
        const TfmFNCheckAttributes::TCashlessBlock &b = m_page->Cashless[n - 1];
        b.Box->setChecked(true);
        b.Summ->setText(summ);
        b.Method->setText(method);
        b.IDs->setText(ids);
        b.Info->setText(info);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        setExceptionDisplay([this](const QString &message) { m_errors << message; });
        TWheelGuard::Install(); // as the program does at start
    }

    void init()
    {
        resetDevice();
        // Starts each slot from the C locale, whatever an earlier row set.
        QLocale::setDefault(QLocale::c());
        // A receipt with an item: the item's requisites go with it.
        device([](EmulatedDevice &d) {
            d.receipt.open = true;
            d.receipt.items.append(EmuReceiptItem());
        });
        m_errors.clear();
        m_page = new TfmFNCheckAttributes;
        m_page->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_page));
        // Whatever the page called while it was being built stays out of the comparisons.
        world().clearLog();
    }

    void cleanup()
    {
        delete m_page;
        m_page = nullptr;
        // Undoes the locale that amountsInKopecks sets.
        QLocale::setDefault(QLocale::c());
    }

    void onlyBlockThreeIsNestedInTheOuterStructure()
    {
        fillBlock(3, "12.5", "2", "ID-7", "info");
        // A bad block left unchecked is neither checked nor sent.
        m_page->Cashless[0].Summ->setText("x");
        // Block 3's amount 12.5 goes out as 1250 kopecks inside payment 1235, which is nested in
        // the outer 1234.
        m_page->btnSendCashlessPayments->click();
        QVERIFY(m_errors.isEmpty());
        QCOMPARE(tagCalls(), (QStringList{"FNBeginSTLVTag 1234", "FNBeginSTLVTag 1235", "FNAddTag 1082 1250",
                                          "FNAddTag 1236 2", "FNAddTag 1237 ID-7", "FNAddTag 1238 info",
                                          "FNSendSTLVTag 1234"}));
        // The TagID chain: the payment begun in the outer one, its tags in the payment.
        const QList<VelmoCall> log = world().callLog();
        // The outer structure begins at the root, TagID 0.
        QCOMPARE(log[0].input(VelmoId::TagID), QVariant(0));
        const int outer = 1, payment = 2; // as the device answered them
        QCOMPARE(log[1].input(VelmoId::TagID).toInt(), outer);
        for (int i = 2; i <= 5; ++i)
            QCOMPARE(log[i].input(VelmoId::TagID).toInt(), payment);
        QCOMPARE(log[6].input(VelmoId::TagID).toInt(), outer);
        // The amount tag 1082 is sent with a value length of 6 bytes.
        QCOMPARE(log[2].input(VelmoId::TagValueLength).toInt(), 6);
        QCOMPARE(documentTags(), QStringList{"1234{1235{1082 1250; 1236 2; 1237 ID-7; 1238 info}}"});
        // All buttons are enabled again after the send.
        QVERIFY(allButtonsEnabled(m_page));
    }

    void twoBlocksInOrder()
    {
        fillBlock(5, "1", "1", "b");
        fillBlock(2, "2", "3", "a");
        // Checked by the program (as the stored state at start is), the block's fields open too.
        QVERIFY(m_page->Cashless[4].Summ->isEnabled());
        m_page->btnSendCashlessPayments->click();
        // Blocks go out in block order, 2 before 5, whatever order they were filled in. An empty
        // info field still sends 1238 with no value.
        QCOMPARE(documentTags(),
                 QStringList{"1234{1235{1082 200; 1236 3; 1237 a; 1238 }; 1235{1082 100; 1236 1; 1237 b; 1238 }}"});
    }

    void amountsInKopecks_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("kopecks");
        // Every row runs under both C and ru_RU, so both point and comma must parse in either
        // locale.
        for (const char *locale : {"C", "ru_RU"}) {
            QTest::addRow("%s 0.29", locale) << locale << "0.29" << "29";
            QTest::addRow("%s 1.15", locale) << locale << "1.15" << "115";
            QTest::addRow("%s 12.5", locale) << locale << "12.5" << "1250";
            QTest::addRow("%s 12,5", locale) << locale << "12,5" << "1250";
            QTest::addRow("%s 0", locale) << locale << "0" << "0";
            // Cut off after the kopecks, never rounded.
            QTest::addRow("%s 12.345", locale) << locale << "12.345" << "1234";
            QTest::addRow("%s 12,345", locale) << locale << "12,345" << "1234";
            QTest::addRow("%s 0.999", locale) << locale << "0.999" << "99";
            QTest::addRow("%s 0.005", locale) << locale << "0.005" << "0";
            // 281474976710655 is 2^48 − 1, the largest value six bytes hold.
            QTest::addRow("%s largest of six bytes", locale) << locale << "2814749767106.55" << "281474976710655";
        }
    }

    void amountsInKopecks()
    {
        QFETCH(QString, locale);
        QFETCH(QString, text);
        QFETCH(QString, kopecks);
        QLocale::setDefault(QLocale(locale));
        fillBlock(1, text, "1", "id");
        m_page->btnSendCashlessPayments->click();
        QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join('\n')));
        // The first FNAddTag is the 1082 amount, read back as text.
        QCOMPARE(world().calls(VelmoId::FNAddTag).first().input(VelmoId::TagValueVLN).toString(), kopecks);
    }

    void blocksRefused_data()
    {
        QTest::addColumn<QString>("summ");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("ids");
        QTest::addColumn<QString>("error");
        QTest::newRow("negative amount") << "-1" << "1" << "id" << "Неверно указана сумма в блоке \"Оплата безналичными 2\"";
        // Refused even though it is under a kopeck and would cut to 0.
        QTest::newRow("negative below a kopeck") << "-0.001" << "1" << "id"
                                                 << "Неверно указана сумма в блоке \"Оплата безналичными 2\"";
        // One kopeck over the six-byte maximum.
        QTest::newRow("amount beyond six bytes") << "2814749767106.56" << "1" << "id"
                                                 << "Неверно указана сумма в блоке \"Оплата безналичными 2\"";
        QTest::newRow("amount not a number") << "1.2.3" << "1" << "id"
                                             << "Неверно указана сумма в блоке \"Оплата безналичными 2\"";
        QTest::newRow("method above 255") << "1" << "256" << "id"
                                          << "Признак способа оплаты в блоке \"Оплата безналичными 2\" имеет "
                                             "недопустимое значение. [0..255]";
        QTest::newRow("negative method") << "1" << "-1" << "id"
                                         << "Признак способа оплаты в блоке \"Оплата безналичными 2\" имеет "
                                            "недопустимое значение. [0..255]";
        QTest::newRow("blank identifiers") << "1" << "1" << "   " << "Не указан идентификатор оплаты в блоке \"Оплата безналичными 2\"";
        // An identifier of only blanks and control characters counts as missing.
        QTest::newRow("control characters") << "1" << "1" << "\t \r" << "Не указан идентификатор оплаты в блоке \"Оплата безналичными 2\"";
    }

    void blocksRefused()
    {
        QFETCH(QString, summ);
        QFETCH(QString, method);
        QFETCH(QString, ids);
        QFETCH(QString, error);
        fillBlock(1, "1", "1", "ok");
        fillBlock(2, summ, method, ids);
        // Block 3 is invalid too, but only block 2's error is reported.
        fillBlock(3, "-5", "1", ""); // after the first error nothing more is checked
        m_page->btnSendCashlessPayments->click();
        // The box text carries a prefix that FCashlessError holds without.
        QCOMPARE(m_errors, QStringList{"Ошибка в параметрах:\r\n" + error});
        QCOMPARE(m_page->FCashlessError, error);
        // Every checked block is validated before the first device call, so none was made.
        QVERIFY(world().callLog().isEmpty());
        QVERIFY(allButtonsEnabled(m_page));
    }

    void methodNotANumber()
    {
        fillBlock(1, "1", "x", "id");
        m_page->btnSendCashlessPayments->click();
        // A method that is not an integer fails with a conversion error, not the block message.
        QCOMPARE(m_errors, QStringList{"\"x\" не является целым числом"});
        QVERIFY(world().callLog().isEmpty());
    }

    void aFailedPartIsNotSent()
    {
        fillBlock(1, "1", "1", "id");
        VelmoScriptStep refused;
        refused.code = 51;
        VelmoScriptStep passes;
        passes.runHandler = true;
        // The steps are queued: the first FNAddTag runs the handler and the second answers 51.
        world().scriptStep(VelmoId::FNAddTag, passes);
        world().scriptStep(VelmoId::FNAddTag, refused);
        m_page->btnSendCashlessPayments->click();
        // The page stops at the failing add, never sends 1234, and stores no document tag.
        QCOMPARE(world().calls(VelmoId::FNAddTag).size(), 2);
        QVERIFY(world().calls(VelmoId::FNSendSTLVTag).isEmpty());
        QVERIFY(documentTags().isEmpty());
        QVERIFY(allButtonsEnabled(m_page));
    }

    void sendButtonFollowsTheBlocks()
    {
        QVERIFY(!m_page->btnSendCashlessPayments->isEnabled());
        QVERIFY(!m_page->Cashless[1].Summ->isEnabled());
        m_page->Cashless[1].Box->click();
        // The send button is enabled only while some block is checked, and each block's edits
        // follow its own box.
        QVERIFY(m_page->btnSendCashlessPayments->isEnabled());
        QVERIFY(m_page->Cashless[1].Summ->isEnabled());
        QVERIFY(m_page->Cashless[1].Info->isEnabled());
        QVERIFY(!m_page->Cashless[0].Summ->isEnabled());
        m_page->Cashless[1].Box->click();
        QVERIFY(!m_page->btnSendCashlessPayments->isEnabled());
        QVERIFY(!m_page->Cashless[1].IDs->isEnabled());
        // Another handler's end enables the buttons, but not this one.
        m_page->btnSendInternetSign->click();
        // Even after another handler enables the buttons again, this one stays off while no block
        // is checked.
        QVERIFY(!m_page->btnSendCashlessPayments->isEnabled());
        QVERIFY(m_page->btnSendCustomerEmail->isEnabled());
    }

    void correctionData_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QStringList>("calls");
        // Type 0 sends 1173 and the date in 1178, as ISO text at midnight.
        QTest::newRow("own") << 0 << QStringList{"FNSendTag 1173 0", "FNSendTag 1178 2026-03-04T00:00:00"};
        // Type 1 enables the document number edit and adds 1179 between the two.
        QTest::newRow("by order") << 1
                                  << QStringList{"FNSendTag 1173 1", "FNSendTag 1179 77-A",
                                                 "FNSendTag 1178 2026-03-04T00:00:00"};
    }

    void correctionData()
    {
        QFETCH(int, type);
        QFETCH(QStringList, calls);
        QVERIFY(!m_page->edtDocNumber->isEnabled());
        m_page->cbCorrectionType->setCurrentIndex(type);
        QCOMPARE(m_page->edtDocNumber->isEnabled(), type == 1);
        m_page->edtDocNumber->setText("77-A");
        m_page->dtpDate->setDate(QDate(2026, 3, 4));
        m_page->btnSendCorrectionData->click();
        QCOMPARE(tagCalls(), calls);
        // The last call carries TagType 6.
        QCOMPARE(world().lastCall().input(VelmoId::TagType).toInt(), 6);
    }

    void customerDataInOrder()
    {
        m_page->edtCustomer->setText("Иванов");
        m_page->edtCustomerINN->setText("7707083893");
        m_page->edtCustomerAddress->setText("Москва");
        m_page->dtCustomerBirthday->setDate(QDate(1980, 5, 7));
        m_page->cbCustomerDocumentType->setCurrentIndex(5);
        m_page->edtCustomerDocumentData->setText("4500 123456");
        m_page->btnSendCustomerData->click();
        // The order is fixed by the page, not the screen. The address 1254 goes last although it
        // was filled third, the birthday goes as dd.MM.yyyy text, index 5 of the document type box
        // sends 31, and 1244 carries 643 with no field set for it.
        QCOMPARE(tagCalls(), (QStringList{"FNBeginSTLVTag 1256", "FNAddTag 1227 Иванов", "FNAddTag 1228 7707083893",
                                          "FNAddTag 1243 07.05.1980", "FNAddTag 1244 643", "FNAddTag 1245 31",
                                          "FNAddTag 1246 4500 123456", "FNAddTag 1254 Москва",
                                          "FNSendSTLVTag 1256"}));
        uncheckAll();
        world().clearLog();
        m_page->btnSendCustomerData->click();
        // Even with every box off, the empty structure 1256 is still begun and sent.
        QCOMPARE(tagCalls(), (QStringList{"FNBeginSTLVTag 1256", "FNSendSTLVTag 1256"}));
        QCOMPARE(documentTags().last(), QStringLiteral("1256{}"));
    }

    void operationAttribute()
    {
        m_page->edtOperationID->setText("255");
        m_page->edtOperationData->setText("data");
        m_page->dtOperationDate->setDate(QDate(2026, 2, 1));
        m_page->dtOperationTime->setTime(QTime(13, 14, 15));
        m_page->btnSendOperationAttribute->click();
        // The date and time edits are joined into one ISO value for 1273.
        QCOMPARE(tagCalls(), (QStringList{"FNBeginSTLVTag 1270", "FNAddTag 1271 255", "FNAddTag 1272 data",
                                          "FNAddTag 1273 2026-02-01T13:14:15", "FNSendSTLVTag 1270"}));
        uncheckAll();
        world().clearLog();
        m_page->btnSendOperationAttribute->click();
        QCOMPARE(documentTags().last(), QStringLiteral("1270{}"));
    }

    void operationIdentifierAboveAByteRefused()
    {
        m_page->edtOperationID->setText("256");
        m_page->btnSendOperationAttribute->click();
        QCOMPARE(m_errors.size(), 1);
        // 256 does not fit a byte, so one error names the field and nothing is sent.
        QCOMPARE(m_errors.first(), QStringLiteral("Некорректное значение в поле\r\n\"Ид. операции\""));
        QVERIFY(world().callLog().isEmpty());
        QVERIFY(m_page->btnSendOperationAttribute->isEnabled());
    }

    void receiptIndustryAttribute()
    {
        m_page->edtFOIV->setText("030");
        m_page->edtIndustryDocNumber->setText("N1");
        m_page->edtIndustryReqValue->setText("v");
        m_page->dtIndustryDocDate->setDate(QDate(2025, 12, 1));
        m_page->btnSendCheckIndustryAttribute->click();
        // The receipt attribute goes to the document as 1261, with 1263 as dd.MM.yyyy and the tags
        // in the order 1262 to 1265.
        QCOMPARE(documentTags(), QStringList{"1261{1262 030; 1263 01.12.2025; 1264 N1; 1265 v}"});
    }

    void itemIndustryAttribute_data()
    {
        QTest::addColumn<bool>("dervalis");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QStringList>("tags");
        QTest::newRow("composite") << true
                                   << QStringList{"FNBeginSTLVTag 1260", "FNAddTag 1262 030", "FNAddTag 1265 v",
                                                  "FNSendSTLVTagOperation 1260"}
                                   << QStringList{"1260{1262 030; 1265 v}"};
        QTest::newRow("single tags") << false
                                     << QStringList{"FNSendTagOperation 1262 030", "FNSendTagOperation 1265 v"}
                                     << QStringList{"1262 030", "1265 v"};
    }

    void itemIndustryAttribute()
    {
        QFETCH(bool, dervalis);
        QFETCH(QStringList, calls);
        QFETCH(QStringList, tags);
        // With CapDervalis the item attribute goes as structure 1260 on the item; without it, each
        // tag goes through its own operation call. The unchecked date and number drop 1263 and
        // 1264.
        setModelParam(ModelParam::CapDervalis, dervalis);
        m_page->edtFOIV->setText("030");
        m_page->edtIndustryReqValue->setText("v");
        m_page->chkIndustryDocDate->setChecked(false);
        m_page->chkIndustryDocNumber->setChecked(false);
        m_page->btnSendItemIndustryAttribute->click();
        QStringList sent = tagCalls(); // without the capability's read
        // Only calls whose text contains "Tag" are kept.
        sent.erase(std::remove_if(sent.begin(), sent.end(), [](const QString &s) { return !s.contains("Tag"); }),
                   sent.end());
        QCOMPARE(sent, calls);
        QCOMPARE(itemTags(), tags);
    }

    void contactsAndUserAttribute()
    {
        m_page->edtCustomerEmail->setText("+79990001122");
        m_page->btnSendCustomerEmail->click();
        QCOMPARE(world().lastCall(VelmoId::FNSendCustomerEmail).input(VelmoId::CustomerEmail).toString(),
                 QStringLiteral("+79990001122"));
        m_page->edtSenderEmail->setText("a@b.ru");
        m_page->btnSendSenderEmail->click();
        QCOMPARE(world().lastCall(VelmoId::FNSendSenderEmail).input(VelmoId::EmailAddress).toString(),
                 QStringLiteral("a@b.ru"));
        m_page->edtUserAttributeName->setText("n");
        m_page->edtUserAttributeValue->setText("v");
        m_page->btnSendUserAttribute->click();
        // The phone typed into the customer e-mail field is stored as 1008, the sender address as
        // 1117, and the user attribute as structure 1084.
        QCOMPARE(documentTags(), (QStringList{"1008 +79990001122", "1117 a@b.ru", "1084{1085 n; 1086 v}"}));
    }

    // A structure another page began and never sent stays open in the device; every outer
    // structure of this page still begins at the root and goes out.
    void structuresAfterOneLeftOpen()
    {
        TfmFNKTN2 marking;
        marking.cbItemStatus->setCurrentIndex(1); // quantity data for a measured item
        marking.chkDivisionalQuantity->setChecked(true);
        VelmoScriptStep refused;
        refused.code = 51;
        // The scripted failing add leaves the marking page's structure begun but never sent.
        world().scriptStep(VelmoId::FNAddTag, refused);
        marking.btnFNCheckItemBarcode->click();
        QCOMPARE(world().calls(VelmoId::FNBeginSTLVTag).size(), 1);
        QVERIFY(Driver().TagID() != 0); // the fraction's structure, left open
        world().clearLog();

        setModelParam(ModelParam::CapDervalis, true);
        uncheckAll();
        m_page->btnSendCustomerData->click();
        m_page->btnSendOperationAttribute->click();
        m_page->btnSendCheckIndustryAttribute->click();
        m_page->btnSendItemIndustryAttribute->click();
        QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join('\n')));
        const QList<VelmoCall> begun = world().calls(VelmoId::FNBeginSTLVTag);
        // Each of the four buttons begins one structure. Each begin passes TagID 0 although the
        // driver still holds the open one.
        QCOMPARE(begun.size(), 4);
        for (const VelmoCall &c : begun)
            QCOMPARE(c.input(VelmoId::TagID), QVariant(0));
        for (int sent : {int(VelmoId::FNSendSTLVTag), int(VelmoId::FNSendSTLVTagOperation)}) {
            // Every send of both kinds succeeds.
            for (const VelmoCall &c : world().calls(sent))
                QCOMPARE(c.resultCode, 0);
        }
        // Three structures go to the document and one to the item, all empty because every box is
        // off.
        QCOMPARE(documentTags(), (QStringList{"1256{}", "1270{}", "1261{}"}));
        QCOMPARE(itemTags(), QStringList{"1260{}"});
    }

    void internetSignWithTheAdministratorsPassword()
    {
        m_page->btnSendInternetSign->click();
        const VelmoCall c = world().lastCall(VelmoId::FNSendTag);
        // The sign is sent with password 57, and the driver keeps 57 as its password afterwards.
        QCOMPARE(c.input(VelmoId::Password).toInt(), 57);
        QCOMPARE(tagCalls(), QStringList{"FNSendTag 1125 1"});
        QCOMPARE(Driver().Password(), 57);
    }

    void wheelOverABoxWithoutFocusScrolls_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("correction type") << "cbCorrectionType";
        QTest::newRow("correction date") << "dtpDate";
        QTest::newRow("document type") << "cbCustomerDocumentType";
        QTest::newRow("operation time") << "dtOperationTime";
    }

    void wheelOverABoxWithoutFocusScrolls()
    {
        QFETCH(QString, name);
        // The small window makes the page scroll.
        m_page->resize(500, 300);
        m_page->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_page));
        auto *box = m_page->findChild<QWidget *>(name);
        QVERIFY(box);
        QScrollBar *bar = m_page->ScrollBox->verticalScrollBar();
        // The 100-pixel margin keeps the box inside the view, and the check below ensures a full
        // notch can still be measured.
        m_page->ScrollBox->ensureWidgetVisible(box, 0, 100);
        const int top = bar->value();
        QVERIFY(top + notch() <= bar->maximum());
        // At 12:00 one wheel step changes the time in either direction.
        m_page->dtOperationTime->setTime(QTime(12, 0)); // room to step either way
        // The focus is put elsewhere, so the box starts without it.
        m_page->edtCustomerEmail->setFocus();
        const QVariant value = boxValue(box);
        const bool docNumberEnabled = m_page->edtDocNumber->isEnabled();

        // -120 is one notch down.
        turnWheel(box, -120);
        QCOMPARE(boxValue(box), value);
        // A changed correction type would toggle this edit, so its state shows the box value
        // stayed the same.
        QCOMPARE(m_page->edtDocNumber->isEnabled(), docNumberEnabled);
        QVERIFY(!box->hasFocus());
        // The notch scrolled the page instead of changing the box.
        QCOMPARE(bar->value(), top + notch());

        // With the focus the box takes the wheel.
        box->setFocus();
        QVERIFY(box->hasFocus());
        const int focusedAt = bar->value();
        turnWheel(box, -120);
        QVERIFY(boxValue(box) != value);
        // With the focus the box takes the notch, so its value changes and the page does not move.
        QCOMPARE(bar->value(), focusedAt);
    }

    // A notch of the wheel over the page moves it by the system's lines per notch (three by
    // default) of its text lines, so that its lower buttons are a few turns away.
    void wheelMovesTheSystemStep()
    {
        m_page->resize(500, 300);
        QScrollBar *bar = m_page->ScrollBox->verticalScrollBar();
        // More than three notches of range keep the steps below from being clamped at the bottom.
        QVERIFY(bar->maximum() > 3 * notch());
        // Whatever lies under the middle of the box as it moves takes the turn first.
        QWidget *box = m_page->ScrollBox->viewport();
        turnWheel(box, -120);
        // Each notch down moves the bar by one notch.
        QCOMPARE(bar->value(), notch());
        turnWheel(box, -120);
        QCOMPARE(bar->value(), 2 * notch());
        // 120 is one notch back up.
        turnWheel(box, 120);
        QCOMPARE(bar->value(), notch());
        // 240 is two notches, but from one notch down the bar stops at 0.
        turnWheel(box, 240);
        QCOMPARE(bar->value(), 0);
    }
};

// The moc include below is needed because the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TestFmFNCheckAttributes)
#include "tst_fmufncheckattributes.moc"

/*
 * Tests the tag page TfmFNTag against the emulated device. It checks the list of tag types, with
 * each code held as item data, and which value editors each type enables. It also checks what
 * FNSendTag and FNSendTagOperation write for each type, and that refused input shows one error and
 * makes no call. A fresh, shown page over a reset device is built before every test and deleted
 * after it, and shown errors are collected in m_errors. The description tests script
 * FNGetTagDescription and check how its reply sets the type, the length and the description on the
 * page.
 */
#include "ExceptionGuard.h"
#include "PageTest.h"
#include "TempHome.h"
#include "fmuFNTag.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace PageTest;

class TestFmFNTag : public QObject
{
    Q_OBJECT

    TempHome m_home;
    TfmFNTag *m_page = nullptr;
    QStringList m_errors;

    // Selects a type by its code rather than by its position, because codes and positions differ
    // (code 11 sits at index 4). A failed QVERIFY returns only from this helper, but the test is
    // still marked failed.
    void selectType(int code)
    {
        const int index = m_page->cbTagType->findData(code);
        QVERIFY(index >= 0);
        m_page->cbTagType->setCurrentIndex(index);
    }

    // The order matches the enabled column of editorsFollowTheType_data. The date slot is true
    // only when both the date picker and the time picker are enabled.
    QList<bool> editorsEnabled() const
    {
        return {m_page->edtTagValueInt->isEnabled(), m_page->edtTagValueStr->isEnabled(),
                m_page->dtPickerDate->isEnabled() && m_page->dtPickerTime->isEnabled(),
                m_page->edtTagVAlueFVLN->isEnabled(), m_page->edtTagValueBin->isEnabled(),
                m_page->edtTagValueLength->isEnabled()};
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        // The C locale makes decimal text such as 12.5 be read with a dot on any machine.
        QLocale::setDefault(QLocale::c());
        setExceptionDisplay([this](const QString &message) { m_errors << message; });
    }

    void init()
    {
        resetDevice();
        m_errors.clear();
        m_page = new TfmFNTag;
        m_page->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_page));
    }

    void cleanup()
    {
        delete m_page;
        m_page = nullptr;
    }

    void typeList()
    {
        QStringList texts;
        QList<int> codes;
        for (int i = 0; i < m_page->cbTagType->count(); ++i) {
            texts << m_page->cbTagType->itemText(i);
            codes << m_page->cbTagType->itemData(i).toInt();
        }
        // Codes 4 and 10 are absent from the list, and 11 comes between 3 and 5.
        QCOMPARE(codes, (QList<int>{0, 1, 2, 3, 11, 5, 6, 7, 8, 9}));
        QCOMPARE(texts[5], QStringLiteral("5. Тип \"битовое поле\""));
        QCOMPARE(texts[6], QStringLiteral("6. Тип UnixTime\""));
        QCOMPARE(texts[7], QStringLiteral("7. Тип \"строка\"\""));
        QCOMPARE(m_page->cbTagType->currentIndex(), 0);
        // The string editor starts out holding a single space.
        QCOMPARE(m_page->edtTagValueStr->text(), QStringLiteral(" "));
        QVERIFY(m_page->edtTagDescription->isReadOnly());
    }

    void editorsFollowTheType_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QList<bool>>("enabled"); // int, string, date, FVLN, BIN, length
        QTest::newRow("byte") << 0 << QList<bool>{true, false, false, false, false, false};
        QTest::newRow("uint32") << 2 << QList<bool>{true, false, false, false, false, false};
        QTest::newRow("VLN") << 3 << QList<bool>{false, false, false, false, true, true};
        QTest::newRow("bit field") << 5 << QList<bool>{false, false, false, false, true, true};
        QTest::newRow("FVLN") << 11 << QList<bool>{false, false, false, true, false, true};
        QTest::newRow("unix time") << 6 << QList<bool>{false, false, true, false, false, false};
        QTest::newRow("string") << 7 << QList<bool>{false, true, false, false, false, false};
        // STLV and byte array enable none of the value editors.
        QTest::newRow("STLV") << 8 << QList<bool>{false, false, false, false, false, false};
        QTest::newRow("byte array") << 9 << QList<bool>{false, false, false, false, false, false};
    }

    void editorsFollowTheType()
    {
        QFETCH(int, code);
        QFETCH(QList<bool>, enabled);
        selectType(code);
        QCOMPARE(editorsEnabled(), enabled);
    }

    void sendsTheTypesValue_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("intText");
        QTest::addColumn<QString>("binText");
        QTest::addColumn<QString>("lengthText");
        QTest::addColumn<QStringList>("written");
        QTest::addColumn<QVariant>("value");
        // Properties written for the integer types and for the length-bound binary types; the
        // value checked is always the third name.
        const QStringList intProps{"TagNumber", "TagType", "TagValueInt"};
        const QStringList binProps{"TagNumber", "TagType", "TagValueBin", "TagValueLength"};
        QTest::newRow("byte 255") << 0 << "255" << "0" << "0" << intProps << QVariant(255);
        QTest::newRow("uint16 65535") << 1 << "65535" << "0" << "0" << intProps << QVariant(65535);
        // 4294967295 is sent as -1, the same 32 bits read as a signed int.
        QTest::newRow("uint32 all ones") << 2 << "4294967295" << "0" << "0" << intProps << QVariant(-1);
        // 1000 is 0x03E8, written low byte first in 2 bytes: E8 03.
        QTest::newRow("VLN 1000 in 2 bytes") << 3 << "0" << "1000" << "2" << binProps
                                             << QVariant(QByteArray::fromHex("E803"));
        // 258 is 0x0102, written low byte first and padded to 4 bytes: 02 01 00 00.
        QTest::newRow("bit field in 4 bytes") << 5 << "0" << "258" << "4" << binProps
                                              << QVariant(QByteArray::fromHex("02010000"));
        // Every field holds x, so these rows also prove that no value field is parsed for these
        // types.
        QTest::newRow("STLV: number and type only") << 8 << "x" << "x" << "x" << QStringList{"TagNumber", "TagType"}
                                                    << QVariant();
        QTest::newRow("byte array: number and type only") << 9 << "x" << "x" << "x"
                                                          << QStringList{"TagNumber", "TagType"} << QVariant();
    }

    void sendsTheTypesValue()
    {
        QFETCH(int, code);
        QFETCH(QString, intText);
        QFETCH(QString, binText);
        QFETCH(QString, lengthText);
        QFETCH(QStringList, written);
        QFETCH(QVariant, value);
        m_page->edtTagNumber->setText("1212");
        selectType(code);
        m_page->edtTagValueInt->setText(intText);
        m_page->edtTagValueBin->setText(binText);
        m_page->edtTagValueLength->setText(lengthText);
        m_page->btnSendTag->click();
        QVERIFY(m_errors.isEmpty());
        const VelmoCall c = world().lastCall();
        QCOMPARE(c.methodName(), QStringLiteral("FNSendTag"));
        QCOMPARE(c.writtenNames(), written);
        QCOMPARE(c.input(VelmoId::TagNumber).toInt(), 1212);
        QCOMPARE(c.input(VelmoId::TagType).toInt(), code);
        // The value's property id is looked up from its written name, so one comparison serves the
        // integer and binary rows alike.
        if (written.size() > 2)
            QCOMPARE(c.input(findVelmoMember(written[2])->id), value);
        if (written.contains("TagValueLength"))
            QCOMPARE(c.input(VelmoId::TagValueLength).toInt(), lengthText.toInt());
    }

    void sendsStringFVLNAndTime()
    {
        selectType(7);
        m_page->edtTagValueStr->setText("abc");
        m_page->btnSendTagOperation->click();
        QCOMPARE(world().lastCall().methodName(), QStringLiteral("FNSendTagOperation"));
        QCOMPARE(world().lastCall().writtenNames(), (QStringList{"TagNumber", "TagType", "TagValueStr"}));
        QCOMPARE(world().lastCall().input(VelmoId::TagValueStr).toString(), QStringLiteral("abc"));

        selectType(11);
        m_page->edtTagVAlueFVLN->setText("12.5");
        m_page->edtTagValueLength->setText("3");
        m_page->btnSendTag->click();
        // FVLN sends its decimal value as TagValueFVLND together with the length.
        QCOMPARE(world().lastCall().writtenNames(), (QStringList{"TagNumber", "TagType", "TagValueFVLND", "TagValueLength"}));
        QCOMPARE(world().lastCall().input(VelmoId::TagValueFVLND).toDouble(), 12.5);

        selectType(6);
        m_page->dtPickerDate->setDate(QDate(2026, 5, 17));
        m_page->dtPickerTime->setTime(QTime(13, 14, 15, 678));
        m_page->btnSendTag->click();
        QCOMPARE(world().lastCall().writtenNames(), (QStringList{"TagNumber", "TagType", "TagValueDateTime"}));
        // The milliseconds are dropped: 13:14:15.678 is sent as 13:14:15.
        QCOMPARE(world().lastCall().input(VelmoId::TagValueDateTime).toDateTime(), QDateTime(QDate(2026, 5, 17), QTime(13, 14, 15)));
        QVERIFY(m_errors.isEmpty());
    }

    void refusedValuesSendNothing_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("intText");
        QTest::addColumn<QString>("binText");
        QTest::addColumn<QString>("lengthText");
        QTest::addColumn<QString>("error");
        const QString intField = QStringLiteral("Некорректное значение в поле\r\n\"TagValueInt\"");
        // A byte takes values 0 to 255, so both 256 and -1 are refused with the field error.
        QTest::newRow("byte 256") << 0 << "256" << "0" << "0" << intField;
        QTest::newRow("byte negative") << 0 << "-1" << "0" << "0" << intField;
        QTest::newRow("uint16 65536") << 1 << "65536" << "0" << "0" << intField;
        QTest::newRow("uint32 4294967296") << 2 << "4294967296" << "0" << "0" << intField;
        // Text that is not a number gets its own message, quoting the text, instead of the range
        // error.
        QTest::newRow("not a number") << 2 << "12a" << "0" << "0" << "\"12a\" не является целым числом";
        // 65536 needs three bytes, one more than the length of 2 allows (its limit is 65535).
        QTest::newRow("BIN wider than its length") << 3 << "0" << "65536" << "2" << "Некорректное значение в поле\r\n\"TagValueBin\"";
        // A binary value with length 0 is refused on the length field.
        QTest::newRow("BIN without length") << 3 << "0" << "5" << "0" << "Некорректное значение в поле\r\n\"TagValueLength\"";
        QTest::newRow("FVLN not a number") << 11 << "0" << "0" << "1" << "\"x\" не является числом";
    }

    void refusedValuesSendNothing()
    {
        QFETCH(int, code);
        QFETCH(QString, intText);
        QFETCH(QString, binText);
        QFETCH(QString, lengthText);
        QFETCH(QString, error);
        selectType(code);
        m_page->edtTagValueInt->setText(intText);
        m_page->edtTagValueBin->setText(binText);
        m_page->edtTagValueLength->setText(lengthText);
        // Every row sets FVLN to x; only the FVLN row reads it and fails on it.
        m_page->edtTagVAlueFVLN->setText("x");
        m_page->btnSendTag->click();
        QCOMPARE(m_errors, QStringList{error});
        QVERIFY(world().callNames().isEmpty());
        // After a refusal the buttons are enabled again and no call appears in the log.
        QVERIFY(allButtonsEnabled(m_page));
    }

    void description()
    {
        // The reply's type 7 selects the string type on the page, enables its editor, and fills in
        // the length and the description.
        script(VelmoId::FNGetTagDescription, {{VelmoId::TagType, 7}, {VelmoId::TagValueLength, 64}, {VelmoId::TagDescription, "Кассир"}});
        m_page->edtTagNumber->setText("1021");
        m_page->btnGetTagDescription->click();
        QCOMPARE(world().lastCall().input(VelmoId::TagNumber).toInt(), 1021);
        QCOMPARE(m_page->cbTagType->currentData().toInt(), 7);
        QVERIFY(m_page->edtTagValueStr->isEnabled());
        QVERIFY(!m_page->edtTagValueInt->isEnabled());
        QCOMPARE(m_page->edtTagValueLength->text(), QStringLiteral("64"));
        QCOMPARE(m_page->edtTagDescription->text(), QStringLiteral("Кассир"));
    }

    void descriptionFailureChangesNothing()
    {
        // The reply is scripted with result code 2, so the page keeps its type and its empty
        // description and shows no error.
        script(VelmoId::FNGetTagDescription, {{VelmoId::TagType, 7}, {VelmoId::TagDescription, "x"}}, 2);
        m_page->btnGetTagDescription->click();
        QVERIFY(m_errors.isEmpty());
        QCOMPARE(m_page->cbTagType->currentIndex(), 0);
        QCOMPARE(m_page->edtTagDescription->text(), QString());
    }

    void typeNotInTheListIsNeverSent()
    {
        // Type 4 is not in the list, so the combo ends with no selection (index -1).
        script(VelmoId::FNGetTagDescription, {{VelmoId::TagType, 4}, {VelmoId::TagValueLength, 2}, {VelmoId::TagDescription, "FVLN"}});
        m_page->btnGetTagDescription->click();
        QCOMPARE(m_page->cbTagType->currentIndex(), -1);
        // The description call is cleared from the log, so the empty-log check covers only the
        // send.
        world().clearLog();
        m_page->btnSendTag->click();
        // With no type selected, the send is refused with an error before any call is made.
        QCOMPARE(m_errors, QStringList{QStringLiteral("Не выбран тип тега")});
        QVERIFY(world().callNames().isEmpty());
    }
};

QTEST_MAIN(TestFmFNTag)
#include "tst_fmufntag.moc"

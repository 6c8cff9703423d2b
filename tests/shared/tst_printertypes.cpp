/*
 * Checks three lookups that turn numeric codes into Russian texts: the document type from a
 * search, the document type from a status reply, and the error description. Each lookup has a data
 * table of code and expected text, and its test slot fetches one row and compares the function's
 * result with it. Some rows use codes with no entry, and these must give that lookup's fallback
 * text. The temporary home is checked once in initTestCase before any row runs.
 */
#include "PrinterTypes.h"
#include "TempHome.h"

#include <QFile>
#include <QtTest>

class TestPrinterTypes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // No language file: Russian.
        QVERIFY(m_dir.isValid());
    }

    void findDocumentType_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0 << "Нет открытого документа";
        QTest::newRow("1") << 1 << "Отчет о регистрации";
        QTest::newRow("3") << 3 << "Кассовый чек";
        QTest::newRow("4") << 4 << "Бланк строгой отчетности";
        QTest::newRow("6") << 6 << "Отчет о закрытии фискального накопителя";
        QTest::newRow("7") << 7 << "Подтверждение оператора";
        QTest::newRow("11") << 11 << "Отчет об изменении параметров регистрации";
        QTest::newRow("21") << 21 << "Отчет о текущем состоянии расчетов";
        QTest::newRow("31") << 31 << "Кассовый чек коррекции";
        QTest::newRow("41") << 41 << "Бланк строгой отчетности коррекции";
        // 0x11 has a text only in the status table below and 3 has one only in this table, so each
        // such row pins down which table a code belongs to.
        QTest::newRow("8 falls back") << 8 << "Неизвестный тип документа";
        QTest::newRow("0x11 is a status code only") << 0x11 << "Неизвестный тип документа";
        QTest::newRow("negative") << -1 << "Неизвестный тип документа";
    }

    void findDocumentType()
    {
        QFETCH(int, type);
        QFETCH(QString, text);
        QCOMPARE(FNFindDocumentTypeToStr(type), text);
    }

    void statusDocumentType_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        QTest::newRow("0x00") << 0x00 << "Нет открытого документа";
        QTest::newRow("0x04") << 0x04 << "Кассовый чек";
        QTest::newRow("0x08") << 0x08 << "Отчет о закрытии смены";
        QTest::newRow("0x11") << 0x11 << "Бланк строгой отчетности";
        QTest::newRow("0x12") << 0x12 << "Отчет об изменении параметров регистрации в связи с заменой ФН";
        QTest::newRow("0x15") << 0x15 << "Бланк строгой отчетности коррекции";
        QTest::newRow("0x17") << 0x17 << "Отчет о текущем состоянии расчетов";
        QTest::newRow("3 falls back") << 3 << "Неизвестный тип документа";
        // 0x16 lies between the known codes 0x15 and 0x17, so the status codes do not form one
        // continuous range.
        QTest::newRow("0x16 falls back") << 0x16 << "Неизвестный тип документа";
    }

    void statusDocumentType()
    {
        QFETCH(int, code);
        QFETCH(QString, text);
        QCOMPARE(FNStatusDocumentTypeToStr(code), text);
    }

    void errorDescription_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        QTest::newRow("0x01") << 0x01 << "Неизвестная команда, неверный формат посылки или неизвестные параметры";
        QTest::newRow("0x0E") << 0x0E << "Количество позиций в документе превысило допустимый предел";
        QTest::newRow("0x21") << 0x21 << "Нет связи с ФН. Фатальная ошибка !!!";
        QTest::newRow("0x79") << 0x79 << "Ошибка часов";
        QTest::newRow("0xA0") << 0xA0 << "Запрещена работа с маркированным товарами";
        QTest::newRow("0xAC") << 0xAC << "В реквизите 2007 содержится КМ, который ранее не проверялся в ФН";
        QTest::newRow("0x13 falls back") << 0x13 << "Неизвестный код ошибки";
        QTest::newRow("0 falls back") << 0 << "Неизвестный код ошибки";
        // 0x1AC has the same low byte as the known code 0xAC, so this row shows the whole int is
        // matched, not only its last byte.
        QTest::newRow("0x1AC falls back") << 0x1AC << "Неизвестный код ошибки";
    }

    void errorDescription()
    {
        QFETCH(int, code);
        QFETCH(QString, text);
        QCOMPARE(GetFNErrorDescription(code), text);
    }

private:
    // It lives as long as the test object, and initTestCase checks that it is valid.
    TempHome m_dir;
};

QTEST_GUILESS_MAIN(TestPrinterTypes)
#include "tst_printertypes.moc"

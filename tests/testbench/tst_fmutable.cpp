/*
 * Tests the table page against the emulated device. A shared fixture supplies a new page, a
 * temporary home and the collected exception messages for each test. The cell and setCell helpers
 * read and change the emulated tables directly, without the driver, so tests can set up state and
 * check what the driver's calls actually stored. address fills the three spin boxes that the
 * table, row and field calls read. The tests cover structure queries, reads and writes including
 * refused writes, the confirmation before initialisation, the table editor dialog, a CSV export
 * and import round trip, and imports that fail without changing anything.
 */
#include "ExceptionGuard.h"
#include "PageTest.h"
#include "TempHome.h"
#include "VelmoEmulator.h"
#include "VelmoTablesDialog.h"
#include "fmuTable.h"
#include "untDriver.h"

#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>

using namespace PageTest;

namespace {

// Table 2 of the standard device: row 1 holds password 1 (number, 4 bytes, 0..99999999) and the
// name "Кассир 1" (string of 21).
const QStringList PasswordField{"Название поля: Пароль", "Тип поля: число", "Размер поля: 4", "Мин. значение: 0",
                                "Макс. значение: 99999999"};
// Memo lines expected for field 2 of table 2. The structure of a string field shows no minimum or
// maximum.
const QStringList NameField{"Название поля: Имя", "Тип поля: строка", "Размер поля: 21"};

// Reads a stored value straight from the emulated device, bypassing the driver, so checks see what
// a driver call really wrote.
QVariant cell(int table, int row, int field)
{
    return device([&](EmulatedDevice &d) { return d.table(table)->value(row, field); });
}

// Arranges device state directly. The change is not logged as a driver call.
void setCell(int table, int row, int field, const QVariant &value)
{
    device([&](EmulatedDevice &d) { d.table(table)->setValue(row, field, value); });
}

} // namespace

class TestFmTable : public QObject
{
    Q_OBJECT

    PageFixture<TfmTable> m_fixture;
    // References into the fixture, so the test bodies use the same member names as the other page
    // tests.
    TempHome &m_home = m_fixture.home;
    // A reference to the fixture's pointer, so it always names the page the fixture created for
    // the current test.
    TfmTable *&m_page = m_fixture.page;
    QStringList &m_errors = m_fixture.errors;

    // Sets the table, row and field spin boxes that the table buttons read their address from.
    void address(int table, int row, int field)
    {
        m_page->seTableNumber->setValue(table);
        m_page->seRowNumber->setValue(row);
        m_page->seFieldNumber->setValue(field);
    }

    // Writes a file under the temporary home. If it cannot be written, the whole run stops,
    // because the later checks would be meaningless.
    QString writeFile(const QString &name, const QByteArray &content)
    {
        const QString path = m_home.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

private Q_SLOTS:
    void initTestCase() { m_fixture.initTestCase(); }
    void init() { m_fixture.init(); }
    void cleanup() { m_fixture.cleanup(); }

    void controls()
    {
        QCOMPARE(m_page->windowTitle(), "Таблицы");
        for (QSpinBox *spin : {m_page->seTableNumber, m_page->seRowNumber, m_page->seFieldNumber}) {
            QCOMPARE(spin->value(), 1);
            // The spin boxes accept any int, so out-of-range addresses such as table 250 reach the
            // driver unchanged.
            QCOMPARE(spin->minimum(), std::numeric_limits<int>::min());
            QCOMPARE(spin->maximum(), std::numeric_limits<int>::max());
        }
        // The page's default value text. failedReadLeavesTheEdit expects it to survive a failed
        // read.
        QCOMPARE(m_page->edtValue->text(), "0123456789012345678901234567890123456789");
        QCOMPARE(m_page->edtFileName->text(), QString());
        QVERIFY(m_page->Memo->isReadOnly());
        QCOMPARE(m_page->btnGetTableStruct->toolTip(), "GetTableStruct");
        QCOMPARE(m_page->btnInitTable->text(), "Инициализировать таблицы");
        QCOMPARE(m_page->btnShowTablesDlg->text(), "Редактирование таблиц...");
        QCOMPARE(m_page->btnExportTables->text(), "Сохранить таблицы в файл");
        QCOMPARE(m_page->btnImportTables->text(), "Загрузить таблицы из файла");
        QCOMPARE(m_page->btnSelectFile->text(), "...");
        QCOMPARE(m_page->dlgSave->defaultSuffix(), "csv");
        QCOMPARE(m_page->dlgSave->nameFilters(), (QStringList{"CSV (*.csv)", "ALL (*.*)"}));
        // Overwrite confirmation stays on, so saving over an existing file is asked about first.
        QVERIFY(!m_page->dlgSave->testOption(QFileDialog::DontConfirmOverwrite));
    }

    void tableStructure()
    {
        // Row 7 and field 9 do not matter here: only the table number is written. The old memo
        // text is replaced, not appended to.
        address(2, 7, 9);
        m_page->Memo->setPlainText("old");
        m_page->btnGetTableStruct->click();
        QCOMPARE(memoLines(m_page->Memo),
                 (QStringList{"Название таблицы: Пароли кассиров и администраторов", "Количество рядов: 30",
                              "Количество полей: 2"}));
        QCOMPARE(world().lastCall(VelmoId::GetTableStruct).writtenIds(), QList<int>{VelmoId::TableNumber});
    }

    void fieldStructure_data()
    {
        QTest::addColumn<int>("field");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("number") << 1 << PasswordField;
        QTest::newRow("string") << 2 << NameField;
    }
    void fieldStructure()
    {
        QFETCH(int, field);
        QFETCH(QStringList, expected);
        address(2, 1, field);
        m_page->btnGetFieldStruct->click();
        QCOMPARE(memoLines(m_page->Memo), expected);
        const VelmoCall c = world().lastCall(VelmoId::GetFieldStruct);
        // A field structure query writes only the table and field. The row is not sent.
        QCOMPARE(c.writtenIds(), (QList<int>{VelmoId::TableNumber, VelmoId::FieldNumber}));
        QCOMPARE(c.input(VelmoId::FieldNumber), QVariant(field));
    }

    void readShowsStructureAndValue_data()
    {
        QTest::addColumn<int>("field");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("value");
        // In the emulator's default table 2, row 3 holds password 3 and the name "Кассир 3".
        QTest::newRow("number") << 1 << PasswordField << "3";
        QTest::newRow("string") << 2 << NameField << "Кассир 3";
    }
    void readShowsStructureAndValue()
    {
        QFETCH(int, field);
        QFETCH(QStringList, expected);
        QFETCH(QString, value);
        address(2, 3, field);
        m_page->btnReadTable->click();
        QCOMPARE(memoLines(m_page->Memo), expected);
        QCOMPARE(m_page->edtValue->text(), value);
        const VelmoCall c = world().lastCall(VelmoId::ReadTable);
        // A read writes table, field and row in that order, then shows the field structure
        // followed by the value.
        QCOMPARE(c.writtenIds(), (QList<int>{VelmoId::TableNumber, VelmoId::FieldNumber, VelmoId::RowNumber}));
        QCOMPARE(c.input(VelmoId::RowNumber), QVariant(3));
    }

    // 3000000000 is above 2^31-1 (2147483647). Read as signed 32-bit it would show as -1294967296,
    // so this checks that it is shown unsigned.
    void numbersAboveTwoToThe31AreShownPositive()
    {
        device([](EmulatedDevice &d) {
            d.table(2)->fields[0].max = 0xFFFFFFFFu;
            d.table(2)->setValue(1, 1, quint32(3000000000u));
        });
        address(2, 1, 1);
        m_page->btnReadTable->click();
        QCOMPARE(m_page->edtValue->text(), "3000000000");
        QCOMPARE(memoLines(m_page->Memo).last(), "Макс. значение: 4294967295");
    }

    void writeSendsTheTextAndShowsTheStructure_data()
    {
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QStringList>("expected");
        // A number is stored as unsigned 4321 and a string as the text itself. The expected memo
        // lines match the page's write output exactly, indentation included.
        QTest::newRow("number")
            << 1 << "4321" << QVariant(4321u)
            << QStringList{"Структура поля:", "    Название поля: Пароль", "Тип поля: число", "    Размер поля: 4",
                           "Мин. значение: 0", "Макс. значение: 99999999"};
        QTest::newRow("string") << 2 << "Петров" << QVariant(QStringLiteral("Петров"))
                                << QStringList{"Структура поля:", "    Название поля: Имя", "Тип поля: строка",
                                               "    Размер поля: 21"};
    }
    void writeSendsTheTextAndShowsTheStructure()
    {
        QFETCH(int, field);
        QFETCH(QString, text);
        QFETCH(QVariant, stored);
        QFETCH(QStringList, expected);
        address(2, 4, field);
        m_page->edtValue->setText(text);
        m_page->btnWriteTable->click();
        const VelmoCall c = world().lastCall(VelmoId::WriteTable);
        QCOMPARE(c.writtenIds(), (QList<int>{VelmoId::TableNumber, VelmoId::FieldNumber, VelmoId::RowNumber,
                                             VelmoId::ValueOfFieldString}));
        // The value is always sent as the edit's text, whatever type the field has.
        QCOMPARE(c.input(VelmoId::ValueOfFieldString), QVariant(text));
        QCOMPARE(c.resultCode, 0);
        QCOMPARE(cell(2, 4, field), stored);
        QCOMPARE(memoLines(m_page->Memo), expected);
        QCOMPARE(m_page->edtValue->text(), text);
    }

    void refusedWriteLeavesTheEditAndTheValue_data()
    {
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("text");
        // 100000000 is one above the maximum 99999999, "12a" is not a number, and 22 characters
        // exceed the 21-character field.
        QTest::newRow("above the maximum") << 1 << "100000000";
        QTest::newRow("not a number") << 1 << "12a";
        QTest::newRow("string too long") << 2 << QString(22, QLatin1Char('x'));
    }
    void refusedWriteLeavesTheEditAndTheValue()
    {
        QFETCH(int, field);
        QFETCH(QString, text);
        const QVariant before = cell(2, 1, field);
        address(2, 1, field);
        m_page->edtValue->setText(text);
        m_page->Memo->setPlainText("old");
        m_page->btnWriteTable->click();
        // The emulator refuses each case with the same result code.
        QCOMPARE(world().lastCall(VelmoId::WriteTable).resultCode, 51);
        QCOMPARE(m_page->edtValue->text(), text);
        // A refusal clears the memo but keeps the typed text and leaves the stored cell unchanged.
        QCOMPARE(m_page->Memo->toPlainText(), QString());
        QCOMPARE(cell(2, 1, field), before);
        // Checks only the page's own buttons, not the buttons inside its child widgets.
        QVERIFY(allButtonsEnabled(m_page, Qt::FindDirectChildrenOnly));
    }

    void failedReadLeavesTheEdit()
    {
        // Table 250 does not exist on the emulated device, so the read fails with the code checked
        // below.
        address(250, 1, 1);
        m_page->btnReadTable->click();
        QCOMPARE(Driver().ResultCode(), 93);
        // The edit keeps its default text and the memo is empty after the failed read.
        QCOMPARE(m_page->edtValue->text(), "0123456789012345678901234567890123456789");
        QCOMPARE(m_page->Memo->toPlainText(), QString());
    }

    void initialisationAsksFirst_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QStringList>("calls");
        // No makes no driver call at all. Yes makes exactly one InitTable call.
        QTest::newRow("no") << int(QMessageBox::No) << QStringList();
        QTest::newRow("yes") << int(QMessageBox::Yes) << QStringList{"InitTable"};
    }
    void initialisationAsksFirst()
    {
        QFETCH(int, answer);
        QFETCH(QStringList, calls);
        // A non-default value, so the test can see initialisation put it back to 1.
        setCell(2, 1, 1, 777u);
        Shown shown;
        answerMessageBox(m_page, QMessageBox::StandardButton(answer), &shown);
        m_page->btnInitTable->click();
        QVERIFY(shown.seen);
        QCOMPARE(shown.text, "Вы уверены?");
        QCOMPARE(shown.title, "Инициализировать таблицы");
        QCOMPARE(shown.icon, QMessageBox::Warning);
        // No is the default button, so simply accepting the box does not initialise the tables.
        QCOMPARE(shown.defaultButton, QMessageBox::No);
        QCOMPARE(world().callNames(), calls);
        QCOMPARE(cell(2, 1, 1), calls.isEmpty() ? QVariant(777u) : QVariant(1u));
    }

    // The editor lists the device's tables and shows the first one, modal to the page's window.
    void tableEditorIsModalToTheWindow()
    {
        QWidget *parent = nullptr;
        QStringList tables;
        QString cell;
        // Inspects the dialog while it is open and then rejects it, so click() returns.
        answerDialog<VelmoTablesDialog>(m_page, [&](VelmoTablesDialog *dialog) {
            parent = dialog->parentWidget();
            for (int i = 0; i < dialog->tableList()->count(); ++i)
                tables << dialog->tableList()->item(i)->text();
            cell = dialog->grid()->item(0, 0)->text();
            dialog->reject();
        });
        m_page->btnShowTablesDlg->click();
        const VelmoCall c = world().lastCall(VelmoId::ShowTablesDlg);
        QCOMPARE(c.method, int(VelmoId::ShowTablesDlg));
        // The page passes its window's native handle, as an int, as the dialog's parent.
        QCOMPARE(c.input(VelmoId::ParentWnd), QVariant(int(m_page->window()->winId())));
        QCOMPARE(parent, m_page->window());
        const QMap<int, VelmoTable> kept = DriverTest::device([](EmulatedDevice &d) { return d.tables; });
        QCOMPARE(tables.size(), kept.size());
        // List items read as the table number, a dot and a space, then the table name.
        QCOMPARE(tables.value(0), "1. " + kept.first().name);
        QCOMPARE(cell, kept.first().value(1, 1).toString());
    }

    void selectFileFillsTheName()
    {
        // The name has no suffix. The dialog's default suffix adds ".csv".
        const QString name = m_home.filePath("tables");
        answerFileDialog(m_page, m_page->dlgSave, name);
        m_page->btnSelectFile->click();
        QCOMPARE(m_page->edtFileName->text(), name + ".csv");
        // Choosing a file only fills the name. It makes no driver call.
        QVERIFY(world().callIds().isEmpty());
    }

    void exportChangeImportRestores()
    {
        const QString name = m_home.filePath("restore.csv");
        // A value containing a semicolon, quotes and a line break checks that CSV quoting survives
        // the round trip.
        setCell(2, 5, 2, QStringLiteral("Ив; \"ст\"\nсмена"));
        m_page->edtFileName->setText(name);
        m_page->btnExportTables->click();
        QCOMPARE(world().lastCall(VelmoId::ExportTables).input(VelmoId::FileName), QVariant(name));
        QCOMPARE(Driver().ResultCode(), 0);
        QVERIFY(QFile::exists(name));

        // Changes two fields of row 5 and a cell in another table. Import must restore all three
        // from the file.
        setCell(2, 5, 2, QStringLiteral("Другой"));
        setCell(2, 5, 1, 55u);
        setCell(1, 1, 1, 42u);
        m_page->btnImportTables->click();
        QCOMPARE(world().lastCall(VelmoId::ImportTables).input(VelmoId::FileName), QVariant(name));
        QCOMPARE(Driver().ResultCode(), 0);
        QCOMPARE(cell(2, 5, 2), QVariant(QStringLiteral("Ив; \"ст\"\nсмена")));
        QCOMPARE(cell(2, 5, 1), QVariant(5u));
        QCOMPARE(cell(1, 1, 1), QVariant(1u));
    }

    // As a spreadsheet program saves it: a byte-order mark, line ends CR LF.
    void importTakesASpreadsheetsFile()
    {
        const QString name = writeFile(QStringLiteral("sheet.csv"),
                                       "\xEF\xBB\xBFTable;Row;Field;Value\r\n2;1;1;9\r\n2;1;2;\"A;B\"\r\n");
        m_page->edtFileName->setText(name);
        m_page->btnImportTables->click();
        QCOMPARE(Driver().ResultCode(), 0);
        QCOMPARE(cell(2, 1, 1), QVariant(9u));
        QCOMPARE(cell(2, 1, 2), QVariant(QStringLiteral("A;B")));
    }

    void failedImportChangesNothing_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("code");
        const QByteArray head = "Table;Row;Field;Value\n";
        // A missing file gives -21. Every file that exists but is rejected gives -22.
        QTest::newRow("missing file") << QByteArray() << -21;
        QTest::newRow("empty file") << QByteArray("") << -22;
        QTest::newRow("no header") << QByteArray("2;1;1;9\n") << -22;
        QTest::newRow("good line, then no such table") << head + "2;1;1;9\n250;1;1;5\n" << -22;
        // Row 31 is past the 30 rows of table 2.
        QTest::newRow("no such row") << head + "2;1;1;9\n2;31;1;5\n" << -22;
        QTest::newRow("value out of range") << head + "2;1;1;9\n2;2;1;100000000\n" << -22;
        // A quoted 7 is text, which a number field refuses.
        QTest::newRow("text for a number") << head + "2;1;1;9\n2;2;1;\"7\"\n" << -22;
        QTest::newRow("number for a text") << head + "2;1;1;9\n2;2;2;7\n" << -22;
        QTest::newRow("string too long") << head + "2;1;1;9\n2;2;2;\"" + QByteArray(22, 'x') + "\"\n" << -22;
        QTest::newRow("open quote") << head + "2;1;1;9\n2;2;2;\"abc\n" << -22;
        QTest::newRow("too few fields") << head + "2;1;1;9\n2;2\n" << -22;
    }
    void failedImportChangesNothing()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, code);
        // The missing-file row points at a path that is never written.
        const QString name = QTest::currentDataTag() == QLatin1String("missing file")
                                 ? m_home.filePath("absent.csv")
                                 : writeFile(QStringLiteral("bad.csv"), content);
        m_page->edtFileName->setText(name);
        m_page->btnImportTables->click();
        QCOMPARE(Driver().ResultCode(), code);
        // Every failure also comes with a description.
        QVERIFY(!Driver().ResultCodeDescription().isEmpty());
        QCOMPARE(cell(2, 1, 1), QVariant(1u));
        QVERIFY(allButtonsEnabled(m_page, Qt::FindDirectChildrenOnly));
    }

    void failedExportLeavesNoFile()
    {
        // The folder does not exist, so the export fails with -21 and creates no file. An empty
        // name fails with the same code.
        const QString name = m_home.filePath("no-such-folder/tables.csv");
        m_page->edtFileName->setText(name);
        m_page->btnExportTables->click();
        QCOMPARE(Driver().ResultCode(), -21);
        QVERIFY(!QFile::exists(name));
        m_page->edtFileName->clear();
        m_page->btnExportTables->click();
        QCOMPARE(Driver().ResultCode(), -21);
    }
};

// Builds the test executable's main around this fixture.
QTEST_MAIN(TestFmTable)
#include "tst_fmutable.moc"

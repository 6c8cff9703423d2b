/*
 * Tests of the extended service page against the emulated device. Before each test the emulator is
 * reset, a new page is shown and the driver's password is set to the user password. The switch
 * buttons read a field's structure in table 10, row 1, then write it with the service password and
 * hand the user password back. The command buttons send raw bytes through ExchangeBytes; answer()
 * sets the emulator's reply to a command so the page's reading of the firmware version and ОСУ
 * state can be checked. Exception messages go to m_errors instead of a dialog, so a test can check
 * that none was raised.
 */
#include "ExceptionGuard.h"
#include "PageTest.h"
#include "TempHome.h"
#include "VelmoEmulator.h"
#include "fmuExtendedService.h"
#include "untDriver.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace PageTest;

namespace {

// The password the driver holds before each click; every switch must leave it there afterwards.
constexpr int UserPassword = 30;

// The device answers the command with these bytes.
void answer(const QByteArray &command, const QByteArray &bytes)
{
    // The answers are keyed by the command bytes, so a later answer to the same command replaces
    // the earlier one.
    device([&](EmulatedDevice &d) { d.exchangeAnswers.insert(command, bytes); });
}

QByteArray sent(const VelmoCall &call)
{
    // The recorded TransferBytes input is a hex string; it is decoded back to raw bytes to compare
    // with the expected commands.
    return QByteArray::fromHex(call.input(VelmoId::TransferBytes).toString().toLatin1());
}

} // namespace

class TestFmExtendedService : public QObject
{
    Q_OBJECT

    TempHome m_home;
    TfmExtendedService *m_page = nullptr;
    QStringList m_errors;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        // Set once for the run: exceptions are collected here rather than shown in a window.
        setExceptionDisplay([this](const QString &message) { m_errors << message; });
    }

    void init()
    {
        resetDevice();
        m_errors.clear();
        m_page = new TfmExtendedService;
        m_page->show();
        Driver().setPassword(UserPassword);
    }

    void cleanup()
    {
        delete m_page;
        m_page = nullptr;
    }

    void switches_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("field");
        QTest::addColumn<int>("value");
        // Each row gives a field of table 10 and the value its button writes there.
        QTest::newRow("narrow tape") << "btnNarrowTape" << 7 << 1;
        QTest::newRow("wide tape") << "btnWideTape" << 7 << 0;
        QTest::newRow("FN timeout 2") << "btnFNTimeout2" << 10 << 2;
        QTest::newRow("FN timeout 30") << "btnFNTimeout30" << 10 << 30;
        QTest::newRow("lower sensor") << "btnLowerPaperSensor" << 11 << 50;
        QTest::newRow("restore sensor") << "btnRestorePaperSensor" << 11 << 130;
        QTest::newRow("workaround on") << "btnFNBugWorkaroundOn" << 14 << 1;
        QTest::newRow("workaround off") << "btnFNBugWorkaroundOff" << 14 << 0;
    }

    // The field's structure with the user's password, then the write with the service password;
    // the user's password is back in the driver afterwards.
    void switches()
    {
        QFETCH(QString, button);
        QFETCH(int, field);
        QFETCH(int, value);
        // The field is preset to 99 so the check below can see that the button's value was
        // written.
        setTableValue(10, field, 99u);
        m_page->findChild<QPushButton *>(button)->click();
        // Exactly these two calls, in this order, and nothing else.
        QCOMPARE(world().callNames(), (QStringList{"GetFieldStruct", "WriteTable"}));
        const VelmoCall structure = world().lastCall(VelmoId::GetFieldStruct);
        // The password first: the user's, set before the click.
        QCOMPARE(structure.writtenNames(),
                 (QStringList{"Password", "TableNumber", "RowNumber", "FieldNumber", "ValueOfFieldInteger"}));
        QCOMPARE(structure.input(VelmoId::Password), QVariant(UserPassword));
        QCOMPARE(structure.input(VelmoId::TableNumber), QVariant(10));
        QCOMPARE(structure.input(VelmoId::RowNumber), QVariant(1));
        QCOMPARE(structure.input(VelmoId::FieldNumber), QVariant(field));
        QCOMPARE(structure.input(VelmoId::ValueOfFieldInteger), QVariant(value));
        const VelmoCall write = world().lastCall(VelmoId::WriteTable);
        // The write sets only the password, so it uses the table, row, field and value given for
        // the structure call.
        QCOMPARE(write.writtenNames(), QStringList{"Password"});
        QCOMPARE(write.input(VelmoId::Password), QVariant(TfmExtendedService::ServicePassword));
        QCOMPARE(tableValue(10, field), QVariant(quint32(value)));
        QCOMPARE(Driver().Password(), UserPassword);
        QVERIFY(allButtonsEnabled(m_page));
    }

    void passwordIsRestoredAfterAFailure_data()
    {
        QTest::addColumn<QString>("failing");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("GetFieldStruct") << "GetFieldStruct" << QStringList{"GetFieldStruct"};
        QTest::newRow("WriteTable") << "WriteTable" << QStringList{"GetFieldStruct", "WriteTable"};
    }

    void passwordIsRestoredAfterAFailure()
    {
        QFETCH(QString, failing);
        QFETCH(QStringList, calls);
        // findVelmoMember turns the method name into its id; result 93 fails the first call of
        // that method.
        world().scriptResults(findVelmoMember(failing)->id, {93});
        m_page->btnFNTimeout2->click();
        // A failed GetFieldStruct ends the sequence before any write.
        QCOMPARE(world().callNames(), calls);
        // The button would write 2, so the value 30 proves that nothing was written.
        QCOMPARE(tableValue(10, 10), QVariant(quint32(30))); // as it was
        QCOMPARE(Driver().Password(), UserPassword);
        // A device error is reported through the result code, not as an exception.
        QVERIFY(m_errors.isEmpty());
        QVERIFY(allButtonsEnabled(m_page));
    }

    void loggingSetting_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("code");
        // The trailing blank is part of the item text, which the typed text must match exactly.
        QTest::newRow("off") << "0 - Выключено " << 0 << 0;
        QTest::newRow("SD card") << "3 - На SD" << 3 << 0;
        // Text that matches no item sends -1 as the value, and the write then returns 51.
        QTest::newRow("typed, no item") << "5 - куда-то" << -1 << 51;
    }

    void loggingSetting()
    {
        QFETCH(QString, text);
        QFETCH(int, value);
        QFETCH(int, code);
        // The combo box is editable, so setCurrentText works both for item texts and for free
        // text.
        m_page->cbLogSettings->setCurrentText(text);
        m_page->btnWriteLogSettings->click();
        const VelmoCall structure = world().lastCall(VelmoId::GetFieldStruct);
        QCOMPARE(structure.input(VelmoId::FieldNumber), QVariant(15));
        QCOMPARE(structure.input(VelmoId::ValueOfFieldInteger), QVariant(value));
        QCOMPARE(world().lastCall(VelmoId::WriteTable).resultCode, code);
        QCOMPARE(Driver().Password(), UserPassword);
    }

    void loggingList()
    {
        QVERIFY(m_page->cbLogSettings->isEditable());
        QCOMPARE(m_page->cbLogSettings->currentIndex(), 0);
        QCOMPARE(m_page->cbLogSettings->count(), 4);
        QCOMPARE(m_page->cbLogSettings->itemText(1), QStringLiteral("1 - COM порт "));
    }

    void commands_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QByteArray>("bytes");
        // Each button sends one fixed six-byte command; the test compares the bytes exactly.
        QTest::newRow("DFU") << "btnDFUMode" << QByteArray::fromHex("FEED00000000");
        QTest::newRow("format SD") << "btnFormatSD" << QByteArray::fromHex("FE0400000000");
        QTest::newRow("last FD date") << "btnSetLastFDDate" << QByteArray::fromHex("FEE239000000");
        QTest::newRow("100 Mbit on") << "btnEnable100Mbit" << QByteArray::fromHex("FE0E01010000");
        QTest::newRow("100 Mbit off") << "btnDisable100Mbit" << QByteArray::fromHex("FE0E01000000");
        QTest::newRow("firmware version") << "btnFwVersion" << QByteArray::fromHex("FEEB00000000");
        QTest::newRow("ОСУ") << "btnOSUSupport" << QByteArray::fromHex("FE0F02000000");
    }

    void commands()
    {
        QFETCH(QString, button);
        QFETCH(QByteArray, bytes);
        m_page->findChild<QPushButton *>(button)->click();
        QCOMPARE(world().callNames(), QStringList{"ExchangeBytes"});
        QCOMPARE(sent(world().lastCall(VelmoId::ExchangeBytes)), bytes);
        QVERIFY(m_errors.isEmpty());
        QVERIFY(allButtonsEnabled(m_page));
    }

    void firmwareVersion_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("shown");
        // The page strips blanks and line ends around the text that follows the first two bytes of
        // the answer.
        QTest::newRow("blank and line feed around") << QByteArray::fromHex("FE0020312E300A") << "1.0";
        QTest::newRow("nothing after the code") << QByteArray::fromHex("FE00") << "";
        QTest::newRow("only blanks") << QByteArray::fromHex("FE0020200D0A") << "";
        // The length is given explicitly because the answer holds a zero byte, which would end a C
        // string.
        QTest::newRow("inner blanks stay") << QByteArray("\xFE\x00 v 2.1 \t\r\n", 12) << "v 2.1";
    }

    void firmwareVersion()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, shown);
        ::answer(TfmExtendedService::Command(0xEB), answer);
        m_page->edtFwVersion->setText(QStringLiteral("old"));
        m_page->btnFwVersion->click();
        QCOMPARE(m_page->edtFwVersion->text(), shown);
    }

    void osuSupport_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("shown");
        // The value starts at the third byte; 0, 1 and 0xFF have texts and are shown in hex, and
        // any other value is shown in decimal as unknown.
        QTest::newRow("0") << QByteArray::fromHex("FE0000") << "0x00, ФН поддерживает ОСУ, режим ОСУ не активен";
        QTest::newRow("1: the value byte is not trimmed") << QByteArray::fromHex("FE0001")
                                                          << "0x01, ФН поддерживает ОСУ и ОСУ активна";
        QTest::newRow("255") << QByteArray::fromHex("FE00FF") << "0xFF, ФН не поддерживает ОСУ";
        QTest::newRow("7") << QByteArray::fromHex("FE0007") << "7, Неизвестное значение";
        // Little-endian: bytes 02 01 make 0x0102, which is 258.
        QTest::newRow("two bytes, little-endian") << QByteArray::fromHex("FE000201") << "258, Неизвестное значение";
        // With no value byte the value reads as 0.
        QTest::newRow("no value byte") << QByteArray::fromHex("FE00") << "0x00, ФН поддерживает ОСУ, режим ОСУ не активен";
    }

    void osuSupport()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, shown);
        ::answer(TfmExtendedService::Command(0x0F, 2), answer);
        m_page->btnOSUSupport->click();
        QCOMPARE(m_page->edtOSUSupport->text(), shown);
    }

    void failedQueriesLeaveTheFieldsEmpty()
    {
        m_page->edtFwVersion->setText(QStringLiteral("old"));
        m_page->edtOSUSupport->setText(QStringLiteral("old"));
        ::answer(TfmExtendedService::Command(0xEB), QByteArray::fromHex("FE37312E30"));
        ::answer(TfmExtendedService::Command(0x0F, 2), QByteArray::fromHex("FE37FF"));
        m_page->btnFwVersion->click();
        m_page->btnOSUSupport->click();
        QCOMPARE(world().lastCall(VelmoId::ExchangeBytes).resultCode, 0x37);
        // On a failed query the field is cleared, so "old" does not stay, and no exception is
        // raised.
        QVERIFY(m_page->edtFwVersion->text().isEmpty());
        QVERIFY(m_page->edtOSUSupport->text().isEmpty());
        QVERIFY(m_errors.isEmpty());
        QVERIFY(allButtonsEnabled(m_page));
    }

    // The standard device answers both queries.
    void standardDevice()
    {
        // Without scripted answers the emulator's own replies are used.
        m_page->btnFwVersion->click();
        QCOMPARE(m_page->edtFwVersion->text(), QStringLiteral("2.1.5"));
        m_page->btnOSUSupport->click();
        QCOMPARE(m_page->edtOSUSupport->text(), QStringLiteral("0x00, ФН поддерживает ОСУ, режим ОСУ не активен"));
    }
};

QTEST_MAIN(TestFmExtendedService)
#include "tst_fmuextendedservice.moc"

// The raw command, error description and token pages.
#include "ExceptionGuard.h"
#include "PageTest.h"
#include "VelmoEmulator.h"
#include "fmuCommand.h"
#include "fmuDervalis.h"
#include "fmuLumo.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

using namespace PageTest;

namespace {

// The command texts the scan sent, in order.
QStringList sentCommands()
{
    // Reads the TransferBytes input of each recorded ExchangeBytes call as text, so tests compare
    // hex strings such as "00" and "FF".
    QStringList sent;
    for (const VelmoCall &c : world().calls(VelmoId::ExchangeBytes))
        sent << c.input(VelmoId::TransferBytes).toString();
    return sent;
}

} // namespace

class TestFmCommand : public QObject
{
    Q_OBJECT

    QStringList m_errors;

private Q_SLOTS:
    void initTestCase()
    {
        // Every error message goes into m_errors, which init clears, so a test can assert that
        // none was raised.
        setExceptionDisplay([this](const QString &message) { m_errors << message; });
    }

    void init()
    {
        resetDevice();
        m_errors.clear();
    }

    void sendShowsTheAnswerAlsoAfterAFailure_data()
    {
        QTest::addColumn<int>("code");
        QTest::newRow("ok") << 0;
        QTest::newRow("device error") << 55;
    }

    void sendShowsTheAnswerAlsoAfterAFailure()
    {
        QFETCH(int, code);
        TfmCommand page;
        page.show();
        QCOMPARE(page.edtTxData->text(), QStringLiteral("13 01 00 00 00"));
        page.edtTxData->setText(QStringLiteral("fc"));
        // The device answers FC 37 whether or not it returns code 55, and the page shows the
        // answer either way. The typed lowercase "fc" is passed as it is, with BinaryConversion 1
        // written before TransferBytes.
        script(VelmoId::ExchangeBytes, {{VelmoId::TransferBytes, "FC 37"}}, code);
        page.btnSend->click();
        const VelmoCall c = world().lastCall(VelmoId::ExchangeBytes);
        QCOMPARE(c.writtenNames(), (QStringList{"BinaryConversion", "TransferBytes"}));
        QCOMPARE(c.input(VelmoId::BinaryConversion), QVariant(1));
        QCOMPARE(c.input(VelmoId::TransferBytes), QVariant("fc"));
        QCOMPARE(page.edtRxData->text(), QStringLiteral("FC 37"));
        QVERIFY(allButtonsEnabled(&page));
        QVERIFY(m_errors.isEmpty());
    }

    // Codes answered 55 are listed; 16h is never sent; other device errors do not stop the scan.
    void scanListsUnsupportedCodes()
    {
        device([](EmulatedDevice &d) {
            // Only 10h and A0h end up listed, so the answer set up for 20h does not count as
            // unsupported. The 256 codes minus 16h make the 255 sends from 00 to FF.
            d.exchangeAnswers.insert(QByteArray::fromHex("10"), QByteArray::fromHex("1037"));
            d.exchangeAnswers.insert(QByteArray::fromHex("A0"), QByteArray::fromHex("A037"));
            d.exchangeAnswers.insert(QByteArray::fromHex("20"), QByteArray::fromHex("2033"));
        });
        TfmCommand page;
        page.show();
        page.btnUnsupported->click();
        QCOMPARE(memoLines(page.memOut), (QStringList{"Неподдерживаемые команды", "10", "A0"}));
        const QStringList sent = sentCommands();
        QCOMPARE(sent.size(), 255);
        QVERIFY(!sent.contains("16"));
        QCOMPARE(sent.first(), QStringLiteral("00"));
        QCOMPARE(sent.last(), QStringLiteral("FF"));
        QVERIFY(allButtonsEnabled(&page));
    }

    void scanStopsAtTheFirstNegativeResult()
    {
        // Results are taken per send in order: 01 answers 55 and is listed. The -1 on the sixth
        // send, code 05, stops the scan and is printed as its 32-bit hex FFFFFFFF.
        world().scriptResults(VelmoId::ExchangeBytes, {0, 55, 0, 0, 0, -1});
        TfmCommand page;
        page.show();
        page.btnUnsupported->click();
        QCOMPARE(memoLines(page.memOut), (QStringList{"Неподдерживаемые команды", "01", "Error: FFFFFFFF"}));
        QCOMPARE(sentCommands(), (QStringList{"00", "01", "02", "03", "04", "05"}));
        QVERIFY(allButtonsEnabled(&page));
    }

    void pingShowsTheTimeUnsigned()
    {
        TfmCommand page;
        page.show();
        page.edtURL->setText(QStringLiteral("127.0.0.1"));
        // A ping time of -1 is shown as the unsigned 32-bit value 4294967295, that is 2^32 − 1.
        script(VelmoId::Ping, {{VelmoId::PingResult, 3}, {VelmoId::PingTime, -1}});
        page.btnPing->click();
        QCOMPARE(world().lastCall(VelmoId::Ping).input(VelmoId::URL), QVariant("127.0.0.1"));
        QCOMPARE(page.edtPingResult->text(), QStringLiteral("3"));
        QCOMPARE(page.edtPingTime->text(), QStringLiteral("4294967295"));

        // A failed ping leaves the fields as they were.
        script(VelmoId::Ping, {{VelmoId::PingResult, 7}, {VelmoId::PingTime, 9}}, -1);
        page.btnPing->click();
        QCOMPARE(page.edtPingResult->text(), QStringLiteral("3"));
        QCOMPARE(page.edtPingTime->text(), QStringLiteral("4294967295"));
        QVERIFY(allButtonsEnabled(&page));
    }

    void errorDescription()
    {
        TfmDervalis page;
        page.show();
        page.seErrorCode->setValue(55);
        page.btnReadErrorDescription->click();
        // The page sends the spin box's code and shows the emulator's own description for 55. A
        // read that fails with 51 keeps that text instead of showing "other".
        QCOMPARE(world().lastCall(VelmoId::ReadErrorDescription).input(VelmoId::ErrorCode), QVariant(55));
        const QString text = EmulatedDevice::errorDescription(55);
        QCOMPARE(page.edtDescription->text(), text);

        script(VelmoId::ReadErrorDescription, {{VelmoId::ErrorDescription, "other"}}, 51);
        page.btnReadErrorDescription->click();
        QCOMPARE(page.edtDescription->text(), text);
        QVERIFY(allButtonsEnabled(&page));
    }

    void tokenIsShownWhateverTheResult()
    {
        TfmLumo page;
        page.show();
        page.edtToken->setText(QStringLiteral("old"));
        page.btnGenerateToken->click();
        // The token is shown even when generation returns -1, unlike the ping and error
        // description fields, which keep their old text on failure.
        QCOMPARE(page.edtToken->text(), QStringLiteral("LUMO-0001"));

        script(VelmoId::GenerateLumoToken, {{VelmoId::Token, "partial"}}, -1);
        page.btnGenerateToken->click();
        QCOMPARE(page.edtToken->text(), QStringLiteral("partial"));
        QVERIFY(allButtonsEnabled(&page));
    }
};

QTEST_MAIN(TestFmCommand)
#include "tst_fmucommand.moc"

/*
 * Drives the marking-code page TfmFNKTN through its widgets against the emulated device and checks
 * what the FNSendItemCodeData call received. Each test starts from init, which resets the device,
 * opens a receipt with one item and shows a fresh page; cleanup deletes it. selectType picks a
 * marking type by its item data. Most tests then fill the barcode memo, click the send button and
 * read the last logged call from world(). Any exception the page reports fails the running test.
 */
#include "ExceptionGuard.h"
#include "PageTest.h"
#include "TempHome.h"
#include "fmuFNKTN.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

using namespace PageTest;

class TestFmFNKTN : public QObject
{
    Q_OBJECT

    TempHome m_home;
    // Created in init and deleted in cleanup, so each test function gets a fresh page.
    TfmFNKTN *m_page = nullptr;

    // Chooses the combo entry whose item data equals code, then asserts that the choice took
    // effect.
    void selectType(int code)
    {
        m_page->cbMarkingType->setCurrentIndex(m_page->cbMarkingType->findData(code));
        QCOMPARE(m_page->cbMarkingType->currentData().toInt(), code);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        // Any exception the page shows fails the current test at once, so a test passes only if
        // the page raised nothing.
        setExceptionDisplay([](const QString &message) { QFAIL(qPrintable(message)); });
    }

    void init()
    {
        resetDevice();
        // The open receipt with one item gives the sent code a position to attach to;
        // hexOfOtherTypes reads its tags back.
        device([](EmulatedDevice &d) {
            d.receipt.open = true;
            d.receipt.items.append(EmuReceiptItem());
        });
        m_page = new TfmFNKTN;
        m_page->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_page));
    }

    void cleanup()
    {
        delete m_page;
        m_page = nullptr;
    }

    void gtinOnlyForDataMatrix()
    {
        // A fresh page starts on type 0 with GTIN disabled; only type 17485 enables it.
        QCOMPARE(m_page->cbMarkingType->currentData().toInt(), 0);
        QVERIFY(!m_page->edtGTIN->isEnabled());
        QCOMPARE(m_page->lblDataInfo->text(), QStringLiteral("Массив информации шк товара. Длина до 30 байт"));
        selectType(17485);
        QVERIFY(m_page->edtGTIN->isEnabled());
        QCOMPARE(m_page->lblDataInfo->text(), QStringLiteral("Серийный номер (и GTIN)"));
        selectType(21062);
        QVERIFY(!m_page->edtGTIN->isEnabled());
    }

    // The line break in the memo is dropped, so "46012345\n67890" arrives as "4601234567890". Only
    // MarkingType and BarCode are written, although GTIN was filled in.
    void linesSentAsOneCode()
    {
        selectType(17677);
        m_page->memBarcode->setPlainText("46012345\n67890");
        m_page->edtGTIN->setText("04601234567890");
        m_page->btnFNSendItemCodeData->click();
        const VelmoCall c = world().lastCall(VelmoId::FNSendItemCodeData);
        QCOMPARE(c.writtenNames(), (QStringList{"MarkingType", "BarCode"}));
        QCOMPARE(c.input(VelmoId::BarCode).toString(), QStringLiteral("4601234567890"));
        QCOMPARE(c.input(VelmoId::MarkingType).toInt(), 17677);
        QCOMPARE(c.resultCode, 0);
    }

    void dataMatrixGoesAsSerialAndGTIN_data()
    {
        QTest::addColumn<bool>("hex");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("serial");
        QTest::newRow("text") << false << "5NaLb\nV" << "5NaLbV";
        QTest::newRow("hex") << true << "35 4E C0" << QString::fromUtf8("5NА"); // C0 is А in code page 1251
    }

    // For type 17485 the memo text becomes SerialNumber with line breaks removed, and GTIN goes
    // separately. Neither barcode field is written.
    void dataMatrixGoesAsSerialAndGTIN()
    {
        QFETCH(bool, hex);
        QFETCH(QString, text);
        QFETCH(QString, serial);
        selectType(17485);
        (hex ? m_page->rbHEX : m_page->rbASCII)->setChecked(true);
        m_page->memBarcode->setPlainText(text);
        m_page->edtGTIN->setText("04650117240408");
        m_page->btnFNSendItemCodeData->click();
        const VelmoCall c = world().lastCall(VelmoId::FNSendItemCodeData);
        QCOMPARE(c.input(VelmoId::SerialNumber).toString(), serial);
        QCOMPARE(c.input(VelmoId::GTIN).toString(), QStringLiteral("04650117240408"));
        QVERIFY(!c.writtenIds().contains(VelmoId::BarCode));
        QVERIFY(!c.writtenIds().contains(VelmoId::BarcodeHex));
    }

    // In HEX mode the line break is removed but the space inside a line is kept, giving "01 0203".
    // The tag stored on the item ends with the bytes 01 02 03.
    void hexOfOtherTypes()
    {
        selectType(0);
        m_page->rbHEX->setChecked(true);
        m_page->memBarcode->setPlainText("01 02\n03");
        m_page->btnFNSendItemCodeData->click();
        const VelmoCall c = world().lastCall(VelmoId::FNSendItemCodeData);
        QCOMPARE(c.writtenNames(), (QStringList{"MarkingType", "BarcodeHex"}));
        QCOMPARE(c.input(VelmoId::BarcodeHex).toString(), QStringLiteral("01 0203"));
        // The item carries the code behind its type.
        const QByteArray value = device([](EmulatedDevice &d) {
            return d.receipt.items.last().tags.last().value.toByteArray();
        });
        QCOMPARE(value, QByteArray::fromHex("0000010203"));
    }

    // The scripted result 94 reaches the log without the page raising an exception, which would
    // fail the test. All buttons are enabled again afterwards.
    void failureLeftToThePanel()
    {
        script(VelmoId::FNSendItemCodeData, {}, 94);
        m_page->btnFNSendItemCodeData->click();
        QCOMPARE(world().lastCall().resultCode, 94);
        QVERIFY(allButtonsEnabled(m_page));
    }
};

QTEST_MAIN(TestFmFNKTN)
#include "tst_fmufnktn.moc"

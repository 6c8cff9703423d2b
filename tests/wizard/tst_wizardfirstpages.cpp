// The first pages of every road: the connection page's next page, the port-type page (the
// driver's password, the road by port kind) and the job page (the jobs the device offers, the
// road of each job), each without the wizard's window.

#include "ExceptionGuard.h"
#include "Exceptions.h"
#include "WizardTest.h"
#include "fmuConnectDevice.h"
#include "fmuSearchDevice.h"
#include "fmuSelectPortType.h"
#include "fmuSelectWorkType.h"
#include "untWizardDriver.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QtTest>

using namespace WizardTest;

// Each test runs against one fake frame and one list of messages; init clears both before every
// test, so frame calls or messages from one test never reach the next.
class WizardFirstPagesTest : public QObject
{
    Q_OBJECT
    FakeFrame m_frame;
    // Gets each message the exception display would show, so a test can check what was shown
    // without a dialog.
    QStringList m_messages;

private Q_SLOTS:
    void initTestCase()
    {
        // Installed once for the whole run; the lambda captures this, so every displayed message
        // lands in this object's m_messages.
        setExceptionDisplay([this](const QString &message) { m_messages << message; });
    }

    void init()
    {
        // A fresh FakeFrame drops the calls recorded by the previous test before its address is
        // handed to resetWizard.
        m_frame = FakeFrame();
        resetWizard(&m_frame);
        m_messages.clear();
        GetDriver();
    }

    void connectionPageLeadsToThePortType()
    {
        TfmConnectDevice page;
        page.FormShow();
        // Showing the connection page must make exactly one frame call, enabling "Далее >"; any
        // extra call fails the comparison.
        QCOMPARE(m_frame.calls, QStringList{"EnableNext 1"});
        page.Next();
        QCOMPARE(Controller().NextPageClass, &TfmSelectPortType::staticMetaObject);
        QCOMPARE(page.lbl1->text(), QStringLiteral("1. Подключите устройство к  ПК\n2. Включите устройство, дождитесь "
                                                   "звукового сигнала\n3. Нажмите \"Далее\""));
    }

    // The edit shows the driver's password once shown, not the form's default.
    void portTypeShowsTheDriversPassword()
    {
        TfmSelectPortType page;
        // Before FormShow the edit holds the form's default, 57; the driver's value, 30 here,
        // appears only once FormShow runs.
        QCOMPARE(page.edtSysAdminPassword->text(), QStringLiteral("57"));
        QCOMPARE(page.listBox->count(), 2);
        Driver().setSysAdminPassword(30);
        page.FormShow();
        QCOMPARE(page.edtSysAdminPassword->text(), QStringLiteral("30"));
        QCOMPARE(page.listBox->currentRow(), 0);
    }

    void portTypeNext_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("com");
        QTest::addColumn<QString>("next");
        QTest::newRow("COM port") << 0 << true << "TfmSearchDevice";
        QTest::newRow("TCP") << 1 << false << "TfmTCPParams";
    }

    void portTypeNext()
    {
        QFETCH(int, row);
        QFETCH(bool, com);
        QFETCH(QString, next);
        TfmSelectPortType page;
        page.FormShow();
        page.listBox->setCurrentRow(row);
        // The spaces around 1234 check that Next trims the text before converting it; both the
        // system administrator password and the password then read 1234.
        page.edtSysAdminPassword->setText(QStringLiteral(" 1234 "));
        page.Next();
        QCOMPARE(Driver().SysAdminPassword(), 1234);
        QCOMPARE(Driver().Password(), 1234);
        // Row 0 sets IsComConnection and leads to TfmSearchDevice; row 1 clears it and leads to
        // TfmTCPParams.
        QCOMPARE(Controller().IsComConnection, com);
        QCOMPARE(QString::fromLatin1(Controller().NextPageClass->className()), next);
    }

    void portTypePasswordNotANumber()
    {
        TfmSelectPortType page;
        Driver().setSysAdminPassword(30);
        page.FormShow();
        // NextPageClass is set to a known class first, so the test can see that Next left it
        // untouched when "5x7" raised EConvertError; the driver's password also stays 30.
        Controller().NextPageClass = &TfmConnectDevice::staticMetaObject;
        page.edtSysAdminPassword->setText(QStringLiteral("5x7"));
        QVERIFY_THROWS_EXCEPTION(EConvertError, page.Next());
        QCOMPARE(Controller().NextPageClass, &TfmConnectDevice::staticMetaObject);
        QCOMPARE(Driver().SysAdminPassword(), 30);
    }

    void doubleClickMovesOn()
    {
        TfmSelectPortType page;
        page.show();
        page.FormShow();
        // Two ways reach Next: the list's double-click signal for item 1 and a real mouse
        // double-click on the page at (5, 5); the frame must record Next once for each.
        emit page.listBox->itemDoubleClicked(page.listBox->item(1));
        QTest::mouseDClick(&page, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(m_frame.calls.filter(QStringLiteral("Next")), QStringList({"Next", "Next"}));
    }

    void jobs_data()
    {
        QTest::addColumn<int>("ofdTable");
        QTest::addColumn<int>("rows");
        QTest::newRow("no OFD table") << 0 << 5;
        QTest::newRow("OFD table 19") << 19 << 6;
    }

    // The OFD connection job is offered only where the device has the OFD table.
    void jobs()
    {
        QFETCH(int, ofdTable);
        QFETCH(int, rows);
        // Parameter 73 is the one the job page reads (its number is checked below). A value of 0
        // gives five rows; 19 adds the sixth row, "Настройка связи с ОФД", and sets OFDEnabled.
        setModelParam(73, ofdTable);
        TfmConnectDevice start;
        // The frame's current page is the connection page, so FormShow links it as the job page's
        // PrevPage, which is checked below.
        m_frame.page = &start;
        m_frame.pageClass = &TfmConnectDevice::staticMetaObject;
        Controller().KKTName = QStringLiteral("ККТ (эмулятор)");
        Controller().KKTSN = QStringLiteral("0000000000001234");
        // INN and FirstTime are filled before FormShow so the test can show that INN is cleared
        // while FirstTime stays true.
        Controller().RegParams.INN = QStringLiteral("7707083893");
        Controller().RegParams.FirstTime = true;
        TfmSelectWorkType page;
        page.FormShow();
        QCOMPARE(page.listBox->count(), rows);
        QCOMPARE(Controller().RegParams.OFDEnabled, rows == 6);
        QCOMPARE(page.listBox->item(4)->text(), QStringLiteral("Закрытие архива ФН"));
        if (rows == 6)
            QCOMPARE(page.listBox->item(5)->text(), QStringLiteral("Настройка связи с ОФД"));
        QCOMPARE(page.listBox->currentRow(), 0);
        QCOMPARE(page.PrevPage, &start);
        QCOMPARE(page.lblDevice->text(), QStringLiteral("ККТ (эмулятор), зав. номер 0000000000001234"));
        // Each job starts from the values not set; the kind of the last job stays.
        QVERIFY(Controller().RegParams.INN.isEmpty());
        QVERIFY(Controller().RegParams.FirstTime);
        // Exactly two driver calls are expected: the parameter read, then Disconnect.
        QCOMPARE(world().callNames(), QStringList({"ReadModelParamValue", "Disconnect"}));
        QCOMPARE(world().lastCall(VelmoId::ReadModelParamValue).input(VelmoId::ModelParamNumber), QVariant(73));
        // Shown again: the list is filled anew.
        page.FormShow();
        QCOMPARE(page.listBox->count(), rows);
    }

    // A failed read of the parameter raises after the fixed rows, and the driver is let go.
    void jobsWithADriverError()
    {
        TfmSelectWorkType page;
        // The read is scripted to fail with -30. The message must start "Ошибка -30, ", and the
        // five fixed rows are already in the list when it raises.
        script(VelmoId::ReadModelParamValue, {}, -30);
        try {
            page.FormShow();
            QFAIL("no exception");
        } catch (const Exception &e) {
            QVERIFY2(e.message().startsWith(QStringLiteral("Ошибка -30, ")), qPrintable(e.message()));
        }
        QCOMPARE(page.listBox->count(), 5);
        // Even after the failure, Disconnect is the last driver call and the device label stays
        // empty.
        QCOMPARE(world().callNames().last(), QStringLiteral("Disconnect"));
        QVERIFY(page.lblDevice->text().isEmpty());
    }

    void jobNext_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("q8");
        QTest::addColumn<QString>("next");
        QTest::addColumn<bool>("firstTime");
        QTest::addColumn<bool>("newFN");
        QTest::addColumn<bool>("ofdMode");
        // Each row gives a list row, Q8 mode, the next page class, and FirstTime, NewFN and
        // IsOFDSettingMode after Next. For example, row 1 with Q8 leads to TfmKKTParamsQ8 and
        // clears both flags, while row 2 keeps NewFN true.
        QTest::newRow("registration") << 0 << false << "TFmCheckStatusBeforeRegistration" << true << true << false;
        QTest::newRow("registration Q8") << 0 << true << "TFmCheckStatusBeforeRegistration" << true << true << false;
        QTest::newRow("re-registration") << 1 << false << "TFmCheckStatusBeforeReRegistration" << false << false << false;
        QTest::newRow("re-registration Q8") << 1 << true << "TfmKKTParamsQ8" << false << false << false;
        QTest::newRow("new storage") << 2 << false << "TFmCheckStatusBeforeReRegistration" << false << true << false;
        QTest::newRow("new storage Q8") << 2 << true << "TfmKKTParamsQ8" << false << true << false;
        QTest::newRow("settlement report") << 3 << false << "TfmCalculationStateReport" << true << true << false;
        QTest::newRow("closing the archive") << 4 << false << "TFmCheckStatusBeforeCloseFN" << true << true << false;
        QTest::newRow("OFD connection") << 5 << false << "TfmOFDParams" << true << true << true;
    }

    void jobNext()
    {
        QFETCH(int, row);
        QFETCH(bool, q8);
        QFETCH(QString, next);
        QFETCH(bool, firstTime);
        QFETCH(bool, newFN);
        QFETCH(bool, ofdMode);
        TfmSelectWorkType page;
        page.FormShow();
        Controller().Q8Mode = q8;
        // All three flags start true so each row shows which ones Next clears; only row 5 leaves
        // IsOFDSettingMode true.
        Controller().IsOFDSettingMode = true;
        // What the jobs without a kind of their own leave as it was.
        Controller().RegParams.FirstTime = true;
        Controller().RegParams.NewFN = true;
        page.listBox->setCurrentRow(row);
        page.Next();
        QCOMPARE(QString::fromLatin1(Controller().NextPageClass->className()), next);
        QCOMPARE(Controller().RegParams.FirstTime, firstTime);
        QCOMPARE(Controller().RegParams.NewFN, newFN);
        QCOMPARE(Controller().IsOFDSettingMode, ofdMode);
    }

    void jobNextWithNoRowKeepsTheNextPage()
    {
        TfmSelectWorkType page;
        page.FormShow();
        // Row -1 means nothing is selected; Next must then leave NextPageClass at the value set
        // just before it.
        page.listBox->setCurrentRow(-1);
        Controller().NextPageClass = &TfmConnectDevice::staticMetaObject;
        page.Next();
        QCOMPARE(Controller().NextPageClass, &TfmConnectDevice::staticMetaObject);
    }
};

// QTEST_MAIN builds the application and runs each private slot as a test, calling init before each
// one.
QTEST_MAIN(WizardFirstPagesTest)
#include "tst_wizardfirstpages.moc"

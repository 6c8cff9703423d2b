// The small service pages: date and time, programming, resets, cash drawer, authorisation and
// restart.
#include "ExceptionGuard.h"
#include "PageTest.h"
#include "TempHome.h"
#include "VelmoEmulator.h"
#include "fmuAuthKey.h"
#include "fmuCashDrawer.h"
#include "fmuDateTime.h"
#include "fmuReboot.h"
#include "fmuResetSettings.h"
#include "fmuWriteSerial.h"
#include "untDriver.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>

#include <functional>
#include <memory>

using namespace PageTest;

namespace {

// Maps a class name to a factory, so the data-driven buttons test can name its page as a string. A
// name missing from the table gives an empty std::function, and calling that throws
// std::bad_function_call.
std::unique_ptr<TPage> createPage(const QString &name)
{
    static const QHash<QString, std::function<TPage *()>> pages{
        {QStringLiteral("TfmDateTime"), [] { return new TfmDateTime; }},
        {QStringLiteral("TfmWriteSerial"), [] { return new TfmWriteSerial; }},
        {QStringLiteral("TfmResetSettings"), [] { return new TfmResetSettings; }},
        {QStringLiteral("TfmCashDrawer"), [] { return new TfmCashDrawer; }},
        {QStringLiteral("TfmAuthKey"), [] { return new TfmAuthKey; }},
        {QStringLiteral("TfmReboot"), [] { return new TfmReboot; }},
    };
    // The unique_ptr owns the page, so each pass of the buttons loop deletes its page before
    // building the next.
    return std::unique_ptr<TPage>(pages.value(name)());
}

// Puts a value into the page's control of that name, as a user would leave it.
void setControl(QWidget *page, const QString &name, const QVariant &value)
{
    QWidget *control = page->findChild<QWidget *>(name);
    QVERIFY2(control, qPrintable(name));
    // A combo box is set by index, so its rows give an int rather than item text.
    if (auto *edit = qobject_cast<QLineEdit *>(control))
        edit->setText(value.toString());
    else if (auto *spin = qobject_cast<QSpinBox *>(control))
        spin->setValue(value.toInt());
    else if (auto *combo = qobject_cast<QComboBox *>(control))
        combo->setCurrentIndex(value.toInt());
    else if (auto *date = qobject_cast<QDateEdit *>(control))
        date->setDate(value.toDate());
    else if (auto *time = qobject_cast<QTimeEdit *>(control))
        time->setTime(value.toTime());
    else
        QFAIL(qPrintable(name));
}

// The properties a call was given, in the order the page set them: "Name=value".
QStringList written(const VelmoCall &call)
{
    QStringList list;
    // Each entry of call.written becomes "Name=value" through velmoMember, for example
    // "DrawerNumber=1", keeping the order the page wrote them.
    for (const auto &[id, value] : call.written)
        list << QString(velmoMember(id).name) + QLatin1Char('=') + value.toString();
    return list;
}

// 32 hex digits. authorisationKeyIsWrittenOnce shows that a shorter key is refused.
const QString Key = QStringLiteral("00112233445566778899AABBCCDDEEFF");

} // namespace

class TestFmServicePages : public QObject
{
    Q_OBJECT

    TempHome m_home;
    // Filled by the exception display set in initTestCase and cleared in init.
    QStringList m_errors;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        setExceptionDisplay([this](const QString &message) { m_errors << message; });
    }

    void init()
    {
        // No page is created here. Each test builds its own, and buttons resets the device again
        // on every pass.
        resetDevice();
        m_errors.clear();
    }

    void buttons_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QVariantMap>("controls");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("properties");
        QTest::addColumn<QString>("method");

        const QDate date(2026, 3, 5);
        const QTime time(13, 45, 7);
        // The date goes to the device as a date-time at midnight.
        QTest::newRow("set date") << "TfmDateTime" << QVariantMap{{"dtpDate", date}} << "btnSetDate"
                                  << QStringList{"Date=2026-03-05T00:00:00.000"} << "SetDate";
        QTest::newRow("confirm date") << "TfmDateTime" << QVariantMap{{"dtpDate", date}} << "btnConfirmDate"
                                      << QStringList{"Date=2026-03-05T00:00:00.000"} << "ConfirmDate";
        // The time goes as a date-time on the fixed day 1899-12-30; setCurrentDateAndTime checks
        // the same day.
        QTest::newRow("set time") << "TfmDateTime" << QVariantMap{{"dtpTime", time}} << "btnSetTime"
                                  << QStringList{"Time=1899-12-30T13:45:07.000"} << "SetTime";
        QTest::newRow("serial number") << "TfmWriteSerial" << QVariantMap{{"edtSerialNumber", "0012345678"}}
                                       << "btnSetSerialNumber" << QStringList{"SerialNumber=0012345678"}
                                       << "SetSerialNumber";
        // Index 0 writes false and index 1 writes true.
        QTest::newRow("no decimals") << "TfmWriteSerial" << QVariantMap{{"cbPointPosition", 0}} << "btnSetPointPosition"
                                     << QStringList{"PointPosition=false"} << "SetPointPosition";
        QTest::newRow("two decimals") << "TfmWriteSerial" << QVariantMap{{"cbPointPosition", 1}}
                                      << "btnSetPointPosition" << QStringList{"PointPosition=true"}
                                      << "SetPointPosition";
        // " 0 " arrives as 0, so the text is trimmed before it is written. The old password is
        // written before the new one.
        QTest::newRow("service-centre password")
            << "TfmWriteSerial" << QVariantMap{{"edtSCPassword", " 0 "}, {"edtNewSCPassword", "12345678"}}
            << "btnSetSCPassword" << QStringList{"SCPassword=0", "NewSCPassword=12345678"} << "SetSCPassword";
        // These rows write no property; the call alone does the work.
        QTest::newRow("technological reset") << "TfmResetSettings" << QVariantMap{} << "btnResetSettings"
                                             << QStringList{} << "ResetSettings";
        QTest::newRow("general clearing") << "TfmResetSettings" << QVariantMap{} << "btnResetSummary" << QStringList{}
                                          << "ResetSummary";
        QTest::newRow("EEPROM") << "TfmResetSettings" << QVariantMap{} << "btnInitEEPROM" << QStringList{}
                                << "InitEEPROM";
        QTest::newRow("drawer") << "TfmCashDrawer" << QVariantMap{{"seDrawerNumber", 1}} << "btnOpenDrawer"
                                << QStringList{"DrawerNumber=1"} << "OpenDrawer";
        QTest::newRow("write key") << "TfmAuthKey" << QVariantMap{{"edtAuthKey", Key}} << "btnWriteAuthKey"
                                   << QStringList{"AuthKey=" + Key} << "WriteAuthKey";
        QTest::newRow("rewrite key") << "TfmAuthKey" << QVariantMap{{"edtAuthKey", Key}} << "btnRewriteAuthKey"
                                     << QStringList{"AuthKey=" + Key} << "RewriteAuthKey";
        // An empty key is still written, as an empty value, not skipped.
        QTest::newRow("empty key is sent empty") << "TfmAuthKey" << QVariantMap{{"edtAuthKey", ""}}
                                                 << "btnWriteAuthKey" << QStringList{"AuthKey="} << "WriteAuthKey";
        // Reset ignores the key field and writes nothing before its call.
        QTest::newRow("reset key") << "TfmAuthKey" << QVariantMap{{"edtAuthKey", Key}} << "btnResetAuthKey"
                                   << QStringList{} << "ResetAuthKey";
        QTest::newRow("restart") << "TfmReboot" << QVariantMap{} << "btnRebootKKT" << QStringList{} << "RebootKKT";
    }

    // Each button sets its properties in order and makes its one call; whatever the result, the
    // buttons come back and nothing is shown but the information panel.
    void buttons()
    {
        QFETCH(QString, page);
        QFETCH(QVariantMap, controls);
        QFETCH(QString, button);
        QFETCH(QStringList, properties);
        QFETCH(QString, method);

        // Each row runs twice, once with the default answer and once with result 94. Both passes
        // must leave the same single call and the same properties, with every button enabled
        // again.
        for (const int code : {0, 94}) {
            resetDevice();
            std::unique_ptr<TPage> p = createPage(page);
            p->show();
            for (auto it = controls.cbegin(); it != controls.cend(); ++it)
                setControl(p.get(), it.key(), it.value());
            // The method name must exist in the member table; its id is used both to script the
            // failure and to fetch the recorded call.
            const int id = findVelmoMember(method)->id;
            if (code != 0)
                world().scriptResults(id, {code});
            p->findChild<QPushButton *>(button)->click();
            QCOMPARE(world().callNames(), QStringList{method});
            QCOMPARE(written(world().lastCall(id)), properties);
            QVERIFY(allButtonsEnabled(p.get()));
        }
        // Checked after both passes, so neither the success nor the failure may show a message.
        QVERIFY(m_errors.isEmpty());
    }

    void nonIntegerPasswordIsRefusedBeforeAnyCall_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("newPassword");
        QTest::addColumn<QString>("shown");
        // Each message quotes the offending text. "99999999999" is beyond 32 bits, since it is
        // larger than 4294967295, and an empty field is refused like any other non-number.
        QTest::newRow("password") << "12a" << "1" << "\"12a\" не является целым числом";
        QTest::newRow("new password") << "0" << "" << "\"\" не является целым числом";
        QTest::newRow("beyond 32 bits") << "0" << "99999999999" << "\"99999999999\" не является целым числом";
    }

    void nonIntegerPasswordIsRefusedBeforeAnyCall()
    {
        QFETCH(QString, password);
        QFETCH(QString, newPassword);
        QFETCH(QString, shown);
        TfmWriteSerial page;
        page.show();
        page.edtSCPassword->setText(password);
        page.edtNewSCPassword->setText(newPassword);
        page.btnSetSCPassword->click();
        QCOMPARE(m_errors, QStringList{shown});
        // No call at all: both fields are checked before the page talks to the device.
        QVERIFY(world().callNames().isEmpty());
        QVERIFY(allButtonsEnabled(&page));
    }

    void programmingDefaults()
    {
        TfmWriteSerial page;
        // The serial field starts as "0" and takes up to 16 characters; the password fields take
        // up to 100.
        QCOMPARE(page.edtSerialNumber->text(), QStringLiteral("0"));
        QCOMPARE(page.edtSerialNumber->maxLength(), 16);
        QCOMPARE(page.cbPointPosition->currentIndex(), 0);
        QCOMPARE(page.edtSCPassword->maxLength(), 100);
        QCOMPARE(page.edtSCPassword->text(), QString::number(TfmWriteSerial::DefaultSCPassword));
        QCOMPARE(page.edtNewSCPassword->text(), QString::number(TfmWriteSerial::DefaultSCPassword));
        // With the defaults the device takes the password.
        page.btnSetSCPassword->click();
        QCOMPARE(world().lastCall(VelmoId::SetSCPassword).resultCode, 0);
    }

    void writtenSerialNumberIsReadBack()
    {
        TfmWriteSerial page;
        page.edtSerialNumber->setText(QStringLiteral("0012345678"));
        page.btnSetSerialNumber->click();
        QCOMPARE(world().lastCall(VelmoId::SetSerialNumber).resultCode, 0);
        // The serial is read back through the driver directly, not through the page, so the check
        // covers what the device stored.
        TDriver &d = Driver();
        QCOMPARE(d.ReadSerialNumber(), 0);
        QCOMPARE(d.SerialNumber(), QStringLiteral("0012345678"));
    }

    // The pickers' values go to the device as shown: the date once confirmed, the time at once.
    void dateAndTimeAsShown()
    {
        TfmDateTime page;
        page.show();
        // Forty days ahead keeps the date apart from today, so the clock check sees the page's
        // value and not an unchanged clock.
        const QDate date = QDate::currentDate().addDays(40);
        page.dtpDate->setDate(date);
        page.dtpTime->setTime(QTime(3, 4, 5));
        page.btnSetDate->click();
        page.btnConfirmDate->click();
        page.btnSetTime->click();
        QCOMPARE(world().callNames(), (QStringList{"SetDate", "ConfirmDate", "SetTime"}));
        QCOMPARE(world().lastCall(VelmoId::ConfirmDate).resultCode, 0);
        const QDateTime clock = device([](EmulatedDevice &d) { return d.clock(); });
        QCOMPARE(clock.date(), date);
        // Two seconds of slack allow for time passing between setting the clock and reading it.
        QVERIFY(qAbs(clock.time().secsTo(QTime(3, 4, 5))) <= 2);
    }

    void confirmingAnotherDateFails()
    {
        TfmDateTime page;
        page.dtpDate->setDate(QDate(2030, 1, 2));
        page.btnSetDate->click();
        page.dtpDate->setDate(QDate(2030, 1, 3));
        page.btnConfirmDate->click();
        QVERIFY(world().lastCall(VelmoId::ConfirmDate).resultCode != 0);
        // The date set but not confirmed leaves the clock offset at 0, so SetDate alone does not
        // move the clock.
        QCOMPARE(device([](EmulatedDevice &d) { return d.service.clockOffsetSecs; }), 0);
    }

    void currentButtonsFillThePickersWithoutACall()
    {
        TfmDateTime page;
        page.dtpDate->setDate(QDate(2001, 2, 3));
        page.dtpTime->setTime(QTime(0, 0, 1));
        page.btnCurrentDate->click();
        page.btnCurrentTime->click();
        QCOMPARE(page.dtpDate->date(), QDate::currentDate());
        QVERIFY(qAbs(page.dtpTime->time().secsTo(QTime::currentTime())) <= 2);
        // Both buttons fill the pickers from the computer's clock without touching the device.
        QVERIFY(world().callNames().isEmpty());
    }

    void setCurrentDateAndTime()
    {
        TfmDateTime page;
        page.dtpDate->setDate(QDate(2001, 2, 3)); // the pickers play no part
        page.btnSetCurrentDateTime->click();
        QCOMPARE(world().callNames(), (QStringList{"SetDate", "ConfirmDate", "SetTime"}));
        // DateValue turns today's date into the date-time that both SetDate and ConfirmDate must
        // receive.
        const QDateTime today = TfmDateTime::DateValue(QDate::currentDate());
        QCOMPARE(written(world().lastCall(VelmoId::SetDate)), QStringList{"Date=" + today.toString(Qt::ISODateWithMs)});
        QCOMPARE(written(world().lastCall(VelmoId::ConfirmDate)),
                 QStringList{"Date=" + today.toString(Qt::ISODateWithMs)});
        const QDateTime time = world().lastCall(VelmoId::SetTime).input(VelmoId::Time).toDateTime();
        QCOMPARE(time.date(), QDate(1899, 12, 30));
        QVERIFY(qAbs(time.time().secsTo(QTime::currentTime())) <= 2);
        // The time is sent with its milliseconds dropped, on the same fixed day as the set time
        // row.
        QCOMPARE(time.time().msec(), 0);
        QVERIFY(allButtonsEnabled(&page));
    }

    void setCurrentDateAndTimeStopsAtTheFirstFailure_data()
    {
        QTest::addColumn<QString>("failing");
        QTest::addColumn<QStringList>("calls");
        // Each row scripts -1 for one call. The sequence stops right after it: a failed SetDate
        // skips ConfirmDate and SetTime, and a failed ConfirmDate skips SetTime.
        QTest::newRow("SetDate") << "SetDate" << QStringList{"SetDate"};
        QTest::newRow("ConfirmDate") << "ConfirmDate" << QStringList{"SetDate", "ConfirmDate"};
    }

    void setCurrentDateAndTimeStopsAtTheFirstFailure()
    {
        QFETCH(QString, failing);
        QFETCH(QStringList, calls);
        TfmDateTime page;
        page.show();
        world().scriptResults(findVelmoMember(failing)->id, {-1});
        page.btnSetCurrentDateTime->click();
        QCOMPARE(world().callNames(), calls);
        // The failure ends without a message, and the buttons come back.
        QVERIFY(m_errors.isEmpty());
        QVERIFY(allButtonsEnabled(&page));
    }

    void clockLabelFollowsTheComputer()
    {
        TfmDateTime page;
        // The label is refreshed by a 1000 ms timer. Clearing it and then waiting with
        // QTRY_VERIFY, whose default limit is five seconds, shows that the timer refills it.
        QVERIFY(page.Timer->isActive());
        QCOMPARE(page.Timer->interval(), 1000);
        page.lblDateTime->clear();
        QTRY_VERIFY(!page.lblDateTime->text().isEmpty());
        const QString text = page.lblDateTime->text();
        // The label starts with the locale's short date followed by two spaces.
        QVERIFY2(text.startsWith(QLocale().toString(QDate::currentDate(), QLocale::ShortFormat) + QStringLiteral("  ")),
                 qPrintable(text));
    }

    void authorisationKeyIsWrittenOnce()
    {
        TfmAuthKey page;
        page.edtAuthKey->setText(Key);
        page.btnWriteAuthKey->click();
        QCOMPARE(world().lastCall(VelmoId::WriteAuthKey).resultCode, 0);
        page.btnWriteAuthKey->click();
        // A second write fails while a key is already stored; RewriteAuthKey is the way to replace
        // it.
        QVERIFY(world().lastCall(VelmoId::WriteAuthKey).resultCode != 0);
        // Spaced hex is accepted and stored as the same 16 bytes without spaces.
        page.edtAuthKey->setText(QStringLiteral("FF EE DD CC BB AA 99 88 77 66 55 44 33 22 11 00"));
        page.btnRewriteAuthKey->click();
        QCOMPARE(world().lastCall(VelmoId::RewriteAuthKey).resultCode, 0);
        QCOMPARE(device([](EmulatedDevice &d) { return d.service.authKey; }),
                 QByteArray::fromHex("FFEEDDCCBBAA99887766554433221100"));
        page.btnResetAuthKey->click();
        // Reset leaves the device with no key.
        QVERIFY(device([](EmulatedDevice &d) { return d.service.authKey; }).isEmpty());
        // A key of the wrong length is refused.
        page.edtAuthKey->setText(QStringLiteral("0011"));
        page.btnWriteAuthKey->click();
        // Two bytes is the wrong length and returns 51.
        QCOMPARE(world().lastCall(VelmoId::WriteAuthKey).resultCode, 51);
    }

    // The clock does not go back before the last document: a setting that would is refused with
    // the date error and leaves the clock as it was.
    void clockNotBeforeTheLastDocument_data()
    {
        QTest::addColumn<bool>("setDate"); // the date (set and confirmed), else the time
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QTime>("time");
        QTest::addColumn<int>("code");
        // The standard device's last document was made on 12.01.2026 at 10:00.
        QTest::newRow("a day before") << true << QDate(2026, 1, 11) << QTime() << 7;
        QTest::newRow("that day, before its time") << false << QDate() << QTime(9, 59) << 7;
        QTest::newRow("that day, after its time") << false << QDate() << QTime(10, 1) << 0;
        QTest::newRow("a day after") << true << QDate(2026, 1, 13) << QTime() << 0;
    }
    void clockNotBeforeTheLastDocument()
    {
        QFETCH(bool, setDate);
        QFETCH(QDate, date);
        QFETCH(QTime, time);
        QFETCH(int, code);
        // The clock starts at noon on the document's day, two hours after it, so the time rows
        // move the clock within that day.
        const QDateTime noon(QDate(2026, 1, 12), QTime(12, 0));
        device([&](EmulatedDevice &d) { d.setClock(noon); });
        TfmDateTime page;
        if (setDate) {
            page.dtpDate->setDate(date);
            page.btnSetDate->click();
            QCOMPARE(world().lastCall(VelmoId::SetDate).resultCode, code);
            page.btnConfirmDate->click();
            // Only success or failure is compared for the confirmation, since no particular
            // failure code is expected of it.
            QCOMPARE(world().lastCall(VelmoId::ConfirmDate).resultCode == 0, code == 0);
        } else {
            page.dtpTime->setTime(time);
            page.btnSetTime->click();
            QCOMPARE(world().lastCall(VelmoId::SetTime).resultCode, code);
        }
        const QDateTime clock = device([](EmulatedDevice &d) { return d.clock(); });
        // A refused setting leaves noon. An accepted date keeps noon's time on the new day, so "a
        // day after" expects 13.01.2026 12:00. An accepted time keeps the day at the new time. 60
        // seconds of slack allow for the running clock.
        const QDateTime expected = code != 0 ? noon : setDate ? QDateTime(date, noon.time()) : QDateTime(noon.date(), time);
        QVERIFY2(qAbs(expected.secsTo(clock)) <= 60, qPrintable(clock.toString(Qt::ISODate)));
    }

    // General clearing clears every register, but not in the middle of a receipt nor in an open
    // shift, whose receipts the registers count.
    void generalClearingOnlyBetweenShifts()
    {
        TfmResetSettings page;
        const auto drawer = [] { return cashRegister(EmuRegisters::CashInDrawer); };
        // v makes the receipt and the report outside the page, so the page's button meets each
        // state.
        TVelmo v;
        QCOMPARE(addItem(v, Currency::fromUnits(10)), 0);
        page.btnResetSummary->click();
        // With a receipt open after adding an item, clearing returns 74 and the drawer keeps its
        // 1234500 raw.
        QCOMPARE(world().lastCall(VelmoId::ResetSummary).resultCode, 74);
        QCOMPARE(drawer(), Currency::fromRaw(1234500));
        QCOMPARE(closeReceipt(v, Currency::fromUnits(10)), 0);
        page.btnResetSummary->click();
        QCOMPARE(world().lastCall(VelmoId::ResetSummary).resultCode, 94);
        // Closing the receipt paid 10 units adds 100000 raw: 1234500 + 100000 = 1334500. The shift
        // is now open, so clearing returns 94 and changes nothing.
        QCOMPARE(drawer(), Currency::fromRaw(1334500));
        QCOMPARE(cashRegister(EmuRegisters::Receipts), Currency::fromUnits(10));
        QCOMPARE(v.PrintReportWithCleaning(), 0);
        page.btnResetSummary->click();
        QCOMPARE(world().lastCall(VelmoId::ResetSummary).resultCode, 0);
        // After the report with cleaning closes the shift, clearing succeeds and the drawer reads
        // zero.
        QCOMPARE(drawer(), Currency());
    }

    void drawerBeyondTheDevicesDrawersIsRefused()
    {
        TfmCashDrawer page;
        // The picker starts at 0, and the first click opens drawer 0.
        QCOMPARE(page.seDrawerNumber->value(), 0);
        page.btnOpenDrawer->click();
        page.seDrawerNumber->setValue(5);
        page.btnOpenDrawer->click();
        QCOMPARE(world().lastCall(VelmoId::OpenDrawer).resultCode, 51);
        // Drawer 5 is refused with 51, so the device records drawer 0 alone.
        QCOMPARE(device([](EmulatedDevice &d) { return d.service.drawersOpened; }), QList<int>{0});
    }
};

QTEST_MAIN(TestFmServicePages)
#include "tst_fmuservicepages.moc"

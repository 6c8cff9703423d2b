// The status check before a registration, a re-registration or the archive closing; the cashier
// and archive-closing pages; the settlement-state report; and both jobs end to end through the
// wizard's window against the emulated device, reached over TCP.

#include "FittedWindow.h"
#include "ExceptionGuard.h"
#include "Exceptions.h"
#include "FileUtils.h"
#include "IPAddressEdit.h"
#include "TempHome.h"
#include "WizardTest.h"
#include "fmuBeforeCloseFN.h"
#include "fmuCalculationStateReport.h"
#include "fmuCheckStatus.h"
#include "fmuCloseFN.h"
#include "fmuMain.h"
#include "fmuSelectPortType.h"
#include "fmuSelectWorkType.h"
#include "fmuTCPParams.h"
#include "untQ8Files.h"
#include "untUtils.h"
#include "untWizardDriver.h"

#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

using namespace WizardTest;

namespace {

// init sets both the emulated device's clock and the page's computer clock to this value, so they
// agree unless a test moves one of them.
const QDateTime DeviceClock(QDate(2026, 3, 2), QTime(10, 0, 0));

// The pages show pass or fail through the text colour, read here from the label's palette.
QColor textColor(const QLabel *label)
{
    return label->palette().color(QPalette::WindowText);
}

// Scripts the emulated device so that its exchange-status query reports count unsent messages.
void unsentMessages(int count)
{
    world().scriptOutputs(VelmoId::FNGetInfoExchangeStatus, {{VelmoId::MessageCount, count}});
}

} // namespace

// Each test runs with a temporary home, a fresh fake frame that records navigation calls, and
// exception messages collected rather than displayed.
class WizardCloseFNTest : public QObject
{
    Q_OBJECT
    TempHome m_home;
    // The controller forwards Next and the Enable* calls to this frame, and the tests compare its
    // calls list.
    FakeFrame m_frame;
    // Collects what the exception display would have shown. Tests that expect no error check that
    // it is empty.
    QStringList m_messages;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        // Routing messages into m_messages lets failures surface as test assertions instead of
        // dialogs.
        setExceptionDisplay([this](const QString &message) { m_messages << message; });
    }

    void init()
    {
        // Reassigning rather than recreating keeps the same address for resetWizard in every test.
        m_frame = FakeFrame();
        resetWizard(&m_frame);
        m_messages.clear();
        GetDriver();
        device([](EmulatedDevice &d) { d.status.clock = DeviceClock; });
        // The page takes the computer's time from this function. cleanup passes an empty one so
        // later code gets the default clock back.
        TfmCheckStatus::SetClock([] { return DeviceClock; });
    }

    void cleanup() { TfmCheckStatus::SetClock({}); }

    void clockDifference_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("green");
        QTest::newRow("same second") << 0 << "время совпадает" << true;
        // A 59 second difference shows seconds only, with a leading blank, and any nonzero
        // difference turns red.
        QTest::newRow("59 s") << 59 << " 59 сек." << false;
        // -125 seconds is shown as 2 minutes 5 seconds, with no sign.
        QTest::newRow("125 s behind") << -125 << "2 мин. 5 сек." << false;
    }

    void clockDifference()
    {
        QFETCH(int, seconds);
        QFETCH(QString, text);
        QFETCH(bool, green);
        // A part of a second more either way is cut off.
        TfmCheckStatus::SetClock([seconds] { return DeviceClock.addSecs(seconds).addMSecs(seconds < 0 ? -300 : 300); });
        TFmCheckStatusBeforeRegistration page;
        page.FormShow();
        QCOMPARE(page.lblTimeDiff->text(), text);
        QCOMPARE(textColor(page.lblTimeDiff), green ? QColor(Qt::darkGreen) : QColor(Qt::red));
        // The device's own time is shown next to the difference.
        QCOMPARE(page.lblTimeKKT->text(), DateTimeText(DeviceClock));
    }

    void statusMatrix_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("messages");
        QTest::addColumn<QString>("verdict");
        // Modes 2, 3 and 8 all give the open-shift verdict. The row with 3 unsent messages shows
        // that an open shift outranks waiting messages.
        const QString open = QStringLiteral("Внимание! Смена не закрыта.\nПродолжение невозможно");
        QTest::newRow("shift open") << 2 << 0 << open;
        QTest::newRow("24 hours over, unsent") << 3 << 3 << open;
        QTest::newRow("open document") << 8 << 0 << open;
        QTest::newRow("closed, 3 unsent")
            << 4 << 3 << "Внимание! Есть неотправленные сообщения для ОФД (3 шт.)\nПродолжение невозможно";
        QTest::newRow("closed, all sent")
            << 4 << 0 << "Смена закрыта. Все сообщения отправлены в ОФД.\nНажмите \"Далее\" для продолжения";
    }

    void statusMatrix()
    {
        QFETCH(int, mode);
        QFETCH(int, messages);
        QFETCH(QString, verdict);
        device([mode](EmulatedDevice &d) { d.status.ecrMode = mode; });
        unsentMessages(messages);
        // The exchange is suspended beforehand so the check below can show that the query lifts
        // it.
        Driver().setOFDExchangeSuspended(true);
        TFmCheckStatusBeforeCloseFN page;
        page.FormShow();
        // Only mode 4 counts as a closed shift here.
        const bool closed = mode == 4;
        const bool pass = closed && messages == 0;
        QCOMPARE(page.lblOFDStatus->text(), verdict);
        QCOMPARE(textColor(page.lblOFDStatus), pass ? QColor(Qt::black) : QColor(Qt::red));
        // Next goes off before the device is asked and comes back only when the check passes.
        QCOMPARE(m_frame.calls, pass ? QStringList({"EnableNext 0", "EnableNext 1"}) : QStringList{"EnableNext 0"});
        // Skip appears only when the shift is closed and messages wait. Refresh is enabled while
        // any message waits, and closing the shift is enabled whenever the shift is not closed.
        QCOMPARE(page.btnSkip->isVisibleTo(&page), closed && messages > 0);
        QCOMPARE(page.btnUpdataState->isEnabled(), messages != 0);
        QCOMPARE(page.btnCloseSession->isEnabled(), !closed);
        // The exchange is let go for the query; the driver stays connected while messages wait.
        QCOMPARE(world().lastCall(VelmoId::FNGetInfoExchangeStatus).input(VelmoId::OFDExchangeSuspended), QVariant(false));
        const QStringList asked = {"GetECRStatus", "FNGetInfoExchangeStatus"};
        // Disconnect is called only when no messages wait.
        QCOMPARE(world().callNames(), messages == 0 ? asked + QStringList{"Disconnect"} : asked);
    }

    // A failing query leaves Next off and the driver disconnected.
    void failingQueryKeepsNextOff()
    {
        TFmCheckStatusBeforeRegistration page;
        // Makes the exchange-status query fail with code 1, which the exception message reports
        // first.
        script(VelmoId::FNGetInfoExchangeStatus, {}, 1);
        try {
            page.FormShow();
            QFAIL("no exception");
        } catch (const Exception &e) {
            QVERIFY2(e.message().startsWith(QStringLiteral("Ошибка 1, ")), qPrintable(e.message()));
        }
        // Next was disabled before the query and is not enabled again after the failure.
        QCOMPARE(m_frame.calls, QStringList{"EnableNext 0"});
        QCOMPARE(world().callNames(), QStringList({"GetECRStatus", "FNGetInfoExchangeStatus", "Disconnect"}));
    }

    // An open document is cancelled before the closing report; then the state is read again.
    void closingTheShiftCancelsAnOpenDocument()
    {
        device([](EmulatedDevice &d) {
            d.fn.sessionOpen = true;
            d.receipt.open = true;
        });
        TFmCheckStatusBeforeRegistration page;
        page.FormShow();
        QVERIFY(page.btnCloseSession->isEnabled());
        // Clearing the log leaves only the calls made by the button.
        world().clearLog();
        page.btnCloseSession->click();
        // The button first cancels the open document and waits for printing, then prints the
        // closing report and waits again. It disconnects, and the page then reads the state anew.
        QCOMPARE(world().callNames(),
                 QStringList({"GetECRStatus", "SysAdminCancelCheck", "WaitForPrinting", "PrintReportWithCleaning",
                              "WaitForPrinting", "Disconnect", "GetECRStatus", "FNGetInfoExchangeStatus", "Disconnect"}));
        QVERIFY(m_messages.isEmpty());
    }

    void closingAShiftWithoutADocument()
    {
        device([](EmulatedDevice &d) { d.fn.sessionOpen = true; });
        TFmCheckStatusBeforeRegistration page;
        page.FormShow();
        world().clearLog();
        QVERIFY(page.btnCloseSession->isEnabled());
        // Without an open document, the handler goes straight to the closing report with no cancel
        // call.
        page.btnCloseSessionClick();
        QCOMPARE(world().callNames().mid(0, 4),
                 QStringList({"GetECRStatus", "PrintReportWithCleaning", "WaitForPrinting", "Disconnect"}));
    }

    void syncingTheClock()
    {
        // The computer clock is 125 seconds ahead of the device. Syncing writes that time to the
        // device as date, confirmation and time, then rereads the state, after which the two
        // clocks agree.
        const QDateTime pc = DeviceClock.addSecs(125);
        TfmCheckStatus::SetClock([pc] { return pc; });
        TFmCheckStatusBeforeRegistration page;
        page.FormShow();
        world().clearLog();
        page.btnSyncDateTime->click();
        QCOMPARE(world().callNames(), QStringList({"SetDate", "ConfirmDate", "SetTime", "GetECRStatus",
                                                   "FNGetInfoExchangeStatus", "Disconnect", "Disconnect"}));
        QCOMPARE(world().lastCall(VelmoId::SetDate).input(VelmoId::Date).toDateTime(), pc);
        QCOMPARE(world().lastCall(VelmoId::SetTime).input(VelmoId::Time).toDateTime(), pc);
        QCOMPARE(page.lblTimeDiff->text(), QStringLiteral("время совпадает"));
        QVERIFY(m_messages.isEmpty());
    }

    void nextOfEachCheck_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("next");
        QTest::newRow("registration") << 0 << "TfmEnterSerial";
        QTest::newRow("re-registration") << 1 << "TfmSelectClientType";
        QTest::newRow("archive closing") << 2 << "TfmBeforeCloseFN";
    }

    void nextOfEachCheck()
    {
        QFETCH(int, kind);
        QFETCH(QString, next);
        // Holding each page through the base class runs the same checks on all three subclasses.
        std::unique_ptr<TfmCheckStatus> page;
        if (kind == 0)
            page = std::make_unique<TFmCheckStatusBeforeRegistration>();
        else if (kind == 1)
            page = std::make_unique<TFmCheckStatusBeforeReRegistration>();
        else
            page = std::make_unique<TFmCheckStatusBeforeCloseFN>();
        QCOMPARE(page->windowTitle(), QStringLiteral("Проверка состояния"));
        page->Next();
        // Next only records the following page's class in the controller. The frame does the
        // actual move.
        QCOMPARE(QString::fromLatin1(Controller().NextPageClass->className()), next);
        // Next makes no device query and only disconnects.
        QCOMPARE(world().callNames(), QStringList{"Disconnect"});
    }

    // Skipping goes on although messages wait: Next on, the page's own Next, then on.
    void skipGoesOn()
    {
        unsentMessages(3);
        TFmCheckStatusBeforeCloseFN page;
        page.FormShow();
        QVERIFY(page.btnSkip->isVisibleTo(&page));
        // Clearing both logs after FormShow leaves only the effects of the skip.
        m_frame.calls.clear();
        world().clearLog();
        page.btnSkip->click();
        // The skip enables Next and then calls the page's Next through the frame, which picks the
        // cashier page.
        QCOMPARE(m_frame.calls, QStringList({"EnableNext 1", "Next"}));
        QCOMPARE(Controller().NextPageClass, &TfmBeforeCloseFN::staticMetaObject);
        QCOMPARE(world().callNames(), QStringList{"Disconnect"});
    }

    void cashier()
    {
        TfmBeforeCloseFN page;
        // An empty cashier name is refused before any device call. The second attempt catches the
        // exception to check its text.
        QVERIFY_THROWS_EXCEPTION(Exception, page.Next());
        try {
            page.Next();
        } catch (const Exception &e) {
            QCOMPARE(e.message(), QStringLiteral("Введите имя и должность кассира"));
        }
        QVERIFY(world().callNames().isEmpty());
        QCOMPARE(page.edtCashier->maxLength(), 64);
        page.edtCashier->setText(QStringLiteral("Иванов, кассир"));
        page.Next();
        const VelmoCall write = world().lastCall(VelmoId::WriteTable);
        // The name goes to table 2, row 30, field 2, and the emulated table confirms it was
        // stored.
        QCOMPARE(write.input(VelmoId::TableNumber), QVariant(2));
        QCOMPARE(write.input(VelmoId::RowNumber), QVariant(30));
        QCOMPARE(write.input(VelmoId::FieldNumber), QVariant(2));
        QCOMPARE(device([](EmulatedDevice &d) { return d.table(2)->value(30, 2).toString(); }),
                 QStringLiteral("Иванов, кассир"));
        QCOMPARE(Controller().NextPageClass, &TfmCloseFN::staticMetaObject);
    }

    void cashierWriteError()
    {
        TfmBeforeCloseFN page;
        page.edtCashier->setText(QStringLiteral("Иванов"));
        script(VelmoId::WriteTable, {}, 93);
        // Clearing NextPageClass first shows that a failed write leaves the following page unset.
        Controller().NextPageClass = nullptr;
        QVERIFY_THROWS_EXCEPTION(Exception, page.Next());
        QVERIFY(!Controller().NextPageClass);
    }

    // The closing runs when the page is shown; a second showing gets the device's refusal in red.
    void closingTheArchive()
    {
        TfmCloseFN page;
        page.FormShow();
        // The success text ends with a blank, and the Q8 controls stay hidden outside the customer
        // edition.
        QCOMPARE(page.lblStatus->text(), QStringLiteral("Архив ФН успешно закрыт "));
        QCOMPARE(textColor(page.lblStatus), QColor(Qt::black));
        QVERIFY(!page.btnSaveQ8->isVisibleTo(&page));
        QVERIFY(!page.edtQ8FactoryCode->isVisibleTo(&page));
        QCOMPARE(device([](EmulatedDevice &d) { return d.fn.lifeState; }), 7);
        QCOMPARE(world().callNames(), QStringList({"FNCloseFiscalMode", "Disconnect"}));
        // Showing the page again runs the closing again, and the device refuses with error 2.
        page.FormShow();
        QVERIFY2(page.lblStatus->text().startsWith(QStringLiteral("Ошибка при закрытии архива ФН: 2, ")),
                 qPrintable(page.lblStatus->text()));
        QCOMPARE(textColor(page.lblStatus), QColor(Qt::red));
        QCOMPARE(world().callNames().last(), QStringLiteral("Disconnect"));
        // Next leads back to the job selection whether or not the closing succeeded.
        page.Next();
        QCOMPARE(Controller().NextPageClass, &TfmSelectWorkType::staticMetaObject);
        QVERIFY(m_messages.isEmpty());
    }

    // In the customer edition the closing report can be saved as a Q8 file, named with the
    // factory code (empty here): its 17 lines hold what the device reports.
    void closingTheArchiveQ8()
    {
        Controller().Q8Mode = true;
        device([](EmulatedDevice &d) {
            // Fills the user, cashier, address and place fields that the Q8 lines read from this
            // table.
            VelmoTable *fs = d.table(d.deviceTableNumber(18));
            fs->setValue(1, 7, QStringLiteral("ООО «Ёлка»"));
            fs->setValue(1, 8, QStringLiteral("Старший кассир Иванов"));
            fs->setValue(1, 9, QStringLiteral("г. Москва, ул. Садовая, д. 1"));
            fs->setValue(1, 14, QStringLiteral("Магазин №5"));
        });
        TfmCloseFN page;
        page.FormShow();
        QVERIFY(page.btnSaveQ8->isVisibleTo(&page));
        const TQ8CloseFNRec &q = page.Q8Params();
        QCOMPARE(q.DocNumber, 5);
        QVERIFY(!q.FiscalSign.isEmpty());
        QCOMPARE(q.KKTSerial, tableValue(18, 1).toString().trimmed());
        QVERIFY(q.DateTime.isValid());
        QCOMPARE(q.SessionNumber, 1);

        QTemporaryDir folder;
        QString proposed;
        // A non-native dialog can be driven from the test. The zero timer fires once the dialog's
        // event loop runs, records the proposed file and accepts it.
        page.dlgSaveQ8->setOption(QFileDialog::DontUseNativeDialog);
        page.dlgSaveQ8->setDirectory(folder.path());
        QTimer::singleShot(0, &page, [&] {
            proposed = page.dlgSaveQ8->selectedFiles().value(0);
            QMetaObject::invokeMethod(page.dlgSaveQ8, "accept");
        });
        page.btnSaveQ8Click();
        const QString name = QFileInfo(proposed).fileName();
        // The name is the document date, "_03__" and the serial. The double underscore is where
        // the empty factory code stands.
        QCOMPARE(name, QStringLiteral("%1_03__%2.txt").arg(q.DateTime.toString(QStringLiteral("yyyyMMdd")), q.KKTSerial));
        const QString field = QStringLiteral("%1: %2");
        const auto fs = [&](const char *key, int number) {
            return field.arg(QString::fromUtf8(key), device([number](EmulatedDevice &d) { return d.fsField(number); }).toString().trimmed());
        };
        // Reads the saved file back and compares all 17 lines in order.
        const QStringList lines = Q8Lines(ReadFileData(proposed));
        QCOMPARE(lines, QStringList({
                            "Отчёт о закрытии архива",
                            QString(37, QLatin1Char('=')),
                            "Тип документа: 3",
                            "наименование пользователя: ООО «Ёлка»",
                            "адрес: г. Москва, ул. Садовая, д. 1",
                            "место расчетов: Магазин №5",
                            fs("ИНН пользователя", 2),
                            fs("рег. номер ККТ", 3),
                            fs("зав. номер ККТ", 1),
                            field.arg("версия ФФД", tableValue(17, 17).toString()),
                            "номер смены: 1",
                            "кассир: Старший кассир Иванов",
                            "ИНН кассира: ",
                            fs("зав. номер ФН", 4),
                            "дата, время: " + q.DateTime.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")),
                            "порядковый номер ФД: 5",
                            "ФП документа: " + q.FiscalSign,
                        }));
    }

    void closingTheArchiveQ8ReadError()
    {
        Controller().Q8Mode = true;
        TfmCloseFN page;
        script(VelmoId::FNGetStatus, {}, 3);
        // The closing succeeds first, then the status query fails. The exception comes out, the
        // label keeps the success text, the save button stays hidden and the driver is
        // disconnected.
        QVERIFY_THROWS_EXCEPTION(Exception, page.FormShow());
        QCOMPARE(page.lblStatus->text(), QStringLiteral("Архив ФН успешно закрыт "));
        QVERIFY(!page.btnSaveQ8->isVisibleTo(&page));
        QCOMPARE(world().callNames().last(), QStringLiteral("Disconnect"));
    }

    void settlementReport()
    {
        TfmCalculationStateReport page;
        Shown shown;
        // Answers the message box with Ok and records its text for the check below.
        answerMessageBox(&page, QMessageBox::Ok, &shown);
        page.Next();
        QCOMPARE(shown.text, QStringLiteral("Отчет успешно распечатан"));
        QCOMPARE(Controller().NextPageClass, &TfmSelectWorkType::staticMetaObject);
        QCOMPARE(world().callNames(), QStringList{"FNBuildCalculationStateReport"});
    }

    void settlementReportBusy()
    {
        TfmCalculationStateReport page;
        // Error 80 from the report command surfaces as an exception, and no other call follows it.
        script(VelmoId::FNBuildCalculationStateReport, {}, 80);
        try {
            page.Next();
            QFAIL("no exception");
        } catch (const Exception &e) {
            QVERIFY2(e.message().startsWith(QStringLiteral("Ошибка 80, ")), qPrintable(e.message()));
        }
        QCOMPARE(world().callNames(), QStringList{"FNBuildCalculationStateReport"});
    }

    // Over TCP to the emulated device: the report, then the archive closing twice.
    void bothJobsThroughTheWindow()
    {
        // Resets with no fake frame and goes back to the real computer clock. Clearing the device
        // clock leaves the check page nothing to compare.
        resetWizard();
        GetDriver();
        TfmCheckStatus::SetClock({});
        device([](EmulatedDevice &d) { d.status.clock = QDateTime(); });
        // Screenshots are saved only when this variable names a folder.
        const QString shots = qEnvironmentVariable("MORVANTEL_SCREENSHOT_DIR");
        TfmMain w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto shot = [&](const char *name) {
            QCoreApplication::processEvents();
            // At every shot the window must have exactly the fitted size for its current page.
            QCOMPARE(w.size(), fittedWindowSize(w));
            if (!shots.isEmpty())
                w.grab().save(QDir(shots).filePath(QStringLiteral("wizard-road-%1.png").arg(QLatin1String(name))));
        };
        w.btnNext->click();
        qobject_cast<TfmSelectPortType *>(w.CurrentPage())->listBox->setCurrentRow(1);
        w.btnNext->click();
        auto *tcp = qobject_cast<TfmTCPParams *>(w.CurrentPage());
        QVERIFY(tcp);
        // A discovered device is handed to the page and selected. Next stays off until the
        // connection check succeeds.
        tcp->DeviceFound({QStringLiteral("0000000000001234"), QStringLiteral("192.168.137.111"), 7778});
        tcp->ListView->setCurrentItem(tcp->ListView->topLevelItem(0));
        tcp->ListViewClick();
        QVERIFY(!w.btnNext->isEnabled());
        tcp->btnCheckConnection->click();
        shot("tcp");
        QVERIFY(w.btnNext->isEnabled());
        w.btnNext->click();
        auto *jobs = qobject_cast<TfmSelectWorkType *>(w.CurrentPage());
        QVERIFY(jobs);

        // Row 3 opens the settlement report. After Ok the wizard returns to the job selection.
        jobs->listBox->setCurrentRow(3);
        w.btnNext->click();
        QVERIFY(qobject_cast<TfmCalculationStateReport *>(w.CurrentPage()));
        shot("report");
        Shown shown;
        answerMessageBox(&w, QMessageBox::Ok, &shown);
        w.btnNext->click();
        QCOMPARE(shown.text, QStringLiteral("Отчет успешно распечатан"));
        QCOMPARE(w.CurrentPage(), jobs);
        // The report command is recorded against the connection named "default".
        QCOMPARE(world().lastCall(VelmoId::FNBuildCalculationStateReport).device, QStringLiteral("default"));

        // The second run closes an archive that is already closed, so the device refuses it.
        for (int run = 0; run < 2; ++run) {
            jobs->listBox->setCurrentRow(4);
            w.btnNext->click();
            auto *check = qobject_cast<TFmCheckStatusBeforeCloseFN *>(w.CurrentPage());
            QVERIFY(check);
            if (run == 0)
                shot("status");
            // The shift is closed and nothing waits, so the check page enables Next.
            QVERIFY(w.btnNext->isEnabled());
            w.btnNext->click();
            auto *cashier = qobject_cast<TfmBeforeCloseFN *>(w.CurrentPage());
            QVERIFY(cashier);
            cashier->edtCashier->setText(QStringLiteral("Иванов"));
            if (run == 0)
                shot("cashier");
            w.btnNext->click();
            auto *closing = qobject_cast<TfmCloseFN *>(w.CurrentPage());
            QVERIFY(closing);
            shot(run == 0 ? "closed" : "closed-again");
            if (run == 0) {
                QCOMPARE(closing->lblStatus->text(), QStringLiteral("Архив ФН успешно закрыт "));
                QCOMPARE(device([](EmulatedDevice &d) { return d.fn.lifeState; }), 7);
            } else {
                QVERIFY(closing->lblStatus->text().startsWith(QStringLiteral("Ошибка при закрытии архива ФН: 2, ")));
                QCOMPARE(textColor(closing->lblStatus), QColor(Qt::red));
            }
            w.btnNext->click();
            QCOMPARE(w.CurrentPage(), jobs);
        }
        // Any collected exception message is joined into the failure text for diagnosis.
        QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join(QLatin1Char('\n'))));
    }
};

// QTEST_MAIN creates the application object, which the windows and dialogs here need.
QTEST_MAIN(WizardCloseFNTest)
#include "tst_wizardclosefn.moc"

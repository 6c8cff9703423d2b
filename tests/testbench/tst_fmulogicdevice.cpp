/*
 * Drives the logical device page and the print server page against the emulated driver. Each test
 * checks what its calls send and what the fields show afterwards. answerBrowse answers the
 * computer browse dialog from a zero-delay timer queued before the click, because the dialog runs
 * modally inside that click. initTestCase connects computer discovery to a bus named "no bus", so
 * the dialog lists only this computer and otherwise takes typed names. Each test starts from a
 * reset device, and the print server tests also set, free and re-create the shared Driver()
 * object.
 */
#include "CompName.h"
#include "ComputerDiscovery.h"
#include "PageTest.h"
#include "TempHome.h"
#include "VelmoEmulator.h"
#include "fmuLogicDevice.h"
#include "fmuPrintServer.h"
#include "untDriver.h"

#include <QApplication>
#include <QComboBox>
#include <QDBusConnection>
#include <QHostInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace PageTest;

namespace {

// Answers the browse dialog once it shows, as a user would: clicks the name's row when the
// dialog lists it, else types the name, and presses OK; an empty name presses Cancel.
void answerBrowse(QObject *context, const QString &name)
{
    // The timer is tied to context, so it is dropped if that object is destroyed first.
    QTimer::singleShot(0, context, [=] {
        auto *dialog = qobject_cast<TBrowseComputerDlg *>(QApplication::activeModalWidget());
        if (!dialog) {
            // The timer can fire before the dialog's modal loop starts. Rescheduling itself keeps
            // it trying on later passes until the dialog is the active modal widget.
            answerBrowse(context, name);
            return;
        }
        if (name.isEmpty()) {
            QTest::mouseClick(dialog->btnCancel, Qt::LeftButton);
            return;
        }
        const auto found = dialog->lbComputers->findItems(name, Qt::MatchExactly);
        if (!found.isEmpty()) {
            const QRect rect = dialog->lbComputers->visualItemRect(found.constFirst());
            // Clicking the centre of the item's rectangle on the viewport selects the row as a
            // mouse click would.
            QTest::mouseClick(dialog->lbComputers->viewport(), Qt::LeftButton, {}, rect.center());
        } else {
            // Selecting all first makes the typed name replace the preset text instead of being
            // added to it.
            dialog->edtName->selectAll();
            QTest::keyClicks(dialog->edtName, name);
        }
        QTest::mouseClick(dialog->btnOK, Qt::LeftButton);
    });
}

} // namespace

class TestFmLogicDevice : public QObject
{
    Q_OBJECT

    TempHome m_home;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        // No discovery daemon: the dialog lists this computer and takes typed names.
        SetComputerDiscoveryBus(QDBusConnection(QStringLiteral("no bus")));
    }
    void init() { resetDevice(); }

    void addShowsWhatTheDriverStored()
    {
        TfmLogicDevice page;
        // Combo index i holds COM(i + 1), across 256 entries.
        QCOMPARE(page.cbComNumber->count(), 256);
        page.edtLDName->setText("Касса 1");
        page.cbComNumber->setCurrentIndex(2);
        page.cbBaudRate->setCurrentIndex(6);
        page.edtComputerName->setText("shop-pc");
        page.seTimeout->setValue(200);
        page.btnAddLD->click();
        const VelmoCall c = world().lastCall(VelmoId::AddLD);
        QCOMPARE(c.input(VelmoId::LDName), QVariant("Касса 1"));
        // Index 2 is COM3 and is sent as port 3. The baud rate index is sent unchanged as 6.
        QCOMPARE(c.input(VelmoId::LDComNumber), QVariant(3));
        QCOMPARE(c.input(VelmoId::LDBaudrate), QVariant(6));
        QCOMPARE(c.input(VelmoId::LDComputerName), QVariant("shop-pc"));
        QCOMPARE(c.input(VelmoId::LDTimeout), QVariant(200));
        // The fields are refilled from what the driver stored: the first device gets number 1 and
        // the count becomes 1.
        QCOMPARE(page.seLDNumber->value(), 1);
        QCOMPARE(page.edtLDCount->text(), QStringLiteral("1"));
        QCOMPARE(page.cbComNumber->currentText(), QStringLiteral("COM3"));

        page.edtLDName->setText("Касса 2");
        page.btnAddLD->click();
        QCOMPARE(page.seLDNumber->value(), 2);
        QCOMPARE(page.edtLDCount->text(), QStringLiteral("2"));

        page.seLDIndex->setValue(0);
        page.btnEnumLD->click();
        // Index 0 enumerates the first device added, so its name and number 1 come back into the
        // fields.
        QCOMPARE(world().lastCall(VelmoId::EnumLD).input(VelmoId::LDIndex), QVariant(0));
        QCOMPARE(page.edtLDName->text(), QStringLiteral("Касса 1"));
        QCOMPARE(page.seLDNumber->value(), 1);

        page.seLDNumber->setValue(2);
        page.btnSetActiveLD->click();
        page.seLDNumber->setValue(1);
        page.btnGetActiveLD->click();
        // Get returns the device made active, 2, and overwrites the 1 typed just before, along
        // with the name.
        QCOMPARE(page.seLDNumber->value(), 2);
        QCOMPARE(page.edtLDName->text(), QStringLiteral("Касса 2"));

        page.seLDNumber->setValue(1);
        page.btnDeleteLD->click();
        QCOMPARE(world().lastCall(VelmoId::DeleteLD).input(VelmoId::LDNumber), QVariant(1));
        page.btnGetCountLD->click();
        // Deleting device 1 leaves one device.
        QCOMPARE(page.edtLDCount->text(), QStringLiteral("1"));
        QVERIFY(allButtonsEnabled(&page));
    }

    // Setting the parameters leaves the fields as typed.
    void setParamsKeepsTheFields()
    {
        TfmLogicDevice page;
        page.btnAddLD->click();
        page.seLDNumber->setValue(1);
        page.edtLDName->setText("Новое имя");
        script(VelmoId::SetParamLD, {{VelmoId::LDName, "из драйвера"}});
        page.btnSetParamLD->click();
        QCOMPARE(world().lastCall(VelmoId::SetParamLD).input(VelmoId::LDNumber), QVariant(1));
        // The typed name is what gets sent, and the scripted name from the driver is not copied
        // back, so the field keeps the typed text.
        QCOMPARE(world().lastCall(VelmoId::SetParamLD).input(VelmoId::LDName), QVariant("Новое имя"));
        QCOMPARE(page.edtLDName->text(), QStringLiteral("Новое имя"));
        page.btnGetParamLD->click();
        QCOMPARE(world().lastCall(VelmoId::GetParamLD).input(VelmoId::LDNumber), QVariant(1));
    }

    void portZeroLeavesNoSelection()
    {
        TfmLogicDevice page;
        script(VelmoId::GetParamLD, {{VelmoId::LDComNumber, 0}});
        page.btnGetParamLD->click();
        // Port 0 would map to index -1, so the combo shows no selection.
        QCOMPARE(page.cbComNumber->currentIndex(), -1);
    }

    void browseChoosesAName()
    {
        TfmLogicDevice page;
        page.edtComputerName->setText("old-pc");
        answerBrowse(&page, "shop-pc");
        page.btnBrowse->click();
        QCOMPARE(page.edtComputerName->text(), QStringLiteral("shop-pc"));

        answerBrowse(&page, QString());
        page.btnBrowse->click();
        // A cancelled browse leaves the previous name in the field.
        QCOMPARE(page.edtComputerName->text(), QStringLiteral("shop-pc"));

        answerBrowse(&page, QHostInfo::localHostName());
        page.btnBrowse->click();
        // The local computer is listed, so this pass clicks its row rather than typing.
        QCOMPARE(page.edtComputerName->text(), QHostInfo::localHostName());
    }

    void browseDialog()
    {
        TBrowseComputerDlg dialog(nullptr, "Укажите имя компьютера", "shop-pc");
        QCOMPARE(dialog.lblText->text(), QStringLiteral("Укажите имя компьютера"));
        // The local host is the first row, and the preset name fills the name field. OK is enabled
        // with a name and disabled with none.
        QCOMPARE(dialog.lbComputers->item(0)->text(), QHostInfo::localHostName());
        QCOMPARE(dialog.ComputerName(), QStringLiteral("shop-pc"));
        QVERIFY(dialog.btnOK->isEnabled());
        QVERIFY(!dialog.lblStatus->isHidden()); // says that the network's computers are missing
        TBrowseComputerDlg empty(nullptr, "x", QString());
        QCOMPARE(empty.ComputerName(), QString());
        QVERIFY(!empty.btnOK->isEnabled());
    }

    void printServerCalls_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("method");
        QTest::newRow("disconnect") << "btnServerDisconnect" << int(VelmoId::ServerDisconnect);
        QTest::newRow("unlock") << "btnUnlockPort" << int(VelmoId::UnlockPort);
        QTest::newRow("admin unlock") << "btnAdminUnlockPort" << int(VelmoId::AdminUnlockPort);
        QTest::newRow("admin unlock all") << "btnAdminUnlockPorts" << int(VelmoId::AdminUnlockPorts);
    }

    // The unlock buttons send no port number: the driver's settings are used.
    void printServerCalls()
    {
        QFETCH(QString, button);
        QFETCH(int, method);
        TfmPrintServer page;
        // A port is selected but not sent: the call writes no input values.
        page.cbCOMNumber->setCurrentIndex(4);
        page.findChild<QPushButton *>(button)->click();
        QCOMPARE(world().callIds(), QList<int>{method});
        // Exactly one call is made, the one mapped to the pressed button.
        QVERIFY(world().lastCall(method).writtenIds().isEmpty());
        QVERIFY(allButtonsEnabled(&page));
    }

    void lockPortSetsThePort()
    {
        TfmPrintServer page;
        page.cbCOMNumber->setCurrentIndex(2);
        page.btnLockPort->click();
        // Combo index 2 is sent as COM number 3.
        QCOMPARE(world().lastCall(VelmoId::LockPort).input(VelmoId::ComNumber), QVariant(3));
        QCOMPARE(Driver().ResultCode(), -1); // no device at COM3: the panel shows it
    }

    void showTakesTheDriverSettings()
    {
        Driver().setComNumber(5);
        Driver().setComputerName("server-pc");
        TfmPrintServer page;
        page.show();
        // Showing the page loads the driver's port and computer name into the fields.
        QCOMPARE(page.cbCOMNumber->currentText(), QStringLiteral("COM5"));
        QCOMPARE(page.edtComputerName->text(), QStringLiteral("server-pc"));
    }

    // "Удалить драйвер" frees the object; the next call creates one with the defaults.
    void freeAndRecreate()
    {
        TfmPrintServer page;
        Driver().setComNumber(7);
        page.btnFreeDriver->click();
        // Freeing the driver removes the object, so DriverExists() reports false until the next
        // call creates one.
        QVERIFY(!DriverExists());
        page.edtComputerName->setText("server-pc");
        page.btnServerConnect->click();
        QVERIFY(DriverExists());
        // The re-created driver has port 1, not the 7 set before it was freed.
        QCOMPARE(Driver().ComNumber(), 1);
        const VelmoCall c = world().lastCall(VelmoId::ServerConnect);
        QCOMPARE(c.input(VelmoId::ComputerName), QVariant("server-pc"));
        // Result code 0: the connect succeeds against the emulator.
        QCOMPARE(c.resultCode, 0);

        page.btnFreeDriver->click();
        page.btnCreateDriver->click();
        QVERIFY(DriverExists());
    }

    void browseOnThePrintServer()
    {
        TfmPrintServer page;
        answerBrowse(&page, "server-pc");
        page.btnBrowse->click();
        QCOMPARE(page.edtComputerName->text(), QStringLiteral("server-pc"));
    }
};

QTEST_MAIN(TestFmLogicDevice)
#include "tst_fmulogicdevice.moc"

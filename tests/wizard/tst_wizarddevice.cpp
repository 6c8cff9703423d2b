// The emulated cash register's own window, opened by the wizard's menu button: a fiscal storage
// fitted there is one the wizard registers, and the factory state brings the device back as made;
// each asks first, and names no device when the settings name none.
//
// Run with "--role reregister", the program is a wizard of its own in its parent's home: it
// re-registers the user's device kept in its state file through its window, for the test of the
// test program (tst_devicekept).

#include "ComportUtils.h"
#include "DeviceAgreement.h"
#include "ExceptionGuard.h"
#include "KeptDevices.h"
#include "RNMUtil.h"
#include "TCPDeviceSearch.h"
#include "TestLanguage.h"
#include "VelmoPropertiesDialog.h"
#include "VelmoState.h"
#include "WizardApp.h"
#include "WizardRoad.h"
#include "WizardTestMain.h"
#include "fmuMain.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>

using namespace WizardTest;

namespace {

const QString Standard = QStringLiteral("fiscal shift 1 closed receipts 1, documents 4 waiting 0, "
                                        "registrations 1 INN 7707083893 RNM 0000000001023748");

QString summary()
{
    TVelmo probe;
    return DeviceAgreement::summary(probe);
}

// The device the user's database holds.
std::optional<EmulatedDevice> kept()
{
    return keptDevice(VelmoWorld::userStateFile());
}

} // namespace

// A re-registration of the device's storage through the window: the address given, tax system 4
// and work mode 0x20 in place of the standard device's.
class ReregistrationRoad : public WizardRoadTest
{
protected:
    bool reregistration(TfmMain &w, const QString &address)
    {
        TVelmo probe;
        Entered e;
        e.inn = DeviceAgreement::fsField(probe, 2).toString();
        e.rnm = DeviceAgreement::fsField(probe, 3).toString();
        e.address = address;
        e.tax = 0x04;
        e.mode = 0x20;
        return registrationJob(w, ReregistrationSameStorage, e);
    }
};

class TestWizardDevice : public ReregistrationRoad
{
    Q_OBJECT

    QTemporaryDir m_sysfs;

    // The driver's settings through the menu button; act runs in the dialog and closes it.
    void inDialog(TfmMain &w, const std::function<void(VelmoPropertiesDialog *)> &act)
    {
        bool seen = false;
        answerDialog<VelmoPropertiesDialog>(this, [&](VelmoPropertiesDialog *dialog) {
            seen = true;
            act(dialog);
        });
        w.btnMenu->click();
        QVERIFY(seen);
    }

    static QString deviceState(VelmoPropertiesDialog *dialog)
    {
        return dialog->findChild<QLabel *>(QStringLiteral("lblDeviceState"))->text();
    }

    // Clicks the dialog's button and answers its question.
    static Shown act(VelmoPropertiesDialog *dialog, const char *button, QMessageBox::StandardButton answer)
    {
        Shown question;
        answerMessageBox(dialog, answer, &question);
        dialog->findChild<QPushButton *>(QLatin1String(button))->click();
        return question;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_sysfs.isValid());
        TSerialPorts::SetSysClassFolder(m_sysfs.path());
        setExceptionDisplay([this](const QString &message) { m_messages << message; });
    }

    void init()
    {
        VelmoWorld::instance().detachStateFile();
        QFile::remove(VelmoWorld::userStateFile());
        resetWizard();
        m_messages.clear();
        VelmoWorld::instance().attachUserStateFile();
    }

    void cleanup()
    {
        VelmoWorld::instance().detachStateFile();
        QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join(QStringLiteral(" | "))));
    }

    void newStorageIsOneTheWizardRegisters()
    {
        TfmMain w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QString before, after;
        Shown question;
        inDialog(w, [&](VelmoPropertiesDialog *dialog) {
            before = deviceState(dialog);
            question = act(dialog, "btnNewFiscalStorage", QMessageBox::Yes);
            after = deviceState(dialog);
            dialog->findChild<QPushButton *>(QStringLiteral("btnOK"))->click();
        });
        QCOMPARE(before, QStringLiteral("ФН 9999078900001234: зарегистрирован"));
        QCOMPARE(question.text, QStringLiteral("Установить в ККТ новый фискальный накопитель?\n"
                                               "Прежний ФН с его архивом будет извлечен, новый ФН не зарегистрирован. "
                                               "Отменить это нельзя."));
        QCOMPARE(question.defaultButton, QMessageBox::No);
        QCOMPARE(after, QStringLiteral("ФН 9999078900001235: не зарегистрирован"));
        QCOMPARE(summary(), QStringLiteral("new shift 0 closed receipts 0, documents 0 waiting 0, "
                                           "registrations 0 INN 7707083893 RNM 0000000001023748"));

        TVelmo probe;
        Entered e;
        e.inn = INN;
        e.rnm = CalcRNM(QStringLiteral("1"), INN, DeviceAgreement::fsField(probe, 1).toString());
        e.address = QStringLiteral("г. Москва, ул. Тверская, 3");
        e.tax = 0x21;
        e.mode = 0x08;
        QVERIFY(registrationJob(w, Registration, e));
        QVERIFY(registered(e, 1));
        QCOMPARE(summary(), QStringLiteral("fiscal shift 0 closed receipts 0, documents 1 waiting 0, registrations 1 INN %1 RNM %2")
                                .arg(INN, e.rnm));
        const std::optional<EmulatedDevice> file = kept();
        QVERIFY(file);
        QCOMPARE(file->fn.serial, QStringLiteral("9999078900001235"));
        QVERIFY(file->fn.registration());
    }

    void factoryState()
    {
        TfmMain w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(reregistration(w, QStringLiteral("г. Москва, ул. Тверская, 4")));
        const QString reregistered = summary();
        QVERIFY(reregistered != Standard);

        Shown question;
        QString afterNo, shown;
        inDialog(w, [&](VelmoPropertiesDialog *dialog) {
            act(dialog, "btnFactoryState", QMessageBox::No); // asked, and nothing done
            afterNo = summary();
            question = act(dialog, "btnFactoryState", QMessageBox::Yes);
            shown = deviceState(dialog);
            dialog->findChild<QPushButton *>(QStringLiteral("btnCancel"))->click();
        });
        QCOMPARE(afterNo, reregistered);
        QCOMPARE(shown, QStringLiteral("ФН 9999078900001234: зарегистрирован"));
        QCOMPARE(question.defaultButton, QMessageBox::No);
        QVERIFY(question.text.startsWith(QStringLiteral("Вернуть ККТ в заводское состояние?\n")));
        QCOMPARE(summary(), Standard);
        TVelmo v;
        QCOMPARE(DeviceAgreement::fsField(v, 9).toString(), QStringLiteral("г. Москва, ул. Лесная, 1"));
        const std::optional<EmulatedDevice> file = kept();
        QVERIFY(file);
        const EmulatedDevice standard = VelmoWorld::instance().withDevice({}, [](EmulatedDevice *d) {
            return EmulatedDevice::standard(d->name, d->endpoints);
        });
        QVERIFY(VelmoState::sameState(*file, standard));
    }

    // Settings that name no device: said in the dialog, and nothing to act on.
    void settingsNamingNoDevice()
    {
        TfmMain w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QString none, again;
        bool actsOff = false;
        inDialog(w, [&](VelmoPropertiesDialog *dialog) {
            dialog->findChild<QSpinBox *>(QStringLiteral("seComNumber"))->setValue(5);
            none = deviceState(dialog);
            actsOff = !dialog->findChild<QPushButton *>(QStringLiteral("btnNewFiscalStorage"))->isEnabled()
                      && !dialog->findChild<QPushButton *>(QStringLiteral("btnFactoryState"))->isEnabled();
            dialog->findChild<QSpinBox *>(QStringLiteral("seComNumber"))->setValue(1);
            again = deviceState(dialog);
            dialog->findChild<QPushButton *>(QStringLiteral("btnCancel"))->click();
        });
        QCOMPARE(none, QStringLiteral("По этим настройкам эмулированной ККТ нет"));
        QVERIFY(actsOff);
        QCOMPARE(again, QStringLiteral("ФН 9999078900001234: зарегистрирован"));
    }
};

namespace {

// A wizard started by another test in its home: re-registers the device through its window with
// another address and tax system, and ends with 0 when the job went through.
class Reregistration : public ReregistrationRoad
{
public:
    int run()
    {
        QTemporaryDir sysfs;
        TSerialPorts::SetSysClassFolder(sysfs.path());
        TTCPDeviceSearch::SetListenAddress(QHostAddress::LocalHost, 0);
        setExceptionDisplay([this](const QString &message) { m_messages << message; });
        VelmoWorld::instance().attachUserStateFile();
        TfmMain w;
        w.show();
        if (!QTest::qWaitForWindowExposed(&w))
            return 1;
        if (!reregistration(w, QStringLiteral("г. Москва, ул. Тверская, 5"))) {
            std::fprintf(stderr, "re-registration: %s\n", qPrintable(m_messages.join(QStringLiteral(" | "))));
            return 1;
        }
        return 0;
    }
};

} // namespace

int main(int argc, char *argv[])
{
    if (argc > 2 && qstrcmp(argv[1], "--role") == 0) {
        if (qstrcmp(argv[2], "reregister") != 0 || !WriteTestLanguage("RU"))
            return 4;
        TWizardApplication app(argc, argv);
        return Reregistration().run();
    }
    return RunWizardTest<TestWizardDevice>(argc, argv);
}

#include "tst_wizarddevice.moc"

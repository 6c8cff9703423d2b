/*
 * Tests of the firmware update page against the emulated device. initTestCase writes a 1000-byte
 * firmware file in the temporary home; each init resets the emulator, gives it a storage version
 * the page accepts and shows a new page, and cleanup restores the static UpdateTimeoutMs that one
 * test lowers. Before starting, the page checks the port, table 14, the storage version and the
 * mode, and may show a warning for each; answerWarnings answers them in turn from a timer and
 * records a key for every one. Once started, the page's Timer polls the update until it ends, is
 * cancelled or runs out of time.
 */
#include "ExceptionGuard.h"
#include "PageTest.h"
#include "TempHome.h"
#include "VelmoEmulator.h"
#include "fmuFirmwareUpdate.h"
#include "untDriver.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace PageTest;

namespace {

// The warnings by their first distinct line.
const QString PortNone = QStringLiteral("Выберите xmodem");
// Each key is matched as a substring of the warning text.
const QString PortCardOrUsb = QStringLiteral("или установите карту памяти");
const QString PortMenu = QStringLiteral("Прошейте через меню");
const QString FNVersion = QStringLiteral("версия ФН");
const QString ShiftOpen = QStringLiteral("Смена не закрыта");

} // namespace

class TestFmFirmwareUpdate : public QObject
{
    Q_OBJECT

    TempHome m_home;
    TfmFirmwareUpdate *m_page = nullptr;
    QStringList m_errors;
    QStringList m_warnings; // the key of each warning shown, in order
    // Path of the firmware file written once for the whole run.
    QString m_firmware;

    // Answers every warning the page shows with the answer of the same position (the last one
    // for any further warning) and notes its key.
    void answerWarnings(QList<QMessageBox::StandardButton> answers)
    {
        // The clicks block inside the modal warning, so only a timer can answer it; the timer is a
        // child of the page and is deleted with it in cleanup.
        auto *timer = new QTimer(m_page);
        timer->setInterval(5);
        QObject::connect(timer, &QTimer::timeout, m_page, [this, answers] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            // Ticks with no modal box up do nothing.
            if (!box)
                return;
            // Every warning must have this title, the warning icon and Cancel as the default
            // button.
            QCOMPARE(box->windowTitle(), QStringLiteral("Внимание!"));
            QCOMPARE(box->icon(), QMessageBox::Warning);
            QCOMPARE(box->standardButton(box->defaultButton()), QMessageBox::Cancel);
            QString key = box->text();
            // The key is the whole text unless one of the five known lines occurs in it; the last
            // one found wins.
            for (const QString &k : {PortNone, PortCardOrUsb, PortMenu, FNVersion, ShiftOpen})
                if (box->text().contains(k))
                    key = k;
            // The count of warnings seen so far is the index of this one: with {Ok, Cancel} the
            // first warning gets Ok and every later one Cancel.
            const auto answer = answers.value(m_warnings.size(), answers.last());
            m_warnings << key;
            box->button(answer)->click();
        });
        timer->start();
    }

    void startAnsweringOk()
    {
        answerWarnings({QMessageBox::Ok});
        // The file name is set before the click, since the start reads it.
        m_page->edtFileName->setText(m_firmware);
        m_page->btnStart->click();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        setExceptionDisplay([this](const QString &message) { m_errors << message; });
        m_firmware = m_home.filePath(QStringLiteral("firmware.bin"));
        QFile f(m_firmware);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Ends the scope with the file written; QFile closes it on destruction.
        f.write(QByteArray(1000, 'x'));
    }

    void init()
    {
        resetDevice();
        m_errors.clear();
        m_warnings.clear();
        // The version contains "fn_v_1_2", so by default the storage check raises no warning.
        device([](EmulatedDevice &d) { d.fn.softVersion = QStringLiteral("fn_v_1_2 3.14"); });
        m_page = new TfmFirmwareUpdate;
        m_page->show();
    }

    void cleanup()
    {
        delete m_page;
        m_page = nullptr;
        // Restores the 20-minute poll limit, which pollingIsBounded sets to 0.
        TfmFirmwareUpdate::UpdateTimeoutMs = 20 * 60 * 1000;
    }

    void controls()
    {
        QCOMPARE(m_page->cbUpdateMethod->count(), 2);
        QCOMPARE(m_page->cbUpdateMethod->itemText(1), QStringLiteral("XMODEM (подключение по RS-232)"));
        QCOMPARE(m_page->cbUpdateMethod->currentIndex(), 0);
        QCOMPARE(m_page->edtFileName->maxLength(), 100);
        QVERIFY(m_page->edtFWUpdateStatus->isReadOnly());
        QCOMPARE(m_page->Timer->interval(), 300);
        QVERIFY(!m_page->Timer->isActive());
        QCOMPARE(m_page->OpenDialog->defaultSuffix(), QStringLiteral("bin"));
        QCOMPARE(m_page->OpenDialog->nameFilters(), (QStringList{"*.bin", "*.*"}));
    }

    void fnCompatibility_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("compatible");
        // The matching text may appear anywhere in the version; case counts, and an empty version
        // is not compatible.
        QTest::newRow("fn_v_1_2") << "ver fn_v_1_2 x" << true;
        QTest::newRow("fn 1.2") << "fn 1.2" << true;
        QTest::newRow("upper case") << "FN_V_1_2" << false;
        QTest::newRow("1.1") << "fn_v_1_1" << false;
        QTest::newRow("empty") << "" << false;
    }

    void fnCompatibility()
    {
        QFETCH(QString, version);
        QFETCH(bool, compatible);
        QCOMPARE(TfmFirmwareUpdate::IsFNCompatibleToFFD12(version), compatible);
    }

    // Which warnings the checks raise before the update starts (every one answered OK).
    void warnings_data()
    {
        QTest::addColumn<int>("port");
        QTest::addColumn<int>("tableCode");
        QTest::addColumn<int>("tableValue");
        QTest::addColumn<QString>("fnVersion");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QStringList>("expected");
        const QString good = QStringLiteral("fn_v_1_2");
        // Port 1 with the shift closed (mode 4) and a compatible storage raises no warning.
        QTest::newRow("USB, all fine") << 1 << 0 << 0 << good << 4 << QStringList();
        QTest::newRow("port 0") << 0 << 0 << 0 << good << 4 << QStringList{PortNone};
        // On port 3 the page reads table 14, row 1, field 1: value 0 gives the menu warning, 5
        // gives the card or USB warning, and so does a failed read with code 2.
        QTest::newRow("port 3, value 0") << 3 << 0 << 0 << good << 4 << QStringList{PortMenu};
        QTest::newRow("port 3, value 5") << 3 << 0 << 5 << good << 4 << QStringList{PortCardOrUsb};
        QTest::newRow("port 3, table answers 2") << 3 << 2 << 0 << good << 4 << QStringList{PortCardOrUsb};
        QTest::newRow("old storage") << 1 << 0 << 0 << "FN_V_1_2" << 4 << QStringList{FNVersion};
        QTest::newRow("shift open") << 1 << 0 << 0 << good << 2 << QStringList{ShiftOpen};
        // The warnings come in a fixed order: port, storage version, then open shift.
        QTest::newRow("all three") << 0 << 0 << 0 << "fn_v_1_1" << 2 << QStringList{PortNone, FNVersion, ShiftOpen};
    }

    void warnings()
    {
        QFETCH(int, port);
        QFETCH(int, tableCode);
        QFETCH(int, tableValue);
        QFETCH(QString, fnVersion);
        QFETCH(int, mode);
        QFETCH(QStringList, expected);
        device([&](EmulatedDevice &d) {
            d.status.portNumber = port;
            d.status.ecrMode = mode;
            d.fn.softVersion = fnVersion;
        });
        // The table read returns the row's value and result code.
        script(VelmoId::ReadTable, {{VelmoId::ValueOfFieldInteger, tableValue}}, tableCode);
        // Method index 1 is XMODEM, which reaches UpdateFirmware as method 1.
        m_page->cbUpdateMethod->setCurrentIndex(1);
        startAnsweringOk();

        QCOMPARE(m_warnings, expected);
        const VelmoCall c = world().lastCall(VelmoId::UpdateFirmware);
        QCOMPARE(c.input(VelmoId::UpdateFirmwareMethod), QVariant(1));
        QCOMPARE(c.input(VelmoId::FileName), QVariant(m_firmware));
        // Only port 3 makes the page read the table.
        if (port == 3) {
            const VelmoCall t = world().lastCall(VelmoId::ReadTable);
            QCOMPARE(t.input(VelmoId::TableNumber), QVariant(14));
            QCOMPARE(t.input(VelmoId::RowNumber), QVariant(1));
            QCOMPARE(t.input(VelmoId::FieldNumber), QVariant(1));
        }
        // A completed start leaves the polling timer running.
        QVERIFY(m_page->Timer->isActive());
        QVERIFY(allButtonsEnabled(m_page));
    }

    void cancelSendsNothing()
    {
        device([](EmulatedDevice &d) { d.status.portNumber = 0; });
        // Cancel at the port warning stops before the storage is even queried.
        answerWarnings({QMessageBox::Cancel});
        m_page->btnStart->click();
        QCOMPARE(m_warnings, QStringList{PortNone});
        QVERIFY(world().calls(VelmoId::UpdateFirmware).isEmpty());
        QVERIFY(world().calls(VelmoId::FNGetVersion).isEmpty());
        QVERIFY(!m_page->Timer->isActive());
        QVERIFY(allButtonsEnabled(m_page));
    }

    void cancelAtTheLastWarning()
    {
        device([](EmulatedDevice &d) {
            d.status.portNumber = 0;
            d.status.ecrMode = 2;
        });
        // The storage version is compatible, so the second warning is the open shift, which is
        // cancelled.
        answerWarnings({QMessageBox::Ok, QMessageBox::Cancel});
        m_page->btnStart->click();
        QCOMPARE(m_warnings, (QStringList{PortNone, ShiftOpen}));
        QVERIFY(world().calls(VelmoId::UpdateFirmware).isEmpty());
    }

    // A failed link ends the start; a device error only skips that step's check.
    void failures_data()
    {
        QTest::addColumn<int>("method");
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("started");
        // Code -1 stands for no link and ends the start, while a positive device code only skips
        // that step's check.
        QTest::newRow("status, no link") << int(VelmoId::GetECRStatus) << -1 << false;
        QTest::newRow("status, device error") << int(VelmoId::GetECRStatus) << 5 << true;
        QTest::newRow("table, no link") << int(VelmoId::ReadTable) << -1 << false;
        QTest::newRow("storage, no link") << int(VelmoId::FNGetVersion) << -1 << false;
        QTest::newRow("storage, device error") << int(VelmoId::FNGetVersion) << 2 << true;
    }

    void failures()
    {
        QFETCH(int, method);
        QFETCH(int, code);
        QFETCH(bool, started);
        device([](EmulatedDevice &d) {
            // Port 3 and an old storage version, so both checks would warn if their calls
            // succeeded.
            d.status.portNumber = 3;
            d.fn.softVersion = QStringLiteral("old");
        });
        script(method, {}, code);
        startAnsweringOk();
        QCOMPARE(world().calls(VelmoId::UpdateFirmware).size(), started ? 1 : 0);
        // A skipped check shows no warning of its own.
        if (method == VelmoId::GetECRStatus && started)
            QVERIFY(!m_warnings.contains(PortMenu) && !m_warnings.contains(PortCardOrUsb));
        if (method == VelmoId::FNGetVersion && started)
            QVERIFY(!m_warnings.contains(FNVersion));
        QVERIFY(m_errors.isEmpty());
        QVERIFY(allButtonsEnabled(m_page));
    }

    void progressUntilTheEnd()
    {
        startAnsweringOk();
        QVERIFY(m_page->Timer->isActive());
        // QTRY_VERIFY waits until the page stops polling on its own.
        QTRY_VERIFY(!m_page->Timer->isActive());
        QCOMPARE(m_page->edtFWUpdateStatus->text(), QStringLiteral("2, Прошивка обновлена"));
    }

    void failedStartIsNotFollowed()
    {
        startAnsweringOk();
        QTRY_VERIFY(!m_page->Timer->isActive());
        m_page->edtFileName->setText(m_home.filePath(QStringLiteral("missing.bin")));
        m_page->btnStart->click();
        // -21 is the result for a missing file; the timer is not started again.
        QCOMPARE(world().lastCall(VelmoId::UpdateFirmware).resultCode, -21);
        QVERIFY(!m_page->Timer->isActive());
    }

    void cancelEndsTheUpdate()
    {
        // The emulator stays in the running step, so polling goes on until it is cancelled.
        device([](EmulatedDevice &d) { d.firmware.updateSteps = {{EmuFirmware::Running, QStringLiteral("идёт")}}; });
        startAnsweringOk();
        QTRY_COMPARE(m_page->edtFWUpdateStatus->text(), QStringLiteral("1, идёт"));
        m_page->btnCancel->click();
        QCOMPARE(world().calls(VelmoId::CancelFirmwareUpdate).size(), 1);
        QTRY_VERIFY(!m_page->Timer->isActive());
        QCOMPARE(m_page->edtFWUpdateStatus->text(), QStringLiteral("3, Обновление прервано"));
    }

    void pollingIsBounded()
    {
        device([](EmulatedDevice &d) { d.firmware.updateSteps = {{EmuFirmware::Running, QStringLiteral("идёт")}}; });
        // With a zero limit the page gives up polling while the update still shows as running.
        TfmFirmwareUpdate::UpdateTimeoutMs = 0;
        startAnsweringOk();
        QTRY_VERIFY(!m_page->Timer->isActive());
        QCOMPARE(m_page->edtFWUpdateStatus->text(),
                 QStringLiteral("Нет сведений о завершении обновления, опрос остановлен"));
    }

    void fileDialog()
    {
        // The file dialog handler is armed before the click and picks the firmware file.
        answerFileDialog(m_page, m_page->OpenDialog, m_firmware);
        m_page->btnOpenFile->click();
        QCOMPARE(m_page->edtFileName->text(), m_firmware);
    }
};

QTEST_MAIN(TestFmFirmwareUpdate)
#include "tst_fmufirmwareupdate.moc"

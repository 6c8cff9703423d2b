// The customer edition's registration pages, each without the wizard's window: the device's
// parameters saved to a file, the customer's registration parameter file opened, and the
// cashier, format version and reason. Their Next on good and bad input, on the driver's call
// log, with the file dialogs answered.

#include "Cp1251.h"
#include "ExceptionGuard.h"
#include "FileUtils.h"
#include "TempHome.h"
#include "VelmoModelParams.h"
#include "WizardTest.h"
#include "fmuKKTParamsQ8.h"
#include "fmuOpenRegParamsQ8.h"
#include "fmuRegParamsQ8.h"
#include "untQ8Files.h"
#include "untWizardDriver.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QtTest>

using namespace WizardTest;

namespace {

// Storage serial that every test's emulated device reports, set again in init; the saved file's
// "зав. номер ФН" line and the opened file's FNSerial are compared against it.
const QString FNSerial = QStringLiteral("9999078900001234");

// Finds the file under the test data folder with QFINDTESTDATA. A file that is missing or cannot
// be opened gives an empty array instead of a failure, so a test built on it fails at its own
// comparison.
QByteArray fixture(const char *name)
{
    QFile file(QFINDTESTDATA(QStringLiteral("data/") + QLatin1String(name)));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The customer's parameter file with the line of Key replaced by Line (dropped when empty).
QByteArray paramsWith(const QString &key, const QString &line)
{
    // Every line that starts with the key and a colon is replaced, so a key that appears twice is
    // replaced in both places.
    QStringList lines = Q8Lines(fixture("q8-params.txt"));
    for (QString &l : lines) {
        if (l.startsWith(key + QLatin1Char(':')))
            l = line;
    }
    // Dropping empty strings removes the line when the replacement is empty, and any blank line
    // the fixture had. For example, paramsWith("Порт", {}) leaves a file with no port line, which
    // the reader reports as a missing attribute.
    lines.removeAll(QString());
    // The lines are joined with CRLF and the last line is also ended, then encoded as Cp1251 so
    // the page's reader gets the same encoding as the fixture.
    return Cp1251::fromUnicode(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
}

} // namespace

// Tests for the three Q8 pages, each built alone on the fake frame. The controller's RegParams are
// shared across the pages, and the tests read them after Next.
class WizardQ8PagesTest : public QObject
{
    Q_OBJECT
    TempHome m_home;
    // A fresh frame is set in init, so calls recorded by one test never reach the next.
    FakeFrame m_frame;
    // Folder for the saved parameter files and the written fixtures. init empties it before each
    // test, so isEmpty and the name checks see only the current test's files.
    QTemporaryDir m_folder;

    // Reads through the driver, so the value is the serial the emulated device reports. Its calls
    // go into the log, so callers clear the log before checking the page's own calls.
    QString deviceSerial() const
    {
        Driver().ReadSerialNumber();
        return Driver().SerialNumber();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        QVERIFY(m_folder.isValid());
        // Any exception a page would display fails the running test with its message, instead of
        // opening a dialog or passing silently.
        setExceptionDisplay([](const QString &message) { QFAIL(qPrintable(message)); });
    }

    void init()
    {
        // The frame and wizard are reset before the device's storage serial is set, so every test
        // starts with FNSerial in the storage.
        m_frame = FakeFrame();
        resetWizard(&m_frame);
        GetDriver();
        device([](EmulatedDevice &d) { d.fn.serial = FNSerial; });
        // removeRecursively also deletes the folder itself, so mkpath recreates it empty.
        QDir(m_folder.path()).removeRecursively();
        QDir().mkpath(m_folder.path());
    }

    // The file is proposed under its name of type 4 and holds what the device reports; the
    // driver stays connected for the next page.
    void deviceParametersFile_data()
    {
        // modelRow is the row chosen in cbbModelFN, factoryCode may be empty (the 1.05 row), and
        // model is the text expected at the end of the "Модель ФН" line.
        QTest::addColumn<int>("modelRow");
        QTest::addColumn<QString>("factoryCode");
        QTest::addColumn<QString>("model");
        QTest::newRow("1.0") << 0 << "77" << "ФН-1";
        QTest::newRow("1.05") << 1 << "" << "ФН-1.05";
        QTest::newRow("1.1") << 2 << "0451" << "ФН-1.1";
    }

    void deviceParametersFile()
    {
        QFETCH(int, modelRow);
        QFETCH(QString, factoryCode);
        QFETCH(QString, model);
        const QString serial = deviceSerial();
        const int modelId = device([](EmulatedDevice &d) { return d.modelParam(ModelParam::ModelID).toInt(); });
        // The log is cleared after the serial and model ID reads, so the check below sees only the
        // calls made by Next.
        world().clearLog();

        TfmKKTParamsQ8 page;
        QCOMPARE(page.windowTitle(), QStringLiteral("Сохранить параметры ФР (Q8)"));
        // The storage model list starts on its first row before the test picks one.
        QCOMPARE(page.cbbModelFN->currentIndex(), 0);
        page.edtFactoryCode->setText(factoryCode);
        page.edtAutomatNumber->setText(QStringLiteral("A-12"));
        page.cbbModelFN->setCurrentIndex(modelRow);
        page.dlgSave->setDirectory(m_folder.path());
        ShownFileDialog shown;
        // An empty answer accepts the name the page proposes, in the folder set above;
        // shown.proposed records that name so the file can be found afterwards.
        answerFileDialog(&page, {}, &shown);
        // The date is taken before and after Next, so a run that crosses midnight still matches
        // one of the two names.
        const QDate before = QDate::currentDate();
        QCOMPARE(nextError(page), QString());
        const QDate after = QDate::currentDate();

        // Next makes exactly these three calls, in this order, and no Disconnect, which leaves the
        // driver connected for the next page.
        QCOMPARE(world().callNames(), QStringList({"ReadSerialNumber", "GetDeviceMetrics", "FNGetSerial"}));
        const QString name = QFileInfo(shown.proposed).fileName();
        // The name is date (yyyyMMdd), "04", factory code and device serial joined by underscores.
        // With factory code 77 and serial S it is "<date>_04_77_S.txt"; with the empty code it is
        // "<date>_04__S.txt".
        QVERIFY2(name == QStringLiteral("%1_04_%2_%3.txt").arg(before.toString(QStringLiteral("yyyyMMdd")), factoryCode, serial)
                     || name == QStringLiteral("%1_04_%2_%3.txt").arg(after.toString(QStringLiteral("yyyyMMdd")), factoryCode, serial),
                 qPrintable(name));
        const QStringList lines = Q8Lines(ReadFileData(QDir(m_folder.path()).filePath(name)));
        // The header is underlined with 36 '=' signs; the storage model line is a fixed
        // description followed by the chosen model's text.
        QCOMPARE(lines, QStringList({
                            "Параметры ФР",
                            QString(36, QLatin1Char('=')),
                            "Код завода: " + factoryCode,
                            "зав. номер ККТ: " + serial,
                            "Модель ККТ: " + EmulatedDevice::Description,
                            "зав. номер ФН: " + FNSerial,
                            "Модель ФН: ФН Шифровальное (криптографическое) средство защиты фискальных данных "
                            "фискальный накопитель " + model,
                            "Версия модели: " + QString::number(modelId),
                            "Номер автомата: A-12",
                            "Производитель: ЛАНТРЕКС",
                        }));
        // Besides writing the file, Next stores the machine number and the factory code in
        // RegParams for the later pages.
        QCOMPARE(Controller().RegParams.AutomatNumber, QStringLiteral("A-12"));
        QCOMPARE(Controller().RegParams.Q8FactoryCode, factoryCode);
        QCOMPARE(nextClass(), QStringLiteral("TfmOpenRegParamsQ8"));
    }

    // No file, no way on: the page stays even when another page was named before (Back from the
    // next page), and a driver failure comes before the dialog.
    void deviceParametersNotSaved()
    {
        TfmKKTParamsQ8 page;
        page.dlgSave->setDirectory(m_folder.path());
        // NextPageClass is set beforehand, as a Back from the following page leaves it, to show
        // that a cancelled dialog still ends in Aborted.
        Controller().NextPageClass = &TfmOpenRegParamsQ8::staticMetaObject;
        ShownFileDialog shown;
        cancelFileDialog(&page, &shown);
        QCOMPARE(nextError(page), Aborted);
        QVERIFY(shown.seen);
        // A cancelled save writes nothing.
        QVERIFY(QDir(m_folder.path()).isEmpty());

        world().clearLog();
        // FNGetSerial is scripted to fail with code 2. The failure surfaces as the page's error,
        // before any dialog opens, and the failing call is the last in the log.
        script(VelmoId::FNGetSerial, {}, 2);
        // shown is reset so that seen reflects only this second Next.
        shown = ShownFileDialog();
        cancelFileDialog(&page, &shown);
        QVERIFY2(nextError(page).startsWith(QStringLiteral("Ошибка 2, ")), "the driver's error");
        QVERIFY(!shown.seen);
        QCOMPARE(world().callNames().last(), QStringLiteral("FNGetSerial"));
    }

    // The customer's file fills the parameters, the extended work mode from its signs; the
    // serial numbers come from the device.
    void openParameterFile()
    {
        // The device serial is read first and the log is cleared, so the page's own two calls can
        // be checked exactly.
        const QString serial = deviceSerial();
        world().clearLog();
        TfmOpenRegParamsQ8 page;
        QCOMPARE(page.windowTitle(), QStringLiteral("Открыть файл с парметрами (Q8)"));
        answerFileDialog(&page, QFINDTESTDATA("data/q8-params.txt"));
        QCOMPARE(nextError(page), QString());
        // The page reads the storage serial, then the device serial. Both go into RegParams in
        // place of anything the file might hold.
        QCOMPARE(world().callNames(), QStringList({"FNGetSerial", "ReadSerialNumber"}));
        const TRegParams &P = Controller().RegParams;
        QCOMPARE(P.User, QStringLiteral("ООО «Ёлка»"));
        // The address keeps its leading blank, as the file has it.
        QCOMPARE(P.Address, QStringLiteral(" г. Москва"));
        QCOMPARE(P.TaxSystem, quint8(0x04));
        QCOMPARE(P.Agent, quint8(0x05));
        QCOMPARE(P.WorkMode, quint8(0x19));
        QCOMPARE(P.WorkModeEx, quint8(0x0D)); // excise, lottery, printer in the machine
        QCOMPARE(P.OFDINN, QStringLiteral("1234567894"));
        QCOMPARE(P.OFDServer, QStringLiteral("ofd.example"));
        QCOMPARE(P.OFDPort, 7779);
        QCOMPARE(P.FNSerial, FNSerial);
        QCOMPARE(P.KKTSerial, serial);
        QCOMPARE(nextClass(), QStringLiteral("TfmRegParamsQ8"));
    }

    // A file the reader refuses, or no file: the page stays and the device is not asked.
    void parameterFileRefused_data()
    {
        // Each row's content is the file the page reads, and error is its expected refusal
        // message.
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("error");
        // A missing port line and a port with a letter give different messages. The second message
        // has no space before the quoted name, matched exactly.
        QTest::newRow("no port") << paramsWith(QStringLiteral("Порт"), {}) << "Не найден атрибут файла: Порт";
        QTest::newRow("letter in the port") << paramsWith(QStringLiteral("Порт"), QStringLiteral("Порт: 77a9"))
                                            << "Некорректное значение атрибута файла\"Порт\": 77a9";
        QTest::newRow("tax system 6")
            << paramsWith(QStringLiteral("Системы налогообложения"), QStringLiteral("Системы налогообложения: 6"))
            << "Некорректная система налогообложения: 6";
        // An empty content selects the cancel branch below, which gives Aborted.
        QTest::newRow("dialog cancelled") << QByteArray() << Aborted;
    }

    void parameterFileRefused()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, error);
        TfmOpenRegParamsQ8 page;
        // Only the cancel row leaves content empty, so it is the only row that opens no file.
        if (content.isEmpty()) {
            cancelFileDialog(&page);
        } else {
            const QString file = QDir(m_folder.path()).filePath(QStringLiteral("params.txt"));
            WriteFileData(file, content);
            answerFileDialog(&page, file);
        }
        // Every refusal leaves the page in place, with no next page named and no driver call made.
        QCOMPARE(nextError(page), error);
        QCOMPARE(nextClass(), QString());
        QVERIFY(world().callNames().isEmpty());
    }

    void registrationParameters_data()
    {
        QTest::addColumn<int>("job"); // 0 first registration, 1 re-registration, 2 with a new storage
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("position");
        QTest::addColumn<QString>("inn");
        // ffdRow and reasonRow are combo rows. ffd and reason are the values expected in RegParams
        // and are ignored in the error rows.
        QTest::addColumn<int>("ffdRow");
        QTest::addColumn<int>("reasonRow");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("ffd");
        QTest::addColumn<int>("reason");
        const QString name = QStringLiteral("Иванов И.И.");
        const QString position = QStringLiteral("Старший кассир");
        // The five checks run in the order name, position, then INN. An empty INN passes, as in
        // the first-registration row.
        QTest::newRow("no name") << 0 << "" << position << "" << 0 << 0 << "Введите ФИО кассира!" << 0 << 0;
        QTest::newRow("no position") << 0 << name << "" << "" << 0 << 0 << "Введите должность кассира!" << 0 << 0;
        QTest::newRow("wrong check digit") << 0 << name << position << "7707083894" << 0 << 0 << "Некорректный ИНН кассира!" << 0 << 0;
        QTest::newRow("11 digits") << 0 << name << position << "77070838931" << 0 << 0 << "Некорректный ИНН кассира!" << 0 << 0;
        // A letter in the INN gives the number conversion's message rather than the INN check's.
        QTest::newRow("letter among the digits")
            << 0 << name << position << "77070838a3" << 0 << 0 << "\"a\" не является целым числом" << 0 << 0;
        QTest::newRow("first registration, 1.05") << 0 << name << position << "" << 2 << 0 << "" << 2 << 2;
        // Only re-registration shows the reason list, so only here does reasonRow 2 give reason 4.
        // The new-storage row sets the same row yet expects 2, the value used where the list is
        // hidden.
        QTest::newRow("re-registration, 1.0 beta") << 1 << name << position << "500100732259" << 1 << 2 << "" << 1 << 4;
        QTest::newRow("new storage, 1.1") << 2 << name << position << "7707083893" << 3 << 2 << "" << 3 << 2;
    }

    void registrationParameters()
    {
        QFETCH(int, job);
        QFETCH(QString, name);
        QFETCH(QString, position);
        QFETCH(QString, inn);
        QFETCH(int, ffdRow);
        QFETCH(int, reasonRow);
        QFETCH(QString, error);
        QFETCH(int, ffd);
        QFETCH(int, reason);
        TRegParams &P = Controller().RegParams;
        // job 1 sets neither flag, and that is the case in which the reason list is shown.
        P.FirstTime = job == 0;
        P.NewFN = job == 2;
        TfmRegParamsQ8 page;
        // The cashier INN edit takes at most 12 characters, the longer taxpayer number length.
        QCOMPARE(page.edtCashierINN->maxLength(), 12);
        QCOMPARE(page.edtFNSSite->text(), Q8TaxOfficeURL);
        QCOMPARE(page.edtSenderEmail->text(), Q8SenderEmail);
        // A reason picked in an earlier job is not kept where the list is hidden.
        page.cbbReasonCode->setCurrentIndex(reasonRow);
        page.FormShow();
        QCOMPARE(page.cbbReasonCode->isVisibleTo(&page), job == 1);
        QCOMPARE(page.lblReasonCode->isVisibleTo(&page), job == 1);
        page.edtCashierName->setText(name);
        page.edtCashierPosition->setText(position);
        page.edtCashierINN->setText(inn);
        page.cbbFFD->setCurrentIndex(ffdRow);
        QCOMPARE(nextError(page), error);
        // No row makes a driver call from this page.
        QVERIFY(world().callNames().isEmpty());
        if (!error.isEmpty()) {
            QCOMPARE(nextClass(), QString());
            // On a refused Next, Cashier stays empty, so nothing of the page is stored.
            QVERIFY(P.Cashier.isEmpty());
            return;
        }
        // Cashier is built as position, a space, then name, for example "Старший кассир Иванов
        // И.И.".
        QCOMPARE(P.Cashier, position + QLatin1Char(' ') + name);
        QCOMPARE(P.CashierINN, inn);
        QCOMPARE(P.TaxOfficeURL, Q8TaxOfficeURL);
        QCOMPARE(P.SenderEmail, Q8SenderEmail);
        QCOMPARE(P.FFD, ffd);
        QCOMPARE(P.ReasonCode, reason);
        QCOMPARE(nextClass(), QStringLiteral("TfmFiscalizationBefore"));
    }
};

QTEST_MAIN(WizardQ8PagesTest)
#include "tst_wizardq8pages.moc"

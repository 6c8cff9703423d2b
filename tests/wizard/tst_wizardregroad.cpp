// The wizard's roads through its window against the emulated device, as a user clicks through
// them: a first registration over TCP from the connection page to the final page and back to the
// start, then a re-registration without a new fiscal storage; a first registration in the customer
// edition, with the customer's parameter file; and every job the wizard offers one after the other
// on one device, in the order a user meets them and with a re-registration first, the device's
// answers agreeing with each other and with what the user entered after each.
// With MORVANTEL_SCREENSHOT_DIR set, a picture of the window with each page is saved there.

#include "DeviceAgreement.h"
#include "ExceptionGuard.h"
#include "FittedWindow.h"
#include "RNMUtil.h"
#include "TempHome.h"
#include "WizardRoad.h"
#include "WizardTest.h"
#include "ComportUtils.h"
#include "Cp1251.h"
#include "FileUtils.h"
#include "fmuBeforeCloseFN.h"
#include "fmuCheckConnection.h"
#include "fmuCheckStatus.h"
#include "fmuCloseFN.h"
#include "fmuFFD.h"
#include "fmuFiscalizationInfo.h"
#include "fmuINN.h"
#include "fmuKKTParamsQ8.h"
#include "fmuMain.h"
#include "fmuOFDExchangeState.h"
#include "fmuOFDParams.h"
#include "fmuRegParamsQ8.h"
#include "fmuSelectClientType.h"
#include "fmuSelectNetType.h"
#include "fmuSelectPortType.h"
#include "fmuSelectWorkType.h"
#include "fmuTCPParams.h"
#include "IPAddressEdit.h"
#include "fmuUserParams.h"
#include "fmuWorkMode.h"
#include "untQ8Files.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

using namespace WizardTest;

class TestWizardRegRoad : public WizardRoadTest
{
    Q_OBJECT

    TempHome m_home;
    QTemporaryDir m_sysfs;

    // The device's answers fit together, asked through a driver object of the test's own.
    static bool agrees(const char *after)
    {
        TVelmo probe;
        const QStringList disagreements = DeviceAgreement::disagreements(probe);
        if (!disagreements.isEmpty())
            qWarning("after %s: %s", after, qPrintable(disagreements.join(QStringLiteral("; "))));
        return disagreements.isEmpty();
    }

    bool settlementReportJob(TfmMain &w)
    {
        if (!chooseJob(w, SettlementReport) || !next(w, QStringLiteral("fmCalculationStateReport")))
            return false;
        Shown shown;
        answerMessageBox(this, QMessageBox::Ok, &shown);
        return next(w, QStringLiteral("fmSelectWorkType")) && shown.text == QStringLiteral("Отчет успешно распечатан");
    }

    // A first registration from the connection page to its summary page, with the road's good
    // values (format version 1.2, the automatic mode with a machine number); enter() runs on
    // every page where the user types, after them, as the user changes what they wish.
    bool toSummary(TfmMain &w, const std::function<void(QWidget *)> &enter)
    {
        if (!toJob(w, Registration) || !next(w, QStringLiteral("FmCheckStatusBeforeRegistration"))
            || !next(w, QStringLiteral("fmEnterSerial")) || !next(w, QStringLiteral("fmSelectClientType"))
            || !next(w, QStringLiteral("fmFFD")) || !ffd12Next(w))
            return false;
        auto *ofd = page<TfmOFDParams>(w);
        ofd->edtOFDServer->setText(QStringLiteral("ofd.example.test"));
        ofd->edtOFDPort->setText(QStringLiteral("7779"));
        ofd->edtOFDName->setText(QStringLiteral("ОФД Тест"));
        ofd->edtOFDUrl->setText(QStringLiteral("www.ofd.example.test"));
        ofd->edtINNOFD->setText(QStringLiteral("7704211201"));
        ofd->edtTaxOfficeURL->setText(TfmOFDParams::DefTaxOfficeURL);
        ofd->edtServerKM->setText(QStringLiteral("km.example.test"));
        ofd->edtPortKM->setText(QStringLiteral("8789"));
        ofd->edtSenderEmail->setText(QStringLiteral("kkt@example.test"));
        enter(ofd);
        if (ofd->edtTaxOfficeURL->text() != TfmOFDParams::DefTaxOfficeURL)
            answerMessageBox(this, QMessageBox::Ok); // another tax office's address
        if (!next(w, QStringLiteral("fmUserParams")))
            return false;
        auto *user = page<TfmUserParams>(w);
        user->edtUser->setText(QStringLiteral("ООО Ромашка"));
        user->edtOperator->setText(QStringLiteral("Кассир Иванов"));
        user->edtAddress->setText(QStringLiteral("г. Москва, ул. Тверская, 1"));
        user->edtPaymentPlace->setText(QStringLiteral("Магазин"));
        enter(user);
        if (!next(w, QStringLiteral("fmINN")))
            return false;
        auto *inn = page<TfmINN>(w);
        inn->edtINN->setText(INN);
        inn->edtRNM->setText(CalcRNM(QStringLiteral("1"), INN, Controller().KKTSN));
        if (!next(w, QStringLiteral("fmWorkMode")))
            return false;
        auto *mode = page<TfmWorkMode>(w);
        mode->chkTax[0]->setChecked(true);
        mode->chkWorkMode[2]->setChecked(true);
        mode->edtAutomatNumber->setText(QStringLiteral("A-17"));
        enter(mode);
        return next(w, QStringLiteral("fmFiscalizationBefore"));
    }

    // Enters the text where the page has the control: an edit takes it, a group of check boxes
    // (the name without its bit) the bits of the number.
    static void enterValue(QWidget *page, const QString &control, const QString &text)
    {
        if (auto *edit = page->findChild<QLineEdit *>(control)) {
            edit->setText(text);
            return;
        }
        for (int bit = 0; bit < 8; ++bit)
            if (auto *box = page->findChild<QCheckBox *>(control + QString::number(bit)))
                box->setChecked((text.toInt() >> bit) & 1);
    }

    // The device states this limit for the field: a text's size, a number's maximum.
    static void setFieldLimit(int table, int field, int limit)
    {
        device([&](EmulatedDevice &d) {
            VelmoField &f = d.tables[table].fields[field - 1];
            if (f.isString)
                f.size = limit;
            else
                f.max = quint32(limit);
        });
    }

    // A new storage whose field (table, field) holds at most limit, and the registration at its
    // summary page with value entered in control.
    bool summaryWith(TfmMain &w, int table, int field, int limit, const QString &control, const QString &value)
    {
        device([&](EmulatedDevice &d) { d.replaceFiscalStorage(); });
        setFieldLimit(table, field, limit);
        w.show();
        return QTest::qWaitForWindowExposed(&w) && toSummary(w, [&](QWidget *page) { enterValue(page, control, value); });
    }

    // Every table's values as the device keeps them.
    static QMap<int, QHash<quint64, QVariant>> tableValues()
    {
        return device([](EmulatedDevice &d) {
            QMap<int, QHash<quint64, QVariant>> values;
            for (auto t = d.tables.cbegin(); t != d.tables.cend(); ++t)
                values.insert(t.key(), t->values);
            return values;
        });
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        QVERIFY(m_sysfs.isValid());
        TSerialPorts::SetSysClassFolder(m_sysfs.path());
        setExceptionDisplay([this](const QString &message) { m_messages << message; });
        m_shots = qEnvironmentVariable("MORVANTEL_SCREENSHOT_DIR");
    }

    void init()
    {
        resetWizard();
        m_messages.clear();
    }

    void registrationAndReregistration()
    {
        // A fiscal storage set up and not yet registered.
        device([](EmulatedDevice &d) { d.replaceFiscalStorage(); });
        TfmMain w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.size(), fittedWindowSize(w));

        QVERIFY(toJob(w, 0));
        QVERIFY(next(w, QStringLiteral("FmCheckStatusBeforeRegistration")));
        QVERIFY(next(w, QStringLiteral("fmEnterSerial")));
        QVERIFY(next(w, QStringLiteral("fmSelectClientType")));
        QVERIFY(next(w, QStringLiteral("fmFFD")));
        QVERIFY(ffd12Next(w));
        auto *ofd = page<TfmOFDParams>(w);
        ofd->edtOFDServer->setText(QStringLiteral("ofd.example.test"));
        ofd->edtOFDPort->setText(QStringLiteral("7779"));
        ofd->edtOFDName->setText(QStringLiteral("ОФД Тест"));
        ofd->edtOFDUrl->setText(QStringLiteral("www.ofd.example.test"));
        ofd->edtINNOFD->setText(QStringLiteral("7704211201"));
        ofd->edtTaxOfficeURL->setText(QStringLiteral("www.nalog.gov.ru"));
        ofd->edtServerKM->setText(QStringLiteral("km.example.test"));
        ofd->edtPortKM->setText(QStringLiteral("8789"));
        ofd->edtSenderEmail->setText(QStringLiteral("kkt@example.test"));
        QVERIFY(next(w, QStringLiteral("fmUserParams")));
        auto *user = page<TfmUserParams>(w);
        user->edtUser->setText(QStringLiteral("ООО Ромашка"));
        user->edtOperator->setText(QStringLiteral("Кассир Иванов"));
        user->edtAddress->setText(QStringLiteral("г. Москва, ул. Тверская, 1"));
        user->edtPaymentPlace->setText(QStringLiteral("Магазин"));
        QVERIFY(next(w, QStringLiteral("fmINN")));
        const QString serial = Controller().KKTSN;
        const QString rnm = CalcRNM(QStringLiteral("1"), INN, serial);
        auto *inn = page<TfmINN>(w);
        inn->edtINN->setText(INN);
        inn->edtRNM->setText(rnm);
        QVERIFY(next(w, QStringLiteral("fmWorkMode")));
        auto *mode = page<TfmWorkMode>(w);
        mode->chkTax[0]->setChecked(true);
        mode->chkTax[5]->setChecked(true);
        mode->chkWorkMode[3]->setChecked(true);
        mode->chkWorkModeEx[4]->setChecked(true);
        QVERIFY(next(w, QStringLiteral("fmFiscalizationBefore")));
        QVERIFY(next(w, QStringLiteral("fmFiscalizationInfo")));

        // What the device holds now.
        QCOMPARE(tableValue(17, 17).toInt(), 4);
        device([&](EmulatedDevice &d) {
            QVERIFY(d.fn.fiscalModeOpen());
            QCOMPARE(d.fsField(2).toString().trimmed(), INN);
            QCOMPARE(d.fsField(3).toString().trimmed(), rnm);
            QCOMPARE(d.fsField(5).toInt(), 0x21);
            QCOMPARE(d.fsField(6).toInt(), 0x08);
            QCOMPARE(d.fsField(7).toString().trimmed(), QStringLiteral("ООО Ромашка"));
            QCOMPARE(d.fsField(9).toString().trimmed(), QStringLiteral("г. Москва, ул. Тверская, 1"));
            QCOMPARE(d.fsField(21).toInt(), 0x10);
        });
        QCOMPARE(Controller().RegParams.RNM, rnm);
        QCOMPARE(Controller().RegParams.DocType, 1);
        auto *info = page<TfmFiscalizationInfo>(w);
        QCOMPARE(info->lbl1->text(), QStringLiteral("Произведена фискализация ККТ со следующими параметрами:"));
        const QStringList report = info->Memo->toPlainText().split(QLatin1Char('\n'));
        const int width = GetCharsPerLine(1);
        bool rnmLine = false;
        for (const QString &line : report) {
            if (line.startsWith(QStringLiteral("РН")) || line.contains(rnm)) {
                rnmLine = line.endsWith(rnm) && line.size() == width;
                break;
            }
        }
        QVERIFY2(rnmLine, qPrintable(report.join(QLatin1Char('\n'))));

        QVERIFY(next(w, QStringLiteral("fmFinalMessage")));
        QVERIFY(next(w, QStringLiteral("fmConnectDevice")));

        // A re-registration without a new storage: the numbers stay, a reason is asked for.
        QVERIFY(toJob(w, 1));
        QVERIFY(next(w, QStringLiteral("FmCheckStatusBeforeReRegistration")));
        QVERIFY(next(w, QStringLiteral("fmSelectClientType")));
        QVERIFY(next(w, QStringLiteral("fmFFD")));
        QVERIFY(ffd12Next(w));
        QVERIFY(next(w, QStringLiteral("fmUserParams")));
        page<TfmUserParams>(w)->edtAddress->setText(QStringLiteral("г. Москва, ул. Тверская, 2"));
        QVERIFY(next(w, QStringLiteral("fmINN")));
        inn = page<TfmINN>(w);
        QVERIFY(!inn->edtINN->isEnabled() && !inn->edtRNM->isEnabled());
        QCOMPARE(inn->edtINN->text(), INN);
        QCOMPARE(inn->edtRNM->text(), rnm);
        QVERIFY(next(w, QStringLiteral("fmWorkMode")));
        mode = page<TfmWorkMode>(w);
        QVERIFY(mode->cbReasonCode->isVisible());
        QVERIFY(mode->chkTax[0]->isChecked() && mode->chkTax[5]->isChecked());
        QVERIFY(mode->chkWorkMode[3]->isChecked());
        mode->cbReasonCode->setCurrentIndex(1);
        w.btnNext->click(); // format 1.2 asks for the extended reasons
        QCOMPARE(m_messages.size(), 1);
        QVERIFY(m_messages.first().contains(QStringLiteral("32. Иные причины")));
        m_messages.clear();
        mode->edtReasonCodes->setText(QString::number(1u << 5));
        QVERIFY(next(w, QStringLiteral("fmFiscalizationBefore")));
        QVERIFY(next(w, QStringLiteral("fmFiscalizationInfo")));
        info = page<TfmFiscalizationInfo>(w);
        QCOMPARE(info->lbl1->text(), QStringLiteral("Произведена перерегистрация ККТ со следующими параметрами:"));
        QCOMPARE(Controller().RegParams.DocType, 2);
        QCOMPARE(Controller().RegParams.ReasonCode, 3);
        device([&](EmulatedDevice &d) {
            QCOMPARE(d.fn.documents.last().type, 11);
            QCOMPARE(d.fn.documents.last().reasonCode.value_or(0), 3);
            QCOMPARE(d.fsField(9).toString().trimmed(), QStringLiteral("г. Москва, ул. Тверская, 2"));
            QCOMPARE(d.fsField(3).toString().trimmed(), rnm);
        });
        QVERIFY(next(w, QStringLiteral("fmFinalMessage")));
        QVERIFY(next(w, QStringLiteral("fmConnectDevice")));
    }

    void everyJob_data()
    {
        QTest::addColumn<bool>("newStorage"); // the device's storage is not yet registered
        QTest::addColumn<QList<int>>("jobs");
        QTest::newRow("as a user meets them")
            << true
            << QList<int>{Registration, SettlementReport, ReregistrationSameStorage, CloseArchive, ReplaceStorage,
                          ReregistrationNewStorage, Network};
        QTest::newRow("re-registration first")
            << false
            << QList<int>{ReregistrationSameStorage, SettlementReport, CloseArchive, ReplaceStorage,
                          ReregistrationNewStorage, Network, CloseArchive, ReplaceStorage, Registration};
    }

    // Every job on one device, each from its first page to its last with success; after each the
    // device's answers agree with each other and carry what the job did.
    void everyJob()
    {
        QFETCH(bool, newStorage);
        QFETCH(QList<int>, jobs);
        if (newStorage)
            device([](EmulatedDevice &d) { d.replaceFiscalStorage(); });
        TfmMain w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(agrees("start"));
        TVelmo probe;
        const QString serial = DeviceAgreement::fsField(probe, 1).toString();
        int registrations = newStorage ? 0 : 1; // of the storage in the device
        int step = 0;
        for (int job : jobs) {
            const QByteArray name = QByteArray::number(++step) + ". job " + QByteArray::number(job);
            switch (job) {
            case Registration:
            case ReregistrationSameStorage:
            case ReregistrationNewStorage: {
                Entered e;
                e.address = QStringLiteral("г. Москва, ул. Тверская, %1").arg(step);
                if (job == ReregistrationSameStorage) {
                    e.inn = DeviceAgreement::fsField(probe, 2).toString();
                    e.rnm = DeviceAgreement::fsField(probe, 3).toString();
                    e.tax = 0x04;
                    e.mode = 0x20;
                } else {
                    e.inn = job == Registration ? INN : QStringLiteral("7704211201");
                    e.rnm = CalcRNM(QString::number(step), e.inn, serial);
                    e.tax = job == Registration ? 0x21 : 0x01;
                    e.mode = job == Registration ? 0x08 : 0x00;
                }
                QVERIFY2(registrationJob(w, Job(job), e), name);
                registrations = job == ReregistrationSameStorage ? registrations + 1 : 1;
                QVERIFY2(registered(e, registrations), name);
                break;
            }
            case SettlementReport:
                QVERIFY2(settlementReportJob(w), name);
                probe.FNGetStatus();
                probe.setDocumentNumber(probe.DocumentNumber());
                QCOMPARE(probe.FNFindDocument(), 0);
                QCOMPARE(probe.DocumentType(), 21);
                break;
            case CloseArchive:
                QVERIFY2(closeArchiveJob(w), name);
                probe.FNGetStatus();
                QCOMPARE(probe.FNLifeState(), 7);
                break;
            case Network: QVERIFY2(networkJob(w), name); break;
            case ReplaceStorage: device([](EmulatedDevice &d) { d.replaceFiscalStorage(); }); break;
            }
            QVERIFY2(agrees(name), name);
        }
        QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join(QStringLiteral(" | "))));
    }

    // The customer edition: the device's parameters go to a file named for the customer, the
    // registration parameters come from the customer's file, and the device registers the
    // file's signs as its extended work mode.
    void registrationQ8()
    {
        device([](EmulatedDevice &d) { d.replaceFiscalStorage(); });
        QTemporaryDir folder; // the program's folder with the switch file; the files go there too
        QVERIFY(folder.isValid());
        WriteFileData(folder.filePath(QStringLiteral("Q8.ini")), {});
        TfmMain w(folder.path());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(Controller().Q8Mode);
        const QDate today = QDate::currentDate();
        auto dated = [today](const QString &name, const QString &rest) {
            const qint64 days = QDate::fromString(name.left(8), QStringLiteral("yyyyMMdd")).daysTo(today);
            return (days == 0 || days == 1) && name.mid(8) == rest;
        };

        QVERIFY(toJob(w, 0));
        QVERIFY(next(w, QStringLiteral("FmCheckStatusBeforeRegistration")));
        QVERIFY(next(w, QStringLiteral("fmEnterSerial")));
        QVERIFY(next(w, QStringLiteral("fmKKTParamsQ8")));
        const QString serial = Controller().KKTSN;
        auto *kkt = page<TfmKKTParamsQ8>(w);
        kkt->edtFactoryCode->setText(QStringLiteral("77"));
        kkt->dlgSave->setDirectory(folder.path());
        ShownFileDialog saved;
        answerFileDialog(this, {}, &saved);
        QVERIFY(next(w, QStringLiteral("fmOpenRegParamsQ8")));
        const QString savedName = QFileInfo(saved.proposed).fileName();
        QVERIFY2(dated(savedName, QStringLiteral("_04_77_%1.txt").arg(serial)), qPrintable(savedName));
        QVERIFY(QFileInfo::exists(saved.proposed));

        // Back, and on without saving: the page stays.
        w.btnPrev->click();
        QCOMPARE(w.CurrentPage(), kkt);
        cancelFileDialog(this);
        w.btnNext->click();
        QCOMPARE(w.CurrentPage(), kkt);
        answerFileDialog(this, QStringLiteral("again.txt"));
        QVERIFY(next(w, QStringLiteral("fmOpenRegParamsQ8")));
        QVERIFY(QFileInfo::exists(folder.filePath(QStringLiteral("again.txt"))));

        // A file without the port: its message, and the page stays.
        const QString params = QFINDTESTDATA("data/q8-params.txt");
        const QByteArray content = ReadFileData(params);
        const QString noPort = folder.filePath(QStringLiteral("no-port.txt"));
        WriteFileData(noPort, content.left(content.lastIndexOf(Cp1251::fromUnicode(QStringLiteral("Порт:")))));
        answerFileDialog(this, noPort);
        w.btnNext->click();
        QCOMPARE(m_messages, QStringList{QStringLiteral("Не найден атрибут файла: Порт")});
        m_messages.clear();
        QCOMPARE(w.CurrentPage()->objectName(), QStringLiteral("fmOpenRegParamsQ8"));
        answerFileDialog(this, params);
        QVERIFY(next(w, QStringLiteral("fmRegParamsQ8")));

        auto *reg = page<TfmRegParamsQ8>(w);
        QVERIFY(!reg->cbbReasonCode->isVisible());
        reg->edtCashierName->setText(QStringLiteral("Иванов И.И."));
        reg->edtCashierPosition->setText(QStringLiteral("Старший кассир"));
        reg->cbbFFD->setCurrentIndex(2);
        QVERIFY(next(w, QStringLiteral("fmFiscalizationBefore")));
        QVERIFY(next(w, QStringLiteral("fmFiscalizationInfo")));
        device([](EmulatedDevice &d) {
            QVERIFY(d.fn.fiscalModeOpen());
            QCOMPARE(d.fsField(2).toString().trimmed(), QStringLiteral("7707083893"));
            QCOMPARE(d.fsField(3).toString().trimmed(), QStringLiteral("0000000001010564"));
            QCOMPARE(d.fsField(5).toInt(), 0x04);
            QCOMPARE(d.fsField(6).toInt(), 0x19);
            QCOMPARE(d.fsField(7).toString().trimmed(), QStringLiteral("ООО «Ёлка»"));
            QCOMPARE(d.fsField(8).toString().trimmed(), QStringLiteral("Старший кассир Иванов И.И."));
            QCOMPARE(d.fsField(21).toInt(), 0x0D); // excise, lottery, printer in the machine
        });

        // The registration report as the customer's file: type 1, the factory code of the first page.
        auto *info = page<TfmFiscalizationInfo>(w);
        QVERIFY(info->btnSaveQ8->isVisible());
        info->dlgSaveQ8->setDirectory(folder.path());
        ShownFileDialog report;
        answerFileDialog(this, {}, &report);
        info->btnSaveQ8->click();
        const QString reportName = QFileInfo(report.proposed).fileName();
        QVERIFY2(dated(reportName, QStringLiteral("_01_77_%1.txt").arg(serial)), qPrintable(reportName));
        const QStringList lines = Q8Lines(ReadFileData(report.proposed));
        QVERIFY(lines.contains(QStringLiteral("признак лотереи: 1")));
        QCOMPARE(lines.last(), QStringLiteral("кассир: Старший кассир Иванов И.И."));
        QVERIFY(m_messages.isEmpty());
        QVERIFY(next(w, QStringLiteral("fmFinalMessage")));
    }

    // Each value the registration writes, by the page and control where the user enters it, the
    // device's field and its limit (a text's length or a number's maximum); where a page already
    // holds the value to the standard device's limit, the device here states a smaller one.
    void fieldLimits_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("table");
        QTest::addColumn<int>("field");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("atLimit");
        QTest::addColumn<QString>("over");
        QTest::addColumn<QString>("message");
        // Cyrillic letters take one byte each in the device's code page, two in UTF-8.
        const auto cyrillic = [](int n) { return QString(n, QChar(0x0416)); };
        const auto latin = [](int n) { return QString(n, QLatin1Char('w')); };
        const auto email = [](int n) { return QString(n - 12, QLatin1Char('k')) + QStringLiteral("@example.org"); };
        const auto text = [](const char *name, int limit) {
            return QStringLiteral("Текст в поле \"%1\" длиннее %2 символов").arg(QString::fromUtf8(name)).arg(limit);
        };
        const auto number = [](const char *name, int limit) {
            return QStringLiteral("Значение в поле \"%1\" должно быть от 0 до %2").arg(QString::fromUtf8(name)).arg(limit);
        };
        QTest::newRow("user") << "edtUser" << 18 << 7 << 128 << cyrillic(128) << cyrillic(129) << text("Наименование организации", 128);
        QTest::newRow("operator") << "edtOperator" << 18 << 8 << 64 << cyrillic(64) << cyrillic(65) << text("Имя оператора", 64);
        QTest::newRow("address") << "edtAddress" << 18 << 9 << 128 << cyrillic(128) << cyrillic(129) << text("Адрес расчетов", 128);
        QTest::newRow("OFD name") << "edtOFDName" << 18 << 10 << 64 << cyrillic(64) << cyrillic(65) << text("Имя ОФД", 64);
        QTest::newRow("OFD address") << "edtOFDUrl" << 18 << 11 << 64 << latin(64) << latin(65) << text("URL ОФД", 64);
        QTest::newRow("OFD taxpayer number") << "edtINNOFD" << 18 << 12 << 10 << "7707083893" << "500100732259" << text("ИНН ОФД", 10);
        QTest::newRow("tax office") << "edtTaxOfficeURL" << 18 << 13 << 64 << latin(64) << latin(65) << text("URL налог. органа", 64);
        QTest::newRow("place") << "edtPaymentPlace" << 18 << 14 << 128 << cyrillic(128) << cyrillic(129) << text("Место расчетов", 128);
        QTest::newRow("sender e-mail") << "edtSenderEmail" << 18 << 15 << 40 << email(40) << email(41) << text("E-mail отправителя", 40);
        QTest::newRow("machine number") << "edtAutomatNumber" << 24 << 1 << 10 << latin(10) << latin(11) << text("Номер автомата", 10);
        QTest::newRow("OFD server") << "edtOFDServer" << 19 << 1 << 64 << latin(64) << latin(65) << text("Сервер ОФД", 64);
        QTest::newRow("OFD port") << "edtOFDPort" << 19 << 2 << 9999 << "9999" << "10000" << number("Порт сервера ОФД", 9999);
        QTest::newRow("marking server") << "edtServerKM" << 19 << 5 << 32 << latin(32) << latin(33) << text("Сервер КМ", 32);
        QTest::newRow("marking server port") << "edtPortKM" << 19 << 6 << 9999 << "9999" << "10000" << number("Порт сервера КМ", 9999);
        // No page names the field: the device's name for it.
        QTest::newRow("extended work modes") << "chkWorkModeEx" << 18 << 21 << 15 << "15" << "16" << number("Расширенный режим работы", 15);
    }

    // One value over its field's limit: the registration names it and the limit and writes
    // nothing; the summary page stays for the user to go back and mend it.
    void fieldLimits()
    {
        QFETCH(QString, control);
        QFETCH(int, table);
        QFETCH(int, field);
        QFETCH(int, limit);
        QFETCH(QString, over);
        QFETCH(QString, message);
        TfmMain w;
        QVERIFY(summaryWith(w, table, field, limit, control, over));
        const auto before = tableValues();
        world().clearLog();
        w.btnNext->click();
        QCOMPARE(m_messages, QStringList{message + QStringLiteral("\nВ ККТ ничего не записано.")});
        QCOMPARE(w.CurrentPage()->objectName(), QStringLiteral("fmFiscalizationBefore"));
        QVERIFY(world().calls(VelmoId::WriteTable).isEmpty());
        QVERIFY(!world().callNames().contains(QStringLiteral("FNBeginRegistrationReport")));
        QVERIFY(tableValues() == before);
        device([](EmulatedDevice &d) { QVERIFY(!d.fn.fiscalModeOpen()); });
    }

    // Every value exactly at its limit registers, and the device holds it as entered.
    void fieldLimitsReached_data() { fieldLimits_data(); }

    void fieldLimitsReached()
    {
        QFETCH(QString, control);
        QFETCH(int, table);
        QFETCH(int, field);
        QFETCH(int, limit);
        QFETCH(QString, atLimit);
        TfmMain w;
        QVERIFY(summaryWith(w, table, field, limit, control, atLimit));
        QVERIFY(next(w, QStringLiteral("fmFiscalizationInfo")));
        device([](EmulatedDevice &d) { QVERIFY(d.fn.fiscalModeOpen()); });
        QCOMPARE(tableValue(table, field).toString(), atLimit);
    }

    // The pages hold what the device's fields are known to take as it is typed.
    void typedLimits_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::newRow("OFD port") << "edtOFDPort" << "65536" << "6553";
        QTest::newRow("marking server port") << "edtPortKM" << "99999" << "9999";
        QTest::newRow("OFD taxpayer number") << "edtINNOFD" << "7707083893123" << "770708389312";
        QTest::newRow("marking server") << "edtServerKM" << QString(65, QLatin1Char('k')) << QString(64, QLatin1Char('k'));
        QTest::newRow("sender e-mail") << "edtSenderEmail" << QString(65, QLatin1Char('k')) << QString(64, QLatin1Char('k'));
        QTest::newRow("place") << "edtPaymentPlace" << QString(257, QLatin1Char('k')) << QString(256, QLatin1Char('k'));
        QTest::newRow("machine number") << "edtAutomatNumber" << QString(21, QLatin1Char('k')) << QString(20, QLatin1Char('k'));
    }

    void typedLimits()
    {
        QFETCH(QString, control);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        device([&](EmulatedDevice &d) { d.replaceFiscalStorage(); });
        TfmMain w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QString text;
        bool found = false;
        QVERIFY(toSummary(w, [&](QWidget *page) {
            auto *edit = page->findChild<QLineEdit *>(control);
            if (!edit || found)
                return;
            found = true;
            const QString good = edit->text();
            edit->clear();
            QTest::keyClicks(edit, typed);
            text = edit->text();
            edit->setText(good);
        }));
        QVERIFY(found);
        QCOMPARE(text, shown);
    }
};

QTEST_MAIN(TestWizardRegRoad)
#include "tst_wizardregroad.moc"

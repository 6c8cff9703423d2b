// The whole registration road through the wizard's window against the emulated device, as a
// user clicks through it: a first registration over TCP from the connection page to the final
// page and back to the start, then a re-registration without a new fiscal storage; and a first
// registration in the customer edition, with the customer's parameter file.
// With MORVANTEL_SCREENSHOT_DIR set, a picture of the window with each page is saved there.

#include "ExceptionGuard.h"
#include "FittedWindow.h"
#include "RNMUtil.h"
#include "TempHome.h"
#include "WizardTest.h"
#include "ComportUtils.h"
#include "Cp1251.h"
#include "FileUtils.h"
#include "fmuFFD.h"
#include "fmuFiscalizationInfo.h"
#include "fmuINN.h"
#include "fmuKKTParamsQ8.h"
#include "fmuMain.h"
#include "fmuOFDParams.h"
#include "fmuRegParamsQ8.h"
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

using namespace WizardTest;

namespace {

const QString INN = QStringLiteral("7707083893");

} // namespace

class TestWizardRegRoad : public QObject
{
    Q_OBJECT

    TempHome m_home;
    QTemporaryDir m_sysfs;
    QStringList m_messages;
    QString m_shots;
    int m_shot = 0;

    template <class T> T *page(TfmMain &w)
    {
        auto *p = qobject_cast<T *>(w.CurrentPage());
        if (!p)
            qWarning("on page %s", qPrintable(w.CurrentPage()->objectName()));
        return p;
    }

    // Next, and the page it leads to; no message on the way.
    bool next(TfmMain &w, const QString &expected)
    {
        w.btnNext->click();
        QCoreApplication::processEvents();
        if (!m_shots.isEmpty())
            w.grab().save(QDir(m_shots).filePath(QStringLiteral("road-%1-%2.png").arg(m_shot++, 2, 10, QLatin1Char('0')).arg(w.CurrentPage()->objectName())));
        if (!m_messages.isEmpty() || w.CurrentPage()->objectName() != expected) {
            qWarning("expected %s, on %s, messages: %s", qPrintable(expected), qPrintable(w.CurrentPage()->objectName()),
                     qPrintable(m_messages.join(QStringLiteral(" | "))));
            return false;
        }
        return true;
    }

    // From the connection page to the job page over TCP, the job chosen.
    bool toJob(TfmMain &w, int job)
    {
        if (!next(w, QStringLiteral("fmSelectPortType")))
            return false;
        page<TfmSelectPortType>(w)->listBox->setCurrentRow(1);
        if (!next(w, QStringLiteral("fmTCPParams")))
            return false;
        auto *tcp = page<TfmTCPParams>(w);
        tcp->edtIP->setText(QStringLiteral("192.168.137.111"));
        tcp->btnCheckConnection->click();
        if (!next(w, QStringLiteral("fmSelectWorkType")))
            return false;
        page<TfmSelectWorkType>(w)->listBox->setCurrentRow(job);
        return true;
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
        device([](EmulatedDevice &d) {
            d.fn.lifeState = 0x01;
            d.fn.documents.clear();
        });
        TfmMain w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.size(), fittedWindowSize(w));

        QVERIFY(toJob(w, 0));
        QVERIFY(next(w, QStringLiteral("FmCheckStatusBeforeRegistration")));
        QVERIFY(next(w, QStringLiteral("fmEnterSerial")));
        QVERIFY(next(w, QStringLiteral("fmSelectClientType")));
        QVERIFY(next(w, QStringLiteral("fmFFD")));
        auto *ffd = page<TfmFFD>(w);
        ffd->cbbFFD->setCurrentIndex(ffd->cbbFFD->findData(4));
        answerMessageBox(this, QMessageBox::Ok); // the firmware may not know format 1.2
        QVERIFY(next(w, QStringLiteral("fmOFDParams")));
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
        answerMessageBox(this, QMessageBox::Ok);
        QVERIFY(next(w, QStringLiteral("fmOFDParams")));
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

    // The customer edition: the device's parameters go to a file named for the customer, the
    // registration parameters come from the customer's file, and the device registers the
    // file's signs as its extended work mode.
    void registrationQ8()
    {
        device([](EmulatedDevice &d) {
            d.fn.lifeState = 0x01;
            d.fn.documents.clear();
        });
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
};

QTEST_MAIN(TestWizardRegRoad)
#include "tst_wizardregroad.moc"

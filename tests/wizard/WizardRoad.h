#pragma once

// Walking the wizard's window as a user clicks through it: Next and the page it leads to, the way
// over TCP to the job page, and the registration jobs from the job page to the start page.
// A test class derives from WizardRoadTest; what the application would show is collected in
// m_messages (the test connects it), and with m_shots set a picture of each page is saved there.
// Also the jobs that leave the registration alone: the network setup and closing the archive.

#include "DeviceAgreement.h"
#include "IPAddressEdit.h"
#include "WizardTest.h"
#include "fmuBeforeCloseFN.h"
#include "fmuCheckConnection.h"
#include "fmuCheckStatus.h"
#include "fmuCloseFN.h"
#include "fmuFFD.h"
#include "fmuFiscalizationInfo.h"
#include "fmuINN.h"
#include "fmuMain.h"
#include "fmuOFDExchangeState.h"
#include "fmuOFDParams.h"
#include "fmuSelectClientType.h"
#include "fmuSelectNetType.h"
#include "fmuSelectPortType.h"
#include "fmuSelectWorkType.h"
#include "fmuTCPParams.h"
#include "fmuUserParams.h"
#include "fmuWorkMode.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

class WizardRoadTest : public QObject
{
public:
    static inline const QString INN = QStringLiteral("7707083893");

    // The wizard's jobs by their row on the job page, and what the service engineer does by hand.
    enum Job {
        Registration,
        ReregistrationSameStorage,
        ReregistrationNewStorage,
        SettlementReport,
        CloseArchive,
        Network,
        ReplaceStorage, // the old storage out, a new one in
    };

    // What a registration job enters, different each time.
    struct Entered
    {
        QString inn, rnm, address;
        int tax = 0;  // the boxes ticked, by bit
        int mode = 0;
        // Typed over what the pages show when given: the OFD's server, port, name and taxpayer
        // number, the user, the cashier and the place of settlement.
        QString ofdServer, ofdPort, ofdName, innOFD, user, cashier, place;
    };

protected:
    QStringList m_messages;
    QString m_shots;
    int m_shot = 0;
    QString m_report; // what the last registration job showed of the registration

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

    // Next on the format version page with version 1.2, the road's default (the device's own),
    // on to the OFD page: the standard device's firmware writes it, so no warning is asked (one
    // that shows is answered Cancel, and the step fails).
    bool ffd12Next(TfmMain &w)
    {
        auto *ffd = page<TfmFFD>(w);
        if (!ffd)
            return false;
        ffd->cbbFFD->setCurrentIndex(ffd->cbbFFD->findData(4));
        QObject onThePage; // takes the answer away with it when none was asked
        WizardTest::Shown warned;
        WizardTest::answerMessageBox(&onThePage, QMessageBox::Cancel, &warned);
        const bool moved = next(w, QStringLiteral("fmOFDParams"));
        if (warned.seen)
            qWarning("format version page warned: %s", qPrintable(warned.text));
        return moved && !warned.seen;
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

    // The job chosen: from the job page where a job ended there, else from the connection page.
    bool chooseJob(TfmMain &w, int job)
    {
        if (auto *jobs = qobject_cast<TfmSelectWorkType *>(w.CurrentPage())) {
            jobs->listBox->setCurrentRow(job);
            return true;
        }
        return toJob(w, job);
    }

    // The status check lets the job go on: the shift is closed and nothing waits for the OFD.
    bool statusPasses(TfmMain &w, const QString &check)
    {
        if (!next(w, check))
            return false;
        if (!w.btnNext->isEnabled()) {
            qWarning("the status check stops the job: %s", qPrintable(page<TfmCheckStatus>(w)->lblOFDStatus->text()));
            return false;
        }
        return true;
    }

    static void typeGiven(QLineEdit *edit, const QString &text)
    {
        if (!text.isEmpty())
            edit->setText(text);
    }

    // A registration or re-registration from the job page to the start page; the data entered on
    // a storage registered before stays as the device shows it.
    bool registrationJob(TfmMain &w, Job job, const Entered &e)
    {
        const bool firstTime = job == Registration;
        const bool newStorage = job == ReregistrationNewStorage;
        if (!chooseJob(w, job))
            return false;
        if (firstTime) {
            if (!statusPasses(w, QStringLiteral("FmCheckStatusBeforeRegistration")) || !next(w, QStringLiteral("fmEnterSerial")))
                return false;
        } else if (!statusPasses(w, QStringLiteral("FmCheckStatusBeforeReRegistration"))) {
            return false;
        }
        if (!next(w, QStringLiteral("fmSelectClientType")))
            return false;
        page<TfmSelectClientType>(w)->listBox->setCurrentRow(0);
        if (!next(w, QStringLiteral("fmFFD")) || !ffd12Next(w))
            return false;
        auto *ofd = page<TfmOFDParams>(w);
        typeGiven(ofd->edtOFDServer, e.ofdServer);
        typeGiven(ofd->edtOFDPort, e.ofdPort);
        typeGiven(ofd->edtOFDName, e.ofdName);
        typeGiven(ofd->edtINNOFD, e.innOFD);
        if (!next(w, QStringLiteral("fmUserParams")))
            return false;
        auto *user = page<TfmUserParams>(w);
        user->edtAddress->setText(e.address);
        typeGiven(user->edtUser, e.user);
        typeGiven(user->edtOperator, e.cashier);
        typeGiven(user->edtPaymentPlace, e.place);
        if (!next(w, QStringLiteral("fmINN")))
            return false;
        auto *inn = page<TfmINN>(w);
        if (!firstTime && !newStorage) {
            // Locked, and as the registration in force has them.
            if (inn->edtINN->isEnabled() || inn->edtRNM->isEnabled() || inn->edtINN->text() != e.inn
                || inn->edtRNM->text() != e.rnm) {
                qWarning("taxpayer page: %s %s", qPrintable(inn->edtINN->text()), qPrintable(inn->edtRNM->text()));
                return false;
            }
        } else {
            inn->edtINN->setText(e.inn);
            inn->edtRNM->setText(e.rnm);
        }
        if (!next(w, QStringLiteral("fmWorkMode")))
            return false;
        auto *mode = page<TfmWorkMode>(w);
        for (int bit = 0; bit < 8; ++bit) {
            if (mode->chkTax[bit])
                mode->chkTax[bit]->setChecked((e.tax >> bit) & 1);
            mode->chkWorkMode[bit]->setChecked((e.mode >> bit) & 1);
        }
        if (!firstTime)
            mode->edtReasonCodes->setText(QString::number(newStorage ? 1u : 1u << 5));
        if (!next(w, QStringLiteral("fmFiscalizationBefore")) || !next(w, QStringLiteral("fmFiscalizationInfo")))
            return false;
        const QString done = firstTime ? QStringLiteral("Произведена фискализация ККТ со следующими параметрами:")
                                       : QStringLiteral("Произведена перерегистрация ККТ со следующими параметрами:");
        auto *info = page<TfmFiscalizationInfo>(w);
        if (info->lbl1->text() != done)
            return false;
        m_report = info->Memo->toPlainText();
        return next(w, QStringLiteral("fmFinalMessage")) && next(w, QStringLiteral("fmConnectDevice"));
    }

    bool closeArchiveJob(TfmMain &w)
    {
        if (!chooseJob(w, CloseArchive) || !statusPasses(w, QStringLiteral("FmCheckStatusBeforeCloseFN"))
            || !next(w, QStringLiteral("fmBeforeCloseFN")))
            return false;
        page<TfmBeforeCloseFN>(w)->edtCashier->setText(QStringLiteral("Иванов, кассир"));
        if (!next(w, QStringLiteral("fmCloseFN")))
            return false;
        const QString status = page<TfmCloseFN>(w)->lblStatus->text();
        if (status != QStringLiteral("Архив ФН успешно закрыт ")) {
            qWarning("closing: %s", qPrintable(status));
            return false;
        }
        return next(w, QStringLiteral("fmSelectWorkType"));
    }

    // Over Ethernet, at the address and port the device has.
    bool networkJob(TfmMain &w)
    {
        if (!chooseJob(w, Network) || !next(w, QStringLiteral("fmOFDParams")) || !next(w, QStringLiteral("fmSelectNetType")))
            return false;
        page<TfmSelectNetType>(w)->listBox->setCurrentRow(0);
        if (!next(w, QStringLiteral("fmEthernetParams")))
            return false;
        WizardTest::answerMessageBox(this, QMessageBox::Ok); // restart the device
        if (!next(w, QStringLiteral("fmCheckEthernet")))
            return false;
        auto *check = page<TCheckConnectionPage>(w);
        if (!QTest::qWaitFor([&] { return w.btnNext->isEnabled(); }, 10000)
            || check->lblStatus->text() != QStringLiteral("Связь успешно установлена: 192.168.137.111:7778\nНажмите \"Далее\"")) {
            qWarning("check: %s", qPrintable(check->lblStatus->text()));
            return false;
        }
        if (!next(w, QStringLiteral("fmOFDExchangeState")))
            return false;
        const QString sent = page<TfmOFDExchangeState>(w)->lblInfo->text();
        if (sent != QStringLiteral("Все документы успешно отправлены в ОФД\nНажмите \"Далее\"")) {
            qWarning("exchange: %s", qPrintable(sent));
            return false;
        }
        return next(w, QStringLiteral("fmFinalMessage")) && next(w, QStringLiteral("fmConnectDevice"));
    }

    // What the device says of its registration is what the job entered: its tables, the
    // registration result and the archive's registration report.
    static bool registered(const Entered &e, int registrations)
    {
        TVelmo v;
        const QString table = QStringLiteral("%1 %2 %3 %4").arg(DeviceAgreement::fsField(v, 2).toString(),
                                                             DeviceAgreement::fsField(v, 3).toString(),
                                                             DeviceAgreement::fsField(v, 5).toString(),
                                                             DeviceAgreement::fsField(v, 6).toString());
        v.FNGetFiscalizationResult();
        const QString result = QStringLiteral("%1 %2 %3 %4").arg(v.INN().trimmed(), v.KKTRegistrationNumber().trimmed())
                                   .arg(v.TaxType()).arg(v.WorkMode());
        v.setRequestDocumentType(1);
        v.setRegistrationNumber(registrations);
        v.setShowTagNumber(false);
        const bool documented = v.FNGetDocumentAsString() == 0
                                && v.StringForPrinting().contains(QStringLiteral("РЕГ. НОМЕР ККТ: ") + e.rnm)
                                && v.StringForPrinting().contains(QStringLiteral("АДРЕС РАСЧЕТОВ: ") + e.address);
        const QString expected = QStringLiteral("%1 %2 %3 %4").arg(e.inn, e.rnm).arg(e.tax).arg(e.mode);
        if (table != expected || result != expected || !documented) {
            qWarning("entered %s, table %s, result %s, report %s", qPrintable(expected), qPrintable(table),
                     qPrintable(result), qPrintable(v.StringForPrinting()));
            return false;
        }
        return true;
    }
};

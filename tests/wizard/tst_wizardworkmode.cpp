// The reason codes dialog and the tax system and work mode page, without the wizard's window:
// the masks shown and stored, the input checks and the questions about modes the fiscal
// storage may not support.

#include "Exceptions.h"
#include "WizardTest.h"
#include "fmuFiscalizationBefore.h"
#include "fmuReasonCodes.h"
#include "fmuWorkMode.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace WizardTest;

namespace {

QList<int> checkedBits(const TfmReasonCodes &dlg)
{
    QList<int> bits;
    for (int bit = 0; bit < 32; ++bit)
        if (QCheckBox *box = dlg.FindCheckBox(bit); box && box->isChecked())
            bits << bit;
    return bits;
}

} // namespace

class TestWizardWorkMode : public QObject
{
    Q_OBJECT

    FakeFrame m_frame;

private slots:
    void init()
    {
        resetWizard(&m_frame);
        m_frame.calls.clear();
    }

    void cleanup() { delete fmReasonCodes; }

    // The boxes of all groups stand in the same two columns, and the prompt keeps off the
    // page's bottom edge.
    void groupsShareTheirColumnsAndThePromptItsMargin()
    {
        TfmWorkMode page;
        page.resize(page.DesignedSize());
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        const auto x = [&page](const QString &name) {
            auto *box = page.findChild<QCheckBox *>(name);
            return box ? box->mapTo(&page, QPoint(0, 0)).x() : -1;
        };
        for (const char *name : {"chkTax2", "chkWorkMode0", "chkWorkModeEx0", "chkWorkModeEx6", "chkAgent0", "chkAgent6"})
            QCOMPARE(x(QLatin1String(name)), x(QStringLiteral("chkTax0")));
        for (const char *name : {"chkTax4", "chkWorkMode1", "chkWorkModeEx1", "chkWorkModeEx7", "chkAgent1", "chkAgent5"})
            QCOMPARE(x(QLatin1String(name)), x(QStringLiteral("chkTax1")));
        QLabel *prompt = nullptr;
        for (QLabel *label : page.findChildren<QLabel *>())
            if (label->text().startsWith(QStringLiteral("Укажите нужные параметры")))
                prompt = label;
        QVERIFY(prompt);
        QVERIFY(prompt->geometry().bottom() + 8 < page.height());
    }

    void reasonDialogMask()
    {
        TfmReasonCodes dlg;
        QVERIFY(checkedBits(dlg).isEmpty());
        dlg.SetCode((1u << 0) | (1u << 25) | (1u << 31));
        QCOMPARE(checkedBits(dlg), (QList<int>{0, 31}));
        QVERIFY(dlg.FindCheckBox(0)->text().startsWith(QStringLiteral("1. ")));
        QVERIFY(dlg.FindCheckBox(31)->text().startsWith(QStringLiteral("32. ")));
        QCOMPARE(dlg.GetCode(), (1u << 0) | (1u << 31));
        // Nothing is kept for the next run.
        TfmReasonCodes again;
        QVERIFY(checkedBits(again).isEmpty());
    }

    void reasonButtonOkAndCancel()
    {
        Controller().RegParams.FFD = 4;
        TfmWorkMode page;
        page.FormShow();
        page.edtReasonCodes->setText(QStringLiteral("5"));
        bool shownRight = false;
        QTimer::singleShot(0, this, [&] {
            shownRight = checkedBits(*fmReasonCodes) == QList<int>{0, 2};
            fmReasonCodes->FindCheckBox(31)->setChecked(true);
            fmReasonCodes->btnOk->click();
        });
        page.btnSelectReasonCodes->click();
        QVERIFY(shownRight);
        QCOMPARE(page.edtReasonCodes->text(), QString::number(0x80000005u));
        // Closed without OK: the page keeps its mask.
        QTimer::singleShot(0, this, [&] {
            fmReasonCodes->FindCheckBox(1)->setChecked(true);
            fmReasonCodes->reject();
        });
        page.btnSelectReasonCodes->click();
        QCOMPARE(page.edtReasonCodes->text(), QString::number(0x80000005u));
    }

    void firstRegistrationShowsDeviceAgents()
    {
        Controller().RegParams.FirstTime = true;
        Controller().RegParams.FFD = 2;
        setTableValue(18, 16, 0x21);
        TfmWorkMode page;
        page.FormShow();
        for (QCheckBox *box : page.chkTax)
            QVERIFY(!box || !box->isChecked());
        QVERIFY(page.chkAgent[0]->isChecked() && page.chkAgent[5]->isChecked() && !page.chkAgent[1]->isChecked());
        // Format 1.05: the agent group on, the 1.2 modes off; no reasons in a first registration.
        QVERIFY(page.chkAgent[3]->isEnabled() && page.lblAgent->isEnabled());
        QVERIFY(!page.chkWorkMode[6]->isEnabled() && !page.chkWorkModeEx[4]->isEnabled());
        QVERIFY(!page.edtReasonCodes->isEnabled() && !page.btnSelectReasonCodes->isEnabled());
        QVERIFY(!page.edtAutomatNumber->isEnabled());
        page.chkWorkMode[2]->setChecked(true);
        QVERIFY(page.edtAutomatNumber->isEnabled());

        QCOMPARE(nextError(page), QStringLiteral("Внимание!\nВыберите систему налогообложения"));
        page.chkTax[4]->setChecked(true);
        page.edtAutomatNumber->setText(QStringLiteral("A-17"));
        page.chkWorkMode[2]->setChecked(false); // the number is still stored
        QCOMPARE(nextError(page), QString());
        const TRegParams &p = Controller().RegParams;
        QCOMPARE(int(p.TaxSystem), 1 << 4);
        QCOMPARE(int(p.Agent), 0x21);
        QCOMPARE(p.AutomatNumber, QStringLiteral("A-17"));
        QCOMPARE(Controller().NextPageClass, &TfmFiscalizationBefore::staticMetaObject);
    }

    void reasonCodesWithFormat12_data()
    {
        QTest::addColumn<bool>("newFN");
        QTest::addColumn<QString>("codes");
        QTest::addColumn<bool>("refused");
        QTest::newRow("zero") << false << "0" << true;
        QTest::newRow("other reasons") << false << QString::number(1u << 31) << false;
        QTest::newRow("new storage, zero") << true << "0" << true;
        QTest::newRow("new storage, one") << true << "1" << false;
    }

    void reasonCodesWithFormat12()
    {
        QFETCH(bool, newFN);
        QFETCH(QString, codes);
        QFETCH(bool, refused);
        Controller().RegParams.FFD = 4;
        Controller().RegParams.NewFN = newFN;
        TfmWorkMode page;
        page.FormShow();
        QCOMPARE(page.cbReasonCode->isVisibleTo(&page), !newFN);
        page.chkTax[0]->setChecked(true);
        page.edtReasonCodes->setText(codes);
        if (!newFN)
            page.cbReasonCode->setCurrentIndex(2);
        const QString error = nextError(page);
        if (refused) {
            QVERIFY(error.contains(QStringLiteral("32. Иные причины")));
            QCOMPARE(Controller().NextPageClass, nullptr);
            return;
        }
        QCOMPARE(error, QString());
        QCOMPARE(Controller().RegParams.ReasonCodesEx, codes.toUInt());
        QCOMPARE(Controller().RegParams.ReasonCode, newFN ? 2 : 4);
    }

    void osuQuestions_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("question");
        QTest::addColumn<bool>("passes");
        const QString firmware = QStringLiteral("Текущая прошивка ККТ \nне поддерживает");
        const QString storage = QStringLiteral("ФН не поддерживает ОСУ.");
        QTest::newRow("55 cancel") << 55 << 0 << int(QMessageBox::Cancel) << firmware << false;
        QTest::newRow("51 ok") << 51 << 0 << int(QMessageBox::Ok) << firmware << true;
        QTest::newRow("255 cancel") << 0 << 255 << int(QMessageBox::Cancel) << storage << false;
        QTest::newRow("255 ok") << 0 << 255 << int(QMessageBox::Ok) << storage << true;
        QTest::newRow("supported") << 0 << 1 << 0 << QString() << true;
    }

    void osuQuestions()
    {
        QFETCH(int, code);
        QFETCH(int, status);
        QFETCH(int, answer);
        QFETCH(QString, question);
        QFETCH(bool, passes);
        Controller().RegParams.FirstTime = true;
        Controller().RegParams.FFD = 4;
        device([&](EmulatedDevice &d) { d.fn.osuSupportStatus = status; });
        if (code)
            script(VelmoId::FNGetOSUSupportStatus, {}, code);
        TfmWorkMode page;
        page.FormShow();
        page.chkTax[0]->setChecked(true);
        page.chkWorkMode[7]->setChecked(true);
        Shown shown;
        if (answer)
            answerMessageBox(this, QMessageBox::StandardButton(answer), &shown);
        QCOMPARE(nextError(page), passes ? QString() : Aborted);
        QCOMPARE(shown.seen, !question.isEmpty());
        if (shown.seen) {
            QVERIFY(shown.text.startsWith(question));
            QCOMPARE(shown.title, QStringLiteral("Внимание"));
            QCOMPARE(shown.defaultButton, QMessageBox::Cancel);
        }
        QCOMPARE(world().calls(VelmoId::FNGetOSUSupportStatus).size(), 1);
        QCOMPARE(Controller().NextPageClass != nullptr, passes);
        if (passes)
            QCOMPARE(int(Controller().RegParams.WorkMode), 1 << 7);
    }
};

QTEST_MAIN(TestWizardWorkMode)
#include "tst_wizardworkmode.moc"

// The reason codes dialog and the tax system and work mode page, without the wizard's window:
// the masks shown and stored, the input checks and the questions about modes the fiscal
// storage may not support.

#include "ExceptionGuard.h"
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

// Gives the bits 0..31 whose box exists in the dialog and is ticked, in ascending order;
// FindCheckBox can give null, so a bit without a box is never listed.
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
        // Each test starts from a reset wizard and an empty record of the frame's calls, so values
        // one test sets through Controller() do not carry into the next.
        resetWizard(&m_frame);
        m_frame.calls.clear();
    }

    // Deletes the reason codes dialog a test left behind; deleting a null pointer does nothing
    // when no dialog was made.
    void cleanup() { delete fmReasonCodes; }

    // The boxes of all groups stand in the same two columns, and the prompt keeps off the
    // page's bottom edge.
    void groupsShareTheirColumnsAndThePromptItsMargin()
    {
        TfmWorkMode page;
        page.resize(page.DesignedSize());
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        // The left edge of a named box in page coordinates; -1 for a box the page lacks, so a
        // missing box fails the comparison instead of crashing.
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
        // The last label starting with the prompt text is used, and its bottom must stay more than
        // 8 pixels above the page's bottom edge.
        QVERIFY(prompt->geometry().bottom() + 8 < page.height());
    }

    void reasonDialogMask()
    {
        TfmReasonCodes dlg;
        QVERIFY(checkedBits(dlg).isEmpty());
        // Bits 0, 25 and 31 are set but only 0 and 31 come back ticked, and GetCode gives just the
        // ticked boxes, so bit 25 is lost on the way through the dialog.
        dlg.SetCode((1u << 0) | (1u << 25) | (1u << 31));
        QCOMPARE(checkedBits(dlg), (QList<int>{0, 31}));
        // Box texts count from 1: bit 0 is reason 1 and bit 31 is reason 32.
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
        // 5 is bits 0 and 2, which the dialog must show ticked when it opens.
        page.edtReasonCodes->setText(QStringLiteral("5"));
        bool shownRight = false;
        // The zero timer fires inside the modal loop that the button's click starts, so the lambda
        // works on the open dialog before click returns.
        QTimer::singleShot(0, this, [&] {
            shownRight = checkedBits(*fmReasonCodes) == QList<int>{0, 2};
            fmReasonCodes->FindCheckBox(31)->setChecked(true);
            fmReasonCodes->btnOk->click();
        });
        page.btnSelectReasonCodes->click();
        QVERIFY(shownRight);
        // 0x80000005 is the typed 5 with bit 31 added, written back as the decimal 2147483653.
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
        // 0x21 is bits 0 and 5, read back below as agents 0 and 5 ticked and agent 1 clear.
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
        // The automat number field follows work mode 2 and is enabled only while that box is
        // ticked.
        QVERIFY(page.edtAutomatNumber->isEnabled());

        // Moving on with no tax box ticked is refused with this message.
        QCOMPARE(nextError(page), QStringLiteral("Внимание!\nВыберите систему налогообложения"));
        page.chkTax[4]->setChecked(true);
        page.edtAutomatNumber->setText(QStringLiteral("A-17"));
        page.chkWorkMode[2]->setChecked(false); // the number is still stored
        QCOMPARE(nextError(page), QString());
        const TRegParams &p = Controller().RegParams;
        // Tax box 4 is stored as bit 4, that is 16, and the agents read from the device are stored
        // unchanged as 0x21.
        QCOMPARE(int(p.TaxSystem), 1 << 4);
        QCOMPARE(int(p.Agent), 0x21);
        QCOMPARE(p.AutomatNumber, QStringLiteral("A-17"));
        // On success the page names the fiscalization page as the next one.
        QCOMPARE(Controller().NextPageClass, &TfmFiscalizationBefore::staticMetaObject);
    }

    void reasonCodesWithFormat12_data()
    {
        QTest::addColumn<bool>("newFN");
        QTest::addColumn<QString>("codes");
        QTest::addColumn<bool>("refused");
        // Columns: whether the storage is new, the mask typed, and whether moving on is refused; a
        // zero mask is refused with and without a new storage.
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
        // The reason code combo is hidden when the storage is new.
        QCOMPARE(page.cbReasonCode->isVisibleTo(&page), !newFN);
        page.chkTax[0]->setChecked(true);
        page.edtReasonCodes->setText(codes);
        if (!newFN)
            page.cbReasonCode->setCurrentIndex(2);
        const QString error = nextError(page);
        if (refused) {
            // A refusal names reason 32 and leaves no next page.
            QVERIFY(error.contains(QStringLiteral("32. Иные причины")));
            QCOMPARE(Controller().NextPageClass, nullptr);
            return;
        }
        QCOMPARE(error, QString());
        // An accepted mask is stored as the number typed.
        QCOMPARE(Controller().RegParams.ReasonCodesEx, codes.toUInt());
        QCOMPARE(Controller().RegParams.ReasonCode, newFN ? 2 : 4);
    }

    // The extended reasons are a 32-bit mask typed as a decimal number: a number outside
    // 0..4294967295, however long, is refused with the field and its range before anything is
    // kept or asked, rather than cut to its low bits (4294967297 would name reason 1, -1 all of
    // them); the dialog's button refuses it alike. Inside the range the number is read as before.
    void extendedReasonsRange_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("error");
        QTest::addColumn<quint32>("kept");
        const QString range = QStringLiteral(
            "Значение в поле \"Расширенн. коды причин изменения сведений о ККТ\" должно быть от 0 до 4294967295");
        QTest::newRow("one past 32 bits") << "4294967296" << range << 0u;
        QTest::newRow("low bits one") << "4294967297" << range << 0u;
        QTest::newRow("minus one") << "-1" << range << 0u;
        QTest::newRow("all 32 reasons") << "4294967295" << QString() << 0xFFFFFFFFu;
        // Blanks around the number are accepted.
        QTest::newRow("blanks around") << " 32 " << QString() << 32u;
        // Zero is inside the range but names no reason, so it gets the reason 32 message instead
        // of the range one.
        QTest::newRow("zero asks for reason 32") << "0" << QStringLiteral("32. Иные причины") << 0u;
        QTest::newRow("empty") << "" << QStringLiteral("\"\" не является целым числом") << 0u;
        QTest::newRow("not a number") << "1e3" << QStringLiteral("\"1e3\" не является целым числом") << 0u;
        QTest::newRow("past 64 bits") << "99999999999999999999" << range << 0u;
        QTest::newRow("below 64 bits") << "-9999999999999999999" << range << 0u;
        QTest::newRow("digits and a letter") << "9999999999999999999x"
                                             << QStringLiteral("\"9999999999999999999x\" не является целым числом") << 0u;
    }

    void extendedReasonsRange()
    {
        QFETCH(QString, typed);
        QFETCH(QString, error);
        QFETCH(quint32, kept);
        Controller().RegParams.FFD = 4;
        // The stored 7 shows that a refused entry leaves the earlier mask in place.
        Controller().RegParams.ReasonCodesEx = 7;
        TfmWorkMode page;
        page.FormShow();
        page.chkTax[0]->setChecked(true);
        page.edtReasonCodes->setText(typed);
        const QString shown = nextError(page);
        if (error.isEmpty()) {
            QCOMPARE(shown, QString());
            QCOMPARE(Controller().RegParams.ReasonCodesEx, kept);
            return;
        }
        QVERIFY2(shown.contains(error), qPrintable(shown));
        QCOMPARE(Controller().NextPageClass, nullptr);
        QCOMPARE(Controller().RegParams.ReasonCodesEx, 7u);
        // 255 here, although tax box 0 is ticked, shows the taxes were not stored either.
        QCOMPARE(int(Controller().RegParams.TaxSystem), 255);
        if (typed == QLatin1String("0"))
            return; // a number the dialog shows
        // The dialog is not shown for a number it could not show.
        QStringList messages;
        // The exception display is swapped for one that collects the messages and is put back
        // after the click, so the button's error is read without a message box.
        const ExceptionDisplay previous = setExceptionDisplay([&messages](const QString &m) { messages << m; });
        page.btnSelectReasonCodes->click();
        setExceptionDisplay(previous);
        // The button raises the same message the next step showed, opens no dialog and leaves the
        // typed text as it was.
        QCOMPARE(messages, QStringList{shown});
        QVERIFY(!fmReasonCodes);
        QCOMPARE(page.edtReasonCodes->text(), typed);
    }

    void osuQuestions_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("question");
        QTest::addColumn<bool>("passes");
        // The opening words of the question asked when the OSU status query fails, and of the one
        // asked when the storage reports status 255.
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
        // A nonzero code makes the emulated device answer the OSU status query with that error, so
        // the firmware question is asked whatever the status.
        if (code)
            script(VelmoId::FNGetOSUSupportStatus, {}, code);
        TfmWorkMode page;
        page.FormShow();
        page.chkTax[0]->setChecked(true);
        page.chkWorkMode[7]->setChecked(true);
        Shown shown;
        // Rows with answer 0 expect no question, so no answer is queued.
        if (answer)
            answerMessageBox(this, QMessageBox::StandardButton(answer), &shown);
        // Cancel aborts the step; Ok goes on as if the mode were supported.
        QCOMPARE(nextError(page), passes ? QString() : Aborted);
        QCOMPARE(shown.seen, !question.isEmpty());
        if (shown.seen) {
            QVERIFY(shown.text.startsWith(question));
            QCOMPARE(shown.title, QStringLiteral("Внимание"));
            // Each question is a warning with Cancel as its default button.
            QCOMPARE(shown.defaultButton, QMessageBox::Cancel);
        }
        // The status is asked exactly once, whether the query fails, the mode is refused or it is
        // supported.
        QCOMPARE(world().calls(VelmoId::FNGetOSUSupportStatus).size(), 1);
        QCOMPARE(Controller().NextPageClass != nullptr, passes);
        if (passes)
            QCOMPARE(int(Controller().RegParams.WorkMode), 1 << 7);
    }
};

QTEST_MAIN(TestWizardWorkMode)
#include "tst_wizardworkmode.moc"

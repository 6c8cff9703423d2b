// The helpers that answer a test's modal windows: a row that fails before its window shows
// leaves nothing behind. Its answers wait no longer than the row, so they neither answer the
// windows of the rows after it nor write into what the failed row held; the failure ends that row
// alone and the other rows run. Shown in a child process that runs this program's rows that fail
// on purpose (they are skipped in an ordinary run), so that a crash there is seen from here.

#include "OtherProgram.h"
#include "WizardTest.h"
#include "WizardTestMain.h"

#include <QFileDialog>
#include <QtTest>

using namespace WizardTest;

namespace {

const char *const OnPurpose = "MORVANTEL_TEST_FAIL_ON_PURPOSE";

} // namespace

class AnswerHelpersTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void aFailedRowEndsAlone()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(OnPurpose), QStringLiteral("1"));
        OtherProgram child({QCoreApplication::applicationFilePath(), {QStringLiteral("failsOnPurpose")}, environment});
        QVERIFY(child.waitForEnd(-1));
        const QString output = QString::fromUtf8(child.output());
        QVERIFY2(!child.crashed(), qPrintable(output));
        QVERIFY2(OtherProgram::sanitizerReport(child.errors()).isEmpty(), child.errors().constData());
        QVERIFY2(output.contains(QStringLiteral("FAIL!  : AnswerHelpersTest::failsOnPurpose(its windows never show)")),
                 qPrintable(output));
        QVERIFY2(output.contains(QStringLiteral("PASS   : AnswerHelpersTest::failsOnPurpose(the next row answers its own)")),
                 qPrintable(output));
        QVERIFY2(output.contains(QStringLiteral("Totals: 3 passed, 1 failed")), qPrintable(output));
        QCOMPARE(child.exitCode(), 1);
    }

    void failsOnPurpose_data()
    {
        QTest::addColumn<bool>("fails");
        QTest::newRow("its windows never show") << true;
        QTest::newRow("the next row answers its own") << false;
    }

    void failsOnPurpose()
    {
        if (!qEnvironmentVariableIsSet(OnPurpose))
            QSKIP("run by aFailedRowEndsAlone in a process of its own");
        QFETCH(bool, fails);
        Shown shown;
        ShownFileDialog file;
        bool dialogSeen = false;
        if (fails) {
            // Answers that would write into this row's own variables, were they to outlive it.
            answerMessageBox(this, QMessageBox::Cancel, &shown);
            cancelFileDialog(this, &file);
            answerDialog<QDialog>(this, [&dialogSeen](QDialog *dialog) {
                dialogSeen = true;
                dialog->reject();
            });
            QFAIL("failed on purpose before its windows showed");
        }
        answerMessageBox(this, QMessageBox::Ok, &shown);
        QCOMPARE(QMessageBox::question(nullptr, QStringLiteral("Вопрос"), QStringLiteral("Продолжить?"),
                                       QMessageBox::Ok | QMessageBox::Cancel),
                 QMessageBox::Ok);
        QVERIFY(shown.seen);
        QFileDialog dialog;
        answerFileDialog(this, QStringLiteral("report.txt"), &file);
        QCOMPARE(dialog.exec(), int(QDialog::Accepted));
        QVERIFY(file.seen);
    }
};

int main(int argc, char *argv[])
{
    return RunWizardTest<AnswerHelpersTest>(argc, argv);
}

#include "tst_answerhelpers.moc"

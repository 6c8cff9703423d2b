// Text dragged from another program over a single-line field of the wizard: answered as a move
// only when all of it would arrive, as a copy when only part of it would, refused when none
// would, by the field's length limit and by what its filter takes (a number past its limit or
// with letters is refused whole, as a paste is). The drop gives the same answer. The wizard's
// application object installs this for every field of every page, which the sweep checks.

#include "DragOver.h"
#include "WizardTestMain.h"
#include "WizardTest.h"
#include "fmuINN.h"
#include "fmuMain.h"
#include "fmuOFDParams.h"
#include "fmuWorkMode.h"

#include <QLineEdit>
#include <QSignalBlocker>
#include <QtTest>

class WizardFieldDragsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { WizardTest::resetWizard(); }

    void answers_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("held");
        QTest::addColumn<QString>("dragged");
        QTest::addColumn<QString>("answer"); // to the enter, the move and the drop
        QTest::addColumn<QString>("after");
        QTest::newRow("РНМ: all 20 digits") << "edtRNM" << "" << "00000000010123450000" << "move" << "00000000010123450000";
        QTest::newRow("РНМ: one digit past the limit") << "edtRNM" << "0000000001" << "01234500000" << "refused" << "0000000001";
        QTest::newRow("ИНН: a letter") << "edtINN" << "" << "77070x3893" << "refused" << "";
        QTest::newRow("Номер автомата: cut short") << "edtAutomatNumber" << "A-17" << "12345678901234567890" << "copy"
                                                   << "A-171234567890123456";
        QTest::newRow("Порт ОФД: past 65535") << "edtOFDPort" << "" << "70000" << "refused" << "";
        QTest::newRow("Порт ОФД: a port") << "edtOFDPort" << "" << "7790" << "move" << "7790";
    }

    void answers()
    {
        QFETCH(QString, field);
        QFETCH(QString, held);
        QFETCH(QString, dragged);
        QFETCH(QString, answer);
        QFETCH(QString, after);
        TfmINN inn;
        TfmWorkMode mode;
        TfmOFDParams ofd;
        QLineEdit *edit = nullptr;
        for (QWidget *page : {static_cast<QWidget *>(&inn), static_cast<QWidget *>(&mode), static_cast<QWidget *>(&ofd)})
            if (!edit)
                edit = page->findChild<QLineEdit *>(field);
        QVERIFY(edit);
        edit->setEnabled(true);
        edit->setText(held);
        const QList<DragAnswer> answers = dragOver(edit, dragged, Qt::CopyAction | Qt::MoveAction, true);
        QCOMPARE(answers.size(), 3);
        for (const DragAnswer &a : answers)
            QCOMPARE(a.word(), answer);
        QCOMPARE(edit->text(), after);
    }

    // No field of any page takes a drag it then refuses at the drop or shows an error for.
    void noFieldRefusesADropItTook_data() { addTextsDraggedOverEveryField(); }

    void noFieldRefusesADropItTook()
    {
        QFETCH(QString, dragged);
        TfmMain w;
        QList<QLineEdit *> fields;
        for (int i = 0; i < w.Pages().GetCount(); ++i)
            fields += w.Pages().GetItem(i)->findChildren<QLineEdit *>();
        const QStringList refusing = fieldsRefusingADropTheyTook(fields, dragged);
        QVERIFY2(refusing.isEmpty(), qPrintable(refusing.join(QLatin1Char('\n'))));
    }

    // No field of any page takes by a drop or a paste more than typing puts in it, nor a line break.
    void noFieldTakesMoreThanTyping_data() { addTextsBeyondTyping(); }

    void noFieldTakesMoreThanTyping()
    {
        QFETCH(QString, brought);
        TfmMain w;
        QList<QLineEdit *> fields;
        for (int i = 0; i < w.Pages().GetCount(); ++i)
            fields += w.Pages().GetItem(i)->findChildren<QLineEdit *>();
        const QStringList escaped = fieldsTakingMoreThanTyping(fields, brought);
        QVERIFY2(escaped.isEmpty(), qPrintable(escaped.join(QLatin1Char('\n'))));
    }

    // Every field of every page with a length limit, full, refuses a drag of one more character.
    void everyLimitedFieldOfThePages()
    {
        TfmMain w;
        QList<QLineEdit *> fields;
        for (int i = 0; i < w.Pages().GetCount(); ++i)
            fields += w.Pages().GetItem(i)->findChildren<QLineEdit *>();
        int limited = 0;
        const QStringList escaped = fullFieldsTakingADrag(fields, &limited);
        QVERIFY(limited > 0);
        QVERIFY2(escaped.isEmpty(), qPrintable(escaped.join(QLatin1Char(' '))));
    }
};

int main(int argc, char *argv[])
{
    return RunWizardTest<WizardFieldDragsTest>(argc, argv);
}

#include "tst_wizardfielddrags.moc"

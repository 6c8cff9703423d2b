// Text dragged from another program over a single-line field of the test program with a length
// limit: while it moves over the field, a proposed move is answered as a move only when all of it
// would arrive, as a copy when only part of it would, and refused when none would; the drop gives
// the same answer. A source goes by that answer, so it deletes only what arrived. The program's
// application object installs this for every field, which the sweep over all pages checks.

#include "DragOver.h"
#include "DriverTestApp.h"
#include "ProgramTestMain.h"
#include "VelmoEmulator.h"
#include "VelmoPropertiesDialog.h"
#include "fmuFNArchive.h"
#include "fmuMain.h"
#include "fmuPrintText.h"
#include "untDriver.h"
#include "untPageTable.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QtTest>

class FieldDragsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void answers_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<int>("held");    // characters in the field before the drag
        QTest::addColumn<int>("dragged"); // characters dragged over it
        QTest::addColumn<bool>("copyOffered");
        QTest::addColumn<QString>("answer"); // to the enter, the move and the drop
        QTest::addColumn<int>("after");      // characters in the field after the drop
        QTest::newRow("Строка: cut short") << "text" << 4090 << 21 << true << "copy" << 4096;
        QTest::newRow("Строка: full") << "text" << 4096 << 21 << true << "refused" << 4096;
        QTest::newRow("Строка: room for all") << "text" << 4000 << 21 << true << "move" << 4021;
        QTest::newRow("Строка: cut short, the source only moves") << "text" << 4090 << 21 << false << "refused" << 4090;
        QTest::newRow("Номер первого увед.: cut short") << "archive" << 1 << 30 << true << "copy" << 25;
        QTest::newRow("Номер первого увед.: room for all") << "archive" << 1 << 24 << true << "move" << 25;
    }

    void answers()
    {
        QFETCH(QString, page);
        QFETCH(int, held);
        QFETCH(int, dragged);
        QFETCH(bool, copyOffered);
        QFETCH(QString, answer);
        QFETCH(int, after);
        TfmPrintText text;
        TfmFNArchive archive;
        archive.chkDownloadAll->click(); // the notifications from a number on
        QLineEdit *field = page == QLatin1String("text") ? text.edtStringForPrinting : archive.edtFirstNotification;
        field->setText(QString(held, QLatin1Char('1')));
        const Qt::DropActions offered = copyOffered ? Qt::CopyAction | Qt::MoveAction : Qt::MoveAction;
        const QList<DragAnswer> answers = dragOver(field, QString(dragged, QLatin1Char('2')), offered, true);
        QCOMPARE(answers.size(), 3);
        for (const DragAnswer &a : answers)
            QCOMPARE(a.word(), answer);
        QCOMPARE(field->text().size(), after);
    }

    // The password field refuses a drop of what a paste may not bring and of a text that leaves no
    // whole number in it: such a drag is answered nothing while it is over the field, so that the
    // source keeps its text, and the platform delivers no drop. A whole number moves.
    void passwordDrags_data()
    {
        QTest::addColumn<QString>("held");
        QTest::addColumn<QString>("dragged");
        QTest::addColumn<QString>("answer"); // to the enter, the move and the drop
        QTest::addColumn<QString>("after");
        QTest::newRow("a whole number") << "57" << "12" << "move" << "5712";
        QTest::newRow("letters") << "57" << "abc" << "refused" << "57";
        QTest::newRow("40 digits") << "57" << QString(40, QLatin1Char('9')) << "refused" << "57";
        QTest::newRow("past the paste limit") << "57" << QString(1025, QLatin1Char('1')) << "refused" << "57";
        QTest::newRow("a number past 32 bits made") << "2147483647" << "5" << "refused" << "2147483647";
    }

    void passwordDrags()
    {
        QFETCH(QString, held);
        QFETCH(QString, dragged);
        QFETCH(QString, answer);
        QFETCH(QString, after);
        ShownMessages shown;
        TfmMain w(PageTree());
        w.edtPassword->setText(held);
        const QList<DragAnswer> answers = dragOver(w.edtPassword, dragged, Qt::CopyAction | Qt::MoveAction, true);
        QCOMPARE(answers.size(), 3);
        for (const DragAnswer &a : answers)
            QCOMPARE(a.word(), answer);
        QCoreApplication::processEvents();
        QVERIFY2(shown.list.isEmpty(), qPrintable(shown.list.join(QLatin1Char('\n'))));
        QCOMPARE(w.edtPassword->text(), after);
        QCOMPARE(QString::number(Driver().Password()), after);
    }

    // A drop that comes after all (the field's text changed while the drag was over it) is judged
    // alike: refused, with the reason shown once the drop is over, the field as it was.
    void passwordDropNoLongerTaken_data()
    {
        QTest::addColumn<QString>("heldAtTheDrop");
        QTest::newRow("a number past 32 bits made") << "2147483647";
        QTest::newRow("beside a sign") << "1-";
    }

    void passwordDropNoLongerTaken()
    {
        QFETCH(QString, heldAtTheDrop);
        ShownMessages shown;
        TfmMain w(PageTree());
        w.edtPassword->setText(QStringLiteral("1"));
        QMimeData data;
        data.setText(QStringLiteral("5"));
        const QPoint at = w.edtPassword->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::ShiftModifier);
        QApplication::sendEvent(w.edtPassword, &enter);
        QCOMPARE((DragAnswer{enter.isAccepted(), enter.dropAction()}.word()), QStringLiteral("move"));
        {
            const QSignalBlocker quiet(w.edtPassword); // as the program sets it, not a user's change
            w.edtPassword->setText(heldAtTheDrop);
        }
        QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::ShiftModifier);
        QApplication::sendEvent(w.edtPassword, &drop);
        QVERIFY(!drop.isAccepted());
        QVERIFY(shown.list.isEmpty()); // not while the source waits for the answer
        QCoreApplication::processEvents();
        const QString made = QString(heldAtTheDrop).insert(w.edtPassword->cursorPositionAt(at), QLatin1Char('5'));
        QCOMPARE(shown.list, QStringList{QStringLiteral("\"%1\" не является целым числом").arg(made)});
        QCOMPARE(w.edtPassword->text(), heldAtTheDrop);
    }

    // No field of any page takes a drag it then refuses at the drop or shows an error for.
    void noFieldRefusesADropItTook_data() { addTextsDraggedOverEveryField(); }

    void noFieldRefusesADropItTook()
    {
        QFETCH(QString, dragged);
        TfmMain w(PageTree());
        const QStringList refusing = fieldsRefusingADropTheyTook(w.findChildren<QLineEdit *>(), dragged);
        QVERIFY2(refusing.isEmpty(), qPrintable(refusing.join(QLatin1Char('\n'))));
    }

    // No field of any page takes by a drop or a paste more than typing puts in it, nor a line break.
    void noFieldTakesMoreThanTyping_data() { addTextsBeyondTyping(); }

    void noFieldTakesMoreThanTyping()
    {
        QFETCH(QString, brought);
        TfmMain w(PageTree());
        const QStringList escaped = fieldsTakingMoreThanTyping(w.findChildren<QLineEdit *>(), brought);
        QVERIFY2(escaped.isEmpty(), qPrintable(escaped.join(QLatin1Char('\n'))));
    }

    // A number, date or combo box of any page, or of the driver's properties dialog, takes the first
    // line of a text of several lines pasted into it, as every field does.
    void noBoxRefusesAFirstLine()
    {
        TfmMain w(PageTree());
        QStringList refusing = boxesRefusingAFirstLine(&w);
        VelmoObject object;
        VelmoPropertiesDialog properties(object);
        refusing += boxesRefusingAFirstLine(&properties);
        QVERIFY2(refusing.isEmpty(), qPrintable(refusing.join(QLatin1Char('\n'))));
    }

    // Every field of every page with a length limit, full, refuses a drag of one more character:
    // no page's field escapes the program's answer.
    void everyLimitedFieldOfThePages()
    {
        TfmMain w(PageTree());
        int limited = 0;
        const QStringList escaped = fullFieldsTakingADrag(w.findChildren<QLineEdit *>(), &limited);
        QVERIFY(limited > 0);
        QVERIFY2(escaped.isEmpty(), qPrintable(escaped.join(QLatin1Char(' '))));
    }
};

int main(int argc, char *argv[])
{
    return RunProgramTest<TDriverTestApplication, FieldDragsTest>("VELMOTST_TEST_LANGUAGE", argc, argv);
}

#include "tst_fielddrags.moc"

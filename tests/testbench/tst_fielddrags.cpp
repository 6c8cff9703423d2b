// Text dragged from another program over a single-line field of the test program with a length
// limit: while it moves over the field, a proposed move is answered as a move only when all of it
// would arrive, as a copy when only part of it would, and refused when none would; the drop gives
// the same answer. A source goes by that answer, so it deletes only what arrived. The program's
// application object installs this for every field, which the sweep over all pages checks.

#include "DragOver.h"
#include "DriverTestApp.h"
#include "ProgramTestMain.h"
#include "fmuFNArchive.h"
#include "fmuMain.h"
#include "fmuPrintText.h"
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

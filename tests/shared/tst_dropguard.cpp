// What the application-wide guard of single-line fields holds drops and pastes to: what typing is
// held to, by the field's own rule (its length limit or validator), and one line, as
// typing brings no line break. A text dragged within one field is the field's own.
//
// Runs on the platform whose drags run inside the program (a drag's loop takes the mouse's moves
// and release posted before it starts, in order), so that a field's own drag reaches it as the
// user's would.

#include "BaseForm.h"
#include "DragOver.h"
#include "DropGuard.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDrag>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QRegularExpressionValidator>
#include <QtTest>

namespace {

// The events of a drag that reached the field past the application's filters.
class TReached : public QObject
{
public:
    QList<QEvent::Type> types;

protected:
    bool eventFilter(QObject *, QEvent *Event) override
    {
        if (Event->type() == QEvent::DragEnter || Event->type() == QEvent::DragMove || Event->type() == QEvent::Drop)
            types << Event->type();
        return false;
    }
};

bool IsDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// A field of the kind a row names, holding Held, its caret at the end.
void MakeField(QLineEdit &Edit, const QString &Kind, const QString &Held)
{
    if (Kind == QLatin1String("limit 4"))
        Edit.setMaxLength(4);
    else if (Kind == QLatin1String("digits"))
        Edit.setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), &Edit));
    else if (Kind == QLatin1String("digits typed to 12"))
        FilterTyping(&Edit, IsDigit, [] { return 12; });
    Edit.setText(Held);
    Edit.setCursorPosition(int(Edit.text().size()));
    Edit.resize(400, Edit.sizeHint().height());
}

} // namespace

class DropGuardTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { TDropGuard::Install(); }

    // A text dropped or pasted (by a key or the context menu) arrives as its first line, held by
    // the field's limit, validator or mask as typing is; a drag of which only part would arrive is
    // answered as a copy, of which none would as refused, so a source keeps its text.
    void heldAsTyping_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("held");
        QTest::addColumn<QString>("brought");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("answer"); // to a drag of it
        QTest::newRow("one line") << "free" << "X" << "ab" << "Xab" << "move";
        QTest::newRow("two lines") << "free" << "X" << "ab\ncd" << "Xab" << "copy";
        QTest::newRow("lines of another system") << "free" << "X" << "ab\r\ncd" << "Xab" << "copy";
        QTest::newRow("a paragraph's end") << "free" << "X" << QString("ab") + QChar::ParagraphSeparator + "cd" << "Xab"
                                           << "copy";
        QTest::newRow("a line break first") << "free" << "X" << "\nab" << "X" << "refused";
        QTest::newRow("a cell of a table") << "digits" << "" << "7707083893\n" << "7707083893" << "copy";
        QTest::newRow("past the limit, two lines") << "limit 4" << "X" << "abcdef\ngh" << "Xabc" << "copy";
        QTest::newRow("digits, two lines") << "digits" << "1" << "23\n45" << "123" << "copy";
        QTest::newRow("digits, letters first") << "digits" << "1" << "ab\n12" << "1" << "refused";
        QTest::newRow("300 digits typed to 12") << "digits typed to 12" << "1" << QString(300, QLatin1Char('9')) << "1"
                                                << "refused";
        QTest::newRow("digits typed to 12, two lines") << "digits typed to 12" << "1" << "23\n45" << "123" << "copy";
    }

    void heldAsTyping()
    {
        QFETCH(QString, kind);
        QFETCH(QString, held);
        QFETCH(QString, brought);
        QFETCH(QString, after);
        QFETCH(QString, answer);
        {
            QLineEdit edit;
            MakeField(edit, kind, held);
            const QList<DragAnswer> answers = dragOver(&edit, brought, Qt::CopyAction | Qt::MoveAction, true);
            for (const DragAnswer &a : answers)
                QCOMPARE(a.word(), answer);
            QCOMPARE(edit.text(), after);
        }
        QGuiApplication::clipboard()->setText(brought);
        {
            QLineEdit edit;
            MakeField(edit, kind, held);
            QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
            QCOMPARE(edit.text(), after);
        }
        {
            QLineEdit edit;
            MakeField(edit, kind, held);
            edit.show();
            QVERIFY(QTest::qWaitForWindowExposed(&edit));
            QContextMenuEvent menuAsked(QContextMenuEvent::Mouse, edit.rect().center(), edit.mapToGlobal(edit.rect().center()));
            QApplication::sendEvent(&edit, &menuAsked);
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            QVERIFY(menu);
            QAction *paste = StandardPasteAction(menu);
            QVERIFY(paste && paste->isEnabled());
            paste->trigger();
            menu->close();
            QCOMPARE(edit.text(), after);
        }
    }

    // A text dragged within one field is left to the field, whatever it holds: full, the field
    // still answers its own drag (it moves nothing out of itself).
    void dragWithinOneField_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("held");
        QTest::newRow("at its length limit") << "limit 4" << "abcd";
        QTest::newRow("at its typing limit") << "digits typed to 12" << "123456789012";
        QTest::newRow("with room") << "free" << "abcd";
    }

    void dragWithinOneField()
    {
        QFETCH(QString, kind);
        QFETCH(QString, held);
        QLineEdit edit;
        MakeField(edit, kind, held);
        edit.show();
        QVERIFY(QTest::qWaitForWindowExposed(&edit));
        TReached reached;
        edit.installEventFilter(&reached);
        edit.setSelection(0, 2);
        // The field's own drag of its selection, as a field that starts drags makes it; the drag's
        // loop takes a move to the end of the text and the release there, in order.
        const QPoint at(edit.width() - 5, edit.height() / 2);
        QCoreApplication::postEvent(&edit, new QMouseEvent(QEvent::MouseMove, at, edit.mapToGlobal(at), Qt::NoButton,
                                                           Qt::LeftButton, Qt::NoModifier));
        QCoreApplication::postEvent(&edit, new QMouseEvent(QEvent::MouseButtonRelease, at, edit.mapToGlobal(at),
                                                           Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
        auto *drag = new QDrag(&edit);
        auto *data = new QMimeData;
        data->setText(edit.selectedText());
        drag->setMimeData(data);
        const Qt::DropAction action = drag->exec(Qt::CopyAction | Qt::MoveAction);
        QCOMPARE(action, Qt::MoveAction);
        QVERIFY(reached.types.contains(QEvent::DragMove));
        QCOMPARE(reached.types.constLast(), QEvent::Drop);
        QVERIFY(edit.text().size() >= held.size()); // nothing of it lost
    }
};

int main(int argc, char *argv[])
{
    // Drags that run inside the program, with the system's fonts.
    qputenv("QT_QPA_PLATFORM", "minimal:fontconfig");
    QApplication app(argc, argv);
    DropGuardTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_dropguard.moc"

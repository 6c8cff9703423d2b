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
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDateEdit>
#include <QDrag>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QVBoxLayout>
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

// Asks Edit (or the box it is in) for its context menu, as a right click does, and chooses its
// "Paste" with the whole text selected once the menu is shown: a number or date box runs its menu
// in a loop of its own. (Selected then: a platform without a window manager moves the focus away
// from the box while its menu is up, which drops the selection.)
void pasteFromContextMenu(QLineEdit *Edit)
{
    class TChooser : public QObject
    {
    public:
        explicit TChooser(QLineEdit *Edit) : FEdit(Edit) {}

    protected:
        bool eventFilter(QObject *Watched, QEvent *Event) override
        {
            auto *menu = qobject_cast<QMenu *>(Watched);
            if (menu && Event->type() == QEvent::Show) {
                QMetaObject::invokeMethod(
                    menu,
                    [menu, edit = FEdit] {
                        edit->selectAll();
                        if (QAction *paste = StandardPasteAction(menu))
                            paste->trigger();
                        menu->close();
                    },
                    Qt::QueuedConnection);
            }
            return false;
        }

    private:
        QLineEdit *FEdit;
    } chooser(Edit);
    QCoreApplication::instance()->installEventFilter(&chooser);
    const QPoint at = Edit->rect().center();
    QContextMenuEvent asked(QContextMenuEvent::Mouse, at, Edit->mapToGlobal(at));
    QApplication::sendEvent(Edit, &asked);
    QCoreApplication::processEvents(); // a menu that pops up without a loop of its own
    QCoreApplication::instance()->removeEventFilter(&chooser);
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
        QTest::newRow("a tab") << "free" << "X" << "ab\tcd" << "Xab" << "copy";
        QTest::newRow("a tab first") << "free" << "X" << "\tab" << "X" << "refused";
        QTest::newRow("cells of a row") << "digits" << "" << "7707083893\t1\r\n" << "7707083893" << "copy";
        QTest::newRow("a bell") << "free" << "X" << QStringLiteral("ab\u0007cd") << "Xab" << "copy";
        QTest::newRow("a delete") << "free" << "X" << QStringLiteral("ab\u007fcd") << "Xab" << "copy";
        QTest::newRow("a control character of the upper half") << "free" << "X" << QStringLiteral("ab\u009bcd") << "Xab"
                                                               << "copy";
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

    // A limit that comes down under what the field holds (a taxpayer number of 12 digits when the
    // owner becomes one of 10) holds as typing is held: the text may only lose characters until it
    // is within the limit, a paste of fewer digits than it replaces past the limit refused whole.
    void limitComingDown_data()
    {
        QTest::addColumn<int>("selectFrom"); // to the end; -1 none, the caret at the end
        QTest::addColumn<QString>("pasted");  // empty: Backspace
        QTest::addColumn<QString>("after");
        QTest::newRow("11 digits over all") << 0 << "12345678901" << "123456789012";
        QTest::newRow("10 digits over all") << 0 << "1234567890" << "1234567890";
        QTest::newRow("a digit over the last") << 11 << "9" << "123456789012";
        QTest::newRow("a digit at the end") << -1 << "9" << "123456789012";
        QTest::newRow("Backspace") << -1 << "" << "12345678901";
        QTest::newRow("Backspace over the last two") << 10 << "" << "1234567890";
    }

    void limitComingDown()
    {
        QFETCH(int, selectFrom);
        QFETCH(QString, pasted);
        QFETCH(QString, after);
        int limit = 12;
        QLineEdit edit;
        FilterTyping(&edit, IsDigit, [&limit] { return limit; });
        QTest::keyClicks(&edit, QStringLiteral("123456789012"));
        QCOMPARE(edit.text(), QStringLiteral("123456789012"));
        limit = 10;
        if (selectFrom >= 0)
            edit.setSelection(selectFrom, int(edit.text().size()) - selectFrom);
        if (pasted.isEmpty()) {
            QTest::keyClick(&edit, Qt::Key_Backspace);
        } else {
            QGuiApplication::clipboard()->setText(pasted);
            QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
        }
        QCOMPARE(edit.text(), after);
    }

    // A number, date or editable combo box takes the first line of a text of more than one line
    // pasted into it, by a key or its context menu, as an edit does; held by its own rule.
    void boxesTakeTheFirstLine_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("after");
        for (const char *route : {"key", "menu"}) {
            QTest::addRow("number, %s", route) << "number" << route << "123\n456" << "123";
            QTest::addRow("number past its range, %s", route) << "number" << route << "1234\n5" << "5";
            QTest::addRow("number, a tab, %s", route) << "number" << route << "77\t8" << "77";
            QTest::addRow("date, %s", route) << "date" << route << "03.04.2025\r\n" << "03.04.2025";
            QTest::addRow("combo, %s", route) << "combo" << route << "cd\tef" << "cd";
        }
    }

    void boxesTakeTheFirstLine()
    {
        QFETCH(QString, kind);
        QFETCH(QString, route);
        QFETCH(QString, pasted);
        QFETCH(QString, after);
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        QWidget *box = nullptr;
        if (kind == QLatin1String("number")) {
            auto *number = new QSpinBox;
            number->setRange(0, 1000);
            number->setValue(5);
            box = number;
        } else if (kind == QLatin1String("date")) {
            auto *date = new QDateEdit(QDate(2024, 1, 2));
            date->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
            box = date;
        } else {
            auto *combo = new QComboBox;
            combo->setEditable(true);
            combo->addItem(QStringLiteral("ab"));
            box = combo;
        }
        layout->addWidget(box);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *edit = box->findChild<QLineEdit *>(QString(), Qt::FindDirectChildrenOnly);
        QVERIFY(edit);
        QGuiApplication::clipboard()->setText(pasted);
        if (route == QLatin1String("key")) {
            edit->selectAll();
            QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
        } else {
            pasteFromContextMenu(edit);
        }
        QCOMPARE(edit->text(), after);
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

// Text dragged over a printing memo near its limit: while the text moves over the memo, a
// proposed move is answered as a move only when all of it would arrive, as a copy when only part
// of it would, and refused when none would. A source in another program goes by that answer, not
// by the drop, so it deletes only what arrived. A move within the memo takes its text out before
// it puts it in, so it stays a move even in a full memo.
//
// The offscreen platform ends every drag at once; this test runs on the minimal platform, whose
// drags run as on a desktop, so that the memo can be the source of one.

#include "untPrintPages.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QTextCursor>
#include <QTimer>
#include <QtTest>

namespace {

// What the memo answered to the enter and to the move that follows it.
struct Answer
{
    bool Accepted = false;
    Qt::DropAction Action = Qt::IgnoreAction;
};

} // namespace

class TestTextMemoDrag : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void answersWhileDragging_data()
    {
        QTest::addColumn<int>("length"); // of the memo's text before the drag
        QTest::addColumn<bool>("fromTheMemo");
        QTest::addColumn<bool>("copyOffered"); // besides the move
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<int>("action");
        QTest::newRow("room for all") << 4000 << false << true << true << int(Qt::MoveAction);
        QTest::newRow("cut short") << 4094 << false << true << true << int(Qt::CopyAction);
        QTest::newRow("cut short, the source only moves") << 4094 << false << false << false << 0;
        QTest::newRow("full") << 4096 << false << true << false << 0;
        QTest::newRow("beyond the limit, as loaded") << 5000 << false << true << false << 0;
        QTest::newRow("a move within the full memo") << 4096 << true << true << true << int(Qt::MoveAction);
    }

    void answersWhileDragging()
    {
        QFETCH(int, length);
        QFETCH(bool, fromTheMemo);
        QFETCH(bool, copyOffered);
        QFETCH(bool, accepted);
        QFETCH(int, action);
        TTextMemo memo;
        memo.resize(400, 300);
        memo.show();
        memo.setPlainText(QString(length, 'x'));
        QTextCursor cursor = memo.textCursor();
        cursor.movePosition(QTextCursor::End);
        cursor.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor, 4);
        memo.setTextCursor(cursor); // what the memo's own drag carries
        const QString text = fromTheMemo ? cursor.selectedText() : QStringLiteral("0123");
        const Qt::DropActions offered = copyOffered ? Qt::CopyAction | Qt::MoveAction : Qt::MoveAction;
        const QPoint at = memo.viewport()->rect().center();

        QList<Answer> answers;
        const auto drag = [&](const QMimeData *data) {
            // Shift asks for a move, as a plain drag from a text field does.
            QDragEnterEvent enter(at, offered, data, Qt::LeftButton, Qt::ShiftModifier);
            QApplication::sendEvent(memo.viewport(), &enter);
            answers << Answer{enter.isAccepted(), enter.dropAction()};
            QDragMoveEvent move(at, offered, data, Qt::LeftButton, Qt::ShiftModifier);
            QVERIFY(move.proposedAction() == Qt::MoveAction);
            QApplication::sendEvent(memo.viewport(), &move);
            answers << Answer{move.isAccepted(), move.dropAction()};
            // The text leaves again, so the next drag starts afresh.
            QDragLeaveEvent leave;
            QApplication::sendEvent(memo.viewport(), &leave);
        };
        if (fromTheMemo) {
            // The events come while the memo's own drag runs; Escape ends it, dropping nothing.
            auto *data = new QMimeData;
            data->setText(text);
            QDrag own(memo.viewport());
            own.setMimeData(data);
            QObject *source = nullptr;
            QTimer::singleShot(0, &memo, [&] {
                source = QDragEnterEvent(at, offered, data, Qt::LeftButton, {}).source();
                drag(data);
                QTest::keyClick(&memo, Qt::Key_Escape);
            });
            own.exec(offered, Qt::MoveAction);
            QCOMPARE(source, memo.viewport());
        } else {
            QMimeData data;
            data.setText(text);
            drag(&data);
        }

        QCOMPARE(answers.size(), 2);
        for (const Answer &answer : answers) {
            QCOMPARE(answer.Accepted, accepted);
            if (accepted)
                QCOMPARE(int(answer.Action), action);
        }
        QCOMPARE(memo.toPlainText(), QString(length, 'x'));
    }
};

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "minimal:enable_fonts");
    QApplication app(argc, argv);
    TestTextMemoDrag test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_textmemodrag.moc"

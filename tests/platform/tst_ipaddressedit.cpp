/*
 * Checks IPAddressEdit, a widget of four octet fields. The tests cover parsing text into octets
 * and back, and the 32-bit address with the first octet in the top byte. They also check whether
 * all four octets are valid, how typing and Backspace move focus between fields, and how many
 * textChanged signals a change sends. Octets that are invalid or missing read as 0 in both the
 * text and the address.
 */
#include "IPAddressEdit.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

class TestIPAddressEdit : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void setText_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("text");
        QTest::addColumn<quint32>("address");
        QTest::addColumn<bool>("complete");
        // 192 is 0xC0 and 168 is 0xA8, so the four octets pack into 0xC0A8010A.
        QTest::newRow("address") << "192.168.1.10" << "192.168.1.10" << 0xC0A8010Au << true;
        QTest::newRow("zeros") << "0.0.0.0" << "0.0.0.0" << 0u << true;
        QTest::newRow("broadcast") << "255.255.255.255" << "255.255.255.255" << 0xFFFFFFFFu << true;
        // Blanks around an octet are dropped.
        QTest::newRow("blanks") << " 10. 0 .0.1" << "10.0.0.1" << 0x0A000001u << true;
        // Only the bad octet becomes 0; the others are kept, and the address is marked incomplete.
        QTest::newRow("octet too large") << "10.256.0.1" << "10.0.0.1" << 0x0A000001u << false;
        QTest::newRow("not a number") << "a.b.c.d" << "0.0.0.0" << 0u << false;
        QTest::newRow("too few parts") << "10.1" << "10.1.0.0" << 0x0A010000u << false;
        QTest::newRow("empty") << "" << "0.0.0.0" << 0u << false;
    }

    void setText()
    {
        QFETCH(QString, input);
        QFETCH(QString, text);
        QFETCH(quint32, address);
        QFETCH(bool, complete);
        IPAddressEdit edit;
        edit.setText(input);
        QCOMPARE(edit.text(), text);
        QCOMPARE(edit.address(), address);
        QCOMPARE(edit.isComplete(), complete);
        IPAddressEdit other;
        // The address from every row, complete or not, formats back to the same normalised text.
        other.setAddress(address);
        QCOMPARE(other.text(), text);
    }

    void typingMovesAlongTheOctets()
    {
        IPAddressEdit edit;
        edit.show();
        // Focus and key events need a shown, exposed window.
        QVERIFY(QTest::qWaitForWindowExposed(&edit));
        QSignalSpy changed(&edit, &IPAddressEdit::textChanged);
        edit.octetEdit(0)->setFocus();
        // A dot ends an octet; a third digit does too; digits past 255 are refused.
        for (const char *keys : {"1", "0", ".", "2", "5", "5", "3", "9", "9" /* 399 is no octet */, ".", "7"})
            QTest::keyClicks(QApplication::focusWidget(), keys);
        QCOMPARE(edit.text(), QStringLiteral("10.255.39.7"));
        QCOMPARE(changed.last().at(0).toString(), QStringLiteral("10.255.39.7"));
        // Backspace in an empty field goes back to the previous one.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
        // The first Backspace deletes the 7, the second moves from the now empty fourth field to
        // the third, and the third deletes that field's 9, leaving 3; the empty field reads as 0.
        QCOMPARE(edit.text(), QStringLiteral("10.255.3.0"));
    }

    void oneSignalForAWholeAddress()
    {
        IPAddressEdit edit;
        QSignalSpy changed(&edit, &IPAddressEdit::textChanged);
        edit.setText("1.2.3.4");
        QCOMPARE(changed.size(), 1);
        edit.setAddress(0x01020304);
        // Setting the same address again sends no signal.
        QCOMPARE(changed.size(), 1);
        QVERIFY(!edit.isEmpty());
        edit.clear();
        QCOMPARE(changed.size(), 2);
        QVERIFY(edit.isEmpty());
    }

    // A field given a value past the typing filter is not a whole address.
    void octetOutOfRangeIsIncomplete()
    {
        IPAddressEdit edit;
        edit.setText("10.0.0.1");
        // Setting the field's text directly bypasses the filter that refuses such a value when it
        // is typed.
        edit.octetEdit(2)->setText(QStringLiteral("300"));
        QVERIFY(!edit.isComplete());
        edit.octetEdit(2)->setText(QStringLiteral("30"));
        QVERIFY(edit.isComplete());
    }
};

QTEST_MAIN(TestIPAddressEdit)
#include "tst_ipaddressedit.moc"

// The data-stream receiver page, over the loopback on a port the system picks.
#include "ExceptionGuard.h"
#include "PageTest.h"
#include "fmuVaskorin.h"

#include <QCheckBox>
#include <QFile>
#include <QTemporaryDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTcpSocket>
#include <QTextBlock>
#include <QTest>
#include <QUdpSocket>

using namespace PageTest;

class TestFmVaskorin : public QObject
{
    Q_OBJECT

    QStringList m_errors;

    // Opens the page's port on the loopback at a free port.
    static quint16 open(TfmVaskorin &page, bool udp)
    {
        page.SetListenAddress(QHostAddress::LocalHost);
        (udp ? page.rbUDP : page.rbTCP)->setChecked(true);
        page.edtPort->setText(QStringLiteral("0"));
        page.btnOpen->click();
        return page.ListeningPort();
    }

    static void sendUdp(quint16 port, const QByteArray &data)
    {
        QUdpSocket socket;
        socket.writeDatagram(data, QHostAddress::LocalHost, port);
    }

    static void connectTo(QTcpSocket &socket, quint16 port)
    {
        socket.connectToHost(QHostAddress::LocalHost, port);
        QVERIFY(socket.waitForConnected(5000));
    }

    // What "Сохранить" writes.
    QByteArray saved(TfmVaskorin &page)
    {
        const QString name = m_dir.filePath(QStringLiteral("saved.txt"));
        QFile::remove(name);
        answerFileDialog(&page, page.dlgSave, name);
        page.btnSave->click();
        QFile file(name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<no file>");
    }

    // The memo's last line; the empty line after a final line break does not count.
    static QString lastMemoLine(const TfmVaskorin &page)
    {
        QTextBlock block = page.Memo->document()->lastBlock();
        if (block.text().isEmpty() && block.previous().isValid())
            block = block.previous();
        return block.text();
    }

    QTemporaryDir m_dir;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        setExceptionDisplay([this](const QString &message) { m_errors << message; });
    }

    void init() { m_errors.clear(); }

    void cleanup() { QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join('\n'))); }

    void countLines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("lines");
        QTest::newRow("three") << "a\r\nb\r\nc" << 3;
        QTest::newRow("trailing break") << "a\r\nb\r\nc\r\n" << 3;
        QTest::newRow("one character") << "x" << 1;
        QTest::newRow("empty") << "" << 0;
        QTest::newRow("CR and LF alone") << "a\rb\nc" << 3;
    }

    void countLines()
    {
        QFETCH(QString, text);
        QFETCH(int, lines);
        QCOMPARE(TfmVaskorin::CountLines(text), lines);
    }

    void defaults()
    {
        TfmVaskorin page;
        QCOMPARE(page.edtPort->text(), QStringLiteral("4000"));
        QVERIFY(page.rbTCP->isChecked());
        QVERIFY(page.chbShowData->isChecked() && page.chbCP866->isChecked());
        QVERIFY(!page.btnClose->isEnabled());
        QCOMPARE(page.lblLineCount->text(), QStringLiteral("0"));
    }

    void udpDatagramsAreCountedAndConverted()
    {
        TfmVaskorin page;
        page.show();
        const quint16 port = open(page, true);
        QVERIFY(port != 0);
        QVERIFY(!page.btnOpen->isEnabled() && page.btnClose->isEnabled());
        sendUdp(port, "a\r\nb\r\nc");
        QTRY_COMPARE(page.LineCount(), 3);
        sendUdp(port, QByteArray("\x80\xA0", 2));
        QTRY_COMPARE(page.LineCount(), 4);
        QTRY_COMPARE(page.Memo->toPlainText(), QStringLiteral("a\nb\nc") + QStringLiteral("Аа"));
        QCOMPARE(page.lblLineCount->text(), QStringLiteral("4"));

        page.chbShowData->setChecked(false);
        sendUdp(port, "d\r\n");
        QTRY_COMPARE(page.LineCount(), 5);
        QVERIFY(!page.Memo->toPlainText().endsWith('d'));
        // Only what came while the data was shown is saved.
        QCOMPARE(saved(page), QStringLiteral("a\nb\ncАа\n").toUtf8());
    }

    // Two clients at once; one-character packets stand side by side; reopening restarts the count.
    // A connection is one stream: what continues its unfinished line adds no line.
    void tcpClients()
    {
        TfmVaskorin page;
        page.show();
        page.chbCP866->setChecked(false);
        const quint16 port = open(page, false);
        QTcpSocket first, second;
        first.connectToHost(QHostAddress::LocalHost, port);
        second.connectToHost(QHostAddress::LocalHost, port);
        QVERIFY(first.waitForConnected(5000) && second.waitForConnected(5000));
        first.write("1");
        QTRY_COMPARE(page.LineCount(), 1);
        second.write("2");
        QTRY_COMPARE(page.LineCount(), 2);
        QCOMPARE(page.Memo->toPlainText(), QStringLiteral("12"));
        QTRY_COMPARE(page.Memo->toPlainText(), QStringLiteral("12"));
        first.write(QByteArray("\xC0", 1)); // Windows-1251 "А" with CP866 off
        QTRY_COMPARE(page.Memo->toPlainText(), QStringLiteral("12А"));
        QCOMPARE(page.LineCount(), 2);
        second.write("\r\n3");
        QTRY_COMPARE(page.LineCount(), 3);

        page.btnClose->click();
        QCOMPARE(page.ListeningPort(), 0);
        QTRY_VERIFY(first.state() == QAbstractSocket::UnconnectedState);
        page.btnClear->click();
        QVERIFY(page.Memo->toPlainText().isEmpty());
        QCOMPARE(page.lblLineCount->text(), QStringLiteral("3"));

        const quint16 again = open(page, false);
        QTcpSocket third;
        third.connectToHost(QHostAddress::LocalHost, again);
        QVERIFY(third.waitForConnected(5000));
        third.write("x\r\n");
        QTRY_COMPARE(page.LineCount(), 1);
    }

    // A datagram larger than the memo's step is shown whole, on one line.
    void largeDatagramIsWhole()
    {
        TfmVaskorin page;
        page.show();
        const quint16 port = open(page, true);
        sendUdp(port, QByteArray(60000, 'z'));
        QTRY_COMPARE(page.LineCount(), 1);
        QTRY_COMPARE(page.Memo->toPlainText(), QString(60000, 'z'));
    }

    // A line and its CR LF split between two writes count once and show as one line end.
    void lineSplitBetweenWrites()
    {
        TfmVaskorin page;
        page.show();
        const quint16 port = open(page, false);
        QTcpSocket client;
        connectTo(client, port);
        client.write("a\r");
        QTRY_COMPARE(page.LineCount(), 1);
        QTRY_COMPARE(page.Memo->blockCount(), 2);
        client.write("\nb");
        QTRY_COMPARE(page.Memo->toPlainText(), QStringLiteral("a\nb"));
        client.write("c\r\n");
        QTRY_COMPARE(page.Memo->toPlainText(), QStringLiteral("a\nbc\n"));
        QCOMPARE(page.LineCount(), 2);
        QCOMPARE(saved(page), QByteArray("a\nbc\n"));
    }

    // One write of a megabyte: every line counted and saved, the memo shows the newest lines and
    // says how many it set aside, and it takes the burst in steps with events handled between them.
    void megabyteInOneWrite()
    {
        TfmVaskorin page;
        page.show();
        const quint16 port = open(page, false);
        constexpr int Lines = 131072; // 8 bytes each: 1 MiB
        QByteArray data;
        QString expected;
        for (int i = 0; i < Lines; ++i) {
            const QByteArray number = QByteArray::number(i, 16).toUpper().rightJustified(5, '0');
            data += number + "\x97\r\n"; // CP866 "Ч"
            expected += QString::fromLatin1(number) + QStringLiteral("Ч\n");
        }
        QCOMPARE(data.size(), 1024 * 1024);

        qsizetype firstStep = -1;
        qsizetype beforeNextStep = -1;
        QMetaObject::Connection watch = connect(page.Memo, &QPlainTextEdit::textChanged, this, [&] {
            QObject::disconnect(watch);
            firstStep = page.Memo->toPlainText().size();
            QMetaObject::invokeMethod(this, [&] { beforeNextStep = page.Memo->toPlainText().size(); }, Qt::QueuedConnection);
        });

        QTcpSocket client;
        connectTo(client, port);
        client.write(data);
        QTRY_COMPARE_WITH_TIMEOUT(page.LineCount(), Lines, 60000);
        QTRY_COMPARE_WITH_TIMEOUT(lastMemoLine(page), QStringLiteral("1FFFFЧ"), 60000);
        QVERIFY(firstStep > 0 && firstStep <= TfmVaskorin::MemoStep);
        QCOMPARE(beforeNextStep, firstStep);

        QCOMPARE(page.Memo->blockCount(), TfmVaskorin::MaxMemoLines);
        const int setAside = Lines + 1 - TfmVaskorin::MaxMemoLines; // the empty line after the last break stays
        QCOMPARE(page.SetAsideLines(), setAside);
        QCOMPARE(page.Memo->document()->firstBlock().text(), QStringLiteral("%1Ч").arg(setAside, 5, 16, QLatin1Char('0')).toUpper());
        QVERIFY(page.lblSetAside->isVisible());
        QVERIFY2(page.lblSetAside->text().contains(QString::number(setAside)), qPrintable(page.lblSetAside->text()));
        QCOMPARE(page.lblLineCount->text(), QString::number(Lines));
        // A picture of the page for whoever looks at the layout.
        const QString shots = qEnvironmentVariable("MORVANTEL_SCREENSHOT_DIR");
        if (!shots.isEmpty()) {
            page.resize(745, 420);
            page.grab().save(shots + QStringLiteral("/page-fmVaskorin-set-aside.png"));
        }
        QCOMPARE(saved(page), expected.toUtf8());

        page.btnClear->click();
        QVERIFY(page.lblSetAside->isHidden());
        QCOMPARE(saved(page), QByteArray());
        QCOMPARE(page.LineCount(), Lines);
    }

    // Ten thousand small writes back to back, with every kind of line end.
    void tenThousandWrites()
    {
        TfmVaskorin page;
        page.show();
        page.chbCP866->setChecked(false);
        const quint16 port = open(page, false);
        QTcpSocket client;
        connectTo(client, port);
        constexpr int Writes = 10000;
        const char *const ends[] = {"\r\n", "\n", "\r"};
        QString expected;
        for (int i = 0; i < Writes; ++i) {
            client.write("\xD1\xF2\xF0 " + QByteArray::number(i) + ends[i % 3]); // Windows-1251 "Стр"
            client.flush();
            expected += QStringLiteral("Стр %1\n").arg(i);
        }
        QTRY_COMPARE_WITH_TIMEOUT(page.LineCount(), Writes, 60000);
        QTRY_COMPARE_WITH_TIMEOUT(page.Memo->toPlainText(), expected, 60000);
        QCOMPARE(page.SetAsideLines(), 0);
        QVERIFY(page.lblSetAside->isHidden());
        QCOMPARE(saved(page), expected.toUtf8());
    }

    void clearThenReceive_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::newRow("after a packet shown") << QByteArray("old\r\npacket");
        QTest::newRow("amid a burst being shown") << QByteArray(3 * TfmVaskorin::MemoStep, 'o');
    }

    // What comes after "Очистить" shows at once and in full, and nothing of what came before
    // comes back, also when the memo was cleared while it was still taking a burst in steps.
    void clearThenReceive()
    {
        QFETCH(QByteArray, before);
        TfmVaskorin page;
        page.show();
        const quint16 port = open(page, true);
        // "Очистить" as soon as the memo shows the first of it: the rest of a burst is still to come.
        bool cleared = false;
        QMetaObject::Connection clearing = connect(page.Memo, &QPlainTextEdit::textChanged, this, [&] {
            QObject::disconnect(clearing);
            QMetaObject::invokeMethod(this, [&] {
                page.btnClear->click();
                cleared = true;
            }, Qt::QueuedConnection);
        });
        sendUdp(port, before);
        QTRY_VERIFY(cleared);
        QVERIFY(page.Memo->toPlainText().isEmpty());

        sendUdp(port, "new\r\nline");
        QTRY_COMPARE(page.Memo->toPlainText(), QStringLiteral("new\nline"));
        QCoreApplication::processEvents();
        QCOMPARE(page.Memo->toPlainText(), QStringLiteral("new\nline"));
        QCOMPARE(saved(page), QByteArray("new\nline\n"));
    }

    void saveWritesWhatWasReceived()
    {
        TfmVaskorin page;
        page.show();
        const quint16 port = open(page, true);
        sendUdp(port, "\x97\xA5\xAA 1\r\n\x88\xE2\xAE\xA3"); // CP866 "Чек 1", "Итог"
        QTRY_COMPARE(page.Memo->toPlainText(), QStringLiteral("Чек 1\nИтог"));
        answerFileDialog(&page, page.dlgSave, m_dir.filePath(QStringLiteral("stream")));
        page.btnSave->click();
        QFile file(m_dir.filePath(QStringLiteral("stream.txt")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(file.readAll()), QStringLiteral("Чек 1\nИтог\n"));
    }

    void badPortKeepsTheButtons()
    {
        TfmVaskorin page;
        page.show();
        page.edtPort->setText(QStringLiteral("x"));
        page.btnOpen->click();
        QCOMPARE(m_errors.size(), 1);
        QVERIFY(page.btnOpen->isEnabled() && !page.btnClose->isEnabled());
        m_errors.clear();
    }
};

QTEST_MAIN(TestFmVaskorin)
#include "tst_fmuvaskorin.moc"

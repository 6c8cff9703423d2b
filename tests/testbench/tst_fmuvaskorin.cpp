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

private Q_SLOTS:
    void initTestCase()
    {
        setExceptionDisplay([this](const QString &message) { m_errors << message; });
    }

    void init() { m_errors.clear(); }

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
        QCOMPARE(page.Memo->toPlainText(), QStringLiteral("a\nb\nc") + QStringLiteral("Аа"));
        QCOMPARE(page.lblLineCount->text(), QStringLiteral("4"));

        page.chbShowData->setChecked(false);
        sendUdp(port, "d\r\n");
        QTRY_COMPARE(page.LineCount(), 5);
        QVERIFY(!page.Memo->toPlainText().endsWith('d'));
    }

    // Two clients at once; one-character packets stand side by side; reopening restarts the count.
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
        first.write(QByteArray("\xC0", 1)); // Windows-1251 "А" with CP866 off
        QTRY_COMPARE(page.LineCount(), 3);
        QCOMPARE(page.Memo->toPlainText(), QStringLiteral("12А"));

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

    void oversizedChunkIsCut()
    {
        TfmVaskorin page;
        page.show();
        const quint16 port = open(page, true);
        sendUdp(port, QByteArray(TfmVaskorin::MaxChunkSize + 10, 'z'));
        QTRY_COMPARE(page.LineCount(), 1);
        const QStringList lines = memoLines(page.Memo);
        QCOMPARE(lines.first().size(), TfmVaskorin::MaxChunkSize);
        QCOMPARE(lines.at(1), QStringLiteral("<Пакет обрезан до 32768 байт>"));
    }

    void saveWritesTheMemo()
    {
        QTemporaryDir dir;
        TfmVaskorin page;
        page.show();
        page.Memo->setPlainText(QStringLiteral("Чек 1\nИтог"));
        answerFileDialog(&page, page.dlgSave, dir.filePath(QStringLiteral("stream")));
        page.btnSave->click();
        QFile file(dir.filePath(QStringLiteral("stream.txt")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(file.readAll()).split('\n').first(), QStringLiteral("Чек 1"));
    }

    void badPortKeepsTheButtons()
    {
        TfmVaskorin page;
        page.show();
        page.edtPort->setText(QStringLiteral("x"));
        page.btnOpen->click();
        QCOMPARE(m_errors.size(), 1);
        QVERIFY(page.btnOpen->isEnabled() && !page.btnClose->isEnabled());
    }
};

QTEST_MAIN(TestFmVaskorin)
#include "tst_fmuvaskorin.moc"

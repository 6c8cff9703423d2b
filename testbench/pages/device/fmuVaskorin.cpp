/*
 * Implements a passive receiver that listens on a TCP or UDP port, decodes each arriving chunk as
 * CP866 or CP1251, and appends the text to a log. A chunk goes ServerData → GetLineData, then into
 * FReceived, and is shown later in bounded steps by ScheduleShow and ShowPending through queued
 * calls. Line counting runs in parallel: each TCP connection keeps its own TLineCounter in
 * FClients, and each UDP datagram gets a fresh one. FReceived, FShown and FSetAside are shared by
 * ServerData, ShowPending, btnClearClick and btnSaveClick, so the memo can be trimmed while the
 * save still writes everything received.
 */
#include "fmuVaskorin.h"

#include "Cp1251.h"
#include "Cp866.h"
#include "Exceptions.h"
#include "FileUtils.h"
#include "LangUtils.h"
#include "untPageHelpers.h"
#include "untServicePages.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkDatagram>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QUdpSocket>
#include <QVBoxLayout>

TfmVaskorin::TfmVaskorin(QWidget *AOwner) : TPage(AOwner)
{
    setObjectName(QStringLiteral("fmVaskorin"));
    setWindowTitle(GetRes("Vaskorin"));

    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(GetRes("Протокол:"), this));
    rbTCP = new QRadioButton(QStringLiteral("TCP"), this);
    rbTCP->setObjectName(QStringLiteral("rbTCP"));
    rbTCP->setChecked(true);
    rbUDP = new QRadioButton(QStringLiteral("UDP"), this);
    rbUDP->setObjectName(QStringLiteral("rbUDP"));
    top->addWidget(rbTCP);
    top->addWidget(rbUDP);
    auto *portLabel = new QLabel(GetRes("Порт:"), this);
    // The port edit starts at 4000 and is parsed only when Open is clicked.
    edtPort = new QLineEdit(QStringLiteral("4000"), this);
    edtPort->setObjectName(QStringLiteral("edtPort"));
    edtPort->setMaxLength(100);
    portLabel->setBuddy(edtPort);
    top->addWidget(portLabel);
    top->addWidget(edtPort);
    top->addStretch(1);
    layout->addLayout(top);

    auto *buttons = new QHBoxLayout;
    btnOpen = CreateButton(this, "btnOpen", GetRes("Открыть порт"), QString(), &TfmVaskorin::btnOpenClick);
    btnClose = CreateButton(this, "btnClose", GetRes("Закрыть порт"), QString(), &TfmVaskorin::btnCloseClick);
    // Close stays disabled until a listen or bind succeeds, and Open is disabled at the same
    // moment.
    btnClose->setEnabled(false);
    btnClear = CreateButton(this, "btnClear", GetRes("Очистить"), QString(), &TfmVaskorin::btnClearClick);
    btnSave = CreateButton(this, "btnSave", GetRes("Сохранить"), QString(), &TfmVaskorin::btnSaveClick);
    for (QPushButton *button : {btnOpen, btnClose, btnClear, btnSave})
        buttons->addWidget(button);
    buttons->addStretch(1);
    layout->addLayout(buttons);

    auto *options = new QHBoxLayout;
    chbShowData = new QCheckBox(GetRes("Отображать данные"), this);
    chbShowData->setObjectName(QStringLiteral("chbShowData"));
    chbShowData->setChecked(true);
    chbCP866 = new QCheckBox(GetRes("Кодировка CP866"), this);
    chbCP866->setObjectName(QStringLiteral("chbCP866"));
    chbCP866->setChecked(true);
    options->addWidget(chbShowData);
    options->addWidget(chbCP866);
    options->addStretch(1);
    layout->addLayout(options);

    Memo = NewResultMemo(this);
    // A long stream would otherwise keep a copy of itself in the undo history.
    Memo->setUndoRedoEnabled(false);
    layout->addWidget(Memo, 1);

    auto *countRow = new QHBoxLayout;
    countRow->addWidget(new QLabel(GetRes("Количество пакетов: "), this));
    lblLineCount = new QLabel(QStringLiteral("0"), this);
    lblLineCount->setObjectName(QStringLiteral("lblLineCount"));
    countRow->addWidget(lblLineCount);
    countRow->addSpacing(20);
    lblSetAside = new QLabel(this);
    lblSetAside->setObjectName(QStringLiteral("lblSetAside"));
    lblSetAside->hide();
    countRow->addWidget(lblSetAside);
    countRow->addStretch(1);
    layout->addLayout(countRow);

    dlgSave = [this] {
        auto *d = new QFileDialog(this);
        d->setObjectName(QStringLiteral("dlgSave"));
        d->setAcceptMode(QFileDialog::AcceptSave);
        d->setFileMode(QFileDialog::AnyFile);
        d->setDefaultSuffix(QStringLiteral("txt"));
        d->setNameFilters({GetRes("Текстовый файл (*.txt)")});
        return d;
    };

    FTCPServer = new QTcpServer(this);
    connect(FTCPServer, &QTcpServer::newConnection, this, [this] {
        // The loop takes every pending connection, since one newConnection signal can stand for
        // several. Each client gets an empty TLineCounter before its first readyRead.
        while (QTcpSocket *client = FTCPServer->nextPendingConnection()) {
            FClients.insert(client, {});
            // FClients[client] passes the stored counter by reference, so a line split across two
            // reads of the same connection is counted once.
            connect(client, &QTcpSocket::readyRead, this, [this, client] { ServerData(client->readAll(), FClients[client]); });
            connect(client, &QTcpSocket::disconnected, this, [this, client] {
                // Bytes still buffered at disconnect are processed first, so the tail of a stream
                // is shown and counted. deleteLater is used because the socket is still emitting
                // this signal.
                if (client->bytesAvailable() > 0)
                    ServerData(client->readAll(), FClients[client]);
                FClients.remove(client);
                client->deleteLater();
            });
        }
    });
    FUDPServer = new QUdpSocket(this);
    connect(FUDPServer, &QUdpSocket::readyRead, this, [this] {
        // A datagram is a packet of its own: its lines are counted afresh.
        while (FUDPServer->hasPendingDatagrams()) {
            TLineCounter counter;
            ServerData(FUDPServer->receiveDatagram().data(), counter);
        }
    });
}

TfmVaskorin::~TfmVaskorin()
{
    CloseSockets();
}

quint16 TfmVaskorin::ListeningPort() const
{
    // TCP is checked first; at most one of the two is open, because btnOpenClick closes both
    // before opening either.
    if (FTCPServer->isListening())
        return FTCPServer->serverPort();
    if (FUDPServer->state() == QAbstractSocket::BoundState)
        return FUDPServer->localPort();
    return 0;
}

void TfmVaskorin::CloseSockets()
{
    FTCPServer->close();
    FUDPServer->close();
    // The keys are copied and the hash cleared before the loop. disconnect(this) comes before
    // abort, so the disconnected lambda never runs for these sockets and never looks them up in
    // FClients.
    const QList<QTcpSocket *> clients = FClients.keys();
    FClients.clear();
    for (QTcpSocket *client : clients) {
        client->disconnect(this);
        client->abort();
        client->deleteLater();
    }
}

void TfmVaskorin::btnOpenClick()
{
    const int port = StrToInt(edtPort->text());
    // Port 0 passes this check and lets the system choose a free port, which ListeningPort then
    // reports.
    if (port < 0 || port > 65535)
        throw Exception(GetRes("Неверный номер порта: %1").arg(port));
    // The previous socket is closed whatever protocol was used, and the packet count restarts. The
    // received text and the memo are kept; only Clear resets them.
    CloseSockets();
    FLineCount = 0;
    if (rbTCP->isChecked()) {
        // A failed listen or bind throws before the buttons change, so Open stays enabled for
        // another try.
        if (!FTCPServer->listen(FListenAddress, quint16(port)))
            throw Exception(FTCPServer->errorString());
    } else {
        if (!FUDPServer->bind(FListenAddress, quint16(port)))
            throw Exception(FUDPServer->errorString());
    }
    btnOpen->setEnabled(false);
    btnClose->setEnabled(true);
    btnClose->setFocus();
}

void TfmVaskorin::btnCloseClick()
{
    CloseSockets();
    btnClose->setEnabled(false);
    btnOpen->setEnabled(true);
    btnOpen->setFocus();
}

void TfmVaskorin::btnClearClick()
{
    Memo->clear();
    // Resetting FShown to 0 with an empty FReceived makes any ShowPending already queued return at
    // once. FLineCount is left as it is.
    FReceived.clear();
    FShown = 0;
    FSetAside = 0;
    UpdateSetAside();
}

void TfmVaskorin::btnSaveClick()
{
    if (dlgSave->exec() != QDialog::Accepted || dlgSave->selectedFiles().isEmpty())
        return;
    // Everything received, also what is not shown yet or no longer shown, one line a line of the
    // file as the memo would show it.
    QString text = FReceived;
    // The CR LF pairs must be replaced before lone CRs: the other order would turn "a\r\nb" into
    // "a\n\nb", adding a blank line. With this order "a\r\nb\rc" becomes "a\nb\nc", and then
    // "a\nb\nc\n".
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (!text.isEmpty() && !text.endsWith(QLatin1Char('\n')))
        text += QLatin1Char('\n');
    // The file is always written as UTF-8, whichever code page decoded the bytes.
    WriteFileData(dlgSave->selectedFiles().constFirst(), text.toUtf8());
}

QString TfmVaskorin::GetLineData(const QByteArray &Data) const
{
    // The checkbox is read per chunk, so toggling it affects only data that arrives afterwards;
    // text already in FReceived is not decoded again.
    return chbCP866->isChecked() ? Cp866::toUnicode(Data) : Cp1251::toUnicode(Data);
}

int TfmVaskorin::TLineCounter::Add(const QString &Text)
{
    int lines = 0;
    for (const QChar ch : Text) {
        // The state survives between calls. "ab\r" counts 1 and leaves AfterCR set, and then
        // "\ncd" skips the LF and counts 1 for "cd", for a total of 2, the same as "ab\r\ncd" in
        // one piece.
        if (ch == QLatin1Char('\n') && AfterCR) {
            AfterCR = false;
            continue;
        }
        AfterCR = ch == QLatin1Char('\r');
        if (AfterCR || ch == QLatin1Char('\n')) {
            // "\n\n" counts 2 empty lines, while "ab\n" counts 1, because the break only closes a
            // line already counted.
            if (!InLine)
                ++lines; // an empty line
            InLine = false;
        } else if (!InLine) {
            ++lines;
            InLine = true;
        }
    }
    return lines;
}

int TfmVaskorin::CountLines(const QString &Text)
{
    TLineCounter counter;
    return counter.Add(Text);
}

void TfmVaskorin::ServerData(const QByteArray &Data, TLineCounter &Counter)
{
    // An empty read does nothing, not even a label update.
    if (Data.isEmpty())
        return;
    const QString text = GetLineData(Data);
    if (chbShowData->isChecked()) {
        // Text is stored only while display is on, but lines are counted in either case, so the
        // packet count can run ahead of what the memo and the save hold.
        FReceived += text;
        ScheduleShow();
    }
    FLineCount += Counter.Add(text);
    lblLineCount->setText(QString::number(FLineCount));
}

void TfmVaskorin::ScheduleShow()
{
    // FShowQueued keeps at most one ShowPending in the event queue, so many readyRead bursts
    // before the next turn merge into one pass.
    if (FShowQueued)
        return;
    FShowQueued = true;
    QMetaObject::invokeMethod(this, &TfmVaskorin::ShowPending, Qt::QueuedConnection);
}

void TfmVaskorin::ShowPending()
{
    FShowQueued = false;
    if (FShown >= FReceived.size())
        return;
    // With 40000 characters pending and MemoStep at 16384, the steps are 0..16384, 16384..32768
    // and 32768..40000, over three turns of the event loop.
    const qsizetype end = std::min(FReceived.size(), FShown + MemoStep);
    QStringView step = QStringView(FReceived).sliced(FShown, end - FShown);
    // The CR at the end of the last step has ended its line already.
    if (FShown > 0 && FReceived.at(FShown - 1) == QLatin1Char('\r') && step.startsWith(QLatin1Char('\n')))
        step = step.sliced(1);
    FShown = end;
    Memo->moveCursor(QTextCursor::End);
    Memo->insertPlainText(step.toString());
    // If the memo reaches 100005 blocks, the excess is 5: blocks 0..4 are selected from the start
    // of the document up to the start of block 5, then removed, and FSetAside grows by 5.
    // FReceived keeps them.
    const int excess = Memo->blockCount() - MaxMemoLines;
    if (excess > 0) {
        QTextCursor oldest(Memo->document());
        oldest.setPosition(Memo->document()->findBlockByNumber(excess).position(), QTextCursor::KeepAnchor);
        oldest.removeSelectedText();
        FSetAside += excess;
        UpdateSetAside();
    }
    // The next step is queued rather than looped, so other events run between steps.
    if (FShown < FReceived.size())
        ScheduleShow();
}

void TfmVaskorin::UpdateSetAside()
{
    lblSetAside->setText(GetRes("Не показано первых строк: %1 («Сохранить» записывает все)").arg(FSetAside));
    // The label stays hidden until some line has been set aside.
    lblSetAside->setVisible(FSetAside > 0);
}

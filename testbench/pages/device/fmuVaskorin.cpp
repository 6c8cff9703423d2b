#include "fmuVaskorin.h"

#include "Cp1251.h"
#include "Cp866.h"
#include "Exceptions.h"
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
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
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
    Memo->setMaximumBlockCount(MaxMemoLines);
    layout->addWidget(Memo, 1);

    auto *countRow = new QHBoxLayout;
    countRow->addWidget(new QLabel(GetRes("Количество пакетов: "), this));
    lblLineCount = new QLabel(QStringLiteral("0"), this);
    lblLineCount->setObjectName(QStringLiteral("lblLineCount"));
    countRow->addWidget(lblLineCount);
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
        while (QTcpSocket *client = FTCPServer->nextPendingConnection()) {
            FClients.append(client);
            connect(client, &QTcpSocket::readyRead, this, [this, client] { ServerData(client->readAll()); });
            connect(client, &QTcpSocket::disconnected, this, [this, client] {
                FClients.removeOne(client);
                client->deleteLater();
            });
        }
    });
    FUDPServer = new QUdpSocket(this);
    connect(FUDPServer, &QUdpSocket::readyRead, this, [this] {
        while (FUDPServer->hasPendingDatagrams())
            ServerData(FUDPServer->receiveDatagram(MaxChunkSize + 1).data());
    });
}

TfmVaskorin::~TfmVaskorin()
{
    CloseSockets();
}

quint16 TfmVaskorin::ListeningPort() const
{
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
    const QList<QTcpSocket *> clients = FClients;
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
    if (port < 0 || port > 65535)
        throw Exception(GetRes("Неверный номер порта: %1").arg(port));
    CloseSockets();
    FLineCount = 0;
    if (rbTCP->isChecked()) {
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
}

void TfmVaskorin::btnSaveClick()
{
    if (dlgSave->exec() != QDialog::Accepted || dlgSave->selectedFiles().isEmpty())
        return;
    SaveMemo(Memo, dlgSave->selectedFiles().constFirst());
}

QString TfmVaskorin::GetLineData(const QByteArray &Data) const
{
    return chbCP866->isChecked() ? Cp866::toUnicode(Data) : Cp1251::toUnicode(Data);
}

int TfmVaskorin::CountLines(const QString &Text)
{
    static const QRegularExpression Break(QStringLiteral("\r\n|\r|\n"));
    QStringList lines = Text.split(Break);
    if (lines.last().isEmpty())
        lines.removeLast();
    return int(lines.size());
}

void TfmVaskorin::ServerData(const QByteArray &Data)
{
    const bool cut = Data.size() > MaxChunkSize;
    const QString text = GetLineData(cut ? Data.left(MaxChunkSize) : Data);
    if (chbShowData->isChecked()) {
        Memo->moveCursor(QTextCursor::End);
        Memo->insertPlainText(text);
        if (cut)
            Memo->appendPlainText(GetRes("<Пакет обрезан до %1 байт>").arg(MaxChunkSize) + QLatin1Char('\n'));
    }
    FLineCount += CountLines(text);
    lblLineCount->setText(QString::number(FLineCount));
}

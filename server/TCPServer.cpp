#include "TCPServer.h"

#include "LangUtils.h"
#include "SocketDispatcher.h"
#include "untLogger.h"

#include <QApplication>
#include <QMessageBox>

TTCPServer::TTCPServer(QObject *parent) : QObject(parent)
{
}

TTCPServer::~TTCPServer()
{
    try {
        Stop();
    } catch (const std::exception &e) {
        TLogger(QStringLiteral("TTCPServer")).Error(QStringLiteral("Stop: "), e);
    }
    // Whatever is left waits for its connections in the listener's destructor.
    FServer.reset();
}

int TTCPServer::ListeningPort() const
{
    return FServer && FServer->isListening() ? FServer->serverPort() : 0;
}

bool TTCPServer::Update()
{
    if (FServer && FServerPort == FPort && FServer->isListening() == FEnabled)
        return true;
    if (!ConfirmStop())
        return false;
    if (FEnabled)
        Start();
    return true;
}

void TTCPServer::Start()
{
    Stop();
    auto server = std::make_unique<TSocketDispatcher>();
    server->setTimeout(FIdleMinutes);
    // Port 0 takes any free port (ListeningPort says which); the system says why one in range fails.
    const bool inRange = FPort >= 0 && FPort <= 65535;
    if (!inRange || !server->listen(FAddress, quint16(FPort))) {
        const QString reason = inRange ? server->errorString() : GetRes("Порт должен быть числом от 1 до 65535");
        throw Exception(GetRes("Не удается открыть порт TCP %1: %2").arg(FPort).arg(reason));
    }
    FServerPort = FPort;
    FServer = std::move(server);
}

void TTCPServer::Stop()
{
    if (!FServer)
        return;
    // No client gets in from here on, also when closing the present ones takes too long: the
    // access the settings turn off is off, whatever the error below then says.
    FServer->close();
    if (FServer->ActiveConnections() > 0) {
        // Only the objects of the connections closed here are waited for; the connections that
        // outlast the wait go on closing (they were asked to) and are freed when they end.
        if (!FServer->CloseConnections(FServer->Connections(), StopWaitMs))
            throw Exception(GetRes("Истек таймаут. Не удается закрыть COM вызов"));
    }
    FServer.reset();
    FServerPort = 0;
}

bool TTCPServer::ConfirmStop()
{
    if (!FServer)
        return true;
    if (FServer->ActiveConnections() == 0) {
        Stop();
        return true;
    }
    if (!Confirm(GetRes("К серверу подключены клиенты и они будут отключены.\nВы уверены ?")))
        return false;
    Stop();
    return true;
}

bool TTCPServer::Confirm(const QString &Text)
{
    if (FOnConfirm)
        return FOnConfirm(Text);
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return true;
    return QMessageBox::warning(QApplication::activeWindow(), QApplication::applicationDisplayName(),
                                Text, QMessageBox::Yes | QMessageBox::No)
        == QMessageBox::Yes;
}

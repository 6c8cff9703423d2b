#pragma once

#include <QHostAddress>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class TSocketDispatcher;

// The TCP access as the settings drive it: Update applies the port and the enabled state,
// restarting the listener only when either changed, and asks before dropping connected
// clients. Main thread only.
class TTCPServer : public QObject
{
    Q_OBJECT
public:
    explicit TTCPServer(QObject *parent = nullptr);
    // Stops the listener (errors are logged, not raised).
    ~TTCPServer() override;

    int Port() const { return FPort; }
    void setPort(int Value) { FPort = Value; }
    bool Enabled() const { return FEnabled; }
    void setEnabled(bool Value) { FEnabled = Value; }

    // The address the listener binds (any address by default; tests use the loopback).
    QHostAddress ListenAddress() const { return FAddress; }
    void setListenAddress(const QHostAddress &Value) { FAddress = Value; }
    // The idle limit of a connection in minutes, 100 by default.
    void setIdleTimeout(int Minutes) { FIdleMinutes = Minutes; }

    TSocketDispatcher *Server() const { return FServer.get(); }
    // The port the listener listens on (the real one when 0 was asked for); 0 when stopped.
    int ListeningPort() const;

    // False when the user refused to drop the connected clients, else true. Start and Stop
    // failures raise.
    bool Update();
    // Stop, then listen on Port; raises when the port cannot be bound.
    void Start();
    // Stops listening, closes every connection, waits up to 1000 ms for their automation
    // objects to be released (raising "Истек таймаут. Не удается закрыть COM вызов"; the
    // listener then stays, listening no more, until its connections have ended), and frees the
    // listener.
    void Stop();
    // Stop; with clients connected only after the user agreed (false when not).
    bool ConfirmStop();

    // The question before dropping clients. By default a Yes/No warning box when the program
    // has widgets, else yes.
    using TConfirm = std::function<bool(const QString &Text)>;
    void setOnConfirm(TConfirm Value) { FOnConfirm = std::move(Value); }

    static constexpr int StopWaitMs = 1000;

private:
    bool Confirm(const QString &Text);

    int FPort = 211;
    bool FEnabled = false;
    std::unique_ptr<TSocketDispatcher> FServer;
    int FServerPort = 0; // the port FServer was asked to listen on
    QHostAddress FAddress = QHostAddress::Any;
    int FIdleMinutes = 100;
    TConfirm FOnConfirm;
};

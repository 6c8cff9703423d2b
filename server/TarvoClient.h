#pragma once

// A small blocking client of the TCP access (docs/tcp-protocol.md), for tests, the benchmark
// and tools, on a plain socket. One connection is used from one thread at a time; it needs no
// event loop.

#include "Dispatch.h"
#include "TarvoWire.h"

#include <QMap>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <memory>

// A failed request: the server's error block (status and text), or a broken connection
// (TarvoWire::E_CONNECTION).
class ETarvoClientError : public Exception
{
public:
    ETarvoClientError(quint32 status, const QString &message) : Exception(message), m_status(status) {}
    quint32 Status() const { return m_status; }

private:
    quint32 m_status;
};

struct TInvokeResult
{
    QVariant Result;
    QMap<int, QVariant> OutArgs; // by argument position
};

class TTarvoConnection
{
public:
    TTarvoConnection();
    ~TTarvoConnection();
    TTarvoConnection(const TTarvoConnection &) = delete;
    TTarvoConnection &operator=(const TTarvoConnection &) = delete;

    // Raises ETarvoClientError when no connection comes within timeoutMs.
    void Connect(const QString &Host, quint16 Port, int TimeoutMs = 5000);
    void Disconnect();
    bool Connected() const;
    // Ends the sending side: the server answers what was sent and then closes.
    void FinishSending();
    // From now on, closing the connection (or the process's end) resets it: the server drops
    // at once what it was still to answer, where a plain close lets it answer what was sent.
    void ResetOnClose();
    // How long a reply may take, ms (default 30000).
    void setReplyTimeout(int Ms) { m_replyTimeout = Ms; }

    quint32 CreateObject(const QString &ClassName);
    int GetIDOfName(quint32 Object, const QString &Name);
    TInvokeResult Invoke(quint32 Object, int DispID, int Flags, const QVariantList &Args = {});
    TInvokeResult Invoke(quint32 Object, const QString &Name, int Flags, const QVariantList &Args = {});
    void Release(quint32 Object);
    void Ping();

    // One request and its reply; raises for an error block or a reply of another kind.
    TarvoWire::Block Transact(quint8 Kind, const QByteArray &Payload, quint8 ReplyKind);
    // Raw access for tests: write bytes, read the next block (nothing when the server closed).
    void WriteRaw(const QByteArray &Bytes);
    std::optional<TarvoWire::Block> ReadBlock(int TimeoutMs);
    // Waits until the server closes the connection; false when it stays open for timeoutMs.
    bool WaitForClose(int TimeoutMs);

private:
    TInvokeResult DecodeInvoke(const TarvoWire::Block &Reply);

    int m_fd = -1;
    bool m_peerClosed = false;
    TarvoWire::BlockReader m_reader{0xFFFFFFFFu};
    quint32 m_nextID = 1;
    int m_replyTimeout = 30000;
};

// One remote ITarvo object over a connection, with the members typed as on the server.
// Released when it goes (errors ignored).
class TTarvoRemote
{
public:
    explicit TTarvoRemote(TTarvoConnection &Connection, const QString &ClassName = {});
    ~TTarvoRemote();
    TTarvoRemote(const TTarvoRemote &) = delete;
    TTarvoRemote &operator=(const TTarvoRemote &) = delete;

    quint32 Handle() const { return m_handle; }
    void Release();

    int OpenPort(int PortNumber, int BaudRate, int Timeout);
    int ClosePort();
    QString SendData(int CmdTimeout, const QString &TxData, int &ResultCode);
    QString FileVersion();
    QString ResultDescription();
    int OpenCheck(int PortNumber, int Password);
    int CloseCheck(int PortNumber);
    int Connect(quint32 AAppPID, const QString &AAppName, const QString &ACompName);
    QString GetComputerName();
    int ResultCode();
    int LockPort(int PortNumber);
    int UnlockPort();
    int AdminUnlockPort(int PortNumber);
    int AdminUnlockPorts();
    int ProtocolType();
    void setProtocolType(int Value);
    QString RawAnswer();
    QString RawTxData();

private:
    QVariant Call(int DispID, const QVariantList &Args = {});
    QVariant Get(int DispID);

    TTarvoConnection &m_connection;
    quint32 m_handle = 0;
};

#pragma once

#include "TarvoWire.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QList>
#include <QTcpServer>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <memory>

class TNumberingWaits;
class TSocketDispatcher;
struct TConnectionObjects;

// One TCP connection on its own thread: reads blocks, hands each request to the main thread
// (where the connection's automation objects live), waits for the outcome and writes the reply.
// A call that would wait on the main thread for another program's numbering of the ports is
// put off there: this thread waits for the numbering's shared wait (TNumberingWaits) to end, for
// a close request or for the client to leave, and then has the call run again.
// A malformed or oversized block, a broken line or an idle limit passed ends the connection;
// its objects are then released on the main thread.
class TSocketDispatcherThread : public QThread
{
    Q_OBJECT
public:
    TSocketDispatcherThread(TSocketDispatcher *Owner, qintptr Descriptor);
    ~TSocketDispatcherThread() override;

    // Asks the connection to close; any thread.
    void CloseConnection();
    std::shared_ptr<TConnectionObjects> Objects() const { return FObjects; }

protected:
    void run() override;

private:
    // Decodes a request (raising EWireError when it is malformed), has it executed on the
    // main thread and returns what is left to write of the encoded reply.
    QByteArray Execute(const TarvoWire::Block &Request);
    int WaitFor(int fd, short events, int timeoutMs);
    // Waits for the numbering on behalf of the call being run, at most until; false when the
    // connection is to close meanwhile (asked to, or the client left).
    bool AwaitNumbering(int fd, QDeadlineTimer until);
    bool WriteAll(int fd, const QByteArray &bytes, int timeoutMs);

    TSocketDispatcher *FOwner;
    qintptr FDescriptor;
    qint64 FIdleLimitMs;
    int FSliceMs;
    quint32 FMaxPayload;
    int FDirectFd = -1; // the socket, while the main thread may write the reply to it
    std::shared_ptr<TConnectionObjects> FObjects;
    int FWakeFd;         // written by a close request
    int FNumberedFd;     // written when the numbering's wait ends
    bool FGone = false;  // the connection ends without a reply to the call being run
    std::atomic<bool> FCloseRequested{false};
};

// The listener of the TCP access. Every accepted connection gets its own thread; every call of
// a connection is executed on the thread the dispatcher lives on (the main thread).
class TSocketDispatcher : public QTcpServer
{
    Q_OBJECT
public:
    explicit TSocketDispatcher(QObject *parent = nullptr);
    // Closes every connection and waits for their threads, running the calls they wait for.
    ~TSocketDispatcher() override;

    // Idle limit of a connection in minutes (0: none), checked every 60 s.
    int Timeout() const { return int(FIdleLimitMs / 60000); }
    void setTimeout(int Minutes) { FIdleLimitMs = qint64(Minutes) * 60000; }
    // Finer settings for tests: idle limit and the slice it is checked in, in ms.
    void setIdleLimit(qint64 LimitMs, int SliceMs) { FIdleLimitMs = LimitMs; FSliceMs = SliceMs; }
    void setMaxPayload(quint32 Bytes) { FMaxPayload = Bytes; }
    // Connections beyond this many are closed at once (each one costs a thread).
    static constexpr int DefaultMaxConnections = 256;
    void setMaxConnections(int Value) { FMaxConnections = Value; }

    int ActiveConnections() const { return int(FThreads.size()); }
    QList<TSocketDispatcherThread *> Connections() const { return FThreads; }
    // The number of automation objects the connections hold now (main thread).
    int ObjectCount() const;

    // Asks the given connections to close and waits until their threads have ended and their
    // objects are released, running pending events; false when timeoutMs passed first.
    bool CloseConnections(const QList<TSocketDispatcherThread *> &Threads, int TimeoutMs);

Q_SIGNALS:
    void ConnectionOpened(TSocketDispatcherThread *Thread);
    void ConnectionClosed(TSocketDispatcherThread *Thread);

protected:
    void incomingConnection(qintptr Descriptor) override;

private:
    friend class TSocketDispatcherThread;
    void ThreadFinished(TSocketDispatcherThread *Thread);

    qint64 FIdleLimitMs = 100 * 60000;
    int FSliceMs = 60000;
    quint32 FMaxPayload = TarvoWire::MaxPayload;
    int FMaxConnections = DefaultMaxConnections;
    QList<TSocketDispatcherThread *> FThreads;
    std::shared_ptr<TNumberingWaits> FNumberingWaits;
    QTimer FTrim;
};

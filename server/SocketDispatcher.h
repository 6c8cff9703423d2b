#pragma once

#include "TarvoWire.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QTcpServer>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <deque>
#include <memory>
#include <optional>

class TNumberingWaits;
class TSocketDispatcher;
struct TConnectionObjects;

// One TCP connection on its own thread: reads blocks, hands each request to the main thread
// (where the connection's automation objects live), waits for the outcome and writes the reply,
// one request after another in the order they came. A call that would wait on the main thread
// for another program's numbering of the ports is put off there: this thread waits for the
// numbering's shared wait (TNumberingWaits) to end, for a close request or for the line to
// break, and then has the call run again. Meanwhile it goes on reading the requests that come,
// so that each one's bound counts from its arrival (up to ReadAheadBytes of them). A client
// that shuts its sending side still gets the replies of what it sent; the connection ends once
// they are written. A malformed or oversized block, a broken line or an idle limit passed ends
// the connection; its objects are then released on the main thread.
class TSocketDispatcherThread : public QThread
{
    Q_OBJECT
public:
    // Requests a connection may have sent ahead of the one being run that are read and held
    // (their bound counting from then); beyond them the rest waits unread in the socket.
    static constexpr qsizetype ReadAheadBytes = 64 * 1024;

    TSocketDispatcherThread(TSocketDispatcher *Owner, qintptr Descriptor);
    ~TSocketDispatcherThread() override;

    // Asks the connection to close; any thread.
    void CloseConnection();
    std::shared_ptr<TConnectionObjects> Objects() const { return FObjects; }

protected:
    void run() override;

private:
    // A request read off the line, and the end of its bound for the numbering, counted from then.
    struct TArrived
    {
        TarvoWire::Block Request;
        QDeadlineTimer Until;
    };

    // Decodes a request (raising EWireError when it is malformed), has it executed on the
    // main thread and returns what is left to write of the encoded reply.
    QByteArray Execute(const TArrived &Arrived);
    int WaitFor(int fd, short events, int timeoutMs);
    // Reads what the socket holds now, without waiting, into the arrived requests; false when
    // the line broke.
    bool TakeInput(int fd);
    // Whether more requests are to be read while others are held.
    bool MayReadAhead() const;
    // Waits for the numbering on behalf of the call being run, at most until, reading the
    // requests that come meanwhile; false when the connection is to close (asked to, or the
    // line broke).
    bool AwaitNumbering(int fd, QDeadlineTimer until);
    bool WriteAll(int fd, const QByteArray &bytes, int timeoutMs);
    // Answers a protocol violation and ends the connection's input.
    void Refuse(int fd, quint32 requestID, const QString &why);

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

    TarvoWire::BlockReader FReader;
    QByteArray FBuffer;
    std::deque<TArrived> FArrived; // read, not yet answered
    qsizetype FArrivedBytes = 0;
    bool FInputEnded = false;           // the client sends no more
    std::optional<QString> FViolation;  // a header that broke the protocol, after FArrived
    QElapsedTimer FLastActivity;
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

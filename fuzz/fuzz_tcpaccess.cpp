#include "PtyPair.h"
#include "SocketDispatcher.h"
#include "TarvoWire.h"
#include "oleMain.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSocketNotifier>
#include <QTimer>
#include <QtEndian>

#include <thread>

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

// A client's bytes into the TCP access, through the connection thread the listener starts for
// an accepted socket (here one end of a socket pair): the thread's block reading, the request
// decoding and the conversion of the arguments to the members of real automation objects.
// Whatever comes, every whole request gets exactly one reply in order, or the connection ends
// with one protocol error block; the connection then goes, and its objects with it.
//
// Input: a mode byte (0 whole blocks, each after the reply to the one before; 1 blocks in
// pieces of the size given by the next byte, each taken by the server before the next is sent;
// 2 everything at once, pipelined), the size byte, then the client's bytes.

namespace {

using namespace TarvoWire;

class Dispatcher : public TSocketDispatcher
{
public:
    using TSocketDispatcher::incomingConnection;
};

struct Server
{
    Server()
    {
        qputenv("XDG_DATA_HOME", QFile::encodeName(folder.configHome() + QStringLiteral("/data")));
        // Every port number a member might open is a link to a missing device, so that no call
        // reaches a real serial port of the machine.
        for (int n = 1; n <= 256; ++n)
            QFile::link(folder.configHome() + QStringLiteral("/absent"),
                        folder.portsFolder() + QStringLiteral("/COM") + QString::number(n));
        dispatcher = std::make_unique<Dispatcher>();
        // Wakes every wait now and then, for what sends no event (the server taking bytes).
        tick.start(2);
        QObject::connect(dispatcher.get(), &TSocketDispatcher::ConnectionClosed, [this] { closed = true; });
    }

    TempPortsFolder folder;
    std::unique_ptr<Dispatcher> dispatcher;
    QTimer tick;
    bool closed = false;
};

Server &server()
{
    static int argc = 1;
    static char name[] = "fuzz_tcpaccess";
    static char *argv[] = {name, nullptr};
    static QCoreApplication *app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    Q_UNUSED(app);
    static Server instance;
    return instance;
}

// The client's end of one connection.
struct Client
{
    explicit Client(int socket) : fd(socket), notifier(socket, QSocketNotifier::Read) {}

    int fd;
    QSocketNotifier notifier; // wakes the wait when the server answers
    QByteArray replies;
    bool eof = false;

    // Runs the server's calls and takes what it answered.
    void pump()
    {
        QCoreApplication::processEvents();
        char buffer[4096];
        while (!eof) {
            const ssize_t got = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (got > 0)
                replies.append(buffer, qsizetype(got));
            else if (got == 0 || (errno != EAGAIN && errno != EINTR))
                eof = true;
            else
                break;
        }
        if (eof)
            notifier.setEnabled(false);
    }

    // Until the server posts a call, answers or ends (or a few milliseconds passed).
    void wait()
    {
        pump();
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }

    // Sends all of bytes unless the server ended the connection first.
    void send(const char *p, size_t n)
    {
        while (n > 0 && !eof) {
            const ssize_t put = ::send(fd, p, n, MSG_DONTWAIT | MSG_NOSIGNAL);
            if (put > 0) {
                p += put;
                n -= size_t(put);
            } else if (put < 0 && errno != EAGAIN && errno != EINTR) {
                return;
            } else {
                pump();
            }
        }
    }

    // Waits until the server has read everything sent.
    void untilTaken(const bool &closed)
    {
        for (;;) {
            int queued = 0;
            if (eof || closed || ::ioctl(fd, SIOCOUTQ, &queued) != 0 || queued == 0)
                return;
            pump();
            std::this_thread::yield();
        }
    }

    qsizetype replyCount() const
    {
        qsizetype count = 0;
        for (qsizetype at = 0; replies.size() - at >= HeaderSize; ++count)
            at += HeaderSize + qFromBigEndian<quint32>(replies.constData() + at + 8);
        return count;
    }
};

struct Request
{
    qsizetype end;   // offset after the block, or -1 when incomplete
    bool malformed;  // a header the server refuses
    quint32 id;
};

// Splits the client's bytes as the protocol does.
QList<Request> splitRequests(const QByteArray &bytes)
{
    QList<Request> out;
    qsizetype at = 0;
    while (bytes.size() - at >= HeaderSize) {
        const char *h = bytes.constData() + at;
        const quint32 length = qFromBigEndian<quint32>(h + 8);
        const bool malformed = quint8(h[0]) != Magic0 || quint8(h[1]) != Magic1 || quint8(h[2]) != Version
            || length > MaxPayload;
        const quint32 id = qFromBigEndian<quint32>(h + 4);
        if (malformed) {
            out.append({-1, true, id});
            return out;
        }
        if (quint64(bytes.size() - at) < HeaderSize + quint64(length))
            return out;
        at += HeaderSize + qsizetype(length);
        out.append({at, false, id});
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Server &s = server();
    const int mode = size > 0 ? data[0] % 3 : 2;
    const size_t piece = size > 1 ? data[1] % 64 + 1 : 1;
    const QByteArray stream = size > 2 ? QByteArray(reinterpret_cast<const char *>(data + 2), qsizetype(size - 2))
                                       : QByteArray();
    const QList<Request> requests = splitRequests(stream);

    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        __builtin_trap();
    Client client(pair[0]);
    s.closed = false;
    s.dispatcher->incomingConnection(pair[1]);

    if (mode == 0) {
        qsizetype at = 0;
        for (const Request &r : requests) {
            if (r.malformed)
                break;
            const qsizetype before = client.replyCount();
            client.send(stream.constData() + at, size_t(r.end - at));
            at = r.end;
            while (!client.eof && client.replyCount() == before)
                client.wait();
        }
        client.send(stream.constData() + at, size_t(stream.size() - at));
    } else if (mode == 1) {
        for (qsizetype at = 0; at < stream.size() && !client.eof; at += qsizetype(piece)) {
            client.send(stream.constData() + at, std::min(piece, size_t(stream.size() - at)));
            client.untilTaken(s.closed);
        }
    } else {
        client.send(stream.constData(), size_t(stream.size()));
    }
    ::shutdown(client.fd, SHUT_WR);
    while (!s.closed || !client.eof)
        client.wait();
    client.notifier.setEnabled(false);
    ::close(client.fd);

    // Every reply a whole block of a reply kind; one per whole request, in order, unless the
    // last is the protocol error that ended the connection.
    BlockReader reader;
    reader.Append(client.replies);
    QList<Block> replies;
    try {
        while (std::optional<Block> b = reader.Next())
            replies.append(*b);
    } catch (const EWireError &) {
        __builtin_trap();
    }
    if (reader.Pending() != 0)
        __builtin_trap();
    bool violation = false;
    if (!replies.isEmpty() && replies.last().Kind == kError) {
        Reader r(replies.last().Payload);
        violation = r.U32() == E_PROTOCOL;
    }
    const qsizetype answered = replies.size() - (violation ? 1 : 0);
    qsizetype whole = 0;
    while (whole < requests.size() && !requests[whole].malformed)
        ++whole;
    if (answered > whole || (!violation && (answered != whole || whole < requests.size())))
        __builtin_trap();
    for (qsizetype i = 0; i < answered; ++i) {
        const quint8 kind = replies[i].Kind;
        if (replies[i].RequestID != requests[i].id || !(kind == kError || (kind >= kObjectCreated && kind <= kPong)))
            __builtin_trap();
    }
    if (s.dispatcher->ActiveConnections() != 0 || TTarvo::ObjectCount() != 0)
        __builtin_trap();
    return 0;
}

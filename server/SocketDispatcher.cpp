#include "SocketDispatcher.h"

#include "LangUtils.h"
#include "NumberingWaits.h"
#include "PortNames.h"
#include "untLogger.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <future>

#include <cerrno>
#include <fcntl.h>
#include <malloc.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>
#include <map>

using namespace TarvoWire;

// The automation objects of one connection, by handle. Touched on the main thread only.
struct TConnectionObjects
{
    std::map<quint32, std::unique_ptr<IAutoDispatch>> Objects;
    quint32 NextHandle = 1;
};

namespace {

constexpr int LingerMs = 5000;

const TLogger &logger()
{
    static const TLogger instance(QStringLiteral("TSocketDispatcher"));
    return instance;
}

Block errorBlock(quint32 requestID, quint32 status, const QString &text)
{
    Writer w;
    w.U32(status).Str(text);
    return {kError, requestID, w.Data()};
}

// Runs f on the thread of context and waits for its reply, encoded. With a descriptor, the
// reply is sent from there at once, as far as the socket takes it without waiting, so that the
// client need not wait for this thread to wake; what is left is returned for this thread to
// write. When the call is dropped unrun (the context went), the answer is an error block; what
// f raises is raised again here.
template<typename F>
QByteArray callOnMain(QObject *context, quint32 requestID, int directFd, F f)
{
    auto task = std::make_shared<std::packaged_task<QByteArray()>>([f = std::move(f), directFd]() mutable {
        QByteArray bytes = EncodeBlock(f());
        if (directFd >= 0) {
            const ssize_t sent = ::send(directFd, bytes.constData(), size_t(bytes.size()),
                                        MSG_DONTWAIT | MSG_NOSIGNAL);
            if (sent > 0)
                bytes.remove(0, qsizetype(sent));
        }
        return bytes;
    });
    std::future<QByteArray> result = task->get_future();
    QMetaObject::invokeMethod(context, [task] { (*task)(); }, Qt::QueuedConnection);
    try {
        return result.get();
    } catch (const std::future_error &) {
        return EncodeBlock(errorBlock(requestID, RPC_E_DISCONNECTED, GetRes("Объект не найден")));
    }
}

// Turns what a call raised into an error block; main thread.
Block failure(quint32 requestID, std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const EDispatchError &e) {
        return errorBlock(requestID, e.Code(), e.message());
    } catch (const Exception &e) {
        return errorBlock(requestID, DISP_E_EXCEPTION, e.message());
    } catch (const std::exception &e) {
        return errorBlock(requestID, DISP_E_EXCEPTION, QString::fromLocal8Bit(e.what()));
    } catch (...) {
        return errorBlock(requestID, DISP_E_EXCEPTION, QString());
    }
}

IAutoDispatch &findObject(TConnectionObjects &objects, quint32 handle)
{
    auto it = objects.Objects.find(handle);
    if (it == objects.Objects.end())
        throw EDispatchError(RPC_E_DISCONNECTED, GetRes("Объект не найден"));
    return *it->second;
}

} // namespace

// --------------------------------------------------------------------- TSocketDispatcherThread

TSocketDispatcherThread::TSocketDispatcherThread(TSocketDispatcher *Owner, qintptr Descriptor)
    : FOwner(Owner),
      FDescriptor(Descriptor),
      FIdleLimitMs(Owner->FIdleLimitMs),
      FSliceMs(Owner->FSliceMs),
      FMaxPayload(Owner->FMaxPayload),
      FObjects(std::make_shared<TConnectionObjects>()),
      FWakeFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      FNumberedFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      FReader(FMaxPayload),
      FBuffer(64 * 1024, Qt::Uninitialized)
{
}

TSocketDispatcherThread::~TSocketDispatcherThread()
{
    wait();
    if (FWakeFd >= 0)
        ::close(FWakeFd);
    if (FNumberedFd >= 0)
        ::close(FNumberedFd);
}

void TSocketDispatcherThread::CloseConnection()
{
    FCloseRequested = true;
    const quint64 one = 1;
    if (FWakeFd >= 0) {
        [[maybe_unused]] const ssize_t n = ::write(FWakeFd, &one, sizeof one);
    }
}

// Waits for the socket (events) or a close request, at most timeoutMs (-1: no limit).
// Returns the socket's revents, 0 on time-out, -1 on a close request or a poll failure.
int TSocketDispatcherThread::WaitFor(int fd, short events, int timeoutMs)
{
    pollfd fds[2] = {{fd, events, 0}, {FWakeFd, POLLIN, 0}};
    for (;;) {
        const int n = ::poll(fds, FWakeFd >= 0 ? 2 : 1, timeoutMs);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 || FCloseRequested || (fds[1].revents & POLLIN))
            return -1;
        return n == 0 ? 0 : fds[0].revents;
    }
}

bool TSocketDispatcherThread::TakeInput(int fd)
{
    const ssize_t got = ::recv(fd, FBuffer.data(), size_t(FBuffer.size()), MSG_DONTWAIT);
    if (got < 0)
        return errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK;
    if (got == 0) {
        // Shut by the client, for sending at least: what it sent is still answered. A half
        // block is dropped.
        FInputEnded = true;
        return true;
    }
    FReader.Append(QByteArray(FBuffer.constData(), qsizetype(got)));
    FLastActivity.restart();
    const QDeadlineTimer until(ComPortNumberingWait());
    try {
        while (std::optional<Block> block = FReader.Next()) {
            FArrivedBytes += HeaderSize + block->Payload.size();
            FArrived.push_back({std::move(*block), until});
        }
    } catch (const Exception &e) {
        // Nothing after a broken header can be read: it is answered in its turn.
        FViolation = e.message();
    }
    return true;
}

bool TSocketDispatcherThread::MayReadAhead() const
{
    return !FInputEnded && !FViolation && FArrivedBytes + FReader.Pending() < ReadAheadBytes;
}

bool TSocketDispatcherThread::AwaitNumbering(int fd, QDeadlineTimer until)
{
    if (FNumberedFd < 0) {
        AwaitComPortNumbering(until);
        return !FCloseRequested;
    }
    const int told = FNumberedFd;
    const quint64 wait = FOwner->FNumberingWaits->Await(until, [told](quint64, TNumberingWaits::TOutcome) {
        const quint64 one = 1;
        [[maybe_unused]] const ssize_t n = ::write(told, &one, sizeof one);
    });
    // The client is waited for too: a line that breaks (a reset) is gone, and its wait with it.
    // One that shuts its sending side still gets its replies. The requests it sends meanwhile
    // are read, so that their bounds count from their arrival.
    bool numbered = false;
    for (;;) {
        pollfd fds[3] = {{FNumberedFd, POLLIN, 0}, {FWakeFd, POLLIN, 0}, {fd, short(MayReadAhead() ? POLLIN : 0), 0}};
        const int n = ::poll(fds, 3, -1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 || FCloseRequested || fds[1].revents || (fds[2].revents & (POLLERR | POLLHUP | POLLNVAL)))
            break;
        if ((fds[2].revents & POLLIN) && !TakeInput(fd))
            break;
        if (fds[0].revents & POLLIN) {
            numbered = true;
            break;
        }
    }
    FOwner->FNumberingWaits->Cancel(wait);
    quint64 count = 0;
    [[maybe_unused]] const ssize_t n = ::read(FNumberedFd, &count, sizeof count); // told or not: reset
    return numbered;
}

bool TSocketDispatcherThread::WriteAll(int fd, const QByteArray &bytes, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            const qint64 left = timeoutMs - timer.elapsed();
            if (left <= 0 || WaitFor(fd, POLLOUT, int(left)) <= 0)
                return false;
            continue;
        }
        return false;
    }
    return true;
}

void TSocketDispatcherThread::Refuse(int fd, quint32 requestID, const QString &why)
{
    logger().Error(QStringLiteral("Protocol violation, connection closed: ") + why);
    WriteAll(fd, EncodeBlock(errorBlock(requestID, E_PROTOCOL, why)), LingerMs);
    // Let the last block arrive: end our side, take what still comes, then close.
    ::shutdown(fd, SHUT_WR);
    QElapsedTimer linger;
    linger.start();
    while (!FInputEnded && linger.elapsed() < LingerMs && WaitFor(fd, POLLIN, int(LingerMs - linger.elapsed())) > 0
           && ::recv(fd, FBuffer.data(), size_t(FBuffer.size()), 0) > 0) {
    }
}

void TSocketDispatcherThread::run()
{
    // A plain poll loop on the socket: it wakes at once for each block, where an event loop
    // on this thread would add its own dispatching to every round trip.
    const int fd = int(FDescriptor);
    const int flags = ::fcntl(fd, F_GETFL);
    ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);

    FLastActivity.start();
    const int slice = FIdleLimitMs > 0 ? FSliceMs : -1;
    while (!FCloseRequested) {
        if (FArrived.empty()) {
            if (FViolation) {
                Refuse(fd, 0, *FViolation); // a header that cannot be read has no request id
                break;
            }
            if (FInputEnded)
                break; // every request the client sent is answered
            const int ready = WaitFor(fd, POLLIN, slice);
            if (ready < 0)
                break;
            if (ready == 0) {
                if (FLastActivity.elapsed() > FIdleLimitMs) {
                    logger().Info(QStringLiteral("Idle connection closed"));
                    break;
                }
                continue;
            }
            if (!TakeInput(fd))
                break; // broken
            continue;
        }
        // What came while the previous request ran counts from now at the latest.
        if (MayReadAhead() && !TakeInput(fd))
            break;
        const TArrived next = std::move(FArrived.front());
        FArrived.pop_front();
        FArrivedBytes -= HeaderSize + next.Request.Payload.size();
        QByteArray rest;
        try {
            // Nothing of ours waits to go: the main thread may send the reply itself.
            FDirectFd = fd;
            rest = Execute(next);
            FDirectFd = -1;
        } catch (const std::exception &e) {
            FDirectFd = -1;
            Refuse(fd, next.Request.RequestID, dynamic_cast<const Exception *>(&e)
                       ? static_cast<const Exception &>(e).message() : QString::fromLocal8Bit(e.what()));
            break;
        }
        if (FGone || (!rest.isEmpty() && !WriteAll(fd, rest, LingerMs)))
            break;
        FLastActivity.restart();
    }
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
}

QByteArray TSocketDispatcherThread::Execute(const TArrived &Arrived)
{
    const Block &Request = Arrived.Request;
    Reader r(Request.Payload);
    const quint32 id = Request.RequestID;
    const std::shared_ptr<TConnectionObjects> objects = FObjects;
    switch (Request.Kind) {
    case kPing:
        r.End();
        return EncodeBlock({kPong, id, {}});
    case kCreateObject: {
        const QString className = r.Str();
        r.End();
        return callOnMain(FOwner, id, FDirectFd, [objects, id, className]() -> Block {
            try {
                if (objects->Objects.size() >= size_t(MaxObjectsPerConnection))
                    throw EDispatchError(E_TOOMANYOBJECTS, GetRes("Слишком много объектов"));
                std::unique_ptr<IAutoDispatch> object = CreateAutomationObject(className);
                const quint32 handle = objects->NextHandle++;
                objects->Objects.emplace(handle, std::move(object));
                Writer w;
                w.U32(handle);
                return {kObjectCreated, id, w.Data()};
            } catch (...) {
                return failure(id, std::current_exception());
            }
        });
    }
    case kGetIDOfName: {
        const quint32 handle = r.U32();
        const QString name = r.Str();
        r.End();
        return callOnMain(FOwner, id, FDirectFd, [objects, id, handle, name]() -> Block {
            try {
                const int dispid = findObject(*objects, handle).GetIDOfName(name);
                if (dispid == DISPID_UNKNOWN)
                    throw EDispatchError(DISP_E_UNKNOWNNAME, GetRes("Неизвестное имя: %1").arg(name));
                Writer w;
                w.I32(dispid);
                return {kDispID, id, w.Data()};
            } catch (...) {
                return failure(id, std::current_exception());
            }
        });
    }
    case kInvoke: {
        const quint32 handle = r.U32();
        const int flags = r.U8();
        const quint8 selector = r.U8();
        int dispid = DISPID_UNKNOWN;
        QString name;
        if (selector == selDispID)
            dispid = r.I32();
        else if (selector == selName)
            name = r.Str();
        else
            throw EWireError(QStringLiteral("unknown member selector %1").arg(selector));
        const int argc = r.U8();
        if (argc > MaxArgs)
            throw EWireError(QStringLiteral("%1 arguments, at most %2").arg(argc).arg(MaxArgs));
        QVariantList args;
        for (int i = 0; i < argc; ++i)
            args << r.Value();
        r.End();
        const auto invoke = [&](TComPortNumberingWait way) {
            return callOnMain(FOwner, id, FDirectFd, [objects, id, handle, flags, dispid, name, args, way]() mutable -> Block {
                const TComPortNumberingWaitScope numbering(way);
                try {
                    IAutoDispatch &object = findObject(*objects, handle);
                    if (!name.isNull()) {
                        dispid = object.GetIDOfName(name);
                        if (dispid == DISPID_UNKNOWN)
                            throw EDispatchError(DISP_E_UNKNOWNNAME, GetRes("Неизвестное имя: %1").arg(name));
                    }
                    const QVariant result = object.Invoke(dispid, flags, args);
                    Writer w;
                    w.Value(result);
                    const TDispMember *member = object.MemberByID(dispid);
                    QList<int> outs;
                    if (member && !(flags & DISPATCH_PROPERTYPUT))
                        for (int i = 0; i < member->Params.size(); ++i)
                            if (member->Params[i].Out)
                                outs << i;
                    w.U8(quint8(outs.size()));
                    for (int i : outs)
                        w.U8(quint8(i)).Value(args.value(i));
                    return {kInvokeResult, id, w.Data()};
                } catch (const EComPortNumberingDeferred &) {
                    throw; // to this connection's thread, through the future
                } catch (...) {
                    return failure(id, std::current_exception());
                }
            });
        };
        // The main thread serves every client: this connection's thread waits for the
        // numbering, and the call runs again when it ends (once its bound, counted from the
        // request's arrival, has passed, a numbering still held is reported as such).
        const QDeadlineTimer until = Arrived.Until;
        TComPortNumberingWait way = TComPortNumberingWait::Defer;
        for (;;) {
            try {
                return invoke(way);
            } catch (const EComPortNumberingDeferred &) {
                if (!AwaitNumbering(int(FDescriptor), until)) {
                    FGone = true;
                    return {};
                }
                way = until.hasExpired() ? TComPortNumberingWait::Waited : TComPortNumberingWait::Defer;
            }
        }
    }
    case kRelease: {
        const quint32 handle = r.U32();
        r.End();
        return callOnMain(FOwner, id, FDirectFd, [objects, id, handle]() -> Block {
            try {
                findObject(*objects, handle);
                objects->Objects.erase(handle);
                return {kReleased, id, {}};
            } catch (...) {
                return failure(id, std::current_exception());
            }
        });
    }
    default:
        throw EWireError(QStringLiteral("unknown block kind 0x%1").arg(Request.Kind, 2, 16, QLatin1Char('0')));
    }
}

// --------------------------------------------------------------------------- TSocketDispatcher

TSocketDispatcher::TSocketDispatcher(QObject *parent) : QTcpServer(parent), FNumberingWaits(TNumberingWaits::Shared())
{
    FTrim.setSingleShot(true);
    FTrim.setInterval(1000);
    connect(&FTrim, &QTimer::timeout, this, [] { malloc_trim(0); });
}

TSocketDispatcher::~TSocketDispatcher()
{
    close();
    // Connection threads may wait for calls of this thread: keep running them until all ended.
    while (!FThreads.isEmpty())
        CloseConnections(FThreads, 1000);
}

int TSocketDispatcher::ObjectCount() const
{
    int count = 0;
    for (TSocketDispatcherThread *thread : FThreads)
        count += int(thread->Objects()->Objects.size());
    return count;
}

void TSocketDispatcher::incomingConnection(qintptr Descriptor)
{
    if (FThreads.size() >= FMaxConnections) {
        logger().Error(QStringLiteral("Too many connections, one refused"));
        ::close(int(Descriptor));
        return;
    }
    auto *thread = new TSocketDispatcherThread(this, Descriptor);
    FThreads.append(thread);
    connect(thread, &QThread::finished, this, [this, thread] { ThreadFinished(thread); },
            Qt::QueuedConnection);
    thread->start();
    Q_EMIT ConnectionOpened(thread);
}

void TSocketDispatcher::ThreadFinished(TSocketDispatcherThread *Thread)
{
    if (!FThreads.removeOne(Thread))
        return;
    Thread->wait();
    // The connection's objects go with it (an object unlocks and closes its port).
    Thread->Objects()->Objects.clear();
    Q_EMIT ConnectionClosed(Thread);
    delete Thread;
    // What the connections' threads held (a block is read whole, up to 1 MiB each) goes back
    // to the system once connections stop ending for a while, not only what lies at the top of
    // the heap; also while other connections stay.
    FTrim.start();
}

bool TSocketDispatcher::CloseConnections(const QList<TSocketDispatcherThread *> &Threads, int TimeoutMs)
{
    QList<TSocketDispatcherThread *> waiting;
    for (TSocketDispatcherThread *thread : Threads)
        if (FThreads.contains(thread)) {
            thread->CloseConnection();
            waiting << thread;
        }
    if (waiting.isEmpty())
        return true;
    const auto allClosed = [&] {
        for (TSocketDispatcherThread *thread : std::as_const(waiting))
            if (FThreads.contains(thread))
                return false;
        return true;
    };
    if (allClosed())
        return true;
    QEventLoop loop;
    QMetaObject::Connection closed = connect(this, &TSocketDispatcher::ConnectionClosed, &loop, [&] {
        if (allClosed())
            loop.quit();
    });
    QTimer::singleShot(TimeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    disconnect(closed);
    return allClosed();
}

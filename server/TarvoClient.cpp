/*
 * Implements a blocking client of the wire protocol over a nonblocking POSIX socket.
 * TTarvoConnection resolves and connects, writes encoded request blocks and reads reply blocks,
 * bounding each wait with poll. Transact numbers each request, writes it, then reads until the
 * matching reply arrives, raising ETarvoClientError for error replies, wrong reply kinds or
 * silence. TTarvoRemote holds one remote object handle made through a connection and maps each of
 * its methods and properties to an Invoke by DispID. On one connection, requests therefore run
 * strictly one after another.
 */
#include "TarvoClient.h"

#include "LangUtils.h"
#include "SystemError.h"
#include "oleMain.h"

#include <QElapsedTimer>

#include <cerrno>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace TarvoWire;

namespace {

// Waits for events on fd at most timeoutMs; the revents, 0 on time-out.
int waitFor(int fd, short events, qint64 timeoutMs)
{
    // An interrupted poll restarts with the full timeout. A negative remaining time is clamped to
    // 0, so poll returns at once instead of waiting forever. Poll errors are reported like a
    // time-out.
    pollfd p{fd, events, 0};
    for (;;) {
        const int n = ::poll(&p, 1, int(qMax<qint64>(0, timeoutMs)));
        if (n < 0 && errno == EINTR)
            continue;
        return n <= 0 ? 0 : p.revents;
    }
}

} // namespace

TTarvoConnection::TTarvoConnection() = default;

TTarvoConnection::~TTarvoConnection()
{
    Disconnect();
}

void TTarvoConnection::Connect(const QString &Host, quint16 Port, int TimeoutMs)
{
    // Reconnecting first closes any previous socket.
    Disconnect();
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *list = nullptr;
    const int rc = ::getaddrinfo(Host.toUtf8().constData(), QByteArray::number(Port).constData(), &hints, &list);
    const auto failed = [&](const QString &why) {
        return ETarvoClientError(E_CONNECTION,
                                 GetRes("Не удается соединиться с %1:%2: %3").arg(Host, QString::number(Port), why));
    };
    if (rc != 0)
        throw failed(ResolverErrorText(rc, errno));
    QString why;
    // Each resolved address is tried in turn until one connects. why keeps the text of the last
    // failure, which is reported if none connects. TimeoutMs applies to each address separately.
    for (addrinfo *a = list; a && m_fd < 0; a = a->ai_next) {
        // The socket is nonblocking, so connect can be bounded by TimeoutMs through poll.
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) {
            why = SystemErrorText(errno);
            continue;
        }
        int error = 0;
        if (::connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
            error = errno;
            // The connection completes in the background. Writability signals that it has
            // finished, and SO_ERROR then gives its outcome: 0 on success.
            if (error == EINPROGRESS) {
                socklen_t size = sizeof error;
                if (waitFor(fd, POLLOUT, TimeoutMs) == 0)
                    error = ETIMEDOUT;
                else if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0)
                    error = errno;
            }
        }
        if (error != 0) {
            why = SystemErrorText(error);
            ::close(fd);
            continue;
        }
        // Disables coalescing, so small request blocks go out at once.
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        m_fd = fd;
    }
    ::freeaddrinfo(list);
    if (m_fd < 0)
        throw failed(why);
    // A fresh reader drops any bytes left from a previous connection.
    m_peerClosed = false;
    m_reader = BlockReader(0xFFFFFFFFu);
}

void TTarvoConnection::Disconnect()
{
    // Calling this again is harmless. Connected() is false afterwards because the fd is -1.
    if (m_fd < 0)
        return;
    ::close(m_fd);
    m_fd = -1;
}

bool TTarvoConnection::Connected() const
{
    // False once the peer has closed, even while the fd is still open.
    return m_fd >= 0 && !m_peerClosed;
}

void TTarvoConnection::FinishSending()
{
    // Half-closes the connection. Replies to what was already sent can still be read with
    // ReadBlock.
    if (m_fd >= 0)
        ::shutdown(m_fd, SHUT_WR);
}

void TTarvoConnection::ResetOnClose()
{
    // Linger on with zero time makes the later close send a reset and discard unsent data, instead
    // of closing gracefully.
    const linger now{1, 0};
    if (m_fd >= 0)
        ::setsockopt(m_fd, SOL_SOCKET, SO_LINGER, &now, sizeof now);
}

void TTarvoConnection::WriteRaw(const QByteArray &Bytes)
{
    if (m_fd < 0)
        throw ETarvoClientError(E_CONNECTION, GetRes("Нет соединения"));
    // m_replyTimeout bounds the whole write, summed over all partial sends.
    QElapsedTimer timer;
    timer.start();
    qsizetype done = 0;
    while (done < Bytes.size()) {
        // MSG_NOSIGNAL turns a broken peer into an EPIPE error instead of a SIGPIPE signal.
        const ssize_t n = ::send(m_fd, Bytes.constData() + done, size_t(Bytes.size() - done), MSG_NOSIGNAL);
        if (n > 0) {
            done += n;
        } else if (n < 0 && errno == EINTR) {
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (waitFor(m_fd, POLLOUT, m_replyTimeout - timer.elapsed()) == 0)
                throw ETarvoClientError(E_CONNECTION, SystemErrorText(ETIMEDOUT));
        } else {
            throw ETarvoClientError(E_CONNECTION, SystemErrorText(errno));
        }
    }
}

// Returns nullopt on time-out, peer close or error alike; Connected() tells them apart.
std::optional<Block> TTarvoConnection::ReadBlock(int TimeoutMs)
{
    if (m_fd < 0)
        return std::nullopt;
    QElapsedTimer timer;
    timer.start();
    char buffer[16 * 1024];
    for (;;) {
        // A block already buffered is returned before the socket is touched, so blocks that
        // arrived in one recv are each returned in turn.
        if (std::optional<Block> block = m_reader.Next())
            return block;
        if (m_peerClosed)
            return std::nullopt;
        const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
        if (n > 0) {
            m_reader.Append(QByteArray(buffer, qsizetype(n)));
        } else if (n == 0) {
            m_peerClosed = true;
        } else if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
            if (waitFor(m_fd, POLLIN, TimeoutMs - timer.elapsed()) == 0)
                return std::nullopt;
        } else {
            // Other receive errors count as a close, so later reads return nullopt at once.
            m_peerClosed = true; // broken
        }
    }
}

// Reads until the peer closes. Data that arrives meanwhile goes into the reader, so its blocks
// stay available to ReadBlock. Returns true when closed or not connected, false on time-out.
bool TTarvoConnection::WaitForClose(int TimeoutMs)
{
    if (m_fd < 0)
        return true;
    QElapsedTimer timer;
    timer.start();
    char buffer[16 * 1024];
    while (!m_peerClosed) {
        const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
        if (n > 0) {
            m_reader.Append(QByteArray(buffer, qsizetype(n)));
        } else if (n == 0) {
            m_peerClosed = true;
        } else if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
            if (waitFor(m_fd, POLLIN, TimeoutMs - timer.elapsed()) == 0)
                return false;
        } else {
            m_peerClosed = true;
        }
    }
    return true;
}

Block TTarvoConnection::Transact(quint8 Kind, const QByteArray &Payload, quint8 ReplyKind)
{
    // Each request gets the next ID, which the reply must carry.
    const quint32 id = m_nextID++;
    WriteRaw(EncodeBlock({Kind, id, Payload}));
    for (;;) {
        std::optional<Block> reply = ReadBlock(m_replyTimeout);
        if (!reply)
            throw ETarvoClientError(E_CONNECTION, GetRes("Нет ответа"));
        // A reply with ID 0 is also taken for the current request. Replies to earlier requests,
        // whose Transact gave up on a time-out, are skipped.
        if (reply->RequestID != id && reply->RequestID != 0)
            continue; // a late reply of an abandoned request
        if (reply->Kind == kError) {
            // An error payload holds a U32 status and then a text, raised together as the
            // exception.
            Reader r(reply->Payload);
            const quint32 status = r.U32();
            const QString text = r.Str();
            throw ETarvoClientError(status, text);
        }
        if (reply->Kind != ReplyKind)
            throw ETarvoClientError(E_PROTOCOL, GetRes("Ответ неожиданного вида 0x%1").arg(reply->Kind, 0, 16));
        return *reply;
    }
}

quint32 TTarvoConnection::CreateObject(const QString &ClassName)
{
    Writer w;
    w.Str(ClassName);
    const Block reply = Transact(kCreateObject, w.Data(), kObjectCreated);
    Reader r(reply.Payload);
    return r.U32();
}

int TTarvoConnection::GetIDOfName(quint32 Object, const QString &Name)
{
    Writer w;
    w.U32(Object).Str(Name);
    const Block reply = Transact(kGetIDOfName, w.Data(), kDispID);
    Reader r(reply.Payload);
    return r.I32();
}

// The payload holds the result value, a count byte, and then that many pairs of an argument index
// byte and its value. OutArgs maps each index to its value.
TInvokeResult TTarvoConnection::DecodeInvoke(const Block &Reply)
{
    Reader r(Reply.Payload);
    TInvokeResult result;
    result.Result = r.Value();
    const int count = r.U8();
    for (int i = 0; i < count; ++i) {
        const int index = r.U8();
        result.OutArgs.insert(index, r.Value());
    }
    return result;
}

TInvokeResult TTarvoConnection::Invoke(quint32 Object, int DispID, int Flags, const QVariantList &Args)
{
    Writer w;
    // The selector byte tells the server whether a DispID or a name follows. The argument count is
    // sent as one byte.
    w.U32(Object).U8(quint8(Flags)).U8(selDispID).I32(DispID).U8(quint8(Args.size()));
    for (const QVariant &arg : Args)
        w.Value(arg);
    return DecodeInvoke(Transact(kInvoke, w.Data(), kInvokeResult));
}

TInvokeResult TTarvoConnection::Invoke(quint32 Object, const QString &Name, int Flags, const QVariantList &Args)
{
    Writer w;
    w.U32(Object).U8(quint8(Flags)).U8(selName).Str(Name).U8(quint8(Args.size()));
    for (const QVariant &arg : Args)
        w.Value(arg);
    return DecodeInvoke(Transact(kInvoke, w.Data(), kInvokeResult));
}

void TTarvoConnection::Release(quint32 Object)
{
    Writer w;
    w.U32(Object);
    Transact(kRelease, w.Data(), kReleased);
}

void TTarvoConnection::Ping()
{
    Transact(kPing, {}, kPong);
}

// ------------------------------------------------------------------------------ TTarvoRemote

TTarvoRemote::TTarvoRemote(TTarvoConnection &Connection, const QString &ClassName)
    : m_connection(Connection)
{
    // An empty class name means the default CLSID_Tarvo. Handle 0 marks "no object".
    m_handle = m_connection.CreateObject(ClassName.isEmpty() ? TarvoLib::CLSID_Tarvo : ClassName);
}

TTarvoRemote::~TTarvoRemote()
{
    // Errors while releasing are swallowed, so destruction never throws.
    try {
        Release();
    } catch (...) {
    }
}

void TTarvoRemote::Release()
{
    if (m_handle == 0)
        return;
    // The handle is cleared before the remote call, so a failing release is not retried. On a
    // dropped connection, the handle is only forgotten.
    const quint32 handle = std::exchange(m_handle, 0);
    if (m_connection.Connected())
        m_connection.Release(handle);
}

QVariant TTarvoRemote::Call(int DispID, const QVariantList &Args)
{
    return m_connection.Invoke(m_handle, DispID, DISPATCH_METHOD, Args).Result;
}

QVariant TTarvoRemote::Get(int DispID)
{
    return m_connection.Invoke(m_handle, DispID, DISPATCH_PROPERTYGET).Result;
}

int TTarvoRemote::OpenPort(int PortNumber, int BaudRate, int Timeout)
{
    return Call(DISPID_OpenPort, {PortNumber, BaudRate, Timeout}).toInt();
}

int TTarvoRemote::ClosePort() { return Call(DISPID_ClosePort).toInt(); }

QString TTarvoRemote::SendData(int CmdTimeout, const QString &TxData, int &ResultCode)
{
    // The third argument is a placeholder for the result code, which comes back as out argument 2.
    // If it is missing, value() yields an empty QVariant, which gives 0.
    const TInvokeResult r =
        m_connection.Invoke(m_handle, DISPID_SendData, DISPATCH_METHOD, {CmdTimeout, TxData, 0});
    ResultCode = r.OutArgs.value(2).toInt();
    return r.Result.toString();
}

QString TTarvoRemote::FileVersion() { return Get(DISPID_FileVersion).toString(); }
QString TTarvoRemote::ResultDescription() { return Get(DISPID_ResultDescription).toString(); }
int TTarvoRemote::OpenCheck(int PortNumber, int Password) { return Call(DISPID_OpenCheck, {PortNumber, Password}).toInt(); }
int TTarvoRemote::CloseCheck(int PortNumber) { return Call(DISPID_CloseCheck, {PortNumber}).toInt(); }

int TTarvoRemote::Connect(quint32 AAppPID, const QString &AAppName, const QString &ACompName)
{
    // The process ID is sent as a signed 32-bit value.
    return Call(DISPID_Connect, {qint32(AAppPID), AAppName, ACompName}).toInt();
}

QString TTarvoRemote::GetComputerName() { return Call(DISPID_GetComputerName).toString(); }
int TTarvoRemote::ResultCode() { return Get(DISPID_ResultCode).toInt(); }
int TTarvoRemote::LockPort(int PortNumber) { return Call(DISPID_LockPort, {PortNumber}).toInt(); }
int TTarvoRemote::UnlockPort() { return Call(DISPID_UnlockPort).toInt(); }
int TTarvoRemote::AdminUnlockPort(int PortNumber) { return Call(DISPID_AdminUnlockPort, {PortNumber}).toInt(); }
int TTarvoRemote::AdminUnlockPorts() { return Call(DISPID_AdminUnlockPorts).toInt(); }
int TTarvoRemote::ProtocolType() { return Get(DISPID_ProtocolType).toInt(); }

void TTarvoRemote::setProtocolType(int Value)
{
    // Puts one value into the property; the result of the invoke is ignored.
    m_connection.Invoke(m_handle, DISPID_ProtocolType, DISPATCH_PROPERTYPUT, {Value});
}

QString TTarvoRemote::RawAnswer() { return Get(DISPID_RawAnswer).toString(); }
QString TTarvoRemote::RawTxData() { return Get(DISPID_RawTxData).toString(); }

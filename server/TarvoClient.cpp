#include "TarvoClient.h"

#include "oleMain.h"

#include <QElapsedTimer>
#include <QTcpSocket>

using namespace TarvoWire;

TTarvoConnection::TTarvoConnection() = default;

TTarvoConnection::~TTarvoConnection()
{
    Disconnect();
}

void TTarvoConnection::Connect(const QString &Host, quint16 Port, int TimeoutMs)
{
    Disconnect();
    m_socket = std::make_unique<QTcpSocket>();
    m_socket->connectToHost(Host, Port);
    if (!m_socket->waitForConnected(TimeoutMs)) {
        const QString why = m_socket->errorString();
        m_socket.reset();
        throw ETarvoClientError(E_CONNECTION, why);
    }
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    m_reader = BlockReader(0xFFFFFFFFu);
}

void TTarvoConnection::Disconnect()
{
    if (!m_socket)
        return;
    m_socket->abort();
    m_socket.reset();
}

bool TTarvoConnection::Connected() const
{
    return m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
}

void TTarvoConnection::WriteRaw(const QByteArray &Bytes)
{
    if (!m_socket)
        throw ETarvoClientError(E_CONNECTION, QStringLiteral("not connected"));
    m_socket->write(Bytes);
    while (m_socket->bytesToWrite() > 0)
        if (!m_socket->waitForBytesWritten(m_replyTimeout))
            throw ETarvoClientError(E_CONNECTION, m_socket->errorString());
}

std::optional<Block> TTarvoConnection::ReadBlock(int TimeoutMs)
{
    if (!m_socket)
        return std::nullopt;
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        if (std::optional<Block> block = m_reader.Next())
            return block;
        const qint64 left = TimeoutMs - timer.elapsed();
        if (m_socket->bytesAvailable() == 0) {
            if (left <= 0 || m_socket->state() != QAbstractSocket::ConnectedState
                || !m_socket->waitForReadyRead(int(left)))
                return std::nullopt;
        }
        m_reader.Append(m_socket->readAll());
    }
}

bool TTarvoConnection::WaitForClose(int TimeoutMs)
{
    if (!m_socket)
        return true;
    QElapsedTimer timer;
    timer.start();
    while (m_socket->state() == QAbstractSocket::ConnectedState) {
        const qint64 left = TimeoutMs - timer.elapsed();
        if (left <= 0)
            return false;
        if (m_socket->waitForReadyRead(int(left)))
            m_reader.Append(m_socket->readAll());
    }
    return true;
}

Block TTarvoConnection::Transact(quint8 Kind, const QByteArray &Payload, quint8 ReplyKind)
{
    const quint32 id = m_nextID++;
    WriteRaw(EncodeBlock({Kind, id, Payload}));
    for (;;) {
        std::optional<Block> reply = ReadBlock(m_replyTimeout);
        if (!reply)
            throw ETarvoClientError(E_CONNECTION, QStringLiteral("no reply"));
        if (reply->RequestID != id && reply->RequestID != 0)
            continue; // a late reply of an abandoned request
        if (reply->Kind == kError) {
            Reader r(reply->Payload);
            const quint32 status = r.U32();
            const QString text = r.Str();
            throw ETarvoClientError(status, text);
        }
        if (reply->Kind != ReplyKind)
            throw ETarvoClientError(E_PROTOCOL, QStringLiteral("unexpected reply kind 0x%1").arg(reply->Kind, 0, 16));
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
    m_handle = m_connection.CreateObject(ClassName.isEmpty() ? TarvoLib::CLSID_Tarvo : ClassName);
}

TTarvoRemote::~TTarvoRemote()
{
    try {
        Release();
    } catch (...) {
    }
}

void TTarvoRemote::Release()
{
    if (m_handle == 0)
        return;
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
    m_connection.Invoke(m_handle, DISPID_ProtocolType, DISPATCH_PROPERTYPUT, {Value});
}

QString TTarvoRemote::RawAnswer() { return Get(DISPID_RawAnswer).toString(); }
QString TTarvoRemote::RawTxData() { return Get(DISPID_RawTxData).toString(); }

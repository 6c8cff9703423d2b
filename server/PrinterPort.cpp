/*
 * Keeps one TPrinterPort per port number in a process-wide TPrinterPorts list, with both lifetimes
 * counted by links. A TPrinterPortLink finds or creates the port for its number and registers
 * itself on it; the port deletes itself when its last link goes, and the list is deleted when its
 * last TPrinterPortsLink goes and no port remains. Each port owns its serial line, its protocol
 * and a timer which, when it fires, may cancel an open receipt and, with AutoPortClose, releases
 * the port's lock. Commands go through Execute, which takes the port's own lock.
 */
#include "PrinterPort.h"

#include "ComPort.h"
#include "PortNames.h"
#include "untTimer.h"

#include <atomic>
#include <cstring>
#include <mutex>

namespace {

// Guards the global list's birth and death; the list's own lock guards its contents.
std::mutex g_portsGuard;
// Created by Instance or by the first TPrinterPortsLink, and cleared by the last link's
// destructor; Current never creates it and may return null.
TPrinterPorts *g_ports = nullptr;
// Port identifiers start at 1 and are not reused while the process runs.
std::atomic<int> g_lastPortID{0};

constexpr quint8 StatusCommand = 0x11;
constexpr quint8 CancelCommand = 0x88;
constexpr int InternalTimeout = 10000;
constexpr int StatusOffset = 2;     // status bytes follow the command code and error byte
constexpr int ModeFrOffset = 15;    // of ModeFr in the status
// Compared with the low four bits of ModeFr in TimerProc.
constexpr int ReceiptOpenMode = 8;

} // namespace

// ---------------------------------------------------------------------------- TPrinterPorts

TPrinterPorts *TPrinterPorts::Instance()
{
    std::lock_guard guard(g_portsGuard);
    if (!g_ports)
        g_ports = new TPrinterPorts;
    return g_ports;
}

TPrinterPorts *TPrinterPorts::Current()
{
    std::lock_guard guard(g_portsGuard);
    return g_ports;
}

void TPrinterPorts::UpdateTimers()
{
    // DoChange takes FCS again while InsertItem and RemoveItem hold it, so the same thread must be
    // able to lock FCS more than once.
    QMutexLocker lock(&FCS);
    for (TPrinterPort *port : std::as_const(FList))
        port->UpdateTimer();
}

int TPrinterPorts::Count() const
{
    QMutexLocker lock(&FCS);
    return int(FList.size());
}

TPrinterPort *TPrinterPorts::GetItem(int Index) const
{
    QMutexLocker lock(&FCS);
    // An out-of-range index gives null.
    return Index >= 0 && Index < FList.size() ? FList.at(Index) : nullptr;
}

TPrinterPort *TPrinterPorts::ItemByID(int ID) const
{
    QMutexLocker lock(&FCS);
    for (TPrinterPort *port : FList)
        if (port->ID() == ID)
            return port;
    return nullptr;
}

TPrinterPort *TPrinterPorts::ItemByPortNumber(int Value) const
{
    QMutexLocker lock(&FCS);
    for (TPrinterPort *port : FList)
        if (port->PortNumber() == Value)
            return port;
    return nullptr;
}

TPrinterPort *TPrinterPorts::Add(int PortNumber, int AProtocolType)
{
    // The port's constructor appends it through InsertItem, so Add does not append it here.
    return new TPrinterPort(this, PortNumber, AProtocolType);
}

void TPrinterPorts::SetOnChange(TPortListEvent Value)
{
    QMutexLocker lock(&FCS);
    FOnChange = std::move(Value);
}

void TPrinterPorts::InsertItem(TPrinterPort *Item)
{
    QMutexLocker lock(&FCS);
    FList.append(Item);
    // The change callback runs with FCS held, so it must not wait on another thread that takes the
    // list's lock.
    DoChange(Item, ctInsert);
}

void TPrinterPorts::RemoveItem(TPrinterPort *Item)
{
    QMutexLocker lock(&FCS);
    FList.removeAll(Item);
    DoChange(Item, ctRemove);
}

void TPrinterPorts::DoChange(TPrinterPort *Item, TChangeType Change)
{
    QMutexLocker lock(&FCS);
    if (FOnChange)
        FOnChange(Item, Change);
}

TPrinterPortsLink::TPrinterPortsLink()
{
    // g_portsGuard is taken before the list's FCS, in the same order as the destructor takes them.
    std::lock_guard guard(g_portsGuard);
    if (!g_ports)
        g_ports = new TPrinterPorts;
    FOwner = g_ports;
    QMutexLocker lock(&FOwner->FCS);
    FOwner->FLinks.append(this);
}

TPrinterPortsLink::~TPrinterPortsLink()
{
    std::lock_guard guard(g_portsGuard);
    bool last = false;
    {
        QMutexLocker lock(&FOwner->FCS);
        FOwner->FLinks.removeAll(this);
        // A port still alive keeps the list, and g_ports pointing at it, even after its last link
        // went.
        last = FOwner->FLinks.isEmpty() && FOwner->FList.isEmpty();
    }
    if (last) {
        // g_ports is cleared only when it still points at this list.
        if (g_ports == FOwner)
            g_ports = nullptr;
        delete FOwner;
    }
}

// ----------------------------------------------------------------------------- TPrinterPort

TPrinterPort::TPrinterPort(TPrinterPorts *AOwner, int PortNumber, int AProtocolType)
    : FID(++g_lastPortID), FOwner(AOwner), FPortNumber(PortNumber)
{
    FParams = std::make_shared<TConnectionParams>();
    FParams->ComNumber = PortNumber;
    FParams->ProtocolType = AProtocolType;
    FPort = std::make_shared<TComPort>(FParams);
    FProtocol = CreatePrinterProtocol(AProtocolType, FPort, FParams);
    UpdateTimer();
    // Registered last, after the line, protocol and timer exist, so the ctInsert callback sees a
    // complete port.
    FOwner->InsertItem(this);
}

TPrinterPort::~TPrinterPort()
{
    try {
        // A failing close is swallowed so the rest of the teardown still runs.
        FPort->Close();
    } catch (...) {
    }
    if (FTimer)
        FTimer->setEnabled(false);
    FTimer.reset();
    FProtocol.reset();
    // Leaving the list last raises ctRemove once the port has no timer or protocol.
    FOwner->RemoveItem(this);
}

void TPrinterPort::AddLink(TPrinterPortLink *Link)
{
    FLinks.append(Link);
}

void TPrinterPort::RemoveLink(TPrinterPortLink *Link)
{
    FLinks.removeAll(Link);
    // The port frees itself with its last link; the caller must not touch it after this returns.
    if (FLinks.isEmpty())
        delete this;
}

bool TPrinterPort::LockPort(const TLockerRec &ALocker)
{
    // Another locker is refused; the same locker locks again, which refreshes its details and
    // restarts the timer.
    if (FLocked && FLockerID != ALocker.ID)
        return false;
    RestartTimer();
    FLocked = true;
    FLockerID = ALocker.ID;
    FAppPID = ALocker.AppPID;
    FAppName = ALocker.AppName;
    FCompName = ALocker.CompName;
    FOwner->DoChange(this, ctChange);
    return true;
}

bool TPrinterPort::UnlockPort(int ID)
{
    // ID 0 releases whoever holds the lock, as TimerProc does; any other ID releases only its own
    // lock.
    if (ID != 0 && ID != FLockerID)
        return false;
    FLockerID = 0;
    FLocked = false;
    FOwner->DoChange(this, ctChange);
    return true;
}

void TPrinterPort::OpenPort(int ClientID)
{
    if (IsHolder(ClientID))
        RestartTimer();
    FPort->Open();
    UpdateTimer();
}

void TPrinterPort::ClosePort(int ClientID)
{
    if (IsHolder(ClientID))
        RestartTimer();
    FPort->Close();
    // A lock outlives the serial line: its timer keeps running so that it is still released.
    if (!FLocked && FTimer)
        FTimer->setEnabled(false);
}

void TPrinterPort::OpenCheck(qint32 APassword)
{
    FCheckOpened = true;
    FPassword = APassword;
}

void TPrinterPort::CloseCheck()
{
    FCheckOpened = false;
}

void TPrinterPort::SendData(int CmdTimeout, const QByteArray &Data)
{
    // Each command restarts the idle countdown, so an automatic close counts from the last
    // command.
    RestartTimer();
    FCommand.Timeout = CmdTimeout;
    FCommand.Command = Data;
    FProtocol->Send(FCommand);
}

TCommandResult TPrinterPort::Execute(int CmdTimeout, const QByteArray &Data)
{
    QMutexLocker lock(&FCS);
    // A command under way is not put off: a reopen within it waits for the numbering as it did.
    const TComPortNumberingWaitScope command(TComPortNumberingWait::Wait);
    SendData(CmdTimeout, Data);
    TCommandResult result;
    result.Answer = Answer();
    result.TxData = RawTxData();
    result.RxData = RawAnswer();
    result.ResultCode = ResultCode();
    result.ResultDescription = ResultDescription();
    return result;
}

void TPrinterPort::UpdateTimer()
{
    if (!FTimer) {
        FTimer = std::make_unique<TTimer>();
        FTimer->setOnTimer([this](TTimer *) { TimerProc(); });
    }
    // A negative CloseTimeout is taken as 0.
    FTimer->setInterval(quint32(qMax(0, ServerParams.CloseTimeout)));
    FTimer->setEnabled(ServerParams.AutoPortClose);
}

void TPrinterPort::RestartTimer()
{
    // Disabling first and then enabling again in UpdateTimer starts the countdown afresh.
    if (FTimer)
        FTimer->setEnabled(false);
    UpdateTimer();
}

int TPrinterPort::DecodeResultCode(const QByteArray &Answer)
{
    // An answer led by 0xFF has a two-byte command code, so its error is the third byte, otherwise
    // the second: FF 01 05 gives 5, 10 03 gives 3, anything shorter gives 0.
    if (Answer.size() >= 3 && quint8(Answer.at(0)) == 0xFF)
        return quint8(Answer.at(2));
    if (Answer.size() >= 2 && quint8(Answer.at(0)) != 0xFF)
        return quint8(Answer.at(1));
    return 0;
}

QByteArray TPrinterPort::PasswordBytes() const
{
    const quint32 value = quint32(FPassword);
    // Least significant byte first: a password of 30 gives 1E 00 00 00.
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = char((value >> (8 * i)) & 0xFF);
    return bytes;
}

bool TPrinterPort::DecodeInternalAnswer(const QByteArray &Answer, quint16 &Code, quint8 &Error)
{
    if (Answer.size() < 2)
        return false;
    if (quint8(Answer.at(0)) == 0xFF && Answer.size() >= 3) {
        // The 0xFF lead stays in Code's low byte: FF 01 05 gives Code 0x01FF and Error 5. A
        // two-byte FF xx falls to the one-byte branch with Code 0xFF.
        Code = quint16(quint8(Answer.at(0)) | (quint8(Answer.at(1)) << 8));
        Error = quint8(Answer.at(2));
    } else {
        Code = quint8(Answer.at(0));
        Error = quint8(Answer.at(1));
    }
    return true;
}

bool TPrinterPort::StatusFromAnswer(const QByteArray &Answer, TStatusRec &Status)
{
    Status = TStatusRec{};
    quint16 code = 0;
    quint8 error = 0;
    // At least StatusOffset + ModeFrOffset + 1, that is 18 bytes, so that ModeFr is present.
    if (!DecodeInternalAnswer(Answer, code, error) || code != StatusCommand || error != 0
        || Answer.size() < StatusOffset + ModeFrOffset + 1)
        return false;
    // Copies at most sizeof(TStatusRec); a shorter answer leaves the remaining fields zero from
    // the reset above.
    const qsizetype size = qMin<qsizetype>(Answer.size() - StatusOffset, sizeof(TStatusRec));
    std::memcpy(&Status, Answer.constData() + StatusOffset, size_t(size));
    return true;
}

// One command of the timer's own; true when the device answered it without error.
bool TPrinterPort::SendInternal(const QByteArray &Data)
{
    FCommand.Command = Data;
    FCommand.Timeout = InternalTimeout;
    // FCommand is shared with SendData; clearing the answer keeps an unanswered command from
    // reading the answer of the one before.
    FCommand.Answer.clear();
    FProtocol->Send(FCommand);
    quint16 code = 0;
    quint8 error = 0;
    if (!DecodeInternalAnswer(FCommand.Answer, code, error))
        return false;
    FCommand.Code = code;
    return error == 0;
}

bool TPrinterPort::ReadStatus()
{
    // A status that did not come is not replaced by the one before.
    FStatus = TStatusRec{};
    // The command byte followed by the four password bytes given to OpenCheck.
    if (!SendInternal(QByteArray(1, char(StatusCommand)) + PasswordBytes()))
        return false;
    return StatusFromAnswer(FCommand.Answer, FStatus);
}

void TPrinterPort::CancelReceipt()
{
    SendInternal(QByteArray(1, char(CancelCommand)) + PasswordBytes());
    // The receipt counts as closed whether or not the device accepted the cancel.
    FCheckOpened = false;
}

void TPrinterPort::TimerProc()
{
    // Only with AutoRecCancel, an open line and a receipt marked through OpenCheck; FCS keeps the
    // status read and the cancel from interleaving with Execute.
    if (ServerParams.AutoRecCancel && Opened() && FCheckOpened) {
        QMutexLocker lock(&FCS);
        try {
            // Device errors are swallowed so that the unlock below still happens.
            if (ReadStatus() && (FStatus.ModeFr & 0x0F) == ReceiptOpenMode)
                CancelReceipt();
        } catch (...) {
        }
    }
    if (ServerParams.AutoPortClose)
        UnlockPort(0);
}

// ------------------------------------------------------------------------- TPrinterPortLink

TPrinterPortLink::TPrinterPortLink(int PortNumber, int AProtocolType)
    : FPortsLink(std::make_unique<TPrinterPortsLink>())
{
    TPrinterPorts *ports = FPortsLink->Owner();
    // Lookup and creation share the list's lock, so two links for the same number made at once
    // share one port.
    QMutexLocker lock(&ports->FCS);
    FOwner = ports->ItemByPortNumber(PortNumber);
    if (!FOwner)
        FOwner = ports->Add(PortNumber, AProtocolType);
    FOwner->AddLink(this);
}

TPrinterPortLink::~TPrinterPortLink()
{
    {
        QMutexLocker lock(&FPortsLink->Owner()->FCS);
        // RemoveLink may delete the port, and it does so while the list still exists.
        FOwner->RemoveLink(this);
    }
    // Released last: when this was the last link and no port remains, the list itself is deleted.
    FPortsLink.reset();
}

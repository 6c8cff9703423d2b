/*
 * Implements the per-client automation object and the process-wide list of connected clients it
 * registers with. Each TTarvo holds three links: one to the shared ports collection, one to a
 * single port at a time made on demand by GetPort, and one to the client list. Connect inserts the
 * object into that list and the destructor removes it. Calls arrive through Invoke, which maps
 * dispatch identifiers onto the methods and writes SendData's output code back into the argument
 * list. The client list is created by the first link or Instance call and freed by the last link
 * to go once no client remains; g_clientsGuard guards that pointer, each list's mutex guards its
 * contents, and where both are taken the global guard comes first.
 */
#include "oleMain.h"

#include "DriverError.h"
#include "LangUtils.h"
#include "PortNames.h"
#include "VersionInfo.h"

#include <QScopeGuard>
#include <QSysInfo>

#include <atomic>
#include <mutex>

namespace {

// Guards only the g_clients pointer, that is, creating and freeing the list; the list's contents
// are guarded by its own mutex.
std::mutex g_clientsGuard;
TClients *g_clients = nullptr;
// Source of client IDs: the first client gets 1 and each later one the next number, so IDs are not
// reused within the process.
std::atomic<int> g_lastClientID{0};
// Counts live TTarvo objects for ObjectCount; raised in the constructor and lowered at the end of
// the destructor.
std::atomic<int> g_objectCount{0};

// Returns 0 to 15 for a hexadecimal digit in either case, or -1 for any other character, which
// TarvoHexToBytes turns into an error.
int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    return -1;
}

// Builds the dispatch table returned by Members. Each entry gives the identifier, the name, the
// call kind, the parameters (the out ones flagged true) and the result type. ProtocolType is the
// only member that is both readable and writable.
QList<TDispMember> makeMembers()
{
    using T = TVarType;
    const auto in = [](const char *name, T type) { return TDispParam{QString::fromLatin1(name), type, false}; };
    const auto out = [](const char *name, T type) { return TDispParam{QString::fromLatin1(name), type, true}; };
    const int M = DISPATCH_METHOD, G = DISPATCH_PROPERTYGET, P = DISPATCH_PROPERTYPUT;
    return {
        {DISPID_OpenPort, QStringLiteral("OpenPort"), M,
         {in("PortNumber", T::Int32), in("BaudRate", T::Int32), in("Timeout", T::Int32)}, T::Int32},
        {DISPID_ClosePort, QStringLiteral("ClosePort"), M, {}, T::Int32},
        {DISPID_SendData, QStringLiteral("SendData"), M,
         {in("CmdTimeout", T::Int32), in("TxData", T::String), out("ResultCode", T::Int32)}, T::String},
        {DISPID_FileVersion, QStringLiteral("FileVersion"), G, {}, T::String},
        {DISPID_ResultDescription, QStringLiteral("ResultDescription"), G, {}, T::String},
        {DISPID_OpenCheck, QStringLiteral("OpenCheck"), M,
         {in("PortNumber", T::Int32), in("Password", T::Int32)}, T::Int32},
        {DISPID_CloseCheck, QStringLiteral("CloseCheck"), M, {in("PortNumber", T::Int32)}, T::Int32},
        {DISPID_Connect, QStringLiteral("Connect"), M,
         {in("AAppPID", T::Int32), in("AAppName", T::String), in("ACompName", T::String)}, T::Int32},
        {DISPID_GetComputerName, QStringLiteral("GetComputerName"), M, {}, T::String},
        {DISPID_ResultCode, QStringLiteral("ResultCode"), G, {}, T::Int32},
        {DISPID_LockPort, QStringLiteral("LockPort"), M, {in("PortNumber", T::Int32)}, T::Int32},
        {DISPID_UnlockPort, QStringLiteral("UnlockPort"), M, {}, T::Int32},
        {DISPID_AdminUnlockPort, QStringLiteral("AdminUnlockPort"), M, {in("PortNumber", T::Int32)}, T::Int32},
        {DISPID_AdminUnlockPorts, QStringLiteral("AdminUnlockPorts"), M, {}, T::Int32},
        {DISPID_ProtocolType, QStringLiteral("ProtocolType"), G | P, {}, T::Int32},
        {DISPID_RawAnswer, QStringLiteral("RawAnswer"), G, {}, T::String},
        {DISPID_RawTxData, QStringLiteral("RawTxData"), G, {}, T::String},
    };
}

} // namespace

// --------------------------------------------------------------------------------- TClients

TClients *TClients::Instance()
{
    // Creates the list on first use while holding the global guard, so concurrent first calls end
    // up sharing one list.
    std::lock_guard guard(g_clientsGuard);
    if (!g_clients)
        g_clients = new TClients;
    return g_clients;
}

TClients *TClients::Current()
{
    // Unlike Instance, this never creates a list: it returns null before the first link or after
    // the last one freed the list.
    std::lock_guard guard(g_clientsGuard);
    return g_clients;
}

int TClients::Count() const
{
    QMutexLocker lock(&FCS);
    return int(FList.size());
}

TTarvo *TClients::GetItem(int Index) const
{
    QMutexLocker lock(&FCS);
    // An index out of range gives null rather than failing.
    return Index >= 0 && Index < FList.size() ? FList.at(Index) : nullptr;
}

TTarvo *TClients::ItemByID(int ID) const
{
    QMutexLocker lock(&FCS);
    for (TTarvo *item : FList)
        if (item->ID() == ID)
            return item;
    return nullptr;
}

void TClients::Insert(TTarvo *Item)
{
    QMutexLocker lock(&FCS);
    // A duplicate insert is ignored and raises no event, so repeated Connect calls list the client
    // only once.
    if (FList.contains(Item))
        return;
    FList.append(Item);
    DoChange(Item, ctInsert);
}

void TClients::Remove(TTarvo *Item)
{
    QMutexLocker lock(&FCS);
    // The ctRemove event fires even when Item was not in the list.
    FList.removeAll(Item);
    DoChange(Item, ctRemove);
}

void TClients::SetOnChange(TClientListEvent Value)
{
    QMutexLocker lock(&FCS);
    FOnChange = std::move(Value);
}

// Called with FCS already held by Insert or Remove, so the handler runs while the list is locked;
// because the mutex is recursive, the handler may read the list on the same thread.
void TClients::DoChange(TTarvo *Item, TChangeType Change)
{
    if (FOnChange)
        FOnChange(Item, Change);
}

TClientsLink::TClientsLink()
{
    // Attaches to the existing list or creates it, then takes the list's mutex while still holding
    // the global guard, the same order the destructor uses.
    std::lock_guard guard(g_clientsGuard);
    if (!g_clients)
        g_clients = new TClients;
    FOwner = g_clients;
    QMutexLocker lock(&FOwner->FCS);
    FOwner->FLinks.append(this);
}

TClientsLink::~TClientsLink()
{
    std::lock_guard guard(g_clientsGuard);
    bool last = false;
    {
        QMutexLocker lock(&FOwner->FCS);
        FOwner->FLinks.removeAll(this);
        // The list is freed only when no link and no client remain. A client still listed keeps
        // the list alive even after every link has gone.
        last = FOwner->FLinks.isEmpty() && FOwner->FList.isEmpty();
    }
    if (last) {
        // Clears the global pointer only if it still names this list, so that Current and Instance
        // afterwards report or create a fresh one.
        if (g_clients == FOwner)
            g_clients = nullptr;
        delete FOwner;
    }
}

// ----------------------------------------------------------------------------------- TTarvo

TTarvo::TTarvo()
    : FID(++g_lastClientID),
      FPortsLink(std::make_unique<TPrinterPortsLink>()),
      FClientsLink(std::make_unique<TClientsLink>())
{
    ++g_objectCount;
}

TTarvo::~TTarvo()
{
    // Releases the client's lock and closes the port while FPortLink still exists, because both
    // calls reach the port through Port(). Failures are swallowed so that destruction always
    // finishes.
    try {
        UnlockPort();
        ClosePort();
    } catch (...) {
    }
    // This must come before FClientsLink is reset: the link's destructor frees the list only when
    // the list is empty, so a client still listed would keep it alive.
    FClientsLink->Owner()->Remove(this);
    FPortLink.reset();
    FPortsLink.reset();
    FClientsLink.reset();
    --g_objectCount;
}

int TTarvo::ObjectCount()
{
    return g_objectCount;
}

int TTarvo::Success()
{
    // Only the description is reset; FResultCode keeps whatever value it had from the last
    // failure.
    FResultDescription = GetRes("Ошибок нет");
    return 0;
}

int TTarvo::LockError(const TPrinterPort *Port)
{
    // Describes the current holder as computer.pid.'name', for example PC1.1234.'App'. Returns -18
    // but leaves FResultCode unchanged.
    const TLockerRec holder = Port->Locker();
    FResultDescription = GetRes("Порт заблокирован")
        + QStringLiteral(" %1.%2.'%3'").arg(holder.CompName, QString::number(qint32(holder.AppPID)),
                                              holder.AppName);
    return E_PORTLOCKED;
}

int TTarvo::HandleException(std::exception_ptr Error)
{
    // Driver errors keep their own code; any other exception maps to -8, with its message where
    // one can be read. The code is stored in FResultCode and also returned.
    try {
        std::rethrow_exception(Error);
    } catch (const EDriverError &e) {
        FResultCode = e.ErrorCode();
        FResultDescription = e.message();
    } catch (const Exception &e) {
        FResultCode = E_INVALIDDATA;
        FResultDescription = e.message();
    } catch (const std::exception &e) {
        FResultCode = E_INVALIDDATA;
        FResultDescription = QString::fromLocal8Bit(e.what());
    } catch (...) {
        FResultCode = E_INVALIDDATA;
        FResultDescription.clear();
    }
    return FResultCode;
}

TPrinterPort *TTarvo::GetPort(int PortNumber)
{
    // Reuses the current link when it is for the same port number. A different number first
    // releases the old port's lock, but only if this client holds it, then drops the old link and
    // links to the new port with the protocol type in force at that moment.
    if (FPortLink && FPortLink->Owner()->PortNumber() != PortNumber) {
        // The client's lock does not stay behind on a port it no longer uses.
        TPrinterPort *old = FPortLink->Owner();
        if (old->Locked() && old->Locker().ID == FID)
            old->UnlockPort(FID);
        FPortLink.reset();
    }
    if (!FPortLink)
        FPortLink = std::make_unique<TPrinterPortLink>(PortNumber, FProtocolType);
    return FPortLink->Owner();
}

int TTarvo::OpenPort(int PortNumber, int BaudRate, int Timeout)
{
    try {
        TPrinterPort *port = GetPort(PortNumber);
        // Baud rate and timeout are applied only when the port is not open yet; a port that is
        // already open keeps its settings.
        if (!port->Opened()) {
            port->setBaudRate(BaudRate);
            port->setTimeout(Timeout);
            port->OpenPort(FID);
        }
        return Success();
    } catch (const EComPortNumberingDeferred &) {
        throw; // nothing opened: the call is made again once the numbering was waited for
    } catch (...) {
        // After recording the failure, closes the port for this client so that a partial open does
        // not stay behind. Errors from closing are ignored, so the code of the first failure is
        // the one returned.
        const int code = HandleException(std::current_exception());
        try {
            if (TPrinterPort *port = Port())
                port->ClosePort(FID);
        } catch (...) {
        }
        return code;
    }
}

int TTarvo::ClosePort()
{
    try {
        if (TPrinterPort *port = Port())
            port->ClosePort(FID);
        return Success();
    } catch (...) {
        return HandleException(std::current_exception());
    }
}

QString TTarvo::SendData(int CmdTimeout, const QString &TxData, int &ResultCode)
{
    // ResultCode starts at 0. With no port linked yet (no OpenPort, LockPort or similar call so
    // far), the call returns empty text together with that 0.
    ResultCode = Success();
    TPrinterPort *port = Port();
    if (!port)
        return {};
    try {
        // The text is parsed before the port is touched, so malformed text raises before anything
        // is opened.
        const QByteArray data = TarvoHexToBytes(TxData);
        // A closed port is opened here with the settings it already has.
        if (!port->Opened())
            port->OpenPort(FID);
        const TCommandResult result = port->Execute(CmdTimeout, data);
        // The raw frames and the result are stored so that RawAnswer, RawTxData, ResultCode and
        // ResultDescription report this exchange.
        FRawAnswer = TarvoBytesToHex(result.RxData);
        FRawTxData = TarvoBytesToHex(result.TxData);
        FResultCode = result.ResultCode;
        FResultDescription = result.ResultDescription;
        ResultCode = FResultCode;
        return QString::fromLatin1(TarvoBytesToHex(result.Answer));
    } catch (const EComPortNumberingDeferred &) {
        throw; // the port did not open and nothing was sent
    } catch (...) {
        ResultCode = HandleException(std::current_exception());
        return {};
    }
}

QString TTarvo::FileVersion() const
{
    return GetFileVersionInfoStr();
}

int TTarvo::OpenCheck(int PortNumber, int Password)
{
    // Links to the port by number, switching ports the way GetPort does, before the check
    // operation runs.
    GetPort(PortNumber)->OpenCheck(Password);
    return Success();
}

int TTarvo::CloseCheck(int PortNumber)
{
    GetPort(PortNumber)->CloseCheck();
    return Success();
}

int TTarvo::Connect(quint32 AAppPID, const QString &AAppName, const QString &ACompName)
{
    FAppPID = AAppPID;
    FAppName = AAppName;
    FCompName = ACompName;
    // Insert ignores a second Connect of the same object, but the identity fields above are
    // overwritten every time.
    FClientsLink->Owner()->Insert(this);
    return Success();
}

QString TTarvo::GetComputerName() const
{
    return ServerComputerName();
}

int TTarvo::LockPort(int PortNumber)
{
    TPrinterPort *port = GetPort(PortNumber);
    // A refused lock is reported with the current holder through LockError.
    if (!port->LockPort(Locker()))
        return LockError(port);
    return Success();
}

int TTarvo::UnlockPort()
{
    const int result = Success();
    TPrinterPort *port = Port();
    // No port or an unlocked port counts as success; only a refusal by the port to unlock for this
    // client's ID gives -18.
    if (port && port->Locked() && !port->UnlockPort(FID))
        return LockError(port);
    return result;
}

int TTarvo::AdminUnlockPort(int PortNumber)
{
    TPrinterPorts *ports = FPortsLink->Owner();
    // Holds the ports collection's lock during the lookup and the unlock; the scope guard releases
    // it on every exit, including an exception. The unlock is made with ID 0.
    ports->Lock();
    const auto unlock = qScopeGuard([ports] { ports->Unlock(); });
    if (TPrinterPort *port = ports->ItemByPortNumber(PortNumber))
        port->UnlockPort(0);
    return Success();
}

int TTarvo::AdminUnlockPorts()
{
    TPrinterPorts *ports = FPortsLink->Owner();
    ports->Lock();
    const auto unlock = qScopeGuard([ports] { ports->Unlock(); });
    // Passes ID 0 for every port in the collection, all under the same collection lock.
    for (int i = 0; i < ports->Count(); ++i)
        ports->GetItem(i)->UnlockPort(0);
    return Success();
}

const QList<TDispMember> &TTarvo::Members() const
{
    // Built once, on the first call, and shared by all objects.
    static const QList<TDispMember> members = makeMembers();
    return members;
}

QVariant TTarvo::Invoke(int DispID, int Flags, QVariantList &Args)
{
    CheckCall(DispID, Flags, Args);
    const auto i = [&](int n) { return Args.at(n).toInt(); };
    const auto s = [&](int n) { return Args.at(n).toString(); };
    switch (DispID) {
    case DISPID_OpenPort: return OpenPort(i(0), i(1), i(2));
    case DISPID_ClosePort: return ClosePort();
    case DISPID_SendData: {
        int code = 0;
        const QString answer = SendData(i(0), s(1), code);
        // The third argument is an out parameter: the result code is written back into Args for
        // the caller.
        Args[2] = code;
        return answer;
    }
    case DISPID_FileVersion: return FileVersion();
    case DISPID_ResultDescription: return ResultDescription();
    case DISPID_OpenCheck: return OpenCheck(i(0), i(1));
    case DISPID_CloseCheck: return CloseCheck(i(0));
    case DISPID_Connect: return Connect(quint32(i(0)), s(1), s(2));
    case DISPID_GetComputerName: return GetComputerName();
    case DISPID_ResultCode: return ResultCode();
    case DISPID_LockPort: return LockPort(i(0));
    case DISPID_UnlockPort: return UnlockPort();
    case DISPID_AdminUnlockPort: return AdminUnlockPort(i(0));
    case DISPID_AdminUnlockPorts: return AdminUnlockPorts();
    case DISPID_ProtocolType:
        // The put flag selects assignment and a get returns the current value. A new value affects
        // only port links made afterwards, because GetPort passes the protocol type only when it
        // creates a link.
        if (Flags & DISPATCH_PROPERTYPUT) {
            setProtocolType(i(0));
            return {};
        }
        return ProtocolType();
    case DISPID_RawAnswer: return RawAnswer();
    case DISPID_RawTxData: return RawTxData();
    default: break;
    }
    // Any identifier not handled by the switch raises DISP_E_MEMBERNOTFOUND.
    throw EDispatchError(DISP_E_MEMBERNOTFOUND, GetRes("Метод или свойство не найдено: %1").arg(DispID));
}

// -------------------------------------------------------------------------------- helpers

QByteArray TarvoHexToBytes(const QString &Text)
{
    // Example: "0A1" gives count 1 and the single byte 0x0A, and the trailing '1' is never read;
    // "G0" raises.
    const qsizetype count = Text.size() / 2;
    QByteArray bytes(count, '\0');
    for (qsizetype n = 0; n < count; ++n) {
        const int hi = hexDigit(Text.at(2 * n));
        const int lo = hexDigit(Text.at(2 * n + 1));
        if (hi < 0 || lo < 0)
            throw Exception(GetRes("Неверный формат данных"));
        bytes[n] = char((hi << 4) | lo);
    }
    return bytes;
}

QByteArray TarvoBytesToHex(const QByteArray &Bytes)
{
    // Example: the bytes 0x0A and 0xFF become "0AFF".
    return Bytes.toHex().toUpper();
}

QString ServerComputerName()
{
    QString name = QSysInfo::machineHostName();
    // Example: "srv1.local" becomes "SRV1"; names longer than 15 characters are cut to 15.
    name = name.section(QLatin1Char('.'), 0, 0).toUpper();
    return name.left(15);
}

std::unique_ptr<IAutoDispatch> CreateAutomationObject(const QString &ClassName)
{
    const QString name = ClassName.trimmed();
    // Accepts either the class identifier or the program identifier, compared case-insensitively
    // after trimming; any other name raises REGDB_E_CLASSNOTREG.
    if (name.compare(TarvoLib::CLSID_Tarvo, Qt::CaseInsensitive) == 0
        || name.compare(TarvoLib::ProgID, Qt::CaseInsensitive) == 0)
        return std::make_unique<TTarvo>();
    throw EDispatchError(REGDB_E_CLASSNOTREG, GetRes("Класс не зарегистрирован: %1").arg(name));
}

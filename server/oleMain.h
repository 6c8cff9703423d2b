#pragma once

#include "Dispatch.h"
#include "PrinterPort.h"
#include "ServerParams.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QRecursiveMutex>
#include <QString>

#include <functional>
#include <memory>

class TTarvo;
class TClientsLink;

// Identifiers of the automation class and its interface.
namespace TarvoLib {
inline const QString LIBID = QStringLiteral("{8388A0FE-11BA-4077-9FC2-4EA52FE4609C}");
inline const QString IID_ITarvo = QStringLiteral("{946341A6-F43F-4229-B011-B66BABBC2B5D}");
inline const QString CLSID_Tarvo = QStringLiteral("{D8C75119-EDB4-48B0-B8C0-67D54986573E}");
inline const QString ProgID = QStringLiteral("TarvoLib.Tarvo");
} // namespace TarvoLib

// Dispatch identifiers of ITarvo.
enum TTarvoDispID : int {
    DISPID_OpenPort = 1,
    DISPID_ClosePort = 2,
    DISPID_ResultCode = 3,
    DISPID_LockPort = 4,
    DISPID_SendData = 5,
    DISPID_UnlockPort = 6,
    DISPID_FileVersion = 7,
    DISPID_ResultDescription = 8,
    DISPID_AdminUnlockPort = 9,
    DISPID_AdminUnlockPorts = 10,
    DISPID_OpenCheck = 13,
    DISPID_CloseCheck = 14,
    DISPID_Connect = 15,
    DISPID_GetComputerName = 21,
    DISPID_ProtocolType = 201,
    DISPID_RawAnswer = 202,
    DISPID_RawTxData = 203,
};

// Result codes of ITarvo's members besides the device's own.
enum : int {
    E_PORTLOCKED = -18,
    E_INVALIDDATA = -8,
};

// Called with the client and the change; may come from any thread that changes the list.
using TClientListEvent = std::function<void(TTarvo *Item, TChangeType Change)>;

// The clients that announced themselves with Connect. Lives while a link holds it or a client
// is in it.
class TClients
{
public:
    static TClients *Instance();
    static TClients *Current();

    void Lock() { FCS.lock(); }
    void Unlock() { FCS.unlock(); }
    int Count() const;
    TTarvo *GetItem(int Index) const;
    TTarvo *ItemByID(int ID) const;
    void Insert(TTarvo *Item);   // once; event ctInsert
    void Remove(TTarvo *Item);   // event ctRemove, also when it was not in the list
    void SetOnChange(TClientListEvent Value);

private:
    friend class TClientsLink;
    TClients() = default;
    ~TClients() = default;
    void FreeIfUnused();
    void DoChange(TTarvo *Item, TChangeType Change);

    QList<TTarvo *> FList;
    QList<TClientsLink *> FLinks;
    mutable QRecursiveMutex FCS;
    TClientListEvent FOnChange;
};

class TClientsLink
{
public:
    TClientsLink();
    ~TClientsLink();
    TClientsLink(const TClientsLink &) = delete;
    TClientsLink &operator=(const TClientsLink &) = delete;
    TClients *Owner() const { return FOwner; }

private:
    TClients *FOwner;
};

// The automation object of one client (ITarvo): links the client to one shared port at a time,
// passes device commands as hexadecimal text, takes and releases the port's client lock and
// marks receipts open for the automatic cancel. Created, called and freed on the main thread.
//
// Every method returns a result code and sets ResultDescription: 0 "Ошибок нет"; -18
// "Порт заблокирован PC.pid.'app'"; OpenPort, ClosePort and SendData catch failures and
// return the EDriverError code or -8 with the exception's text (also kept in ResultCode).
// Where the caller's thread defers numbering waits (TComPortNumberingWaitScope), OpenPort and
// SendData pass EComPortNumberingDeferred on, having opened and sent nothing: the caller waits
// elsewhere and calls again.
class TTarvo : public QObject, public IAutoDispatch
{
    Q_OBJECT
public:
    TTarvo();
    ~TTarvo() override;

    int OpenPort(int PortNumber, int BaudRate, int Timeout);
    int ClosePort();
    QString SendData(int CmdTimeout, const QString &TxData, int &ResultCode);
    QString FileVersion() const;
    QString ResultDescription() const { return FResultDescription; }
    int OpenCheck(int PortNumber, int Password);
    int CloseCheck(int PortNumber);
    int Connect(quint32 AAppPID, const QString &AAppName, const QString &ACompName);
    QString GetComputerName() const;
    int ResultCode() const { return FResultCode; }
    int LockPort(int PortNumber);
    int UnlockPort();
    int AdminUnlockPort(int PortNumber);
    int AdminUnlockPorts();
    int ProtocolType() const { return FProtocolType; }
    void setProtocolType(int Value) { FProtocolType = Value; }
    QString RawAnswer() const { return QString::fromLatin1(FRawAnswer); }
    QString RawTxData() const { return QString::fromLatin1(FRawTxData); }

    // The client's identity and port, for the lists.
    int ID() const { return FID; }
    quint32 AppPID() const { return FAppPID; }
    QString AppName() const { return FAppName; }
    QString CompName() const { return FCompName; }
    TPrinterPort *Port() const { return FPortLink ? FPortLink->Owner() : nullptr; }
    TLockerRec Locker() const { return {FID, FAppPID, FAppName, FCompName}; }

    // IAutoDispatch.
    const QList<TDispMember> &Members() const override;
    QVariant Invoke(int DispID, int Flags, QVariantList &Args) override;

    // The number of automation objects alive in the process.
    static int ObjectCount();

private:
    TPrinterPort *GetPort(int PortNumber);
    int Success();
    int LockError(const TPrinterPort *Port);
    int HandleException(std::exception_ptr Error);

    int FID;
    quint32 FAppPID = 0;
    QString FAppName;
    QString FCompName;
    std::unique_ptr<TPrinterPortsLink> FPortsLink;
    std::unique_ptr<TPrinterPortLink> FPortLink;
    int FResultCode = 0;
    QString FResultDescription;
    std::unique_ptr<TClientsLink> FClientsLink;
    int FProtocolType = 0;
    QByteArray FRawAnswer;
    QByteArray FRawTxData;
};

// Hexadecimal text to bytes as SendData reads it: pairs of digits (either case), a last
// unpaired character ignored; anything else raises Exception("Неверный формат данных").
QByteArray TarvoHexToBytes(const QString &Text);
// Bytes as upper-case pairs without separators.
QByteArray TarvoBytesToHex(const QByteArray &Bytes);
// The computer's short name as clients see it: the host name up to its first dot, upper case,
// at most 15 characters; empty when it cannot be read.
QString ServerComputerName();

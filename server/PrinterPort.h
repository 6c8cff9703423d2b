#pragma once

#include "ConnectionParams.h"
#include "PrinterProtocol.h"
#include "SerialPort.h"
#include "ServerParams.h"

#include <QByteArray>
#include <QList>
#include <QRecursiveMutex>
#include <QString>

#include <functional>
#include <memory>

class TPrinterPort;
class TPrinterPortsLink;
class TPrinterPortLink;
class TTimer;

// A client's identity, as a port lock records its holder.
struct TLockerRec
{
    qint32 ID = 0;
    quint32 AppPID = 0;
    QString AppName;
    QString CompName;
};

// The device status that command 0x11 returns after its command and error bytes.
#pragma pack(push, 1)
struct TStatusRec
{
    quint8 OperatorNumber;
    quint8 VersionFR[4];
    quint16 BuildFR;
    quint8 DayFR, MonthFR, YearFR;
    quint8 LogicalNumber;
    quint16 DocNumber;
    quint16 FlagsFR;
    quint8 ModeFr;
    quint8 AdvansedModeFR;
    quint8 PortFR;
    quint8 VersionFP[4];
    quint16 BuildFP;
    quint8 DayFP, MonthFP, YearFP;
    quint8 Day, Month, Year, Hour, Minute, Second;
    quint8 FlagsFP;
    quint32 SerialNumber;
    quint16 SessionNumber;
    quint16 FreeRecordInCM;
    quint8 RegistrationNumber;
    quint8 FreeRegistration;
    quint8 INN[6];
};
#pragma pack(pop)
static_assert(sizeof(TStatusRec) == 50);

// The outcome of one command, copied out while the port's command lock was held.
struct TCommandResult
{
    QByteArray Answer;
    QByteArray TxData;
    QByteArray RxData;
    int ResultCode = 0;
    QString ResultDescription;
};

// Called with the port and the change; may come from any thread that changes the list.
using TPortListEvent = std::function<void(TPrinterPort *Item, TChangeType Change)>;

// The process-wide list of shared ports. It lives while a link holds it or a port is in it.
class TPrinterPorts
{
public:
    // The list, made when there is none.
    static TPrinterPorts *Instance();
    // The list when there is one; no list is made.
    static TPrinterPorts *Current();

    // The list lock, re-entrant; hold it while walking the list from outside.
    void Lock() { FCS.lock(); }
    void Unlock() { FCS.unlock(); }

    // Applies the timer settings (ServerParams) to every port.
    void UpdateTimers();

    int Count() const;
    TPrinterPort *GetItem(int Index) const;
    TPrinterPort *ItemByID(int ID) const;
    TPrinterPort *ItemByPortNumber(int Value) const;
    TPrinterPort *Add(int PortNumber, int AProtocolType);

    void SetOnChange(TPortListEvent Value);

private:
    friend class TPrinterPort;
    friend class TPrinterPortsLink;
    friend class TPrinterPortLink;
    TPrinterPorts() = default;
    ~TPrinterPorts() = default;

    void InsertItem(TPrinterPort *Item);
    void RemoveItem(TPrinterPort *Item);
    void DoChange(TPrinterPort *Item, TChangeType Change);

    QList<TPrinterPort *> FList;
    QList<TPrinterPortsLink *> FLinks;
    mutable QRecursiveMutex FCS;
    TPortListEvent FOnChange;
};

// Keeps the port list alive while it exists.
class TPrinterPortsLink
{
public:
    TPrinterPortsLink();
    ~TPrinterPortsLink();
    TPrinterPortsLink(const TPrinterPortsLink &) = delete;
    TPrinterPortsLink &operator=(const TPrinterPortsLink &) = delete;

    TPrinterPorts *Owner() const { return FOwner; }

private:
    TPrinterPorts *FOwner;
};

// One serial port shared by every client that names its number: the serial line, its protocol,
// the command lock (one command at a time), the advisory client lock and the idle timer. It
// frees itself when its last link goes. Used on the main thread; only its timer settings may
// change from elsewhere.
class TPrinterPort
{
public:
    TPrinterPort(TPrinterPorts *AOwner, int PortNumber, int AProtocolType);
    virtual ~TPrinterPort();
    TPrinterPort(const TPrinterPort &) = delete;
    TPrinterPort &operator=(const TPrinterPort &) = delete;

    int ID() const { return FID; }
    int PortNumber() const { return FPortNumber; }
    int ProtocolType() const { return FParams->ProtocolType; }
    IPrinterProtocol *Protocol() const { return FProtocol.get(); }
    TTimer *Timer() const { return FTimer.get(); }

    bool Opened() const { return FPort->GetOpened(); }
    int Timeout() const { return FParams->Timeout; }
    void setTimeout(int Value) { FParams->Timeout = Value; }
    int BaudRate() const { return FParams->BaudRate; }
    void setBaudRate(int Value) { FParams->BaudRate = Value; }

    virtual QByteArray Answer() const { return FCommand.Answer; }
    QByteArray RawAnswer() const { return FCommand.RxData; }
    QByteArray RawTxData() const { return FCommand.TxData; }
    int ResultCode() const { return DecodeResultCode(FCommand.Answer); }
    QString ResultDescription() const { return {}; }
    quint16 LastStatusCode() const { return FCommand.Code; }

    bool Locked() const { return FLocked; }
    TLockerRec Locker() const { return {FLockerID, FAppPID, FAppName, FCompName}; }
    bool CheckOpened() const { return FCheckOpened; }
    qint32 Password() const { return FPassword; }
    const TStatusRec &Status() const { return FStatus; }

    // The command lock.
    void Lock() { FCS.lock(); }
    void Unlock() { FCS.unlock(); }

    // False (nothing changes) when another client holds the lock; the holder may lock again.
    bool LockPort(const TLockerRec &ALocker);
    // Releases the lock when ID holds it or is 0 (also when nothing was locked).
    bool UnlockPort(int ID);
    void OpenPort(int ClientID);
    // Closes the serial line for every client of the port.
    void ClosePort(int ClientID);
    void OpenCheck(qint32 APassword);
    void CloseCheck();
    // Sends one command; the caller holds the command lock. Failures raise.
    virtual void SendData(int CmdTimeout, const QByteArray &Data);

    // The one way a command reaches the line: takes the command lock, sends, and copies the
    // outcome out before the lock is released. Failures raise.
    TCommandResult Execute(int CmdTimeout, const QByteArray &Data);

    // Timer settings from ServerParams.
    void UpdateTimer();

    // The result byte of an answer: the third of a long (0xFF) answer of 3 or more bytes, the
    // second of any other of 2 or more, else 0.
    static int DecodeResultCode(const QByteArray &Answer);
    // The command code and error byte of an answer to the timer's own commands: the long form
    // (0xFF, code byte, error) only for answers of 3 or more bytes. False for fewer than 2 bytes.
    static bool DecodeInternalAnswer(const QByteArray &Answer, quint16 &Code, quint8 &Error);
    // The status of a successful 0x11 answer (command code, error, status bytes); false, with
    // Status cleared, when the answer is not one or does not reach the mode byte.
    static bool StatusFromAnswer(const QByteArray &Answer, TStatusRec &Status);

private:
    friend class TPrinterPortLink;
    void AddLink(TPrinterPortLink *Link);
    void RemoveLink(TPrinterPortLink *Link); // frees the port after its last link
    void RestartTimer();
    void TimerProc();
    bool SendInternal(const QByteArray &Data);
    bool ReadStatus();
    void CancelReceipt();
    QByteArray PasswordBytes() const;
    bool IsHolder(int ClientID) const { return FLocked && FLockerID != 0 && FLockerID == ClientID; }

    int FID;
    QList<TPrinterPortLink *> FLinks;
    std::unique_ptr<TTimer> FTimer;
    TPrinterPorts *FOwner;
    quint32 FAppPID = 0;
    QString FAppName;
    bool FLocked = false;
    QString FCompName;
    qint32 FLockerID = 0;
    qint32 FPassword = 0;
    TStatusRec FStatus{};
    int FPortNumber;
    bool FCheckOpened = false;
    QRecursiveMutex FCS;
    ISerialPortPtr FPort;
    TCommandRec FCommand;
    IPrinterProtocolPtr FProtocol;
    TConnectionParamsPtr FParams;
};

// One client's link to one port; the port is found by number or made with the protocol type.
class TPrinterPortLink
{
public:
    TPrinterPortLink(int PortNumber, int AProtocolType);
    ~TPrinterPortLink();
    TPrinterPortLink(const TPrinterPortLink &) = delete;
    TPrinterPortLink &operator=(const TPrinterPortLink &) = delete;

    TPrinterPort *Owner() const { return FOwner; }

private:
    TPrinterPort *FOwner = nullptr;
    std::unique_ptr<TPrinterPortsLink> FPortsLink;
};

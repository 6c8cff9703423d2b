#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QDeadlineTimer>
#include <QVariantList>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

class TNumberingWaits;
class TTarvo;
class TTarvoDBusObject;

// The automation objects on the session bus. The factory object (ComServ::FactoryPath,
// interface ComServ::FactoryInterface) creates one automation object per CreateInstance call
// and returns its path; each object exports ITarvo (ComServ::ObjectInterface) with the
// automation members and Release. An object goes when its client calls Release or when the
// client's connection leaves the bus. Every call is checked against the access permission and
// runs on the thread the server was made on (the main thread). A call that would wait there for
// another program's numbering of the ports is answered later: one thread waits for the numbering
// on behalf of every such call (TNumberingWaits) and the call runs again when it ends, while the
// other clients' calls go on. The calls that reach an object while an earlier one of it waits
// wait behind it, each within its own bound counted from its arrival: an object's calls are
// answered in the order they were made, and a property written meanwhile takes effect in its
// place among them. An object that goes (released, or its client left the bus) answers what it
// still holds with an error at once.
class TDcomFactory : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "TarvoLib.ClassFactory")
public:
    explicit TDcomFactory(QDBusConnection bus, QObject *parent = nullptr);
    ~TDcomFactory() override;

    // Registers the factory object and takes the bus name; false, with the reason in
    // errorText, when either fails (another server holds the name).
    bool Start(bool requestName = true);
    QString errorText() const { return FErrorText; }
    QDBusConnection bus() const { return FBus; }

    int ObjectCount() const { return int(FObjects.size()); }

    // Releases every object (the server ends).
    void ReleaseAll();

    // Who may call: by default the access permission read at start-up; tests replace it.
    using TAccessCheck = std::function<bool(quint32 uid)>;
    void SetAccessCheck(TAccessCheck check) { FAccessCheck = std::move(check); }

Q_SIGNALS:
    // The bus connection ended (the bus went away).
    void BusLost();

public Q_SLOTS:
    // An object for the caller, released when the caller's connection leaves the bus.
    QDBusObjectPath CreateInstance();
    // An object that lives until its Release (or the server's end), for clients such as
    // gdbus whose connection ends with each call.
    QDBusObjectPath CreateDetachedInstance();

private Q_SLOTS:
    void NameOwnerChanged(const QString &name, const QString &oldOwner, const QString &newOwner);
    void CheckConnected();

private:
    friend class TTarvoDBusObject;
    // False, with an access-denied error sent, when the caller may not call.
    bool CheckCaller(const QDBusMessage &message, const QDBusConnection &connection);
    void Release(TTarvoDBusObject *object);
    QDBusObjectPath Create(const QString &owner);
    // Has the numbering waited for on behalf of the object's first call, at most until; its
    // Resume runs on this thread when the wait ends.
    quint64 AwaitNumbering(TTarvoDBusObject *object, QDeadlineTimer until);

    QDBusConnection FBus;
    bool FStarted = false;
    bool FNameTaken = false;
    QString FErrorText;
    TAccessCheck FAccessCheck;
    QHash<QString, quint32> FCallerUids;           // unique name -> uid, while on the bus
    QHash<QString, TTarvoDBusObject *> FObjects;   // path -> object
    std::shared_ptr<TNumberingWaits> FNumberingWaits;
};

// One client's automation object: the ITarvo members passed on to its TTarvo.
class TTarvoDBusObject : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "TarvoLib.ITarvo")
    // Written out so that the results carry names; it must match the slots below.
    Q_CLASSINFO("D-Bus Introspection", ""
        "  <interface name=\"TarvoLib.ITarvo\">\n"
        "    <method name=\"OpenPort\"><arg name=\"PortNumber\" type=\"i\" direction=\"in\"/>"
        "<arg name=\"BaudRate\" type=\"i\" direction=\"in\"/><arg name=\"Timeout\" type=\"i\" direction=\"in\"/>"
        "<arg name=\"Result\" type=\"i\" direction=\"out\"/></method>\n"
        "    <method name=\"ClosePort\"><arg name=\"Result\" type=\"i\" direction=\"out\"/></method>\n"
        "    <method name=\"SendData\"><arg name=\"CmdTimeout\" type=\"i\" direction=\"in\"/>"
        "<arg name=\"TxData\" type=\"s\" direction=\"in\"/><arg name=\"Answer\" type=\"s\" direction=\"out\"/>"
        "<arg name=\"ResultCode\" type=\"i\" direction=\"out\"/></method>\n"
        "    <method name=\"OpenCheck\"><arg name=\"PortNumber\" type=\"i\" direction=\"in\"/>"
        "<arg name=\"Password\" type=\"i\" direction=\"in\"/><arg name=\"Result\" type=\"i\" direction=\"out\"/></method>\n"
        "    <method name=\"CloseCheck\"><arg name=\"PortNumber\" type=\"i\" direction=\"in\"/>"
        "<arg name=\"Result\" type=\"i\" direction=\"out\"/></method>\n"
        "    <method name=\"Connect\"><arg name=\"AAppPID\" type=\"i\" direction=\"in\"/>"
        "<arg name=\"AAppName\" type=\"s\" direction=\"in\"/><arg name=\"ACompName\" type=\"s\" direction=\"in\"/>"
        "<arg name=\"Result\" type=\"i\" direction=\"out\"/></method>\n"
        "    <method name=\"GetComputerName\"><arg name=\"Result\" type=\"s\" direction=\"out\"/></method>\n"
        "    <method name=\"LockPort\"><arg name=\"PortNumber\" type=\"i\" direction=\"in\"/>"
        "<arg name=\"Result\" type=\"i\" direction=\"out\"/></method>\n"
        "    <method name=\"UnlockPort\"><arg name=\"Result\" type=\"i\" direction=\"out\"/></method>\n"
        "    <method name=\"AdminUnlockPort\"><arg name=\"PortNumber\" type=\"i\" direction=\"in\"/>"
        "<arg name=\"Result\" type=\"i\" direction=\"out\"/></method>\n"
        "    <method name=\"AdminUnlockPorts\"><arg name=\"Result\" type=\"i\" direction=\"out\"/></method>\n"
        "    <method name=\"Release\"/>\n"
        "    <property name=\"FileVersion\" type=\"s\" access=\"read\"/>\n"
        "    <property name=\"ResultDescription\" type=\"s\" access=\"read\"/>\n"
        "    <property name=\"ResultCode\" type=\"i\" access=\"read\"/>\n"
        "    <property name=\"ProtocolType\" type=\"i\" access=\"readwrite\"/>\n"
        "    <property name=\"RawAnswer\" type=\"s\" access=\"read\"/>\n"
        "    <property name=\"RawTxData\" type=\"s\" access=\"read\"/>\n"
        "  </interface>\n")
    Q_PROPERTY(QString FileVersion READ FileVersion)
    Q_PROPERTY(QString ResultDescription READ ResultDescription)
    Q_PROPERTY(int ResultCode READ ResultCode)
    Q_PROPERTY(int ProtocolType READ ProtocolType WRITE setProtocolType)
    Q_PROPERTY(QString RawAnswer READ RawAnswer)
    Q_PROPERTY(QString RawTxData READ RawTxData)
public:
    // owner: the unique bus name whose departure releases the object; empty for none.
    TTarvoDBusObject(TDcomFactory *factory, const QString &owner);
    ~TTarvoDBusObject() override;

    QString path() const { return FPath; }
    QString owner() const { return FOwner; }
    TTarvo *object() const { return FObject.get(); }

    QString FileVersion() const;
    QString ResultDescription() const;
    int ResultCode() const;
    int ProtocolType() const;
    void setProtocolType(int value);
    QString RawAnswer() const;
    QString RawTxData() const;

public Q_SLOTS:
    int OpenPort(int PortNumber, int BaudRate, int Timeout);
    int ClosePort();
    QString SendData(int CmdTimeout, const QString &TxData, int &ResultCode);
    int OpenCheck(int PortNumber, int Password);
    int CloseCheck(int PortNumber);
    int Connect(int AAppPID, const QString &AAppName, const QString &ACompName);
    QString GetComputerName();
    int LockPort(int PortNumber);
    int UnlockPort();
    int AdminUnlockPort(int PortNumber);
    int AdminUnlockPorts();
    void Release();

private:
    friend class TDcomFactory;
    using TCall = std::function<QVariantList()>; // the reply's arguments

    // A call not answered yet: the first one waits for the numbering, the others for it. A
    // property written behind them is one too, without a reply of its own (it had it at once).
    struct TQueued
    {
        QDBusMessage Request; // none for a property written
        QDBusConnection Connection;
        TCall Call;
        QDeadlineTimer Until; // its own bound for the numbering, from when it came
        std::optional<int> ProtocolType; // the value a property write sets
    };

    // Runs a member for a caller with access; what it raises becomes an error reply. Where the
    // port waits for the numbering, or an earlier call of this object waits, the reply is put
    // off (Resume).
    QVariantList call(TCall f);
    // The numbering's wait for the first queued call ended: the queued calls run in their order
    // until one has to wait again.
    void Resume(quint64 wait);
    // Every queued call is answered "Объект не найден" and its wait given up.
    void DropQueue();

    QPointer<TDcomFactory> FFactory;
    QString FOwner;
    QString FPath;
    std::unique_ptr<TTarvo> FObject;
    std::deque<TQueued> FQueue;
    quint64 FWait = 0; // the first queued call's wait; 0: none
};

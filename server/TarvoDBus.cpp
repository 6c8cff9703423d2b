/*
 * Exports a factory object on the session bus that makes one automation object per request,
 * registers it at a path built from its TTarvo's ID, and deletes it on Release, when its owner's
 * unique name leaves the bus, or when the factory goes. Each ITarvo member wraps its work in a
 * lambda handed to call(), which checks the caller and then either runs the lambda at once or
 * queues it with a delayed reply. A call is queued when the port numbering is held or an earlier
 * call of the same object is still queued. AwaitNumbering hands the wait to the shared
 * TNumberingWaits and posts Resume back to the factory's thread, which runs the queue in order.
 * DropQueue answers whatever is left with an error.
 */
#include "TarvoDBus.h"

#include "ComServ.h"
#include "Exceptions.h"
#include "LangUtils.h"
#include "NumberingWaits.h"
#include "PortNames.h"
#include "oleMain.h"
#include "untDcom.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QTimer>

#include <optional>

namespace {

const QString DBusService = QStringLiteral("org.freedesktop.DBus");
const QString DBusPath = QStringLiteral("/org/freedesktop/DBus");

// Only valid inside a catch handler: the bare rethrow recovers the exception being handled, and
// outside a handler it would call std::terminate.
QString exceptionText()
{
    try {
        throw;
    } catch (const Exception &e) {
        return e.message();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

} // namespace

// --- TDcomFactory ---

TDcomFactory::TDcomFactory(QDBusConnection bus, QObject *parent)
    : QObject(parent), FBus(std::move(bus)), FAccessCheck(&CheckAccessPermission),
      FNumberingWaits(TNumberingWaits::Shared())
{
}

// ReleaseAll comes first so that each object's DropQueue cancels its wait while FNumberingWaits is
// still held. Only what Start actually took is given back.
TDcomFactory::~TDcomFactory()
{
    // The objects give up their waits: nothing is waited for on the way out.
    ReleaseAll();
    if (FStarted)
        FBus.unregisterObject(QLatin1String(ComServ::FactoryPath));
    if (FNameTaken)
        FBus.unregisterService(QLatin1String(ComServ::BusName));
}

// The steps run in a fixed order: bus check, subscription, factory object, watch timer, then the
// name. A failure at the name leaves the factory registered and FStarted set, so the destructor
// still unregisters it.
bool TDcomFactory::Start(bool requestName)
{
    if (!FBus.isConnected()) {
        FErrorText = QStringLiteral("No D-Bus session bus: %1").arg(FBus.lastError().message());
        return false;
    }
    // Every name that leaves the bus is reported, so that the objects of a client that went
    // away are released; subscribed before any object exists, so that no departure is missed.
    if (!FBus.connect(DBusService, DBusPath, DBusService, QStringLiteral("NameOwnerChanged"), this,
                      SLOT(NameOwnerChanged(QString,QString,QString)))) {
        FErrorText = QStringLiteral("The bus's name changes cannot be watched");
        return false;
    }
    if (!FBus.registerObject(QLatin1String(ComServ::FactoryPath), this, QDBusConnection::ExportAllSlots)) {
        FErrorText = QStringLiteral("The object %1 cannot be registered on the bus").arg(QLatin1String(ComServ::FactoryPath));
        return false;
    }
    FStarted = true;
    // The bus tells nobody that it went; its loss is noticed by looking now and then.
    auto *watch = new QTimer(this);
    connect(watch, &QTimer::timeout, this, &TDcomFactory::CheckConnected);
    watch->start(1000);
    if (requestName) {
        if (!FBus.registerService(QLatin1String(ComServ::BusName))) {
            FErrorText = QStringLiteral("The bus name %1 is taken: %2")
                             .arg(QLatin1String(ComServ::BusName), FBus.lastError().message());
            return false;
        }
        FNameTaken = true;
    }
    return true;
}

void TDcomFactory::CheckConnected()
{
    if (FBus.isConnected())
        return;
    // The sender can only be the watch timer started in Start. Stopping it makes BusLost fire
    // once.
    static_cast<QTimer *>(sender())->stop();
    Q_EMIT BusLost();
}

// Uids are cached per unique name. For example, the first call from ":1.42" asks the bus, and
// later calls use the hash until NameOwnerChanged drops the entry. An empty FAccessCheck lets
// every uid through.
bool TDcomFactory::CheckCaller(const QDBusMessage &message, const QDBusConnection &connection)
{
    const QString sender = message.service();
    auto it = FCallerUids.constFind(sender);
    quint32 uid = 0;
    if (it != FCallerUids.constEnd()) {
        uid = it.value();
    } else {
        const QDBusReply<uint> reply = connection.interface()->serviceUid(sender);
        if (!reply.isValid()) {
            connection.send(message.createErrorReply(QDBusError::AccessDenied, reply.error().message()));
            return false;
        }
        uid = reply.value();
        FCallerUids.insert(sender, uid);
    }
    if (FAccessCheck && !FAccessCheck(uid)) {
        connection.send(message.createErrorReply(QDBusError::AccessDenied,
                                                 QStringLiteral("Access denied for user %1").arg(uid)));
        return false;
    }
    return true;
}

QDBusObjectPath TDcomFactory::CreateInstance()
{
    // A direct C++ call has no bus message or owner, so it gets an empty path and no object.
    return calledFromDBus() ? Create(message().service()) : QDBusObjectPath();
}

QDBusObjectPath TDcomFactory::CreateDetachedInstance()
{
    // An empty owner never matches in NameOwnerChanged, which only looks at names starting with
    // ':'. Such an object lives until Release or ReleaseAll.
    return calledFromDBus() ? Create(QString()) : QDBusObjectPath();
}

QDBusObjectPath TDcomFactory::Create(const QString &owner)
{
    if (!CheckCaller(message(), connection())) {
        // Stops Qt from sending its own reply next to the error CheckCaller already sent; the
        // empty path returned is discarded.
        setDelayedReply(true); // the error went already
        return {};
    }
    auto *object = new TTarvoDBusObject(this, owner);
    if (!FBus.registerObject(object->path(), object,
                             QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties)) {
        // Nothing has been queued yet, so the destructor's DropQueue sends nothing.
        delete object;
        sendErrorReply(QDBusError::Failed, QStringLiteral("The object cannot be registered on the bus"));
        return {};
    }
    // Only registered objects are in FObjects, and Release treats removal from it as proof the
    // object is still live.
    FObjects.insert(object->path(), object);
    return QDBusObjectPath(object->path());
}

void TDcomFactory::NameOwnerChanged(const QString &name, const QString &oldOwner, const QString &newOwner)
{
    Q_UNUSED(oldOwner);
    // Acts only when a unique name loses its owner (new owner empty). Well-known names and
    // ownership handovers are ignored.
    if (!newOwner.isEmpty() || !name.startsWith(QLatin1Char(':')))
        return;
    FCallerUids.remove(name);
    // Copied because Release removes entries from FObjects during the loop.
    const QList<TTarvoDBusObject *> objects = FObjects.values();
    for (TTarvoDBusObject *object : objects)
        if (object->owner() == name)
            Release(object);
}

void TDcomFactory::Release(TTarvoDBusObject *object)
{
    // A second Release of the same object finds nothing to remove and does nothing, so nothing is
    // deleted twice.
    if (!FObjects.remove(object->path()))
        return;
    FBus.unregisterObject(object->path());
    delete object;
}

quint64 TDcomFactory::AwaitNumbering(TTarvoDBusObject *object, QDeadlineTimer until)
{
    // Told on the waits' thread; the object's destructor cancels the wait before it goes, and
    // the factory's destructor releases every object first, so both are there when it is told.
    return FNumberingWaits->Await(until, [this, target = QPointer<TTarvoDBusObject>(object)](quint64 wait, TNumberingWaits::TOutcome) {
        // The callback runs on the waits' thread; queuing with the factory as context moves Resume
        // onto the factory's thread. The QPointer covers an object deleted before the queued
        // lambda runs.
        QMetaObject::invokeMethod(this, [target, wait] {
            if (target)
                target->Resume(wait);
        }, Qt::QueuedConnection);
    });
}

void TDcomFactory::ReleaseAll()
{
    // Copied because Release changes FObjects while iterating.
    const QList<TTarvoDBusObject *> objects = FObjects.values();
    for (TTarvoDBusObject *object : objects)
        Release(object);
}

// --- TTarvoDBusObject ---

TTarvoDBusObject::TTarvoDBusObject(TDcomFactory *factory, const QString &owner)
    : FFactory(factory), FOwner(owner), FObject(std::make_unique<TTarvo>())
{
    // For example, TTarvo ID 7 gives the prefix followed by "7". A path already taken makes
    // Create's registerObject fail.
    FPath = QLatin1String(ComServ::ObjectPathPrefix) + QString::number(FObject->ID());
}

TTarvoDBusObject::~TTarvoDBusObject()
{
    DropQueue();
}

QVariantList TTarvoDBusObject::call(TCall f)
{
    // Direct C++ calls skip the access check, the queue and the deferral. Their errors are
    // swallowed and an empty list is returned.
    const bool remote = calledFromDBus();
    if (remote && FFactory && !FFactory->CheckCaller(message(), connection())) {
        setDelayedReply(true);
        return {};
    }
    // The reply is delayed and the call goes to the back with its own bound counted from now, so a
    // late call cannot overtake a waiting one.
    if (remote && !FQueue.empty()) {
        // An earlier call waits: this one is run after it, never before.
        setDelayedReply(true);
        FQueue.push_back({message(), connection(), std::move(f), QDeadlineTimer(ComPortNumberingWait()), {}});
        return {};
    }
    try {
        // The main thread serves every client: a numbering it would wait for is waited for elsewhere.
        std::optional<TComPortNumberingWaitScope> defer;
        // The Defer scope makes a held numbering raise EComPortNumberingDeferred instead of
        // blocking the thread that serves every client.
        if (remote && FFactory)
            defer.emplace(TComPortNumberingWait::Defer);
        return f();
    } catch (const EComPortNumberingDeferred &) {
        setDelayedReply(true);
        const QDeadlineTimer until(ComPortNumberingWait());
        // The queue was empty on entry, so this call becomes the first, and FWait is the id of its
        // wait.
        FQueue.push_back({message(), connection(), std::move(f), until, {}});
        FWait = FFactory->AwaitNumbering(this, until);
        return {};
    } catch (...) {
        // Members that catch nothing themselves fail the call with the message.
        if (remote)
            sendErrorReply(QDBusError::Failed, exceptionText());
        return {};
    }
}

void TTarvoDBusObject::Resume(quint64 wait)
{
    // Ids from a cancelled or replaced wait are ignored, so a late callback cannot run the queue
    // twice.
    if (wait != FWait)
        return; // given up meanwhile
    FWait = 0;
    while (!FQueue.empty()) {
        TQueued &next = FQueue.front();
        QDBusMessage reply;
        try {
            // Once its bound has passed, a numbering still held is reported as such.
            const TComPortNumberingWaitScope way(next.Until.hasExpired() ? TComPortNumberingWait::Waited
                                                                         : TComPortNumberingWait::Defer);
            const QVariantList out = next.Call();
            // A queued property write has no request to answer. Running it only applies the value
            // in its place among the calls.
            if (next.ProtocolType) {
                FQueue.pop_front();
                continue;
            }
            reply = next.Request.createReply(out);
        } catch (const EComPortNumberingDeferred &) {
            // Held again by then: the rest of its bound is waited for.
            FWait = FFactory ? FFactory->AwaitNumbering(this, next.Until) : 0;
            // The call stays at the front and is retried by the next Resume carrying the new id.
            if (FWait)
                return;
            reply = next.Request.createErrorReply(QDBusError::UnknownObject, GetRes("Объект не найден"));
        } catch (...) {
            reply = next.Request.createErrorReply(QDBusError::Failed, exceptionText());
        }
        // The reply goes out on the connection saved when the call was queued. It is popped only
        // afterwards, so the front stays valid during the send.
        next.Connection.send(reply);
        FQueue.pop_front();
    }
}

void TTarvoDBusObject::DropQueue()
{
    if (FWait && FFactory)
        FFactory->FNumberingWaits->Cancel(FWait);
    FWait = 0;
    // The queue is swapped out before sending, so FQueue is already empty whatever the sends do.
    // Queued property writes are dropped without taking effect.
    std::deque<TQueued> queue;
    queue.swap(FQueue);
    for (TQueued &call : queue)
        if (!call.ProtocolType)
            call.Connection.send(call.Request.createErrorReply(QDBusError::UnknownObject, GetRes("Объект не найден")));
}

QString TTarvoDBusObject::FileVersion() const { return FObject->FileVersion(); }
QString TTarvoDBusObject::ResultDescription() const { return FObject->ResultDescription(); }
int TTarvoDBusObject::ResultCode() const { return FObject->ResultCode(); }
// For example, if ProtocolType is set to 2 while a call waits, reading gives 2 even though TTarvo
// still holds the old value until Resume reaches the write.
int TTarvoDBusObject::ProtocolType() const
{
    // A write that waits behind the object's calls is what the client last set.
    for (auto it = FQueue.rbegin(); it != FQueue.rend(); ++it)
        if (it->ProtocolType)
            return *it->ProtocolType;
    return FObject->ProtocolType();
}

// With an empty queue nothing runs before the write, so it takes effect at once.
void TTarvoDBusObject::setProtocolType(int value)
{
    if (FQueue.empty()) {
        FObject->setProtocolType(value);
        return;
    }
    // The calls made before it run with the value they were made with.
    FQueue.push_back({QDBusMessage(), FFactory ? FFactory->bus() : QDBusConnection(QString()),
                      [this, value] {
                          FObject->setProtocolType(value);
                          return QVariantList();
                      },
                      QDeadlineTimer(), value});
}
QString TTarvoDBusObject::RawAnswer() const { return FObject->RawAnswer(); }
QString TTarvoDBusObject::RawTxData() const { return FObject->RawTxData(); }

int TTarvoDBusObject::OpenPort(int PortNumber, int BaudRate, int Timeout)
{
    // When the call is deferred or fails, call returns an empty list and this gives 0. Qt ignores
    // that value because the reply is delayed or an error was sent.
    return call([this, PortNumber, BaudRate, Timeout] {
        return QVariantList{FObject->OpenPort(PortNumber, BaudRate, Timeout)};
    }).value(0).toInt();
}

int TTarvoDBusObject::ClosePort()
{
    return call([this] { return QVariantList{FObject->ClosePort()}; }).value(0).toInt();
}

// The lambda returns the answer and code at indices 0 and 1. Resume's createReply uses the same
// order, matching the two out arguments in the introspection.
QString TTarvoDBusObject::SendData(int CmdTimeout, const QString &TxData, int &ResultCode)
{
    const QVariantList out = call([this, CmdTimeout, TxData] {
        int code = 0;
        const QString answer = FObject->SendData(CmdTimeout, TxData, code);
        return QVariantList{answer, code};
    });
    // With a deferred call the list is empty, so ResultCode is 0 here; the real code goes in the
    // later reply.
    ResultCode = out.value(1).toInt();
    return out.value(0).toString();
}

int TTarvoDBusObject::OpenCheck(int PortNumber, int Password)
{
    return call([this, PortNumber, Password] { return QVariantList{FObject->OpenCheck(PortNumber, Password)}; }).value(0).toInt();
}

int TTarvoDBusObject::CloseCheck(int PortNumber)
{
    return call([this, PortNumber] { return QVariantList{FObject->CloseCheck(PortNumber)}; }).value(0).toInt();
}

int TTarvoDBusObject::Connect(int AAppPID, const QString &AAppName, const QString &ACompName)
{
    return call([this, AAppPID, AAppName, ACompName] { return QVariantList{FObject->Connect(AAppPID, AAppName, ACompName)}; }).value(0).toInt();
}

QString TTarvoDBusObject::GetComputerName()
{
    return call([this] { return QVariantList{FObject->GetComputerName()}; }).value(0).toString();
}

int TTarvoDBusObject::LockPort(int PortNumber)
{
    return call([this, PortNumber] { return QVariantList{FObject->LockPort(PortNumber)}; }).value(0).toInt();
}

int TTarvoDBusObject::UnlockPort()
{
    return call([this] { return QVariantList{FObject->UnlockPort()}; }).value(0).toInt();
}

int TTarvoDBusObject::AdminUnlockPort(int PortNumber)
{
    return call([this, PortNumber] { return QVariantList{FObject->AdminUnlockPort(PortNumber)}; }).value(0).toInt();
}

int TTarvoDBusObject::AdminUnlockPorts()
{
    return call([this] { return QVariantList{FObject->AdminUnlockPorts()}; }).value(0).toInt();
}

void TTarvoDBusObject::Release()
{
    // The delayed reply keeps Qt from answering after CheckCaller's error.
    if (calledFromDBus() && FFactory && !FFactory->CheckCaller(message(), connection())) {
        setDelayedReply(true);
        return;
    }
    // What it still had to answer ends now, before this reply; the reply goes before the object does.
    DropQueue();
    if (FFactory)
        QMetaObject::invokeMethod(FFactory.data(), [factory = FFactory, self = QPointer<TTarvoDBusObject>(this)] {
            if (factory && self)
                factory->Release(self);
        }, Qt::QueuedConnection);
}

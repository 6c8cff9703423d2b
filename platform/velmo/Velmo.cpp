/*
 * Keeps a process-wide map from class identifier to factory behind a mutex, filled from the start
 * with the emulated driver object's factory. TVelmo asks this map for its dispatch object and then
 * forwards each typed property read, write and method call to that object by the member's name.
 * Registration, removal and creation may come from any thread, since each takes the registry's
 * mutex.
 */
#include "Velmo.h"
#include "VelmoEmulator.h"

#include "Exceptions.h"
#include "MoCatalog.h"

#include <QHash>
#include <QMutex>

namespace {

// The map and its lock travel together in one object, so any access through registry() finds both
// already built.
struct Registry
{
    QMutex mutex;
    QHash<QUuid, VelmoClassRegistry::Factory> classes;

    Registry() { addDefaults(); }
    void addDefaults()
    {
        // The factory builds a fresh VelmoObject on each call, so every TVelmo owns a separate
        // emulated driver.
        classes.insert(VelmoClassId, [] { return std::unique_ptr<IVelmoDispatch>(new VelmoObject()); });
    }
};

Registry &registry()
{
    // A function-local static is built on first use, with its construction guarded by the
    // language, so the defaults are present before any first registration or lookup.
    static Registry r;
    return r;
}

} // namespace

void VelmoClassRegistry::registerClass(const QUuid &classId, Factory factory)
{
    QMutexLocker lock(&registry().mutex);
    registry().classes.insert(classId, std::move(factory));
}

void VelmoClassRegistry::unregisterClass(const QUuid &classId)
{
    QMutexLocker lock(&registry().mutex);
    registry().classes.remove(classId);
}

void VelmoClassRegistry::restoreDefaults()
{
    QMutexLocker lock(&registry().mutex);
    // Clearing first drops test registrations, including any that replaced the default class
    // identifier.
    registry().classes.clear();
    registry().addDefaults();
}

std::unique_ptr<IVelmoDispatch> VelmoClassRegistry::create(const QUuid &classId)
{
    Factory factory;
    {
        QMutexLocker lock(&registry().mutex);
        // The factory is copied out under the lock and called after it is released, so a factory
        // that itself registers or creates classes does not block on the non-recursive mutex. An
        // unknown identifier yields an empty std::function.
        factory = registry().classes.value(classId);
    }
    if (!factory)
        throw Exception(MoCatalog::tr_("Класс не зарегистрирован: %1").arg(classId.toString(QUuid::WithBraces).toUpper()));
    std::unique_ptr<IVelmoDispatch> object = factory();
    if (!object)
        throw Exception(MoCatalog::tr_("Не удалось создать объект класса %1").arg(classId.toString(QUuid::WithBraces).toUpper()));
    return object;
}

TVelmo::TVelmo() : m_dispatch(VelmoClassRegistry::create(VelmoClassId)) {}

TVelmo::TVelmo(std::unique_ptr<IVelmoDispatch> dispatch) : m_dispatch(std::move(dispatch))
{
    if (!m_dispatch)
        throw Exception(MoCatalog::tr_("Нет объекта драйвера"));
}

TVelmo::~TVelmo() = default;

QVariant TVelmo::velmoGet(int id) const
{
    // The id is mapped to its member's name through velmoMember, and the dispatch object resolves
    // that name.
    return m_dispatch->getProperty(QString(velmoMember(id).name));
}

void TVelmo::velmoSet(int id, const QVariant &value)
{
    m_dispatch->setProperty(QString(velmoMember(id).name), value);
}

int TVelmo::velmoInvoke(int id)
{
    return m_dispatch->invoke(QString(velmoMember(id).name));
}

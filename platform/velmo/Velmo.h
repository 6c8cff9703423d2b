#pragma once

#include "IVelmoDispatch.h"
#include "VelmoMembers.h"

#include <QUuid>
#include <functional>
#include <memory>

// Class identifier of the driver control.
inline const QUuid VelmoClassId{QStringLiteral("{E187099F-8C5C-4723-8866-D8DBB6353ADE}")};

// Creates controls by class identifier, as a control host does. The driver control's class
// is registered from the start (the emulated cash register); tests replace or remove it.
class VelmoClassRegistry
{
public:
    using Factory = std::function<std::unique_ptr<IVelmoDispatch>()>;

    static void registerClass(const QUuid &classId, Factory factory);
    static void unregisterClass(const QUuid &classId);
    // Back to the built-in registration only.
    static void restoreDefaults();
    // Raises Exception when the class is not registered, the factory raises or gives nothing.
    static std::unique_ptr<IVelmoDispatch> create(const QUuid &classId);
};

// Typed wrapper of the driver control: TagNumber(), setTagNumber(v), int FNGetStatus().
// Not thread-safe by itself: one object is called by one thread at a time.
class TVelmo : public VelmoPropertyAccessors<TVelmo>
{
public:
    // Creates the control by its class identifier (raises when creation fails).
    TVelmo();
    explicit TVelmo(std::unique_ptr<IVelmoDispatch> dispatch);
    virtual ~TVelmo();
    TVelmo(const TVelmo &) = delete;
    TVelmo &operator=(const TVelmo &) = delete;

#define VELMO_PROPERTY(Name, Kind)
#define VELMO_METHOD(Name) int Name() { return velmoInvoke(VelmoId::Name); }
#include "VelmoMembers.def"
#undef VELMO_PROPERTY
#undef VELMO_METHOD

    IVelmoDispatch &dispatch() const { return *m_dispatch; }

    QVariant velmoGet(int id) const;
    void velmoSet(int id, const QVariant &value);
    int velmoInvoke(int id);

private:
    std::unique_ptr<IVelmoDispatch> m_dispatch;
};

#pragma once

#include "Currency.h"

#include <QByteArray>
#include <QDateTime>
#include <QLatin1StringView>
#include <QList>
#include <QString>
#include <QVariant>

// What a member of the driver control is: a property of one value kind, or a method.
enum class VelmoKind { Integer, Text, Boolean, Currency, DateTime, Double, Variant, Bytes, Method };

// Every member, numbered in list order (properties first, then methods).
namespace VelmoId {
enum : int {
#define VELMO_PROPERTY(Name, Kind) Name,
#define VELMO_METHOD(Name)
#include "VelmoMembers.def"
#undef VELMO_PROPERTY
#undef VELMO_METHOD
    PropertyCount,
    FirstMethod = PropertyCount - 1,
#define VELMO_PROPERTY(Name, Kind)
#define VELMO_METHOD(Name) Name,
#include "VelmoMembers.def"
#undef VELMO_PROPERTY
#undef VELMO_METHOD
    MemberCount
};
} // namespace VelmoId

struct VelmoMember
{
    int id;
    QLatin1StringView name;
    VelmoKind kind;
    bool isMethod() const { return kind == VelmoKind::Method; }
};

// The whole member table, in id order.
const QList<VelmoMember> &velmoMembers();
// Case-sensitive lookup by name; nullptr when the control has no such member.
const VelmoMember *findVelmoMember(QStringView name);
const VelmoMember &velmoMember(int id);
QString velmoKindName(VelmoKind kind);

// The C++ type of each value kind.
template <VelmoKind K> struct VelmoValue;
template <> struct VelmoValue<VelmoKind::Integer> { using type = int; };
template <> struct VelmoValue<VelmoKind::Text> { using type = QString; };
template <> struct VelmoValue<VelmoKind::Boolean> { using type = bool; };
template <> struct VelmoValue<VelmoKind::Currency> { using type = ::Currency; };
template <> struct VelmoValue<VelmoKind::DateTime> { using type = QDateTime; };
template <> struct VelmoValue<VelmoKind::Double> { using type = double; };
template <> struct VelmoValue<VelmoKind::Variant> { using type = QVariant; };
template <> struct VelmoValue<VelmoKind::Bytes> { using type = QByteArray; };
template <VelmoKind K> using VelmoValueT = typename VelmoValue<K>::type;

// A value converted to the kind of a property (the form the control keeps it in).
QVariant velmoNormalize(VelmoKind kind, const QVariant &value);
// The initial value of a property of that kind.
QVariant velmoDefault(VelmoKind kind);

template <VelmoKind K> VelmoValueT<K> velmoFromVariant(const QVariant &v)
{
    if constexpr (K == VelmoKind::Variant)
        return v;
    else
        return velmoNormalize(K, v).template value<VelmoValueT<K>>();
}

// Typed getters and setters of every property, generated from the member table.
// Derived provides QVariant velmoGet(int id) const and void velmoSet(int id, const QVariant &).
template <class Derived> class VelmoPropertyAccessors
{
public:
#define VELMO_PROPERTY(Name, Kind)                                                            \
    VelmoValueT<VelmoKind::Kind> Name() const                                                 \
    {                                                                                         \
        return velmoFromVariant<VelmoKind::Kind>(self().velmoGet(VelmoId::Name));             \
    }                                                                                         \
    void set##Name(const VelmoValueT<VelmoKind::Kind> &value)                                 \
    {                                                                                         \
        self().velmoSet(VelmoId::Name, QVariant::fromValue(value));                          \
    }
#define VELMO_METHOD(Name)
#include "VelmoMembers.def"
#undef VELMO_PROPERTY
#undef VELMO_METHOD

private:
    const Derived &self() const { return static_cast<const Derived &>(*this); }
    Derived &self() { return static_cast<Derived &>(*this); }
};

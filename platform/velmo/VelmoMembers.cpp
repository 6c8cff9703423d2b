/*
 * Describes each member of the driver control (id, name, kind) from VelmoMembers.def and converts
 * QVariant values to and from the value kind a property holds. The member table is built once from
 * the .def entries, in the same order the header uses for the VelmoId numbers, so a member's id is
 * also its index in the table. A name lookup hash is built from that table on first use.
 * velmoNormalize is the path every stored value takes: it coerces to the property's kind, and
 * amounts that cannot be currency raise an Exception instead.
 */
#include "VelmoMembers.h"

#include "Exceptions.h"
#include "MoCatalog.h"

#include <QHash>

const QList<VelmoMember> &velmoMembers()
{
    // Built once, on first call, by a function-local static. Each VELMO_PROPERTY and VELMO_METHOD
    // line of the .def appends one entry, properties and methods interleaved as the .def lists
    // them.
    static const QList<VelmoMember> members = [] {
        QList<VelmoMember> list;
#define VELMO_PROPERTY(Name, Kind) list.append({VelmoId::Name, QLatin1StringView(#Name), VelmoKind::Kind});
#define VELMO_METHOD(Name) list.append({VelmoId::Name, QLatin1StringView(#Name), VelmoKind::Method});
#include "VelmoMembers.def"
#undef VELMO_PROPERTY
#undef VELMO_METHOD
        return list;
    }();
    return members;
}

// The id must lie in the table's range; at() does no bounds handling beyond Qt's debug assertion.
const VelmoMember &velmoMember(int id)
{
    return velmoMembers().at(id);
}

const VelmoMember *findVelmoMember(QStringView name)
{
    // Filled once from the member table, mapping each name to its id; if a name appeared twice,
    // the later entry would replace the earlier.
    static const QHash<QString, int> byName = [] {
        QHash<QString, int> h;
        for (const VelmoMember &m : velmoMembers())
            h.insert(QString(m.name), m.id);
        return h;
    }();
    // Each lookup copies the view into a QString to query the hash. The match is exact and
    // case-sensitive, and the returned pointer stays valid for the program's lifetime.
    const auto it = byName.constFind(name.toString());
    return it == byName.cend() ? nullptr : &velmoMembers().at(*it);
}

QString velmoKindName(VelmoKind kind)
{
    switch (kind) {
    case VelmoKind::Integer: return QStringLiteral("Integer");
    case VelmoKind::Text: return QStringLiteral("Text");
    case VelmoKind::Boolean: return QStringLiteral("Boolean");
    case VelmoKind::Currency: return QStringLiteral("Currency");
    case VelmoKind::DateTime: return QStringLiteral("DateTime");
    case VelmoKind::Double: return QStringLiteral("Double");
    case VelmoKind::Variant: return QStringLiteral("Variant");
    case VelmoKind::Bytes: return QStringLiteral("Bytes");
    case VelmoKind::Method: return QStringLiteral("Method");
    }
    // Reached only for a value outside the enumerators, giving an empty string.
    return {};
}

QVariant velmoDefault(VelmoKind kind)
{
    switch (kind) {
    case VelmoKind::Integer: return 0;
    case VelmoKind::Text: return QString();
    case VelmoKind::Boolean: return false;
    case VelmoKind::Currency: return QVariant::fromValue(Currency());
    case VelmoKind::DateTime: return QDateTime();
    case VelmoKind::Double: return 0.0;
    case VelmoKind::Bytes: return QByteArray();
    case VelmoKind::Variant:
    // Variant and Method have no typed initial value and fall through to an invalid QVariant.
    case VelmoKind::Method: break;
    }
    return {};
}

// A value that is no amount (not a number, not finite, beyond what an amount holds) is refused as
// the control refuses a property value of the wrong kind, rather than kept as some other amount.
static Currency toCurrency(const QVariant &v)
{
    if (v.metaType() == QMetaType::fromType<Currency>())
        return v.value<Currency>();
    std::optional<Currency> amount;
    switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::Short:
    case QMetaType::LongLong:
        amount = Currency::fromUnitsChecked(v.toLongLong());
        break;
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::UShort:
    case QMetaType::ULongLong:
        // Unsigned values above INT64_MAX leave amount empty, so they end in the exception below
        // rather than wrapping negative.
        if (v.toULongLong() <= quint64(INT64_MAX))
            amount = Currency::fromUnitsChecked(v.toLongLong());
        break;
    case QMetaType::QString:
        amount = Currency::parse(v.toString());
        break;
    default: {
        bool ok = false;
        const double value = v.toDouble(&ok);
        if (ok)
            amount = Currency::fromDouble(value);
    }
    }
    if (!amount)
        throw Exception(MoCatalog::tr_("Недопустимое значение денежной суммы: %1").arg(v.toString()));
    return *amount;
}

QVariant velmoNormalize(VelmoKind kind, const QVariant &v)
{
    switch (kind) {
    case VelmoKind::Integer:
        // A Currency is cut to whole units (truncated) before the int conversion, rather than
        // going through toLongLong.
        if (v.metaType() == QMetaType::fromType<Currency>())
            return int(v.value<Currency>().truncated());
        return int(v.toLongLong()); // 32-bit wrap, as an unsigned device value read back
    case VelmoKind::Text: return v.toString();
    case VelmoKind::Boolean: return v.toBool();
    case VelmoKind::Currency: return QVariant::fromValue(toCurrency(v));
    case VelmoKind::DateTime: return v.toDateTime();
    case VelmoKind::Double:
        if (v.metaType() == QMetaType::fromType<Currency>())
            return v.value<Currency>().toDouble();
        return v.toDouble();
    case VelmoKind::Bytes: return v.toByteArray();
    // Variant and Method values are returned exactly as passed.
    case VelmoKind::Variant:
    case VelmoKind::Method: break;
    }
    return v;
}

/*
 * Implements member lookup, call checking and argument conversion for late-bound automation calls.
 * GetIDOfName and MemberByID scan the object's Members table in order; CheckCall finds the member
 * through MemberByID, checks the kind of call and the argument count, and converts each
 * in-argument in place with CoerceVariant. Every refusal is raised as EDispatchError carrying an
 * automation status code.
 */
#include "Dispatch.h"

#include "LangUtils.h"

#include <limits>

int IAutoDispatch::GetIDOfName(const QString &Name) const
{
    // When names repeat, the first entry in table order wins.
    for (const TDispMember &m : Members())
        if (m.Name.compare(Name, Qt::CaseInsensitive) == 0)
            return m.DispID;
    return DISPID_UNKNOWN;
}

const TDispMember *IAutoDispatch::MemberByID(int DispID) const
{
    for (const TDispMember &m : Members())
        if (m.DispID == DispID)
            return &m;
    return nullptr;
}

const TDispMember &IAutoDispatch::CheckCall(int DispID, int Flags, QVariantList &Args) const
{
    const TDispMember *member = MemberByID(DispID);
    // A method may be called as a property get and a property read as a method call, as
    // late-bound callers do.
    int allowed = 0;
    // Example: a get-only member accepts flags 1 or 2 but not 4; a put-only member accepts only 4.
    if (member) {
        if (member->Kinds & DISPATCH_METHOD)
            allowed |= DISPATCH_METHOD | DISPATCH_PROPERTYGET;
        if (member->Kinds & DISPATCH_PROPERTYGET)
            allowed |= DISPATCH_PROPERTYGET | DISPATCH_METHOD;
        if (member->Kinds & DISPATCH_PROPERTYPUT)
            allowed |= DISPATCH_PROPERTYPUT;
    }
    // Any overlap is enough, so flags with several bits pass when one of them is allowed.
    if (!member || (Flags & allowed) == 0)
        throw EDispatchError(DISP_E_MEMBERNOTFOUND,
                             GetRes("Метод или свойство не найдено: %1").arg(DispID));
    // A put is chosen only when both the call and the member allow it; PUT|METHOD on a method-only
    // member is checked as a method call.
    const bool put = (Flags & DISPATCH_PROPERTYPUT) && (member->Kinds & DISPATCH_PROPERTYPUT);
    // A put takes exactly one argument, the new value, which is converted to the member's Result
    // type.
    const qsizetype expected = put ? 1 : member->Params.size();
    if (Args.size() != expected)
        throw EDispatchError(DISP_E_BADPARAMCOUNT, GetRes("Неверное число параметров"));
    if (put) {
        Args[0] = CoerceVariant(Args[0], member->Result);
    } else {
        for (qsizetype i = 0; i < Args.size(); ++i) {
            if (member->Params[i].Out)
                continue; // written by the call
            try {
                // The conversion's own error is replaced by one naming the 1-based position: a bad
                // third argument reports 3.
                Args[i] = CoerceVariant(Args[i], member->Params[i].Type);
            } catch (const EDispatchError &) {
                throw EDispatchError(DISP_E_TYPEMISMATCH,
                                     GetRes("Несоответствие типа параметра %1").arg(i + 1));
            }
        }
    }
    return *member;
}

QVariant CoerceVariant(const QVariant &Value, TVarType Type)
{
    // Always names parameter 1; CheckCall raises its own error with the real position instead.
    const auto mismatch = [] {
        return EDispatchError(DISP_E_TYPEMISMATCH, GetRes("Несоответствие типа параметра %1").arg(1));
    };
    const int id = Value.typeId();
    // An empty value converts to the type's zero, as late-bound callers expect.
    if (!Value.isValid() && Type != TVarType::Empty) {
        switch (Type) {
        case TVarType::Int32: return QVariant(qint32(0));
        case TVarType::Int64: return QVariant(qint64(0));
        case TVarType::String: return QVariant(QString());
        case TVarType::Bool: return QVariant(false);
        case TVarType::Double: return QVariant(0.0);
        case TVarType::Bytes: return QVariant(QByteArray());
        case TVarType::Empty: break;
        }
    }
    switch (Type) {
    case TVarType::Empty:
        return {};
    case TVarType::Int32:
    case TVarType::Int64: {
        qint64 v = 0;
        bool ok = true;
        switch (id) {
        // True becomes -1, the automation truth value, and false 0.
        case QMetaType::Bool: v = Value.toBool() ? -1 : 0; break;
        case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong:
        case QMetaType::ULongLong:
            v = Value.toLongLong(&ok);
            break;
        case QMetaType::Double: {
            const double d = Value.toDouble();
            // The 64-bit range as doubles is [-2^63, 2^63): 2^63 itself, which is what the
            // largest 64-bit integer becomes as a double, does not fit.
            ok = d >= -0x1p63 && d < 0x1p63;
            // NaN fails both comparisons and mismatches; qRound64 rounds halves away from zero,
            // 2.5 to 3 and -2.5 to -3.
            v = ok ? qRound64(d) : 0;
            break;
        }
        // Texts are trimmed and read in base 10 only: " 42 " gives 42, while "0x2A" or "4.2"
        // mismatch.
        case QMetaType::QString: v = Value.toString().trimmed().toLongLong(&ok, 10); break;
        default: ok = false; break;
        }
        if (!ok)
            throw mismatch();
        if (Type == TVarType::Int64)
            return QVariant(v);
        // Unsigned 32-bit values (process numbers) pass as their signed pattern.
        if (v < std::numeric_limits<qint32>::min() || v > std::numeric_limits<quint32>::max())
            throw mismatch();
        // Example: 4294967295 passes the range check and becomes -1; 4294967296 or -2147483649
        // mismatch.
        return QVariant(qint32(quint32(v)));
    }
    case TVarType::String:
        switch (id) {
        case QMetaType::QString: return Value;
        case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong:
        case QMetaType::ULongLong: case QMetaType::Double:
            return QVariant(Value.toString());
        // Booleans become the words True and False.
        case QMetaType::Bool: return QVariant(Value.toBool() ? QStringLiteral("True") : QStringLiteral("False"));
        default: throw mismatch();
        }
    case TVarType::Bool:
        switch (id) {
        case QMetaType::Bool: return Value;
        case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong:
        case QMetaType::ULongLong: case QMetaType::Double:
            // Any nonzero number is true, 0.5 included.
            return QVariant(Value.toDouble() != 0);
        default: throw mismatch();
        }
    case TVarType::Double: {
        bool ok = false;
        const double d = Value.toDouble(&ok);
        // Anything QVariant converts to a double passes, numeric texts included, except a byte
        // array even when it would convert.
        if (!ok || id == QMetaType::QByteArray)
            throw mismatch();
        return QVariant(d);
    }
    case TVarType::Bytes:
        // Only a byte array is accepted; a text is not encoded into bytes.
        if (id != QMetaType::QByteArray)
            throw mismatch();
        return Value;
    }
    // Reached only for a Type value outside the enumerators.
    throw mismatch();
}

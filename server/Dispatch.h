#pragma once

#include "Exceptions.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <memory>

// Late-bound calls of an automation object: members found by name or dispatch identifier and
// called with a list of variant arguments, as the TCP access (and any other remote road)
// needs them. Arguments are in declaration order; an out argument is written back into its
// place in the list.

enum TDispatchFlags : int {
    DISPATCH_METHOD = 1,
    DISPATCH_PROPERTYGET = 2,
    DISPATCH_PROPERTYPUT = 4,
};

constexpr int DISPID_UNKNOWN = -1;

// Status codes of failed dispatch calls (the automation status values).
enum : quint32 {
    DISP_E_MEMBERNOTFOUND = 0x80020003u,
    DISP_E_TYPEMISMATCH = 0x80020005u,
    DISP_E_UNKNOWNNAME = 0x80020006u,
    DISP_E_EXCEPTION = 0x80020009u,
    DISP_E_BADPARAMCOUNT = 0x8002000Eu,
    REGDB_E_CLASSNOTREG = 0x80040154u,
    RPC_E_DISCONNECTED = 0x80010108u,
};

// Value types of arguments and results.
enum class TVarType : quint8 { Empty = 0, Int32 = 1, String = 2, Bool = 3, Double = 4, Int64 = 5, Bytes = 6 };

struct TDispParam
{
    QString Name;
    TVarType Type;
    bool Out = false;
};

struct TDispMember
{
    int DispID;
    QString Name;
    int Kinds; // TDispatchFlags it answers
    QList<TDispParam> Params;
    TVarType Result;
};

// A failed dispatch call: a status code and its text (for DISP_E_EXCEPTION the member's own
// exception text).
class EDispatchError : public Exception
{
public:
    EDispatchError(quint32 code, const QString &message) : Exception(message), m_code(code) {}
    quint32 Code() const { return m_code; }

private:
    quint32 m_code;
};

class IAutoDispatch
{
public:
    virtual ~IAutoDispatch() = default;

    virtual const QList<TDispMember> &Members() const = 0;
    // Calls a member. Raises EDispatchError for an unknown member, a wrong kind of call, a wrong
    // argument count or an argument that does not convert; the member's own failures raise
    // whatever it raised.
    virtual QVariant Invoke(int DispID, int Flags, QVariantList &Args) = 0;

    // The member's dispatch identifier, by name without regard to case; DISPID_UNKNOWN if none.
    int GetIDOfName(const QString &Name) const;
    const TDispMember *MemberByID(int DispID) const;

    // Checks the call against the member's table entry and converts the arguments to their
    // declared types in place. Raises EDispatchError.
    const TDispMember &CheckCall(int DispID, int Flags, QVariantList &Args) const;
};

// Converts one value to a type as the dispatch road does (numbers from texts, texts from
// numbers); raises EDispatchError(DISP_E_TYPEMISMATCH) when it cannot.
QVariant CoerceVariant(const QVariant &Value, TVarType Type);

// The automation objects that remote clients may create, by class identifier ("{...}",
// without regard to case) or program identifier. Raises EDispatchError(REGDB_E_CLASSNOTREG)
// for an unknown class. The object must be created, called and freed on the main thread.
std::unique_ptr<IAutoDispatch> CreateAutomationObject(const QString &ClassName);

#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Who may launch and who may call the server. The application identifier's permission values
// ("LaunchPermission", "AccessPermission") are self-relative security descriptors, stored as
// binary registry data in the layout Windows gives them, so that the key reads the same to any
// tool that knows that layout. Users are SIDs: a Unix user is S-1-22-1-<uid>, everyone S-1-1-0.

// COM execute right: the one right the permission entries grant.
constexpr quint32 COM_RIGHTS_EXECUTE = 1;

constexpr quint8 ACL_REVISION = 2;
constexpr quint8 ACCESS_ALLOWED_ACE_TYPE = 0;
constexpr quint8 ACCESS_DENIED_ACE_TYPE = 1;

constexpr quint16 SE_OWNER_DEFAULTED = 0x0001;
constexpr quint16 SE_GROUP_DEFAULTED = 0x0002;
constexpr quint16 SE_DACL_PRESENT = 0x0004;
constexpr quint16 SE_DACL_DEFAULTED = 0x0008;
constexpr quint16 SE_SACL_PRESENT = 0x0010;
constexpr quint16 SE_SELF_RELATIVE = 0x8000;

// A SID in its binary form (revision 1, count, 6-byte big-endian authority, little-endian
// sub-authorities).
struct TSid
{
    quint64 Authority = 0;
    QList<quint32> SubAuthorities;

    bool operator==(const TSid &other) const = default;
    bool isValid() const { return !SubAuthorities.isEmpty() || Authority != 0; }

    QByteArray toBinary() const;
    // Reads a SID at offset; false when the bytes do not hold a whole SID.
    static bool fromBinary(const QByteArray &data, int offset, TSid &sid, int *size = nullptr);
    QString toString() const; // "S-1-22-1-1000"
    static TSid fromString(const QString &text); // an invalid SID when the text is not one

    static TSid World();                // S-1-1-0
    static TSid UnixUser(quint32 uid);  // S-1-22-1-<uid>
    static TSid CurrentUser();          // the user running this process
};

struct TAce
{
    quint8 Type = ACCESS_ALLOWED_ACE_TYPE;
    quint8 Flags = 0;
    quint32 Mask = COM_RIGHTS_EXECUTE;
    TSid Sid;
    // An entry of another type (object, callback, audit entries), kept as it was read, header
    // included: copied unchanged, never used for a decision.
    QByteArray Raw;

    bool operator==(const TAce &other) const = default;

    static TAce Allowed(const TSid &sid, quint32 mask = COM_RIGHTS_EXECUTE) { return Make(ACCESS_ALLOWED_ACE_TYPE, sid, mask); }
    static TAce Denied(const TSid &sid, quint32 mask = COM_RIGHTS_EXECUTE) { return Make(ACCESS_DENIED_ACE_TYPE, sid, mask); }

private:
    static TAce Make(quint8 type, const TSid &sid, quint32 mask)
    {
        TAce ace;
        ace.Type = type;
        ace.Mask = mask;
        ace.Sid = sid;
        return ace;
    }
};

struct TSecurityDescriptor
{
    quint16 Control = SE_SELF_RELATIVE | SE_DACL_PRESENT;
    TSid Owner;
    TSid Group;
    bool DaclPresent = true;
    quint8 AclRevision = ACL_REVISION;
    QList<TAce> Dacl;
    QByteArray Sacl; // the system ACL as read (none when empty), written back unchanged

    // Owner and group the current user; one access-allowed entry with the execute right for
    // that user: what a permission value that is missing or unreadable stands for.
    static TSecurityDescriptor Default();

    // Self-relative form: 20-byte header, DACL, owner, group (offsets in the header).
    QByteArray toSelfRelative() const;
    // Reads a self-relative descriptor; every offset and size is checked against the data, so a
    // damaged value is refused (false) rather than read past its end.
    static bool fromSelfRelative(const QByteArray &data, TSecurityDescriptor &sd);

    // The rights the DACL gives the user: denied entries before an allowed one win, as Windows
    // checks them in order. No DACL allows everything; an empty one nothing.
    bool Grants(const TSid &user, quint32 right) const;
};

// The application identifier: "AppID\{class identifier}" under HKEY_CLASSES_ROOT.
QString AppIDKeyName();

// Appends an access-allowed entry for everyone to the named permission value of the
// application identifier ("LaunchPermission" or "AccessPermission"); the value read (or the
// default descriptor, when it is missing or unreadable) keeps its owner, group and entries.
// Raises when the key or value cannot be written.
void AddAppIDPermission(const QString &ValueName);
// Both values, launch first.
void AddAppIDPermissions();

// The descriptor a permission value holds, else the default one.
TSecurityDescriptor ReadAppIDPermission(const QString &ValueName);

// The process-wide call permission: read once from "AccessPermission" at start-up (the
// default descriptor when there is none) and asked for every caller on the bus.
void InitDcomSecurity();
bool CheckAccessPermission(quint32 uid);
// Tests and the settings may replace what InitDcomSecurity read.
void SetAccessPermission(const TSecurityDescriptor &sd);

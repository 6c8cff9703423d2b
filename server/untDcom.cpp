/*
 * Reads, writes and evaluates binary self-relative security descriptors kept as AppID registry
 * values, and answers whether a local user may call the server. TSid and the ACL helpers encode
 * the binary layout. fromSelfRelative parses a registry value and toSelfRelative rebuilds one,
 * keeping entry types it does not interpret as raw bytes so they survive the round trip.
 * ReadAppIDPermission loads a value or falls back to Default, and AddAppIDPermission appends an
 * allow-everyone entry and writes the result back. SetAccessPermission, directly or through
 * InitDcomSecurity, fills the shared permission that CheckAccessPermission consults under a mutex.
 */
#include "untDcom.h"

#include "ComServ.h"
#include "Registry.h"

#include <QMutex>
#include <QStringList>
#include <QtEndian>

#include <unistd.h>

namespace {

// Descriptor header: revision, padding and a 16-bit control field, then four 32-bit offsets for
// owner, group, SACL and DACL at bytes 4, 8, 12 and 16.
constexpr int HeaderSize = 20;
// ACL header: revision, padding, 16-bit total size, 16-bit entry count and 16-bit padding.
constexpr int AclHeaderSize = 8;
constexpr int AceHeaderSize = 8; // type, flags, size, mask
// A SID may hold at most 15 sub-authorities; both the binary and the text parser reject more.
constexpr int MaxSubAuthorities = 15;

// These readers do no bounds checks; every caller checks first that the bytes exist.
quint16 u16(const QByteArray &d, int at) { return qFromLittleEndian<quint16>(d.constData() + at); }
quint32 u32(const QByteArray &d, int at) { return qFromLittleEndian<quint32>(d.constData() + at); }

void put16(QByteArray &d, quint16 v)
{
    char b[2];
    qToLittleEndian(v, b);
    d.append(b, 2);
}

void put32(QByteArray &d, quint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    d.append(b, 4);
}

// Overwrites four bytes at an existing offset; used to patch the header offsets once the sections
// have been appended.
void set32(QByteArray &d, int at, quint32 v) { qToLittleEndian(v, d.data() + at); }

// Each entry is written as its raw bytes when it has them, otherwise as type, flags, size, mask
// and SID. Example: one allow entry for a SID with two sub-authorities gives a 16-byte SID, a
// 24-byte entry, an ACL size of 8 + 24 = 32 and a count of 1.
QByteArray aclToBinary(quint8 revision, const QList<TAce> &aces)
{
    QByteArray body;
    for (const TAce &ace : aces) {
        if (!ace.Raw.isEmpty()) {
            body.append(ace.Raw);
            continue;
        }
        const QByteArray sid = ace.Sid.toBinary();
        body.append(char(ace.Type));
        body.append(char(ace.Flags));
        put16(body, quint16(AceHeaderSize + sid.size()));
        put32(body, ace.Mask);
        body.append(sid);
    }
    QByteArray acl;
    acl.append(char(revision));
    acl.append('\0');
    put16(acl, quint16(AclHeaderSize + body.size()));
    put16(acl, quint16(aces.size()));
    put16(acl, 0);
    return acl + body;
}

bool aclFromBinary(const QByteArray &data, int offset, quint8 &revision, QList<TAce> &aces)
{
    // Fails when the header or any entry runs past either the ACL's declared size or the data.
    // Allow and deny entries are decoded; any other type is kept raw at its declared size.
    if (offset < 0 || offset > data.size() - AclHeaderSize)
        return false;
    revision = quint8(data[offset]);
    const int size = u16(data, offset + 2);
    const int count = u16(data, offset + 4);
    if (size < AclHeaderSize || offset + size > data.size())
        return false;
    const int end = offset + size;
    int at = offset + AclHeaderSize;
    aces.clear();
    for (int i = 0; i < count; ++i) {
        if (at + AceHeaderSize > end)
            return false;
        TAce ace;
        ace.Type = quint8(data[at]);
        ace.Flags = quint8(data[at + 1]);
        const int aceSize = u16(data, at + 2);
        if (aceSize < AceHeaderSize || at + aceSize > end)
            return false;
        if (ace.Type != ACCESS_ALLOWED_ACE_TYPE && ace.Type != ACCESS_DENIED_ACE_TYPE) {
            ace.Raw = data.mid(at, aceSize);
            aces.append(ace);
            at += aceSize;
            continue;
        }
        ace.Mask = u32(data, at + 4);
        int sidSize = 0;
        // The data is cut at the entry's end, so a SID cannot be read past its own entry.
        if (!TSid::fromBinary(data.left(at + aceSize), at + AceHeaderSize, ace.Sid, &sidSize))
            return false;
        aces.append(ace);
        at += aceSize;
    }
    return true;
}

QMutex accessMutex;
bool accessLoaded = false;
TSecurityDescriptor accessPermission;

} // namespace

// --- TSid ---

QByteArray TSid::toBinary() const
{
    // Writes revision 1, the sub-authority count, the 48-bit authority big-endian in six bytes,
    // then each sub-authority little-endian. For example, S-1-22-1-1000 takes 8 + 2·4 = 16 bytes.
    QByteArray d;
    d.append(char(1));
    d.append(char(SubAuthorities.size()));
    for (int shift = 40; shift >= 0; shift -= 8)
        d.append(char((Authority >> shift) & 0xFF));
    for (quint32 sub : SubAuthorities)
        put32(d, sub);
    return d;
}

bool TSid::fromBinary(const QByteArray &data, int offset, TSid &sid, int *size)
{
    if (offset < 0 || offset > data.size() - 8)
        return false;
    if (quint8(data[offset]) != 1)
        return false;
    const int count = quint8(data[offset + 1]);
    // Every sub-authority must lie inside the data; *size, when requested, is 8 bytes plus 4 per
    // sub-authority.
    if (count > MaxSubAuthorities || offset + 8 + 4 * count > data.size())
        return false;
    sid = {};
    for (int i = 0; i < 6; ++i)
        sid.Authority = (sid.Authority << 8) | quint8(data[offset + 2 + i]);
    for (int i = 0; i < count; ++i)
        sid.SubAuthorities.append(u32(data, offset + 8 + 4 * i));
    if (size)
        *size = 8 + 4 * count;
    return true;
}

QString TSid::toString() const
{
    QString s = QStringLiteral("S-1-%1").arg(Authority);
    for (quint32 sub : SubAuthorities)
        s += QStringLiteral("-%1").arg(sub);
    return s;
}

TSid TSid::fromString(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char('-'));
    // Example: "S-1-22-1-1000" gives authority 22 and sub-authorities 1 and 1000. A wrong prefix,
    // a revision other than 1, too many parts, an authority that does not fit in 48 bits or a
    // non-numeric part yields a default-constructed TSid.
    if (parts.size() < 3 || parts.size() > 3 + MaxSubAuthorities || parts[0].compare(QLatin1String("S"), Qt::CaseInsensitive) != 0
        || parts[1] != QLatin1String("1"))
        return {};
    TSid sid;
    bool ok = false;
    sid.Authority = parts[2].toULongLong(&ok);
    if (!ok || sid.Authority >= (quint64(1) << 48))
        return {};
    for (int i = 3; i < parts.size(); ++i) {
        const quint32 sub = parts[i].toUInt(&ok);
        if (!ok)
            return {};
        sid.SubAuthorities.append(sub);
    }
    return sid;
}

// S-1-1-0, the everyone SID that Grants matches in addition to the user's own.
TSid TSid::World() { return TSid{1, {0}}; }

// Maps a Unix user ID to S-1-22-1-uid; CurrentUser and CheckAccessPermission both build SIDs this
// way.
TSid TSid::UnixUser(quint32 uid) { return TSid{22, {1, uid}}; }

TSid TSid::CurrentUser() { return UnixUser(quint32(::getuid())); }

// --- TSecurityDescriptor ---

TSecurityDescriptor TSecurityDescriptor::Default()
{
    TSecurityDescriptor sd;
    sd.Owner = TSid::CurrentUser();
    sd.Group = sd.Owner;
    sd.Dacl.append(TAce::Allowed(sd.Owner));
    return sd;
}

QByteArray TSecurityDescriptor::toSelfRelative() const
{
    // The presence bits are recomputed from the fields rather than copied from Control.
    quint16 control = quint16((Control | SE_SELF_RELATIVE) & ~(SE_DACL_PRESENT | SE_DACL_DEFAULTED | SE_SACL_PRESENT));
    if (DaclPresent)
        control |= SE_DACL_PRESENT;
    if (!Sacl.isEmpty())
        control |= SE_SACL_PRESENT;
    QByteArray d;
    d.append(char(1));
    d.append('\0');
    put16(d, control);
    put32(d, 0); // owner
    put32(d, 0); // group
    put32(d, 0); // SACL
    put32(d, 0); // DACL
    // Sections are appended in the order SACL, DACL, owner, group, and each offset is patched to
    // where its section starts; an absent section leaves its offset at 0.
    if (!Sacl.isEmpty()) {
        set32(d, 12, quint32(d.size()));
        d.append(Sacl);
    }
    if (DaclPresent) {
        set32(d, 16, quint32(d.size()));
        d.append(aclToBinary(AclRevision, Dacl));
    }
    if (Owner.isValid()) {
        set32(d, 4, quint32(d.size()));
        d.append(Owner.toBinary());
    }
    if (Group.isValid()) {
        set32(d, 8, quint32(d.size()));
        d.append(Group.toBinary());
    }
    return d;
}

bool TSecurityDescriptor::fromSelfRelative(const QByteArray &data, TSecurityDescriptor &sd)
{
    if (data.size() < HeaderSize || quint8(data[0]) != 1)
        return false;
    TSecurityDescriptor out;
    out.Control = u16(data, 2);
    if (!(out.Control & SE_SELF_RELATIVE))
        return false;
    const quint32 owner = u32(data, 4), group = u32(data, 8), sacl = u32(data, 12), dacl = u32(data, 16);
    // An offset must point past the header and inside the data; the parsers check the deeper
    // bounds.
    const auto inside = [&](quint32 offset) { return offset >= quint32(HeaderSize) && offset < quint32(data.size()); };
    if (owner != 0 && (!inside(owner) || !TSid::fromBinary(data, int(owner), out.Owner)))
        return false;
    if (group != 0 && (!inside(group) || !TSid::fromBinary(data, int(group), out.Group)))
        return false;
    if ((out.Control & SE_SACL_PRESENT) && sacl != 0) {
        quint8 revision = 0;
        QList<TAce> entries;
        if (!inside(sacl) || !aclFromBinary(data, int(sacl), revision, entries))
            return false;
        // The SACL is checked to parse, then kept as raw bytes of its declared size.
        out.Sacl = data.mid(int(sacl), u16(data, int(sacl) + 2));
    }
    // A DACL counts as present only when the control bit is set and its offset is nonzero.
    out.DaclPresent = (out.Control & SE_DACL_PRESENT) && dacl != 0;
    out.Dacl.clear();
    if (out.DaclPresent && (!inside(dacl) || !aclFromBinary(data, int(dacl), out.AclRevision, out.Dacl)))
        return false;
    sd = out;
    return true;
}

bool TSecurityDescriptor::Grants(const TSid &user, quint32 right) const
{
    // No DACL grants everything. Otherwise the first decoded entry whose mask shares a bit with
    // right and whose SID is the user or everyone decides: allowed grants and denied refuses. Raw
    // entries are skipped, and when nothing matches access is refused.
    if (!DaclPresent)
        return true;
    for (const TAce &ace : Dacl) {
        if (!ace.Raw.isEmpty())
            continue;
        if (!(ace.Mask & right) || (ace.Sid != user && ace.Sid != TSid::World()))
            continue;
        return ace.Type == ACCESS_ALLOWED_ACE_TYPE;
    }
    return false;
}

// --- The application identifier's values ---

QString AppIDKeyName()
{
    return QStringLiteral("\\AppID\\") + QLatin1String(ComServ::ClassID);
}

TSecurityDescriptor ReadAppIDPermission(const QString &ValueName)
{
    // Any failure, whether a missing key or value, unparsable bytes or a registry exception, gives
    // Default instead.
    try {
        TRegistry reg(KEY_READ);
        reg.setRootKey(HKEY_CLASSES_ROOT);
        if (reg.OpenKeyReadOnly(AppIDKeyName()) && reg.ValueExists(ValueName)) {
            TSecurityDescriptor sd;
            if (TSecurityDescriptor::fromSelfRelative(reg.ReadBinaryData(ValueName), sd))
                return sd;
        }
    } catch (const Exception &) {
        // a value of another type: as if there were none
    }
    return TSecurityDescriptor::Default();
}

void AddAppIDPermission(const QString &ValueName)
{
    TSecurityDescriptor sd = ReadAppIDPermission(ValueName);
    // The entries read are kept in order; the new one goes last. A descriptor without a DACL
    // (everyone allowed) gets one that allows everyone, which grants the same.
    sd.DaclPresent = true;
    sd.AclRevision = ACL_REVISION;
    sd.Control = quint16((sd.Control | SE_SELF_RELATIVE | SE_DACL_PRESENT) & ~SE_DACL_DEFAULTED);
    // Because Grants stops at the first match, an earlier deny entry for a user still wins over
    // this appended allow-everyone entry.
    sd.Dacl.append(TAce::Allowed(TSid::World()));

    TRegistry reg(KEY_ALL_ACCESS);
    reg.setRootKey(HKEY_CLASSES_ROOT);
    // A key that cannot be opened raises ERegistryException, and nothing is written.
    if (!reg.OpenKey(AppIDKeyName(), true))
        throw ERegistryException(QStringLiteral("Cannot open %1").arg(AppIDKeyName()));
    reg.WriteBinaryData(ValueName, sd.toSelfRelative());
}

void AddAppIDPermissions()
{
    AddAppIDPermission(QStringLiteral("LaunchPermission"));
    AddAppIDPermission(QStringLiteral("AccessPermission"));
}

void InitDcomSecurity()
{
    // Loads the current registry value, or Default when it cannot be read, into the shared
    // permission.
    const TSecurityDescriptor sd = ReadAppIDPermission(QStringLiteral("AccessPermission"));
    SetAccessPermission(sd);
}

void SetAccessPermission(const TSecurityDescriptor &sd)
{
    QMutexLocker lock(&accessMutex);
    accessPermission = sd;
    accessLoaded = true;
}

bool CheckAccessPermission(quint32 uid)
{
    QMutexLocker lock(&accessMutex);
    // Without an earlier SetAccessPermission or InitDcomSecurity, the built-in Default is used
    // rather than the registry value.
    if (!accessLoaded) {
        accessPermission = TSecurityDescriptor::Default();
        accessLoaded = true;
    }
    // The caller's uid becomes S-1-22-1-uid and is checked for the execute right.
    return accessPermission.Grants(TSid::UnixUser(uid), COM_RIGHTS_EXECUTE);
}

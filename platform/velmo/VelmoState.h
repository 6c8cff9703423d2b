#pragma once

#include "VelmoEmulator.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

// The emulated devices' whole typed state as the bytes of the state file, and back. The file:
// the magic "MVEMUDEV", the format version, a CRC-32 of the body, the generation (how many times
// the file was written) and the body's size, big-endian, then the body: CBOR, every struct a map
// of its fields by name (VelmoStateFields.h). A field the file lacks keeps the standard device's
// value, so that a file written before a field was added still loads; a field the program does
// not know is passed over.
namespace VelmoState {

constexpr quint32 FormatVersion = 1;
// The output-only logs (what was printed, cut, opened, handed out) keep this many entries in the file.
constexpr int LogLimit = 256;

struct File
{
    std::vector<EmulatedDevice> devices;
    quint64 generation = 0;
};

QByteArray encode(const std::vector<EmulatedDevice> &devices, quint64 generation);

// The same, keeping what it wrote of each area of each device (the fiscal storage, the tables,
// what was printed...): the next write encodes again only the areas that changed since.
class Encoder
{
public:
    QByteArray encode(const std::vector<EmulatedDevice> &devices, quint64 generation);

private:
    struct Written
    {
        EmulatedDevice device;
        std::vector<QByteArray> areas;
    };
    std::vector<Written> m_written;
    qsizetype m_size = 0;
};
// The file's devices; nullopt with the reason (a text for the user) when they cannot be read.
std::optional<File> decode(const QByteArray &bytes, QString *reason);

// The file of that body: the header before it.
QByteArray withHeader(const QByteArray &body, quint64 generation, quint32 version = FormatVersion);

// Whether two devices (or worlds) hold the same state; what tests keep in them does not count.
bool sameState(const EmulatedDevice &a, const EmulatedDevice &b);
bool sameState(const std::vector<EmulatedDevice> &a, const std::vector<EmulatedDevice> &b);

// The fiscal sign of the document a storage archives under a number: a permutation of 32 bits,
// keyed by the storage's serial number, of the number (22 bits) and 10 bits of a digest of the
// document's content (its type, date and time, sums and every other field). Within one storage
// two numbers below 2^22 never share a sign; the same number with other content differs but in
// one case of 1024, a document of another storage in one of 2^32. Never 0.
quint32 fiscalSign(const QString &storageSerial, quint32 number, const EmuDocument &doc);

} // namespace VelmoState

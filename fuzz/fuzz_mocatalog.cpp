#include "MoCatalog.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

// A damaged or hostile message catalogue: it is read without touching anything outside its
// bytes, is either refused with a reason or gives a catalogue, and looking texts up in it
// never fails. A catalogue cannot hold more messages than its string table has room for.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The reader is handed the file's bytes without a copy: a read past them is caught.
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    QString error;
    const MoCatalog catalog = MoCatalog::fromData(bytes, &error);
    if (!error.isEmpty() && !catalog.isEmpty())
        __builtin_trap();
    if (qsizetype(catalog.count()) * 8 > bytes.size())
        __builtin_trap();
    // Texts of the file itself as msgids, as the programs would ask for them.
    for (qsizetype from = 0; from < bytes.size() && from < 256; from += 16) {
        const QString msgid = QString::fromUtf8(bytes.mid(from, 12));
        catalog.translate(msgid);
        catalog.translate(QStringLiteral("ctx"), msgid);
    }
    catalog.translate(QStringLiteral("Ошибок нет"));
    return 0;
}

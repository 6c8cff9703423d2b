// Emulation of the export of all device tables to a file and their import from one.
//
// The file is UTF-8 text of records separated by semicolons: the header "Table;Row;Field;Value",
// then one record per field of every row of every table. A number field's value is written in
// decimal, a string field's in double quotes (a quote inside doubled; the quotes may hold line
// breaks). An import checks the whole file against the tables first (every record names an
// existing field and carries a value of its kind that the field accepts, and a field that shows
// what the fiscal storage holds keeps that value) and writes nothing unless all of it is good.
#include "SharedFile.h"
#include "VelmoEmulator.h"

#include <QFile>

namespace {

constexpr int FileError = -21;   // "Ошибка открытия файла"
constexpr int FormatError = -22; // "Неверный формат файла"

const QString Header = QStringLiteral("Table;Row;Field;Value");

struct CsvField
{
    QString text;
    bool quoted = false;
};
using CsvRecord = QList<CsvField>;

QString quoted(const QString &text)
{
    QString doubled = text;
    doubled.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + doubled + QLatin1Char('"');
}

// Records of ';'-separated fields; false for a quote left open or text after a closing quote.
bool parseCsv(const QString &text, QList<CsvRecord> &records)
{
    CsvRecord record;
    CsvField field;
    bool inQuotes = false;
    bool afterQuote = false;
    auto endField = [&] {
        record.append(field);
        field = {};
        afterQuote = false;
    };
    auto endRecord = [&] {
        endField();
        // Blank lines (a final line break among them) carry no record.
        if (record.size() > 1 || !record[0].text.isEmpty() || record[0].quoted)
            records.append(record);
        record.clear();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (inQuotes) {
            if (c != QLatin1Char('"'))
                field.text += c;
            else if (i + 1 < text.size() && text[i + 1] == QLatin1Char('"'))
                field.text += text[++i];
            else {
                inQuotes = false;
                afterQuote = true;
            }
        } else if (c == QLatin1Char(';')) {
            endField();
        } else if (c == QLatin1Char('\n')) {
            endRecord();
        } else if (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n')) {
            continue;
        } else if (afterQuote) {
            return false;
        } else if (c == QLatin1Char('"') && field.text.isEmpty() && !field.quoted) {
            inQuotes = true;
            field.quoted = true;
        } else {
            field.text += c;
        }
    }
    if (inQuotes)
        return false;
    endRecord();
    return true;
}

bool toNumber(const CsvField &field, int &value)
{
    bool ok = false;
    value = field.text.toInt(&ok);
    return ok && !field.quoted && value >= 1;
}

} // namespace

VELMO_EMULATE(ExportTables)
{
    const QString fileName = p.FileName();
    if (fileName.isEmpty())
        return FileError;
    QString text = Header + QLatin1Char('\n');
    for (auto t = device.tables.cbegin(); t != device.tables.cend(); ++t) {
        for (int row = 1; row <= t->rowCount; ++row) {
            for (int field = 1; field <= t->fields.size(); ++field) {
                const QVariant v = device.tableValue(t.key(), row, field);
                const QString value = t->fields[field - 1].isString ? quoted(v.toString()) : QString::number(v.toUInt());
                text += QStringLiteral("%1;%2;%3;%4\n").arg(t.key()).arg(row).arg(field).arg(value);
            }
        }
    }
    // A failed write leaves any file of that name as it was.
    return replaceFile(fileName, text.toUtf8()) == 0 ? 0 : FileError;
}

VELMO_EMULATE(ImportTables)
{
    QFile file(p.FileName());
    if (p.FileName().isEmpty() || !file.open(QIODevice::ReadOnly))
        return FileError;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return FileError;
    QString text = QString::fromUtf8(bytes);
    // A spreadsheet program may save the file with a byte-order mark.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    QList<CsvRecord> records;
    if (!parseCsv(text, records) || records.isEmpty())
        return FormatError;
    const CsvRecord &head = records.first();
    QStringList headNames;
    for (const CsvField &f : head)
        headNames << f.text;
    if (headNames.join(QLatin1Char(';')) != Header)
        return FormatError;

    struct Write
    {
        int table, row, field;
        QVariant value;
    };
    QList<Write> writes;
    for (qsizetype i = 1; i < records.size(); ++i) {
        const CsvRecord &r = records[i];
        Write w;
        if (r.size() != 4 || !toNumber(r[0], w.table) || !toNumber(r[1], w.row) || !toNumber(r[2], w.field))
            return FormatError;
        const VelmoTable *t = device.table(w.table);
        if (!t || !t->contains(w.row, w.field))
            return FormatError;
        const VelmoField &f = t->fields[w.field - 1];
        if (r[3].quoted != f.isString)
            return FormatError;
        w.value = f.accept(r[3].text);
        if (!w.value.isValid())
            return FormatError;
        // What the fiscal storage holds cannot be imported, only repeated.
        if (device.followsStorage(w.table, w.row, w.field)) {
            if (device.tableValue(w.table, w.row, w.field) != w.value)
                return EmulatedDevice::FollowsStorage;
            continue;
        }
        writes.append(w);
    }
    for (const Write &w : writes)
        device.table(w.table)->setValue(w.row, w.field, w.value);
    return 0;
}

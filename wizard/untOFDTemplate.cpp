/*
 * Converts the nine OFD settings to and from a small XML document, and lists the template files on
 * disk. One table of element names and member pointers drives both the writer and the parser, so
 * an entry added there changes both the written order and what is read back. Save and Load only
 * wrap the byte-level functions in file reading and writing.
 */
#include "untOFDTemplate.h"

#include "DriverTypes.h"
#include "Exceptions.h"
#include "FileUtils.h"
#include "LangUtils.h"

#include <QDir>
#include <QDomDocument>

#include <utility>

namespace {

const QString Root = QStringLiteral("OFDParams");

// The elements in their written order.
using Member = QString TOFDTemplate::*;
// Each entry pairs an element name with the TOFDTemplate member it holds; the array order is the
// order the elements are written in.
const std::pair<const char *, Member> Elements[] = {
    {"OFDServer", &TOFDTemplate::OFDServer},       {"OFDPort", &TOFDTemplate::OFDPort},
    {"OFDName", &TOFDTemplate::OFDName},           {"OFDUrl", &TOFDTemplate::OFDUrl},
    {"INNOFD", &TOFDTemplate::INNOFD},             {"TaxOfficeURL", &TOFDTemplate::TaxOfficeURL},
    {"ServerKM", &TOFDTemplate::ServerKM},         {"PortKM", &TOFDTemplate::PortKM},
    {"SenderEmail", &TOFDTemplate::SenderEmail},
};

} // namespace

QByteArray OFDTemplateXml(const TOFDTemplate &Template)
{
    QDomDocument doc;
    doc.appendChild(doc.createProcessingInstruction(QStringLiteral("xml"),
                                                    QStringLiteral("version=\"1.0\" encoding=\"UTF-8\"")));
    QDomElement root = doc.createElement(Root);
    doc.appendChild(root);
    for (const auto &[name, member] : Elements) {
        QDomElement element = doc.createElement(QString::fromLatin1(name));
        const QString &value = Template.*member;
        // An empty setting becomes an element with no text, such as <OFDPort/>, which reads back
        // as empty.
        if (!value.isEmpty())
            element.appendChild(doc.createTextNode(value));
        root.appendChild(element);
    }
    // Indented by two spaces per level.
    return doc.toByteArray(2);
}

void SaveOFDTemplate(const TOFDTemplate &Template, const QString &FileName)
{
    WriteFileData(FileName, OFDTemplateXml(Template));
}

std::optional<TOFDTemplate> ParseOFDTemplate(const QByteArray &Xml)
{
    QDomDocument doc;
    QString error;
    int line = 0;
    int column = 0;
    if (!doc.setContent(Xml, &error, &line, &column))
        throw Exception(GetRes("Ошибка в файле шаблона (строка %1, позиция %2): %3").arg(line).arg(column).arg(error));
    const QDomElement root = doc.documentElement();
    if (root.tagName() != Root)
        return std::nullopt;
    TOFDTemplate result;
    // A missing element gives a null QDomElement whose text is empty; of duplicate elements only
    // the first is read.
    for (const auto &[name, member] : Elements)
        result.*member = root.firstChildElement(QString::fromLatin1(name)).text();
    return result;
}

std::optional<TOFDTemplate> LoadOFDTemplate(const QString &FileName)
{
    return ParseOFDTemplate(ReadFileData(FileName));
}

QString GetOFDTemplatesPath()
{
    const QString path = GetCommonDataPath() + QStringLiteral("/Ordalen/Templates");
    QDir().mkpath(path);
    return path;
}

QStringList ListOFDTemplates(const QString &Folder, const QString &Preferred)
{
    const QDir dir(Folder);
    QStringList files;
    int preferred = -1;
    for (const QString &name : dir.entryList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name | QDir::IgnoreCase)) {
        const QString path = dir.filePath(name);
        if (path.contains(Preferred))
            preferred = int(files.size());
        files << path;
    }
    // preferred is the index of the last matching path, and at index 0 it is already first.
    // Example: a.xml, b.xml, c.xml with b.xml preferred give b.xml, a.xml, c.xml, the rest keeping
    // their sorted order.
    if (preferred > 0)
        files.move(preferred, 0);
    return files;
}

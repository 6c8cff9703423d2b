#include "untOFDTemplate.h"

#include "Exceptions.h"
#include "FileUtils.h"
#include "LangUtils.h"

#include <QDomDocument>

#include <utility>

namespace {

const QString Root = QStringLiteral("OFDParams");

// The elements in their written order.
using Member = QString TOFDTemplate::*;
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
        if (!value.isEmpty())
            element.appendChild(doc.createTextNode(value));
        root.appendChild(element);
    }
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
    for (const auto &[name, member] : Elements)
        result.*member = root.firstChildElement(QString::fromLatin1(name)).text();
    return result;
}

std::optional<TOFDTemplate> LoadOFDTemplate(const QString &FileName)
{
    return ParseOFDTemplate(ReadFileData(FileName));
}

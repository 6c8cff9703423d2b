#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// The nine OFD settings a template file keeps, as the page's edits hold them (texts).
struct TOFDTemplate
{
    QString OFDServer;
    QString OFDPort;
    QString OFDName;
    QString OFDUrl;
    QString INNOFD;
    QString TaxOfficeURL;
    QString ServerKM;
    QString PortKM;
    QString SenderEmail;

    bool operator==(const TOFDTemplate &) const = default;
};

// The template as an indented UTF-8 XML document: root "OFDParams", one element per setting
// in the order above, empty elements for empty settings.
QByteArray OFDTemplateXml(const TOFDTemplate &Template);
// Writes it, replacing the file at once; raises EFCreateError.
void SaveOFDTemplate(const TOFDTemplate &Template, const QString &FileName);

// The settings of a template document, each looked up by name (a missing one is empty).
// The whole document is parsed before anything is returned: text that is not well-formed XML
// raises an Exception naming the line, the column and the reason; a document whose root is not
// "OFDParams" gives nothing.
std::optional<TOFDTemplate> ParseOFDTemplate(const QByteArray &Xml);
// The same for a file; raises EFOpenError when it cannot be read.
std::optional<TOFDTemplate> LoadOFDTemplate(const QString &FileName);

// The folder of the templates, "Ordalen/Templates" in the maker's all-users folder; created
// when missing.
QString GetOFDTemplatesPath();

// The template files of the folder itself (names matching "*.xml", any case), by name; the last
// one whose path holds Preferred goes first.
QStringList ListOFDTemplates(const QString &Folder, const QString &Preferred);

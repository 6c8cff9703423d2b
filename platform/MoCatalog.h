#pragma once

#include <QHash>
#include <QString>

#include <memory>

// Marks a text for the catalogue where it is kept in a table and translated later, where it is
// shown (through GetRes or MoCatalog).
#define N_(text) text

// Our own reader of GNU message catalogues (.mo files, either byte order). glibc's lookup
// follows the process locale, which does not fit a per-program language setting.
//
// A catalogue is an immutable value, cheap to copy. A missing translation gives the msgid.
class MoCatalog
{
public:
    MoCatalog(); // empty: translates nothing

    // Loads a .mo file. A missing, malformed or truncated file gives an empty catalogue and,
    // when error is given, the reason; nothing outside the file's bytes is ever read.
    static MoCatalog load(const QString &fileName, QString *error = nullptr);
    static MoCatalog fromData(const QByteArray &data, QString *error = nullptr);

    bool isEmpty() const;
    int count() const; // translated messages, the header excluded
    QString fileName() const;
    QString language() const; // the code it was loaded for through setCurrent, else ""

    QString translate(const QString &msgid) const;
    // msgctxt "context" msgid "msgid"
    QString translate(const QString &context, const QString &msgid) const;

    // The process-wide catalogue that the programs translate through (empty until set).
    // setCurrent(lang) loads findCatalogue(lang); with none found, or for an unreadable one, the
    // current catalogue becomes empty and false is returned. Safe from any thread.
    static MoCatalog current();
    static bool setCurrent(const QString &lang);
    static void setCurrent(const MoCatalog &catalog);

    // Translation through the current catalogue, for the platform layer's own texts (the
    // programs use GetRes). Marked for extraction.
    static QString tr_(const char *msgid);

private:
    struct Data;
    std::shared_ptr<const Data> d;
};

// Where the catalogue of a language ("en") is: $MORVANTEL_LOCALE_DIR/<lang>.mo, else
// <program folder>/locale/<lang>.mo, else <program folder>/../share/morvantel/locale/<lang>.mo;
// the code is also tried in lower case. "" when none exists.
QString findCatalogue(const QString &lang);

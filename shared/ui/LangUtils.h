#pragma once

#include "MoCatalog.h" // N_, which marks a text kept in a table for the catalogue

#include <QLocale>
#include <QString>

// The program's language ("RU" or "EN") lives in "locale.ini" ([Locale] Lang=...) in the
// per-user driver data folder and takes effect at the next start of the program.

// Full path of "locale.ini".
QString GetLanguageParamsFileName();

// "RU" or "EN", read from the file on the first call and cached for the life of the process.
// A missing file or any other value (the comparison is case-sensitive) gives "RU".
QString GetLanguage();

// Writes Value to the file at once; GetLanguage keeps returning the cached value.
void SetLanguage(const QString &Value);

// The language stored in the given file, uncached ("RU" unless it holds exactly "EN").
QString ReadLanguage(const QString &FileName);

// Loads the catalogue of GetLanguage() now, for a program to call at start, so that the
// platform layer's own texts (an exception's "Неизвестная ошибка") are translated before the
// program's first GetRes.
void LoadLanguageCatalogue();

// Loads Qt's own catalogue for the language ("RU" or "EN") into the application, in place of the
// one loaded before, so that Qt's standard texts (the buttons of a message box) follow the
// program's language rather than stay English. False when the catalogue cannot be read.
bool LoadQtTranslations(const QString &Language);

// The locale of a language ("RU" or "EN"): Russian as in Russia, or English as in Britain (the
// day before the month and the 24-hour clock, as the Russian has them).
QLocale LanguageLocale(const QString &Language);

// Puts the language ("RU" or "EN") in force in the process, at a program's start before its
// first window: the program's catalogue when it is the language read (LoadLanguageCatalogue),
// Qt's own texts (LoadQtTranslations) and the default locale, so that the dates,
// times and numbers the program formats, and its date and time boxes, follow the language
// chosen in the program rather than the system's locale.
void UseLanguage(const QString &Language);

// The translated text of a Russian resource text: through the "en" catalogue when the
// language is "EN", unchanged otherwise. Literal arguments are extracted by xgettext.
QString GetRes(const QString &ResourceString);
QString GetRes(const char *ResourceString);

#include "LangUtils.h"

#include "DriverTypes.h"
#include "MoCatalog.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QPointer>
#include <QSettings>
#include <QTranslator>

#include <mutex>

namespace {

const char *const LangKey = "Locale/Lang";

} // namespace

QString GetLanguageParamsFileName()
{
    // Reading the language makes no folder: only writing it does (SetLanguage).
    QString path = UserLantrexPathName();
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path + QStringLiteral("locale.ini");
}

QString ReadLanguage(const QString &FileName)
{
    const QSettings ini(FileName, QSettings::IniFormat);
    const QVariant value = ini.value(QLatin1String(LangKey));
    // A value with a comma reads as a list; it is not a language either way.
    if (value.typeId() == QMetaType::QString && value.toString() == QLatin1String("EN"))
        return QStringLiteral("EN");
    return QStringLiteral("RU");
}

QString GetLanguage()
{
    static const QString language = ReadLanguage(GetLanguageParamsFileName());
    return language;
}

void SetLanguage(const QString &Value)
{
    // QSettings makes the folder when missing.
    QSettings ini(GetLanguageParamsFileName(), QSettings::IniFormat);
    ini.setValue(QLatin1String(LangKey), Value);
    ini.sync();
}

void LoadLanguageCatalogue()
{
    if (GetLanguage() != QLatin1String("EN"))
        return;
    static std::once_flag loaded;
    std::call_once(loaded, [] {
        if (MoCatalog::current().language() != QLatin1String("en"))
            MoCatalog::setCurrent(QStringLiteral("en"));
    });
}

bool LoadQtTranslations(const QString &Language)
{
    static QPointer<QTranslator> installed;
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
    }
    auto *translator = new QTranslator(QCoreApplication::instance());
    const QString name = Language == QLatin1String("EN") ? QStringLiteral("qtbase_en") : QStringLiteral("qtbase_ru");
    if (!translator->load(name, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    installed = translator;
    return true;
}

QLocale LanguageLocale(const QString &Language)
{
    return Language == QLatin1String("EN") ? QLocale(QLocale::English, QLocale::UnitedKingdom)
                                           : QLocale(QLocale::Russian, QLocale::Russia);
}

void UseLanguage(const QString &Language)
{
    // The texts of the platform and the device layer (a port's error, the emulated device's
    // messages) read the current catalogue, not GetRes: it is in force from the start, before the
    // first text a window translates.
    if (Language == GetLanguage())
        LoadLanguageCatalogue();
    LoadQtTranslations(Language);
    // Widgets take the default locale when they are made: this comes before the first of them.
    QLocale::setDefault(LanguageLocale(Language));
}

QString GetRes(const QString &ResourceString)
{
    if (GetLanguage() != QLatin1String("EN"))
        return ResourceString;
    LoadLanguageCatalogue();
    return MoCatalog::current().translate(ResourceString);
}

QString GetRes(const char *ResourceString)
{
    return GetRes(QString::fromUtf8(ResourceString));
}

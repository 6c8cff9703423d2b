#include "LangUtils.h"

#include "DriverTypes.h"
#include "MoCatalog.h"

#include <QSettings>

#include <mutex>

namespace {

const char *const LangKey = "Locale/Lang";

} // namespace

QString GetLanguageParamsFileName()
{
    QString path = GetUserLantrexPath();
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

#include "WizardApp.h"

#include "LangUtils.h"
#include "WheelGuard.h"

const QString WizardRegKey = QStringLiteral("\\SOFTWARE\\Morvantel\\Ordalen\\Param");

TWizardApplication::TWizardApplication(int &argc, char **argv) : TApplication(argc, argv)
{
    setApplicationName(QStringLiteral("ordalen"));
    LoadLanguageCatalogue();
    LoadQtTranslations(GetLanguage());
    TWheelGuard::Install();
    // The message boxes of the exception guard carry it.
    setApplicationDisplayName(ProgramTitle());
}

QString TWizardApplication::ProgramTitle()
{
    return GetRes("Мастер фискализации ККТ");
}

#include "WizardApp.h"

#include "DropGuard.h"
#include "LangUtils.h"
#include "WheelGuard.h"

const QString WizardRegKey = QStringLiteral("\\SOFTWARE\\Morvantel\\Ordalen\\Param");

TWizardApplication::TWizardApplication(int &argc, char **argv) : TApplication(argc, argv)
{
    UseLanguage(GetLanguage());
    TWheelGuard::Install();
    TDropGuard::Install();
    // The message boxes of the exception guard carry it. It is the application's name, as in the
    // other programs, not a display name: the platform would append a display name to the caption
    // of every window.
    setApplicationName(ProgramTitle());
}

QString TWizardApplication::ProgramTitle()
{
    return GetRes("Мастер фискализации ККТ");
}

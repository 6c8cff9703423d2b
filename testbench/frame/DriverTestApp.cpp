/*
 * Applies the chosen language, installs the wheel and drop guards, and sets the application name,
 * all before the first window exists.
 */
#include "DriverTestApp.h"

#include "DropGuard.h"
#include "LangUtils.h"
#include "WheelGuard.h"

TDriverTestApplication::TDriverTestApplication(int &argc, char **argv) : TApplication(argc, argv)
{
    UseLanguage(GetLanguage());
    TWheelGuard::Install();
    TDropGuard::Install();
    setApplicationName(QStringLiteral("Morvantel: Driver test"));
}

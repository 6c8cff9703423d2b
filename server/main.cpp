#include "ExceptionGuard.h"
#include "LangUtils.h"
#include "ServerApp.h"
#include "TarvoDBus.h"
#include "TarvoStartup.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const TServerApp::TOptions options = TServerApp::ParseOptions(arguments);
    if (options.Help) {
        std::fputs(qPrintable(TServerApp::Usage()), stdout);
        return 0;
    }
    // Registration and unregistration end the program at once.
    if (const int code = RunRegistrationSwitch(arguments, ProgramFilePath()); code >= 0)
        return code;
    if (options.Headless || !HasDisplay()) {
        // No window, no tray and no display needed: for servers, tests and sessions without
        // a display.
        QCoreApplication app(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("tarvo"));
        UseLanguage(GetLanguage());
        const auto automation = StartAutomation(arguments);
        TServerApp server(arguments);
        return server.RunHeadless();
    }
    // The desktop start: the settings window and the tray icon.
    TApplication app(argc, argv);
    UseLanguage(GetLanguage());
    const auto automation = StartAutomation(arguments);
    TServerApp server(arguments);
    return RunDesktop(server, options.Unknown.contains(QLatin1String(ShowOption)));
}

#include "DropGuard.h"
#include "ExceptionGuard.h"
#include "LangUtils.h"
#include "ServerApp.h"
#include "TarvoDBus.h"
#include "TarvoStartup.h"

#include <QCoreApplication>

#include <cstdio>
#include <malloc.h>

int main(int argc, char *argv[])
{
    // Every TCP connection has a thread of its own; left to itself the allocator gives such
    // threads arenas of their own, up to eight per processor, and keeps what they held after
    // the threads end, so a server that many connections came and went through grew for good.
    // Two arenas are plenty for a server whose calls all run on one thread.
    mallopt(M_ARENA_MAX, 2);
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
    TDropGuard::Install();
    UseLanguage(GetLanguage());
    const auto automation = StartAutomation(arguments);
    TServerApp server(arguments);
    return RunDesktop(server, options.Unknown.contains(QLatin1String(ShowOption)));
}

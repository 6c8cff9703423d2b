#include "ExceptionGuard.h"
#include "ServerApp.h"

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
    if (options.Headless) {
        // No window, no tray and no display needed: for servers and tests.
        QCoreApplication app(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("tarvo"));
        TServerApp server(arguments);
        return server.RunHeadless();
    }
    // The desktop start: the settings window and the tray icon join here.
    TApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tarvo"));
    TServerApp server(arguments);
    return server.RunHeadless();
}

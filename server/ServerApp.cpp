/*
 * Parses the "--" options, then builds the port list, the client list and the TCP server, loads
 * the settings from the registry or the command line, and applies them to the TCP access and the
 * port timers. RunHeadless runs Start and the Qt event loop, reports to stderr, and stops the TCP
 * server when the loop returns.
 */
#include "ServerApp.h"

#include "ServerParams.h"
#include "SocketDispatcher.h"
#include "StopSignals.h"

#include <QCoreApplication>

#include <cstdio>

TServerApp::TOptions TServerApp::ParseOptions(const QStringList &Arguments)
{
    TOptions options;
    for (const QString &arg : Arguments) {
        // Arguments without "--" are left for ServerParamArgs. Any "--" option other than the two
        // matched below lands in Unknown.
        if (!arg.startsWith(QLatin1String("--")))
            continue;
        if (arg == QLatin1String(HeadlessOption))
            options.Headless = true;
        else if (arg == QLatin1String(HelpOption))
            options.Help = true;
        else
            options.Unknown << arg;
    }
    return options;
}

QString TServerApp::Usage()
{
    return QStringLiteral(
        "Usage: tarvo [--headless | --show] [/a] [/r] [/p<seconds>] [/t[<port>]]\n"
        "       tarvo /regserver | /unregserver\n"
        "  --headless   run without window and tray icon\n"
        "  --show       show the settings window at start\n"
        "  /regserver   register the server for D-Bus activation and end\n"
        "  /unregserver remove that registration and end\n"
        "  /a           release a port's client lock after the idle time\n"
        "  /r           cancel a receipt left open when the idle time has passed\n"
        "  /p<seconds>  idle time (default 10)\n"
        "  /t[<port>]   TCP access on the port (default 211; 0: off)\n"
        "Without /a, /r, /p or /t the settings are read from the registry.\n");
}

TServerApp::TServerApp(const QStringList &Arguments, QObject *parent)
    : QObject(parent), FArguments(Arguments)
{
}

TServerApp::~TServerApp()
{
    // The server is released first, then the client list, then the port list: the reverse of their
    // creation in Start.
    FServer.reset();
    FClientsLink.reset();
    FPortsLink.reset();
}

void TServerApp::Start()
{
    FPortsLink = std::make_unique<TPrinterPortsLink>();
    FClientsLink = std::make_unique<TClientsLink>();
    FServer = std::make_unique<TTCPServer>();
    // Any argument without "--" switches the whole settings source to the command line, and the
    // registry is then not read.
    const QStringList params = ServerParamArgs(FArguments);
    if (params.isEmpty())
        LoadServerParams();
    else
        ParseServerCommandLine(params);
    FPortsLink->Owner()->UpdateTimers();
    ApplySettings();
}

bool TServerApp::ApplySettings()
{
    FServer->setPort(ServerParams.TCPPort);
    FServer->setEnabled(ServerParams.TCPEnabled);
    // The timers are updated even when Update reports false, and its result is passed on
    // unchanged.
    const bool applied = FServer->Update();
    FPortsLink->Owner()->UpdateTimers();
    return applied;
}

int TServerApp::RunHeadless()
{
    // Taken from the start: a kill that comes once the server has said it is there ends it cleanly.
    QuitOnSignals();
    try {
        Start();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "tarvo: %s\n", e.what());
        // When Start fails, the event loop never runs and the exit code is 1.
        return 1;
    }
    // A listening port of 0 means no TCP access is listening.
    if (FServer->ListeningPort() != 0)
        std::fprintf(stderr, "tarvo: TCP access on port %d\n", FServer->ListeningPort());
    else
        std::fprintf(stderr, "tarvo: TCP access off\n");
    std::fflush(stderr);
    const int code = QCoreApplication::exec();
    try {
        // A failure to stop is only reported; the exit code stays the event loop's.
        FServer->Stop();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "tarvo: %s\n", e.what());
    }
    return code;
}

#pragma once

#include "PrinterPort.h"
#include "TCPServer.h"
#include "oleMain.h"

#include <QObject>
#include <QStringList>

#include <memory>

// The server's start-up without its window: the settings (the registry without command-line
// parameters, else the command line alone; our own "--" options do not count), the list links,
// the TCP access and the port timers. The window and the tray build on the same object.
class TServerApp : public QObject
{
    Q_OBJECT
public:
    // Our own options.
    static constexpr const char *HeadlessOption = "--headless";
    static constexpr const char *HelpOption = "--help";

    struct TOptions
    {
        bool Headless = false;
        bool Help = false;
        QStringList Unknown;  // "--" options we do not know (ignored)
    };
    // Arguments without the program name.
    static TOptions ParseOptions(const QStringList &Arguments);
    static QString Usage();

    // Arguments without the program name.
    explicit TServerApp(const QStringList &Arguments, QObject *parent = nullptr);
    ~TServerApp() override;

    // Reads the settings and applies them; raises when the TCP access cannot start.
    void Start();
    // Applies ServerParams: the TCP access (Update) and every port's timer. False when the
    // user refused to drop connected clients.
    bool ApplySettings();

    // Start, then the event loop until quit (SIGINT and SIGTERM quit it). Start-up failures
    // are written to stderr; the result is the exit code.
    int RunHeadless();

    TTCPServer *TCPServer() const { return FServer.get(); }
    TPrinterPortsLink *PortsLink() const { return FPortsLink.get(); }
    TClientsLink *ClientsLink() const { return FClientsLink.get(); }
    const QStringList &Arguments() const { return FArguments; }

private:
    QStringList FArguments;
    std::unique_ptr<TPrinterPortsLink> FPortsLink;
    std::unique_ptr<TClientsLink> FClientsLink;
    std::unique_ptr<TTCPServer> FServer;
};

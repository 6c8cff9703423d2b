#include "TarvoStartup.h"

#include "ComServ.h"
#include "ExceptionGuard.h"
#include "ServerApp.h"
#include "StopSignals.h"
#include "TarvoDBus.h"
#include "fmuMain.h"
#include "untDcom.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>

#include <cstdio>

QString ProgramFilePath()
{
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

int RunRegistrationSwitch(const QStringList &Arguments, const QString &ProgramPath)
{
    const ComServ::TStartSwitch which = ComServ::FindStartSwitch(Arguments);
    if (which == ComServ::TStartSwitch::None)
        return -1;
    try {
        if (which == ComServ::TStartSwitch::Register)
            ComServ::RegisterServer(ProgramPath);
        else
            ComServ::UnregisterServer();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "tarvo: %s\n", e.what());
        return 1;
    }
    return 0;
}

std::unique_ptr<TDcomFactory> StartAutomation(const QStringList &Arguments, QDBusConnection Bus)
{
    InitDcomSecurity();
    auto factory = std::make_unique<TDcomFactory>(Bus);
    if (!factory->Start()) {
        std::fprintf(stderr, "tarvo: no automation on the session bus: %s\n", qPrintable(factory->errorText()));
        std::fflush(stderr);
        return nullptr;
    }
    if (ComServ::StartedByBus(Arguments))
        QObject::connect(factory.get(), &TDcomFactory::BusLost, QCoreApplication::instance(), &QCoreApplication::quit);
    return factory;
}

bool HasDisplay()
{
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        if (!qEnvironmentVariableIsEmpty(name))
            return true;
    return false;
}

int RunDesktop(TServerApp &Server, bool ShowWindow)
{
    // The window is hidden most of the time: closing the about box must not end the server.
    QApplication::setQuitOnLastWindowClosed(false);
    QCoreApplication::setApplicationName(TfmMain::ApplicationTitle());
    QApplication::setWindowIcon(TfmMain::MainIcon());
    std::unique_ptr<TfmMain> window;
    int code = 0;
    // Taken from here on: a kill that comes once the window can be seen ends the server cleanly.
    QuitOnSignals();
    try {
        window = std::make_unique<TfmMain>(&Server);
        // Without a notification area the window is the only way to the server. Started by
        // the bus for a client, it waits in the task list: shown, it would stand in the user's
        // way, and closing it would cut the clients off.
        if (ShowWindow)
            window->ShowSettings();
        else if (!window->HasTrayIcon() && ComServ::StartedByBus(Server.Arguments()))
            window->HideSettings(); // minimised
        else if (!window->HasTrayIcon())
            window->ShowSettings();
        code = QApplication::exec();
    } catch (const std::exception &e) {
        QMessageBox::critical(QApplication::activeWindow(), TfmMain::ApplicationTitle(),
                              QString::fromUtf8(e.what()));
        return 1;
    }
    window.reset();
    return code;
}

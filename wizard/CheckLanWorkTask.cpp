/*
 * Runs the network connection check on a worker thread and reports through the task state that the
 * wizard reads. Execute starts the state with two progress steps and then the worker, whose
 * DoExecute calls CheckConnection and turns its result or any Exception into the state's stop,
 * keeping a user cancel visible. CheckConnection first takes the address and port from the
 * controller, or over the wizard's driver from the device's tables, waiting for a DHCP address
 * when needed, and disconnects that driver. It then connects a separate driver over TCP and asks
 * the device's status. The DHCP wait measures time with a steady clock that SetClock can replace.
 */
#include "CheckLanWorkTask.h"

#include "Exceptions.h"
#include "LangUtils.h"
#include "Velmo.h"
#include "untController.h"
#include "untWizardDriver.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QThread>

#include <utility>

namespace {

// One process-wide slot for the replacement clock, empty until SetClock fills it.
TCheckLANWorkTask::TClock &lanClock()
{
    static TCheckLANWorkTask::TClock value;
    return value;
}

qint64 now()
{
    // Read once: a test may swap the clock between tasks, not during one.
    if (const TCheckLANWorkTask::TClock c = lanClock())
        return c();
    // Without a replacement, the milliseconds since the steady timer was first used; it is started
    // once, on that first call.
    static const QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer.elapsed();
}

} // namespace

TCheckLANWorkTask::TClock TCheckLANWorkTask::SetClock(TClock AClock)
{
    // Gives back the previous clock so a test can put it back afterwards.
    return std::exchange(lanClock(), std::move(AClock));
}

TCheckLANWorkTask::~TCheckLANWorkTask()
{
    // The worker runs this object's work: it has to end while the object is whole.
    Stop();
}

void TCheckLANWorkTask::Cancel()
{
    // The user's cancel is recorded before the worker is stopped and waited for, so it is already
    // set when DoExecute's catch reads it.
    State().UserCancel();
    TWorkThread::Cancel();
}

void TCheckLANWorkTask::Execute()
{
    // Started here rather than on the worker: a Cancel right after Execute must not be undone
    // by the worker's Start, which clears the stop flag.
    State().Start(2);
    TWorkThread::Execute();
}

void TCheckLANWorkTask::DoExecute()
{
    try {
        CheckConnection();
        // The success text is the one CheckConnection set just before it returned.
        State().Stop(State().SuccessText(), true);
    } catch (const Exception &e) {
        const bool cancelled = State().UserCancelled();
        // Any Exception ends the task with its message as the failure text; other exception types
        // are not caught here.
        State().Stop(e.message(), false);
        // The worker's own stop must not hide that the user cancelled.
        if (cancelled)
            State().UserCancel();
    }
}

void TCheckLANWorkTask::CheckConnection()
{
    TTaskState &state = State();
    QString address;
    int port = 0;
    {
        TController &c = Controller();
        // The wizard's driver is disconnected when this block ends, by return or by exception, so
        // it is closed before the separate TCP driver below connects.
        auto disconnect = qScopeGuard([] { Driver().Disconnect(); });
        // Over RNDIS the address and port come from the controller and the device tables are not
        // read.
        if (c.IsRNDIS) {
            address = c.IP;
            port = c.TCPPort;
        } else {
            // Field 1 of table 16 reading 0 is the case that waits for an address; any other value
            // goes straight to reading it.
            if (ReadTableInt(16, 1, 1) == 0) {
                state.SetText(GetRes("Ожидание получения IP адреса..."));
                const qint64 t0 = now();
                int s = 0;
                // Each round reads field 2, checks the stop flag and ends on state 10 or once
                // DHCPTimeoutMs has passed; at PollMs 50 that is about 1200 reads in 60000 ms, and
                // qAbs counts a clock that stepped back as time passed.
                for (;;) {
                    s = ReadTableInt(16, 1, 2);
                    state.CheckStopFlag();
                    if (s == 10 || qAbs(now() - t0) > DHCPTimeoutMs)
                        break;
                    QThread::msleep(PollMs);
                }
                // The last state read goes into the message, so a timeout reports where the wait
                // stopped.
                if (s != 10)
                    throw Exception(GetRes("Не удается получить IP по DHCP ") + QString::number(s));
            }
            // The first of the two steps started in Execute.
            state.StepProgress(1);
            address = QStringLiteral("%1.%2.%3.%4")
                          .arg(ReadTableInt(16, 1, 3))
                          .arg(ReadTableInt(16, 1, 4))
                          .arg(ReadTableInt(16, 1, 5))
                          .arg(ReadTableInt(16, 1, 6));
            port = ReadTableInt(21, 1, 4);
        }
        state.SetText(GetRes("Подключение по сети... ") + address + QStringLiteral(": ") + QString::number(port));
    }
    {
        // A driver object of its own rather than the wizard's, so the check makes its own TCP
        // connection; the guard disconnects it whatever the outcome.
        TVelmo driver;
        auto disconnect = qScopeGuard([&driver] { driver.Disconnect(); });
        driver.setConnectionType(6);
        driver.setComputerName(address);
        driver.setTCPPort(port);
        driver.setTCPConnectionTimeout(TCPConnectionTimeoutMs);
        // A nonzero status result fails the check, naming the address, the port and the driver's
        // description of that result.
        if (driver.GetECRStatus() != 0)
            throw Exception(QString::asprintf(GetRes("Ошибка подключения к : %s:%d, %s \nПроверьте настройки сети").toUtf8().constData(),
                                              address.toUtf8().constData(), port,
                                              driver.ResultCodeDescription().toUtf8().constData()));
    }
    // The second and last progress step.
    state.StepProgress(1);
    state.SetSuccessText(QString::asprintf(GetRes("Связь успешно установлена: %s:%d\nНажмите \"Далее\"").toUtf8().constData(),
                                           address.toUtf8().constData(), port));
    state.Success();
}

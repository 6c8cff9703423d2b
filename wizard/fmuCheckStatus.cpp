/*
 * Checks the device's readiness and shows the result. UpdateState runs on show and from the Update
 * button. It reads the device status and clock, compares that clock with the computer's (which
 * SetClock can replace), and then queries the OFD exchange status. Next is enabled only when the
 * shift is closed and no messages wait. The close-shift and clock buttons act on the device and
 * then rerun UpdateState. Each descendant's Next goes through LeaveTo, which disconnects and names
 * that descendant's own next page.
 */
#include "fmuCheckStatus.h"

#include "ExceptionGuard.h"
#include "LangUtils.h"
#include "fmuBeforeCloseFN.h"
#include "fmuSelectClientType.h"
#include "fmuSerial.h"
#include "untController.h"
#include "untUtils.h"
#include "untWizardDriver.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

namespace {

// Values that UpdateState and btnCloseSessionClick compare with the driver's ECRMode.
constexpr int ModeShiftClosed = 4;
constexpr int ModeOpenDocument = 8;

// A function-local static, so the clock exists on first use and is shared by every page and by
// SetClock.
TfmCheckStatus::TClock &computerClock()
{
    static TfmCheckStatus::TClock clock;
    return clock;
}

QDateTime computerTime()
{
    // An empty clock falls back to the real current date and time.
    return computerClock() ? computerClock()() : QDateTime::currentDateTime();
}

QPushButton *button(QWidget *Parent, const char *Name, const char *Caption)
{
    // The caption is translated here. Call sites pass captions marked with N_ rather than already
    // translated text.
    auto *b = new QPushButton(GetRes(Caption), Parent);
    b->setObjectName(QLatin1String(Name));
    return b;
}

QLabel *label(QWidget *Parent, const char *Name, const QString &Caption)
{
    auto *l = new QLabel(Caption, Parent);
    l->setObjectName(QLatin1String(Name));
    return l;
}

} // namespace

TfmCheckStatus::TClock TfmCheckStatus::SetClock(TClock Clock)
{
    // Returns the clock that was installed before, so a test can put it back afterwards.
    return std::exchange(computerClock(), std::move(Clock));
}

TfmCheckStatus::TfmCheckStatus(QWidget *AOwner) : TParamPage(AOwner)
{
    setObjectName(QStringLiteral("fmCheckStatus"));
    SetDesign(GetRes("Проверка состояния"), 516, 350);

    lblOFDStatus = label(this, "lblOFDStatus", {});
    lblOFDStatus->setFixedSize(473, 49);
    lblOFDStatus->setWordWrap(true);
    lblOFDStatus->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QFont bold = lblOFDStatus->font();
    bold.setBold(true);
    lblOFDStatus->setFont(bold);
    btnUpdataState = button(this, "btnUpdataState", N_("Обновить состояние"));
    btnCloseSession = button(this, "btnCloseSession", N_("Закрыть смену"));
    btnSkip = button(this, "btnSkip", N_("Пропустить проверку..."));
    btnSkip->hide();
    lbl2 = label(this, "lbl2", GetRes("Дата и время в ККТ:"));
    lblTimeKKT = label(this, "lblTimeKKT", {});
    lbl4 = label(this, "lbl4", GetRes("Дата и время в ПК:"));
    lblTimePC = label(this, "lblTimePC", {});
    lblTimeDiffInfo = label(this, "lblTimeDiffInfo", GetRes("Разница во времени:"));
    lblTimeDiff = label(this, "lblTimeDiff", QStringLiteral("0"));
    btnSyncDateTime = button(this, "btnSyncDateTime", N_("Синхронизировать дату и время"));

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btnUpdataState);
    buttons->addWidget(btnCloseSession);
    buttons->addWidget(btnSkip);
    buttons->addStretch(1);
    auto *clocks = new QGridLayout;
    clocks->setHorizontalSpacing(10);
    clocks->addWidget(lbl2, 0, 0);
    clocks->addWidget(lblTimeKKT, 0, 1);
    clocks->addWidget(lbl4, 1, 0);
    clocks->addWidget(lblTimePC, 1, 1);
    clocks->addWidget(lblTimeDiffInfo, 2, 0);
    clocks->addWidget(lblTimeDiff, 2, 1);
    clocks->setColumnStretch(2, 1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(12);
    layout->addWidget(lblOFDStatus);
    layout->addLayout(buttons);
    layout->addSpacing(16);
    layout->addLayout(clocks);
    layout->addWidget(btnSyncDateTime, 0, Qt::AlignLeft);
    layout->addStretch(1);

    connect(btnUpdataState, &QPushButton::clicked, this, guarded(this, &TfmCheckStatus::UpdateState));
    connect(btnCloseSession, &QPushButton::clicked, this, guarded(this, &TfmCheckStatus::btnCloseSessionClick));
    connect(btnSyncDateTime, &QPushButton::clicked, this, guarded(this, &TfmCheckStatus::btnSyncDateTimeClick));
    connect(btnSkip, &QPushButton::clicked, this, guarded(this, &TfmCheckStatus::btnSkipClick));
}

void TfmCheckStatus::FormShow()
{
    UpdateState();
}

void TfmCheckStatus::UpdateState()
{
    TDriver &d = Driver();
    // Skip is hidden at every refresh and shown again below only when messages wait with the shift
    // closed.
    btnSkip->hide();
    // Next comes back only when this check passes, not when a query fails.
    Controller().EnableNext(false);
    // Count starts at zero, so if any query below throws before MessageCount is read, the guard
    // still disconnects.
    int count = 0;
    auto disconnect = finally([&d, &count] {
        // While messages wait, the driver stays connected.
        if (count == 0)
            d.Disconnect();
    });

    CheckResult(d.GetECRStatus());
    const QDateTime device = DriverDateTime(d.Date(), d.Time());
    const QDateTime computer = computerTime();
    lblTimePC->setText(DateTimeText(computer));
    lblTimeKKT->setText(DateTimeText(device));
    // The absolute difference is truncated to whole seconds. For example, 900 ms gives 0 and the
    // label turns green, while 1500 ms gives 1 and it turns red.
    const qint64 seconds = qAbs(device.msecsTo(computer)) / 1000;
    lblTimeDiff->setText(ClockDifferenceText(device, computer));
    SetTextColor(lblTimeDiff, seconds == 0 ? QColor(Qt::darkGreen) : QColor(Qt::red));

    const bool closed = d.ECRMode() == ModeShiftClosed;
    btnCloseSession->setEnabled(!closed);

    // The suspension flag is cleared before the exchange status is queried.
    d.setOFDExchangeSuspended(false);
    CheckResult(d.FNGetInfoExchangeStatus());
    count = d.MessageCount();
    // Refreshing is offered only while messages are waiting.
    btnUpdataState->setEnabled(count != 0);

    // An open shift takes precedence over waiting messages. Skip appears only in the second case,
    // and Next is re-enabled only in the last one.
    if (!closed) {
        SetTextColor(lblOFDStatus, Qt::red);
        lblOFDStatus->setText(GetRes("Внимание! Смена не закрыта.\nПродолжение невозможно"));
    } else if (count > 0) {
        SetTextColor(lblOFDStatus, Qt::red);
        // The translated format is handed to asprintf as UTF-8, with the message count filling %d.
        lblOFDStatus->setText(QString::asprintf(
            GetRes("Внимание! Есть неотправленные сообщения для ОФД (%d шт.)\nПродолжение невозможно")
                .toUtf8()
                .constData(),
            count));
        btnSkip->show();
    } else {
        SetTextColor(lblOFDStatus, Qt::black);
        lblOFDStatus->setText(GetRes("Смена закрыта. Все сообщения отправлены в ОФД.\nНажмите \"Далее\" для продолжения"));
        Controller().EnableNext(true);
    }
}

void TfmCheckStatus::btnCloseSessionClick()
{
    TDriver &d = Driver();
    {
        // This inner scope makes the driver disconnect before UpdateState runs and opens its own
        // session.
        auto disconnect = finally([&d] { d.Disconnect(); });
        CheckResult(d.GetECRStatus());
        // An open document is cancelled first, and the printer is waited on, before the
        // shift-closing report is printed.
        if (d.ECRMode() == ModeOpenDocument) {
            CheckResult(d.SysAdminCancelCheck());
            CheckResult(d.WaitForPrinting());
        }
        CheckResult(d.PrintReportWithCleaning());
        CheckResult(d.WaitForPrinting());
    }
    UpdateState();
}

void TfmCheckStatus::btnSyncDateTimeClick()
{
    TDriver &d = Driver();
    auto disconnect = finally([&d] { d.Disconnect(); });
    // The date and the time are both taken from a single reading, so they agree with each other.
    const QDateTime now = computerTime();
    d.setDate(now);
    d.setTime(now);
    // The steps run as SetDate, then ConfirmDate, then SetTime. Each one goes through CheckResult
    // before the next starts.
    CheckResult(d.SetDate());
    CheckResult(d.ConfirmDate());
    CheckResult(d.SetTime());
    // The disconnect guard above runs only when this method returns, which is after UpdateState.
    UpdateState();
}

void TfmCheckStatus::btnSkipClick()
{
    // Next is enabled before the page's own Next runs. The descendant's override then names the
    // following page, and the controller is asked to advance.
    Controller().EnableNext(true);
    Next();
    Controller().Next();
}

void TfmCheckStatus::LeaveTo(TParamPageClass NextClass)
{
    // The driver is disconnected here because UpdateState leaves it connected while messages wait.
    Driver().Disconnect();
    Controller().NextPageClass = NextClass;
}

TFmCheckStatusBeforeRegistration::TFmCheckStatusBeforeRegistration(QWidget *AOwner) : TfmCheckStatus(AOwner)
{
    setObjectName(QStringLiteral("FmCheckStatusBeforeRegistration"));
}

void TFmCheckStatusBeforeRegistration::Next()
{
    // Before a registration, the serial number page follows.
    LeaveTo(&TfmEnterSerial::staticMetaObject);
}

TFmCheckStatusBeforeReRegistration::TFmCheckStatusBeforeReRegistration(QWidget *AOwner) : TfmCheckStatus(AOwner)
{
    setObjectName(QStringLiteral("FmCheckStatusBeforeReRegistration"));
}

void TFmCheckStatusBeforeReRegistration::Next()
{
    // Before a re-registration, the client type choice follows.
    LeaveTo(&TfmSelectClientType::staticMetaObject);
}

TFmCheckStatusBeforeCloseFN::TFmCheckStatusBeforeCloseFN(QWidget *AOwner) : TfmCheckStatus(AOwner)
{
    setObjectName(QStringLiteral("FmCheckStatusBeforeCloseFN"));
}

void TFmCheckStatusBeforeCloseFN::Next()
{
    // Before the archive is closed, the cashier page follows.
    LeaveTo(&TfmBeforeCloseFN::staticMetaObject);
}

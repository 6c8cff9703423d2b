/*
 * Runs the network check on a task that the page owns and reflects its progress in the controls.
 * FormShow and the Retry button both call Start. Start locks navigation, starts a 200 ms timer
 * that copies the task's state into the status label, and launches the task. Stop only asks the
 * task to end. When the task reports completion, TaskCompleted stops the timer, shows the final
 * state once more and unlocks navigation.
 */
#include "fmuCheckConnection.h"

#include "CheckLanWorkTask.h"
#include "ExceptionGuard.h"
#include "LangUtils.h"
#include "fmuOFDExchangeState.h"
#include "untController.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

TCheckConnectionPage::TCheckConnectionPage(QWidget *AOwner)
    : TParamPage(AOwner), FTask(std::make_unique<TCheckLANWorkTask>())
{
    lblStatus = new QLabel(GetRes("Подключение..."), this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setWordWrap(true);
    lblStatus->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Room for the longest text (three lines), so that the buttons below stay put.
    lblStatus->setMinimumHeight(lblStatus->fontMetrics().lineSpacing() * 3);
    lblStatus->setTextInteractionFlags(Qt::TextSelectableByMouse);
    btnStart = new QPushButton(GetRes("Повторить"), this);
    btnStart->setObjectName(QStringLiteral("btnStart"));
    btnStop = new QPushButton(GetRes("Остановить"), this);
    btnStop->setObjectName(QStringLiteral("btnStop"));
    Timer = new QTimer(this);
    Timer->setObjectName(QStringLiteral("Timer"));
    Timer->setInterval(200);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addWidget(btnStart);
    buttons->addWidget(btnStop);
    buttons->addStretch(1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(30, 30, 30, 20);
    layout->setSpacing(16);
    layout->addWidget(lblStatus);
    layout->addLayout(buttons);
    layout->addStretch(1);

    // The task's completion callback goes through runGuarded, just as the button and timer
    // handlers below go through guarded.
    FTask->SetOnCompleted([this](TWorkThread *) { runGuarded([this] { TaskCompleted(); }); });
    connect(btnStart, &QPushButton::clicked, this, guarded([this] { Start(); }));
    connect(btnStop, &QPushButton::clicked, this, guarded(this, &TCheckConnectionPage::btnStopClick));
    connect(Timer, &QTimer::timeout, this, guarded(this, &TCheckConnectionPage::UpdateView));
}

TCheckConnectionPage::~TCheckConnectionPage()
{
    // The page is going: its controls hear nothing more from the check.
    FTask->SetOnCompleted({});
    // The task is destroyed only after its callback has been cleared, so it holds no callback into
    // this page while it goes.
    FTask.reset();
}

void TCheckConnectionPage::EnableNavigation(bool AEnable)
{
    TController &c = Controller();
    c.EnablePrev(AEnable);
    c.EnableNext(AEnable);
    c.EnableHome(AEnable);
}

void TCheckConnectionPage::FormShow()
{
    lblStatus->setText(GetRes("Проверка соединения..."));
    Start();
}

void TCheckConnectionPage::Start()
{
    // Navigation is locked here and unlocked only in TaskCompleted, so Prev, Next and Home stay
    // disabled until the task reports completion.
    EnableNavigation(false);
    lblStatus->setText(GetRes("Подключение..."));
    btnStart->setEnabled(false);
    btnStop->setEnabled(true);
    // The timer starts before Execute, so the label follows the task from its first state.
    Timer->start();
    FTask->Execute();
}

void TCheckConnectionPage::btnStopClick()
{
    FTask->Stop();
}

void TCheckConnectionPage::UpdateView()
{
    // Retry stays disabled for as long as the task's state reports that it is running. The label
    // always shows the state's own text.
    btnStart->setEnabled(!FTask->State().IsRunning());
    lblStatus->setText(FTask->State().Text());
}

void TCheckConnectionPage::TaskCompleted()
{
    // The buttons are reset first. The UpdateView that follows then sets Retry again from the
    // task's final state.
    btnStart->setEnabled(true);
    btnStop->setEnabled(false);
    Timer->stop();
    UpdateView();
    EnableNavigation(true);
}

void TCheckConnectionPage::Next()
{
    // This only names the next page; the outcome of the check plays no part.
    Controller().NextPageClass = &TfmOFDExchangeState::staticMetaObject;
}

/*
 * Frames a long loop of driver calls on one page: the constructor claims the driver for the page,
 * clears its stop flag, turns its buttons off and wires the stop button to StopWork, and the
 * destructor undoes these. Step and Check end the loop by throwing EAbort with the stopped or
 * error text.
 */
#include "untLongWork.h"

#include "Exceptions.h"
#include "untDriver.h"

#include <QCoreApplication>
#include <QPushButton>

TLongWork::TLongWork(TPage *Page, QPushButton *StopButton) : FPage(Page), FStopButton(StopButton)
{
    // First: refused while another page uses the driver, it has changed nothing.
    FPage->BeginWork();
    FPage->ClearStopFlag();
    FPage->EnableButtons(false);
    if (FStopButton) {
        FStopButton->setEnabled(true);
        FStopConnection = QObject::connect(FStopButton, &QPushButton::clicked, FPage, [page = FPage] { page->StopWork(); });
    }
}

TLongWork::~TLongWork()
{
    if (FStopButton)
        QObject::disconnect(FStopConnection);
    FPage->EndWork();
    runGuarded([this] { FPage->EnableButtons(true); });
    // "Прервать" only makes sense while the loop runs.
    if (FStopButton)
        FStopButton->setEnabled(false);
}

void TLongWork::Step()
{
    // The timer is invalid until the first ProcessEvents, so the first step always runs events,
    // and later steps only once EventsIntervalMs has passed.
    if (!FSinceEvents.isValid() || FSinceEvents.hasExpired(EventsIntervalMs))
        ProcessEvents();
    if (FPage->StopRequested())
        throw EAbort(StoppedText());
}

void TLongWork::ProcessEvents()
{
    QCoreApplication::processEvents();
    // Started after the events ran, so the interval counts from their end.
    FSinceEvents.start();
}

void TLongWork::Check(int ResultCode)
{
    if (ResultCode != 0)
        Check(ResultCode, Driver().ResultCodeDescription());
}

void TLongWork::Check(int ResultCode, const QString &Description)
{
    if (ResultCode != 0)
        throw EAbort(ErrorText(ResultCode, Description));
}

QString TLongWork::StoppedText()
{
    return QStringLiteral("<Прервано пользователем>");
}

QString TLongWork::ErrorText(int ResultCode, const QString &Description)
{
    return QStringLiteral("<Прервано в результате ошибки: %1 %2>").arg(ResultCode).arg(Description);
}

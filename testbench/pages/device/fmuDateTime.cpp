/*
 * Builds the date and time page. It has pickers for the device's date and time, buttons that fill
 * them from the computer's clock, buttons that send them to the device, and a label that a
 * one-second timer keeps updated with the computer's clock. Each send handler converts the picker
 * value with DateValue or TimeValue into the driver's Date or Time property, then calls the
 * matching driver method inside Framed. Setting the date takes SetDate followed by ConfirmDate,
 * and the combined button runs SetDate, ConfirmDate and SetTime in that order.
 */
#include "fmuDateTime.h"

#include "LangUtils.h"
#include "untDriver.h"
#include "untServicePages.h"

#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimeEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The current time to the second: devices keep no fractions.
QTime CurrentTime()
{
    // Milliseconds are dropped, so 14:03:27.815 becomes 14:03:27 and both the time edit and the
    // driver get whole seconds.
    const QTime now = QTime::currentTime();
    return QTime(now.hour(), now.minute(), now.second());
}

} // namespace

TfmDateTime::TfmDateTime(QWidget *AOwner) : TPage(AOwner)
{
    setObjectName(QStringLiteral("fmDateTime"));
    setWindowTitle(GetRes("Дата и время"));

    auto *layout = new QVBoxLayout(this);

    QGridLayout *grid = nullptr;
    // CreateGroup hands back the group's grid through grid, and the variable is reused for each
    // group below.
    QGroupBox *gbDate = CreateGroup(this, GetRes("Дата"), grid);
    dtpDate = new QDateEdit(QDate::currentDate(), gbDate);
    dtpDate->setObjectName(QStringLiteral("dtpDate"));
    dtpDate->setCalendarPopup(true);
    btnCurrentDate = CreateButton(this, "btnCurrentDate", GetRes("Текущая дата"), QString(),
                                  &TfmDateTime::btnCurrentDateClick);
    btnSetDate = CreateButton(this, "btnSetDate", GetRes("Установить дату"), QStringLiteral("SetDate"),
                              &TfmDateTime::btnSetDateClick);
    btnConfirmDate = CreateButton(this, "btnConfirmDate", GetRes("Подтвердить дату"), QStringLiteral("ConfirmDate"),
                                  &TfmDateTime::btnConfirmDateClick);
    grid->addWidget(dtpDate, 0, 0);
    grid->addWidget(btnCurrentDate, 0, 1);
    grid->addWidget(btnSetDate, 0, 2);
    grid->addWidget(btnConfirmDate, 0, 3);
    // The empty column 4 takes the spare width, keeping the picker and buttons packed to the left.
    grid->setColumnStretch(4, 1);
    layout->addWidget(gbDate);

    QGroupBox *gbTime = CreateGroup(this, GetRes("Время"), grid);
    dtpTime = new QTimeEdit(CurrentTime(), gbTime);
    dtpTime->setObjectName(QStringLiteral("dtpTime"));
    // Seconds are shown because CurrentTime and the driver's time both keep them.
    dtpTime->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    btnCurrentTime = CreateButton(this, "btnCurrentTime", GetRes("Текущее время"), QString(),
                                  &TfmDateTime::btnCurrentTimeClick);
    btnSetTime = CreateButton(this, "btnSetTime", GetRes("Установить время"), QStringLiteral("SetTime"),
                              &TfmDateTime::btnSetTimeClick);
    grid->addWidget(dtpTime, 0, 0);
    grid->addWidget(btnCurrentTime, 0, 1);
    grid->addWidget(btnSetTime, 0, 2);
    grid->setColumnStretch(3, 1);
    layout->addWidget(gbTime);

    auto *row = new QHBoxLayout;
    btnSetCurrentDateTime = CreateButton(this, "btnSetCurrentDateTime", GetRes("Установить текущие дату и время"),
                                         QStringLiteral("SetDate, ConfirmDate, SetTime"),
                                         &TfmDateTime::btnSetCurrentDateTimeClick);
    row->addWidget(btnSetCurrentDateTime);
    row->addStretch(1);
    layout->addLayout(row);

    QGroupBox *gbNow = CreateGroup(this, GetRes("Текущие дата и время"), grid);
    lblDateTime = new QLabel(gbNow);
    lblDateTime->setObjectName(QStringLiteral("lblDateTime"));
    grid->addWidget(lblDateTime, 0, 0);
    layout->addWidget(gbNow);
    layout->addStretch(1);

    Timer = new QTimer(this);
    Timer->setObjectName(QStringLiteral("Timer"));
    Timer->setInterval(1000);
    connect(Timer, &QTimer::timeout, this, guarded(this, &TfmDateTime::TimerTimer));
    Timer->start();
    // Called once right away, so the label is not blank until the first timeout a second later.
    TimerTimer();
}

QDateTime TfmDateTime::DateValue(const QDate &Date)
{
    // The time part is always 00:00; only the chosen day matters.
    return QDateTime(Date, QTime(0, 0));
}

QDateTime TfmDateTime::TimeValue(const QTime &Time)
{
    // The time of day placed on 30.12.1899, so 14:03:27 becomes 30.12.1899 14:03:27.
    return QDateTime(QDate(1899, 12, 30), Time);
}

QString TfmDateTime::DateTimeText(const QDateTime &Value)
{
    const QLocale locale;
    // The long time format without its time zone: hours, minutes and seconds.
    QString timeFormat = locale.timeFormat(QLocale::LongFormat);
    // Removes the time-zone tokens (one or more t, with any blanks before them), so "HH:mm:ss t"
    // becomes "HH:mm:ss"; trimmed() below drops any blanks left at the ends.
    timeFormat.remove(QRegularExpression(QStringLiteral("\\s*t+")));
    return locale.toString(Value.date(), QLocale::ShortFormat) + QStringLiteral("  ")
        + locale.toString(Value.time(), timeFormat.trimmed());
}

void TfmDateTime::TimerTimer()
{
    lblDateTime->setText(DateTimeText(QDateTime::currentDateTime()));
}

void TfmDateTime::btnCurrentDateClick()
{
    dtpDate->setDate(QDate::currentDate());
}

void TfmDateTime::btnCurrentTimeClick()
{
    dtpTime->setTime(CurrentTime());
}

void TfmDateTime::btnSetDateClick()
{
    Framed([this] {
        TDriver &d = Driver();
        // The picker is read when the button is clicked; the driver call's return value is not
        // checked in this handler.
        d.setDate(DateValue(dtpDate->date()));
        d.SetDate();
    });
}

void TfmDateTime::btnConfirmDateClick()
{
    Framed([this] {
        TDriver &d = Driver();
        d.setDate(DateValue(dtpDate->date()));
        d.ConfirmDate();
    });
}

void TfmDateTime::btnSetTimeClick()
{
    Framed([this] {
        TDriver &d = Driver();
        d.setTime(TimeValue(dtpTime->time()));
        d.SetTime();
    });
}

void TfmDateTime::btnSetCurrentDateTimeClick()
{
    // Uses the computer's clock, not the pickers. The day is read once, so both date steps send
    // the same day even across midnight. Each step's result goes through Check, and Date is set
    // again before ConfirmDate instead of relying on the value left from SetDate.
    Framed([] {
        TDriver &d = Driver();
        const QDate today = QDate::currentDate();
        d.setDate(DateValue(today));
        Check(d.SetDate());
        d.setDate(DateValue(today));
        Check(d.ConfirmDate());
        // The time is read only after both date steps, so it is as fresh as possible when SetTime
        // runs.
        d.setTime(TimeValue(CurrentTime()));
        Check(d.SetTime());
    });
}

#pragma once

#include "untPages.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

class QDateEdit;
class QLabel;
class QPushButton;
class QTimeEdit;
class QTimer;

// "Дата и время": sets the device's date (set, then confirm) and time, from the pickers or from
// the computer's clock, which the page keeps showing.
class TfmDateTime : public TPage
{
    Q_OBJECT
public:
    explicit TfmDateTime(QWidget *AOwner = nullptr);

    QDateEdit *dtpDate = nullptr;
    QTimeEdit *dtpTime = nullptr;
    QLabel *lblDateTime = nullptr;
    QTimer *Timer = nullptr;
    QPushButton *btnCurrentDate = nullptr;
    QPushButton *btnSetDate = nullptr;
    QPushButton *btnConfirmDate = nullptr;
    QPushButton *btnCurrentTime = nullptr;
    QPushButton *btnSetTime = nullptr;
    QPushButton *btnSetCurrentDateTime = nullptr;

    void btnCurrentDateClick();
    void btnSetDateClick();
    void btnConfirmDateClick();
    void btnCurrentTimeClick();
    void btnSetTimeClick();
    void btnSetCurrentDateTimeClick();
    void TimerTimer();

    // The driver's Date and Time values: the day at midnight, the time of day on the driver's
    // day zero (30.12.1899).
    static QDateTime DateValue(const QDate &Date);
    static QDateTime TimeValue(const QTime &Time);
    // The computer's date and time as the page shows them: the short date, two blanks, the time.
    static QString DateTimeText(const QDateTime &Value);
};

#pragma once

#include "untPages.h"

#include <QByteArray>
#include <QString>

class QComboBox;
class QLineEdit;
class QPushButton;

// "Расширенное": service switches of the cash register (fields of its service table 10) and raw
// service commands, two of which answer the board's firmware version and the fiscal storage's
// support of the ОСУ function.
class TfmExtendedService : public TPage
{
    Q_OBJECT
public:
    explicit TfmExtendedService(QWidget *AOwner = nullptr);

    QComboBox *cbLogSettings = nullptr;
    QLineEdit *edtFwVersion = nullptr;
    QLineEdit *edtOSUSupport = nullptr;

    QPushButton *btnNarrowTape = nullptr;
    QPushButton *btnWideTape = nullptr;
    QPushButton *btnFNTimeout2 = nullptr;
    QPushButton *btnFNTimeout30 = nullptr;
    QPushButton *btnLowerPaperSensor = nullptr;
    QPushButton *btnRestorePaperSensor = nullptr;
    QPushButton *btnFNBugWorkaroundOn = nullptr;
    QPushButton *btnFNBugWorkaroundOff = nullptr;
    QPushButton *btnWriteLogSettings = nullptr;
    QPushButton *btnDFUMode = nullptr;
    QPushButton *btnFormatSD = nullptr;
    QPushButton *btnSetLastFDDate = nullptr;
    QPushButton *btnEnable100Mbit = nullptr;
    QPushButton *btnDisable100Mbit = nullptr;
    QPushButton *btnFwVersion = nullptr;
    QPushButton *btnOSUSupport = nullptr;

    // Writes Value into field Field of row 1 of table Table with the service password; the
    // driver's password is the user's again afterwards, after a failure too.
    void SetServiceTableValue(int Table, int Field, int Value);

    // The service table and the password its fields are written with.
    static constexpr int ServiceTable = 10;
    static constexpr int ServicePassword = 31415926;
    // The value of "Установить дату последнего ФД", after FE E2, little-endian.
    static constexpr quint32 LastFDDateValue = 57;

    // The raw commands of the page's buttons.
    static QByteArray Command(quint8 Code, quint8 B2 = 0, quint8 B3 = 0, quint8 B4 = 0, quint8 B5 = 0);
    static QByteArray LastFDDateCommand();
    // The text after the answer's first two bytes, without blanks and control characters around it.
    static QString FwVersionFromAnswer(const QByteArray &Answer);
    // The value after the answer's first two bytes, little-endian (0 without one).
    static qint64 OSUValueFromAnswer(const QByteArray &Answer);
    static QString OsuSupportValueToString(qint64 Value);

private:
    // Sends the command; a failure ends the handler.
    QByteArray Send(const QByteArray &Command);
    void SendClick(const QByteArray &Command);
};

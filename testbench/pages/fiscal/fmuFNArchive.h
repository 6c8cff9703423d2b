#pragma once

#include "untPageHelpers.h"

#include "untPages.h"

#include <QByteArray>
#include <QString>

class QCheckBox;
class QFileDialog;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class TFNNotificationArchive;
class TLongWork;

// "Архив ФН": reads a range of documents from the fiscal storage's archive and has the driver
// save them to a report file; reads the marking notifications into a notification archive file
// and then confirms each one as read. Both jobs run with a progress bar and "Прервать".
class TfmFNArchive : public TPage
{
    Q_OBJECT
public:
    explicit TfmFNArchive(QWidget *AOwner = nullptr);

    QSpinBox *seFirstDocumentNumber = nullptr;
    QSpinBox *seLastDocumentNumber = nullptr;
    QPushButton *btnReadLastDoc = nullptr;
    QCheckBox *chkIncludeMarkingOnly = nullptr;
    QPushButton *btnReadFNArchive = nullptr;
    QProgressBar *Progress = nullptr;
    QLabel *lblPercent = nullptr;
    QPushButton *btnStop = nullptr;
    QLineEdit *edtFirstNotification = nullptr;
    QLineEdit *edtNotificationCount = nullptr;
    QCheckBox *chkDownloadAll = nullptr;
    QPushButton *btnGetNotificationCount = nullptr;
    QPushButton *btnSaveNotifications = nullptr;
    TLazyDialog<QFileDialog> SaveDialog;
    TLazyDialog<QFileDialog> dlgSaveNotifications;

    void btnReadLastDocClick();
    void btnReadFNArchiveClick();
    void btnGetNotificationCountClick();
    void btnSaveNotificationsClick();
    void UpdateForm();
    void UpdatePage() override;

    // "Arc_<serial, 16 digits>_<first, 2 digits>_<last, 2 digits>"; a serial number that is not
    // a number raises the conversion error.
    static QString GetDefaultFileName(const QString &Serial, int First, int Last);
    // Part·100/Whole rounded to the nearest integer (a half to the even one), with "%".
    static QString PercentText(qint64 Part, qint64 Whole);
    // The chosen name with the filter's extension, unless it already ends with it.
    static QString ArchiveFileName(const QString &Chosen, int FilterIndex);
    // The fiscal document format version byte of the connected model.
    int GetFFDVersion();

    // Reads the notifications into Archive: all of them, or Count from number First.
    void ReadNotifications(TLongWork &Work, TFNNotificationArchive &Archive, int First, int Count, bool DownloadAll);
    // One whole notification; false at the end of the notifications (an incomplete one is
    // dropped). A block that brings no data before the notification is whole raises.
    bool ReadNotification(int &Number, QByteArray &Data);

    static QString ProgramName();

private:
    void StepProgress();
    void CheckStop();
    void ShowMessage(const QString &Text);
};

/*
 * Runs two export jobs from the fiscal storage, each started from its own group. The first reads
 * the document archive item by item into the driver, which then saves it to a .crpt or .txt file.
 * The second reads marking notifications into a TFNNotificationArchive, saves it to a file and
 * then confirms each notification back. Both run inside LongWork with btnStop, share the progress
 * bar and percent label, and clear the stop flag before their loop. The archive job stops by
 * throwing EAbort, the notification job through CheckStop with an Exception carrying
 * StoppedMessage.
 */
#include "fmuFNArchive.h"

#include "ExceptionGuard.h"
#include "Exceptions.h"
#include "LangUtils.h"
#include "VersionInfo.h"
#include "untDriver.h"
#include "untNotificationRead.h"
#include "untFNNotificationArchive.h"
#include "untLongWork.h"
#include "untPageHelpers.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <limits>

namespace {

// No more notifications to read.
constexpr int NoMoreData = 8;

// Index 0 matches the first save filter and archive type 0; index 1 matches the .txt filter and
// type 1.
const QString ArchiveExtensions[] = {QStringLiteral(".crpt"), QStringLiteral(".txt")};

const QString StoppedMessage = QStringLiteral("Прервано пользователем");
const QString SavedMessage = QStringLiteral("Файл успешно сохранен");

} // namespace

TfmFNArchive::TfmFNArchive(QWidget *AOwner) : TPage(AOwner)
{
    setObjectName(QStringLiteral("fmFNArchive"));
    setWindowTitle(GetRes("Архив ФН"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    // The archive for the marking operator.
    auto *gbArchive = new QGroupBox(GetRes("Выгрузка архива ФН (для ЦРПТ)"), this);
    gbArchive->setObjectName(QStringLiteral("gbArchive"));
    layout->addWidget(gbArchive);
    auto *archiveGrid = new QGridLayout(gbArchive);
    auto makeSpin = [&](const char *name, const QString &caption, int row) {
        auto *spin = new QSpinBox(gbArchive);
        spin->setObjectName(QLatin1String(name));
        // Document numbers start at 1, so neither spin box can be set to zero or below.
        spin->setRange(1, std::numeric_limits<int>::max());
        spin->setValue(1);
        // Wide enough for the largest number, no wider.
        spin->setMaximumWidth(spin->fontMetrics().horizontalAdvance(QStringLiteral("2147483647")) + 36);
        auto *label = new QLabel(caption, gbArchive);
        label->setBuddy(spin);
        archiveGrid->addWidget(label, row, 0);
        archiveGrid->addWidget(spin, row, 1);
        return spin;
    };
    seFirstDocumentNumber = makeSpin("seFirstDocumentNumber", GetRes("Номер первого ФД:"), 0);
    seLastDocumentNumber = makeSpin("seLastDocumentNumber", GetRes("Номер последнего ФД:"), 1);
    btnReadLastDoc = new QPushButton(GetRes("Прочитать номер последнего ФД"), gbArchive);
    btnReadLastDoc->setObjectName(QStringLiteral("btnReadLastDoc"));
    btnReadLastDoc->setToolTip(QStringLiteral("FNGetStatus"));
    // Placed on the row of the spin box it fills.
    archiveGrid->addWidget(btnReadLastDoc, 1, 2);
    chkIncludeMarkingOnly = new QCheckBox(GetRes("Включать только чеки с тегом 1162"), gbArchive);
    chkIncludeMarkingOnly->setObjectName(QStringLiteral("chkIncludeMarkingOnly"));
    archiveGrid->addWidget(chkIncludeMarkingOnly, 2, 0, 1, 3);
    btnReadFNArchive = new QPushButton(GetRes("Прочитать и сохранить архив ФН в файл..."), gbArchive);
    btnReadFNArchive->setObjectName(QStringLiteral("btnReadFNArchive"));
    archiveGrid->addWidget(btnReadFNArchive, 3, 0, 1, 2);
    archiveGrid->setColumnStretch(3, 1);

    // The marking notifications.
    auto *gbNotifications = new QGroupBox(GetRes("Отчет о реализации маркированного товара (ФФД 1.2)"), this);
    gbNotifications->setObjectName(QStringLiteral("gbNotifications"));
    layout->addWidget(gbNotifications);
    auto *notificationGrid = new QGridLayout(gbNotifications);
    auto makeEdit = [&](const char *name, const QString &caption, int row) {
        auto *edit = new QLineEdit(QStringLiteral("1"), gbNotifications);
        edit->setObjectName(QLatin1String(name));
        edit->setMaxLength(25);
        auto *label = new QLabel(caption, gbNotifications);
        label->setBuddy(edit);
        notificationGrid->addWidget(label, row, 0);
        notificationGrid->addWidget(edit, row, 1);
        return edit;
    };
    edtFirstNotification = makeEdit("edtFirstNotification", GetRes("Номер первого увед.:"), 0);
    edtNotificationCount = makeEdit("edtNotificationCount", GetRes("Кол-во уведомлений:"), 1);
    btnGetNotificationCount = new QPushButton(GetRes("Запросить кол-во уведомлений"), gbNotifications);
    btnGetNotificationCount->setObjectName(QStringLiteral("btnGetNotificationCount"));
    btnGetNotificationCount->setToolTip(QStringLiteral("FNBeginReadNotifications"));
    notificationGrid->addWidget(btnGetNotificationCount, 1, 2);
    chkDownloadAll = new QCheckBox(GetRes("Выгрузить все уведомления"), gbNotifications);
    chkDownloadAll->setObjectName(QStringLiteral("chkDownloadAll"));
    chkDownloadAll->setChecked(true);
    notificationGrid->addWidget(chkDownloadAll, 2, 0, 1, 3);
    btnSaveNotifications = new QPushButton(GetRes("Выгрузить уведомления в файл..."), gbNotifications);
    btnSaveNotifications->setObjectName(QStringLiteral("btnSaveNotifications"));
    notificationGrid->addWidget(btnSaveNotifications, 3, 0, 1, 2);
    notificationGrid->setColumnStretch(3, 1);

    // Progress of either job.
    auto *progressRow = new QHBoxLayout;
    layout->addLayout(progressRow);
    Progress = new QProgressBar(this);
    Progress->setObjectName(QStringLiteral("Progress"));
    Progress->setTextVisible(false);
    Progress->setRange(0, 100);
    Progress->setValue(0);
    lblPercent = new QLabel(QStringLiteral("0%"), this);
    lblPercent->setObjectName(QStringLiteral("lblPercent"));
    // Wide enough for 100%, so the row does not shift as the text grows.
    lblPercent->setMinimumWidth(lblPercent->fontMetrics().horizontalAdvance(QStringLiteral("100%")));
    btnStop = new QPushButton(GetRes("Прервать"), this);
    btnStop->setObjectName(QStringLiteral("btnStop"));
    btnStop->setEnabled(false);
    progressRow->addWidget(Progress, 1);
    progressRow->addWidget(lblPercent);
    progressRow->addWidget(btnStop);
    layout->addStretch(1);

    connect(btnReadLastDoc, &QPushButton::clicked, this, guarded(this, &TfmFNArchive::btnReadLastDocClick));
    connect(btnReadFNArchive, &QPushButton::clicked, this, guarded(this, &TfmFNArchive::btnReadFNArchiveClick));
    connect(btnGetNotificationCount, &QPushButton::clicked, this,
            guarded(this, &TfmFNArchive::btnGetNotificationCountClick));
    connect(btnSaveNotifications, &QPushButton::clicked, this,
            guarded(this, &TfmFNArchive::btnSaveNotificationsClick));
    // Only the check box needs UpdateForm; the edits keep their text while disabled.
    connect(chkDownloadAll, &QCheckBox::clicked, this, [this] { UpdateForm(); });

    // Stores a function that builds the dialog. Its two filters share one caption and differ only
    // by pattern, and their order is what ArchiveFileName and setFNArchiveType rely on.
    SaveDialog = [this] {
        auto *d = new QFileDialog(this);
        d->setObjectName(QStringLiteral("SaveDialog"));
        d->setAcceptMode(QFileDialog::AcceptSave);
        d->setFileMode(QFileDialog::AnyFile);
        d->setNameFilters({GetRes("Отчет о считывании ФД (*.crpt)"), GetRes("Отчет о считывании ФД (*.txt)")});
        return d;
    };

    // The default suffix adds crpt2 when the chosen name has no suffix.
    dlgSaveNotifications = [this] {
        auto *d = new QFileDialog(this);
        d->setObjectName(QStringLiteral("dlgSaveNotifications"));
        d->setAcceptMode(QFileDialog::AcceptSave);
        d->setFileMode(QFileDialog::AnyFile);
        d->setDefaultSuffix(QStringLiteral("crpt2"));
        return d;
    };

    UpdateForm();
}

void TfmFNArchive::UpdatePage()
{
    UpdateForm();
}

void TfmFNArchive::UpdateForm()
{
    const bool some = !chkDownloadAll->isChecked();
    edtFirstNotification->setEnabled(some);
    edtNotificationCount->setEnabled(some);
}

// Helpers ---------------------------------------------------------------------------------------

QString TfmFNArchive::GetDefaultFileName(const QString &Serial, int First, int Last)
{
    // Serial ' 123 ' with First 1 and Last 5 gives Arc_0000000000000123_01_05. A number wider than
    // its width is kept whole, and a negative one keeps its sign before the padded digits.
    const qint64 serial = StrToInt64(Serial.trimmed());
    auto digits = [](qint64 value, int width) {
        const QString text = QString::number(value < 0 ? -value : value).rightJustified(width, QLatin1Char('0'));
        return value < 0 ? QLatin1Char('-') + text : text;
    };
    return QStringLiteral("Arc_") + digits(serial, 16) + QLatin1Char('_') + digits(First, 2) + QLatin1Char('_')
           + digits(Last, 2);
}

QString TfmFNArchive::PercentText(qint64 Part, qint64 Whole)
{
    // A zero or negative whole gives 0% instead of dividing by zero.
    if (Whole <= 0)
        return QStringLiteral("0%");
    // Rounds half to even: 1 of 8 is 12.5 and gives 12%, 3 of 8 is 37.5 and gives 38%, and 2 of 3
    // is 66.67 and gives 67%.
    const qint64 scaled = Part * 100;
    qint64 quotient = scaled / Whole;
    const qint64 twice = (scaled % Whole) * 2;
    if (twice > Whole || (twice == Whole && (quotient % 2) != 0))
        ++quotient;
    return QString::number(quotient) + QLatin1Char('%');
}

QString TfmFNArchive::ArchiveFileName(const QString &Chosen, int FilterIndex)
{
    // Any index other than 1, including -1 when the filter is not found, picks .crpt. A name that
    // already ends with the extension in any letter case is kept, so 'a.TXT' with the .txt filter
    // stays as it is.
    const QString &extension = ArchiveExtensions[FilterIndex == 1 ? 1 : 0];
    if (Chosen.endsWith(extension, Qt::CaseInsensitive))
        return Chosen;
    return Chosen + extension;
}

int TfmFNArchive::GetFFDVersion()
{
    TDriver &d = Driver();
    const int model = d.GetModelID();
    int value = 0;
    // The table field read depends on the model; only the low byte of the value is returned.
    if (model == 19)
        value = d.ReadTableInt(10, 1, 4);
    else if (d.IsModelType2() && model != 37)
        value = d.ReadTableInt(10, 1, 29);
    else
        value = d.ReadTableInt(17, 1, 17);
    return value & 0xFF;
}

QString TfmFNArchive::ProgramName()
{
    return QStringLiteral("Morvantel: Velmo ") + GetFileVersionInfoStr();
}

void TfmFNArchive::ShowMessage(const QString &Text)
{
    // Modal, and titled with the application's display name.
    QMessageBox box(QMessageBox::Information, QApplication::applicationDisplayName(), Text, QMessageBox::Ok, this);
    box.setObjectName(QStringLiteral("msgInfo"));
    box.exec();
}

void TfmFNArchive::StepProgress()
{
    Progress->setValue(Progress->value() + 1);
    // With a zero maximum the label keeps its previous text.
    if (Progress->maximum() > 0)
        lblPercent->setText(PercentText(Progress->value(), Progress->maximum()));
}

// The notification job tells the user it was stopped.
void TfmFNArchive::CheckStop()
{
    if (StopRequested())
        throw Exception(StoppedMessage);
}

// Handlers --------------------------------------------------------------------------------------

void TfmFNArchive::btnReadLastDocClick()
{
    Framed([this] {
        TDriver &d = Driver();
        Check(d.FNGetStatus());
        // QSpinBox clamps the value to its range, so a reported 0 shows as 1.
        seLastDocumentNumber->setValue(d.DocumentNumber());
    });
}

void TfmFNArchive::btnReadFNArchiveClick()
{
    LongWork(this, nullptr, btnStop, [this](TLongWork &work) {
        TDriver &d = Driver();
        // The status is read first so that SerialNumber is current for the default file name.
        Check(d.FNGetStatus());
        const int first = seFirstDocumentNumber->value();
        const int last = seLastDocumentNumber->value();
        SaveDialog->selectFile(GetDefaultFileName(d.SerialNumber(), first, last));
        // Cancelling ends the job with nothing read. The range is checked only after a file has
        // been chosen.
        if (SaveDialog->exec() != QDialog::Accepted || SaveDialog->selectedFiles().isEmpty())
            return;
        if (last < first)
            throw Exception(QStringLiteral("Номер последнего документа не может быть меньше номера первого документа"));
        // indexOf gives -1 when the selected filter is not in the list, and ArchiveFileName maps
        // that to .crpt.
        const int filterIndex = SaveDialog->nameFilters().indexOf(SaveDialog->selectedNameFilter());
        const QString fileName = ArchiveFileName(SaveDialog->selectedFiles().constFirst(), filterIndex);

        // One step per document, so that the last one fills the bar.
        const qint64 count = qint64(last) - first + 1;
        lblPercent->setText(QStringLiteral("0%"));
        Progress->setRange(0, int(qMin<qint64>(count, std::numeric_limits<int>::max())));
        Progress->setValue(0);
        // The device is reset and the archive read begun before any item is requested.
        Check(d.ResetECR());
        Check(d.FNBeginReadArchive());
        // Cleared here so that a stop pressed before this point does not end the loop at once.
        ClearStopFlag();
        for (qint64 number = first; number <= last; ++number) {
            if (StopRequested())
                throw EAbort();
            d.setDocumentNumber(int(number));
            work.Check(d.FNReadArchiveItem());
            // For number 5 of the range 3 to 7, the bar shows 3 of 5 and the label shows 60%.
            Progress->setValue(int(qMin<qint64>(number - first + 1, Progress->maximum())));
            lblPercent->setText(PercentText(number - first + 1, count));
            work.Step();
        }
        // Only after every item is read are the file name, format and marking filter set and the
        // archive saved.
        d.setFileName(fileName);
        d.setFNArchiveType(filterIndex == 1 ? 1 : 0);
        d.setMarkingOnly(chkIncludeMarkingOnly->isChecked());
        Check(d.FNSaveArchive());
        ShowMessage(SavedMessage);
    });
}

void TfmFNArchive::btnGetNotificationCountClick()
{
    Framed([this] {
        TDriver &d = Driver();
        Check(d.FNBeginReadNotifications());
        edtFirstNotification->setText(QString::number(d.NotificationNumber()));
        edtNotificationCount->setText(QString::number(d.NotificationCount()));
    });
}

bool TfmFNArchive::ReadNotification(int &Number, QByteArray &Data)
{
    // Returns what ReadWholeNotification returns; the loop in ReadNotifications ends when that is
    // false.
    return ReadWholeNotification(Driver(), Number, Data);
}

void TfmFNArchive::ReadNotifications(TLongWork &Work, TFNNotificationArchive &Archive, int First, int Count, bool DownloadAll)
{
    TDriver &d = Driver();
    lblPercent->setText(QStringLiteral("0%"));
    Progress->setValue(0);
    ClearStopFlag();
    Check(d.FNBeginReadNotifications());
    Progress->setMinimum(0);
    qint64 count = Count;
    // In a partial request, numbers below the storage's first notification are taken off the
    // count: First 3, Count 5 and a first stored notification of 6 give 2.
    if (DownloadAll)
        count = d.NotificationCount();
    else if (First < d.NotificationNumber())
        count = count + First - d.NotificationNumber();
    // Nothing asked for takes nothing, never the whole storage.
    if (count <= 0)
        return;
    // Reading fills the first half of the bar, confirming the second.
    Progress->setMaximum(int(qMin<qint64>(count * 2, std::numeric_limits<int>::max())));

    // Reading starts at the storage's first notification; those below First are read but skipped,
    // without a stop check.
    int number = d.NotificationNumber();
    QByteArray data;
    while (ReadNotification(number, data)) {
        if (!DownloadAll && number < First)
            continue;
        Archive.Add(number, data);
        StepProgress();
        // Ends once count notifications are kept; the stop check and event processing run only
        // after a kept one.
        if (Archive.Notifications().GetCount() >= count)
            break;
        CheckStop();
        Work.ProcessEvents();
    }
}

void TfmFNArchive::btnSaveNotificationsClick()
{
    // Locked like a long loop, but a stop is reported as a message rather than silently.
    LongWork(this, nullptr, btnStop, [this](TLongWork &work) {
        TDriver &d = Driver();
        const bool all = chkDownloadAll->isChecked();
        // The edits count only when not all notifications are taken.
        const int first = all ? 0 : StrToInt(edtFirstNotification->text());
        const int count = all ? 0 : StrToInt(edtNotificationCount->text());
        // Both values are read from the device's table as Latin-1 bytes and passed to the archive
        // with the program name and format version.
        const QByteArray serial = d.ReadTableStr(18, 1, 4).toLatin1();
        const int version = GetFFDVersion();
        const QByteArray rnm = d.ReadTableStr(18, 1, 3).toLatin1();
        TFNNotificationArchive archive(ProgramName(), rnm, serial, version);
        ReadNotifications(work, archive, first, count, all);
        const TNotifications &list = archive.Notifications();
        // With nothing read, no dialog is shown and nothing is confirmed.
        if (list.GetCount() == 0)
            return;

        // The default name joins the serial, the first number and the last number with
        // underscores: serial S with notifications 6 to 7 gives S_6_7, and the dialog adds crpt2.
        dlgSaveNotifications->selectFile(QString::fromLatin1(serial) + QLatin1Char('_')
                                         + QString::number(list.GetItem(0)->Number()) + QLatin1Char('_')
                                         + QString::number(list.GetItem(list.GetCount() - 1)->Number()));
        if (dlgSaveNotifications->exec() != QDialog::Accepted || dlgSaveNotifications->selectedFiles().isEmpty())
            return;
        // The file is written before any confirmation, so a stop or failure while confirming
        // leaves the file saved and the earlier notifications confirmed.
        archive.SaveToFile(dlgSaveNotifications->selectedFiles().constFirst());

        for (int i = 0; i < list.GetCount(); ++i) {
            const TNotification *notification = list.GetItem(i);
            // Each confirmation sends the notification's number and its CRC as kept in the
            // archive, and each one fills a step of the bar's second half.
            d.setNotificationNumber(notification->Number());
            d.setCheckSum(notification->GetCRC());
            Check(d.FNConfirmNotificationRead());
            StepProgress();
            CheckStop();
            work.ProcessEvents();
        }
        ShowMessage(SavedMessage);
    });
}

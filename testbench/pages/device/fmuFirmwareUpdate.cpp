/*
 * A firmware update page. The start handler runs safety checks in order: the connection type, then
 * the fiscal storage version, then the ECR mode. Each check can show a warning, and Cancel on any
 * warning ends the handler. After the checks it passes the method and file to the driver and
 * starts UpdateFirmware. A started update is followed by a timer. Each tick shows the driver's
 * status and stops the timer when the status leaves 1 or when UpdateTimeoutMs has passed since
 * FSinceStart was started.
 */
#include "fmuFirmwareUpdate.h"

#include "Exceptions.h"
#include "LangUtils.h"
#include "untDriver.h"
#include "untPageHelpers.h"
#include "untServicePages.h"

#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Used as the length limit of both the file name edit and the status edit.
constexpr int MaxFileNameLength = 100;
// Connections that cannot carry a DFU update: none (0) and the one through the peripheral
// board (3), whose table 14 tells whether a memory card is fitted.
constexpr int PortNone = 0;
constexpr int PortPeripheral = 3;
// The ECRMode that passes the last check without the "Смена не закрыта" warning.
constexpr int ModeSessionClosed = 4;

} // namespace

QFileDialog *NewFirmwareOpenDialog(QWidget *Owner)
{
    // A new dialog each call, owned by Owner.
    auto *dialog = new QFileDialog(Owner);
    dialog->setObjectName(QStringLiteral("OpenDialog"));
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setDefaultSuffix(QStringLiteral("bin"));
    // The first filter, *.bin, is the one selected when the dialog opens.
    dialog->setNameFilters({QStringLiteral("*.bin"), QStringLiteral("*.*")});
    return dialog;
}

TfmFirmwareUpdate::TfmFirmwareUpdate(QWidget *AOwner) : TPage(AOwner)
{
    setObjectName(QStringLiteral("fmFirmwareUpdate"));
    setWindowTitle(GetRes("Прошивка"));

    auto *layout = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    layout->addLayout(grid);

    cbUpdateMethod = new QComboBox(this);
    cbUpdateMethod->setObjectName(QStringLiteral("cbUpdateMethod"));
    cbUpdateMethod->addItems({GetRes("DFU (подключение по USB)"), GetRes("XMODEM (подключение по RS-232)")});
    cbUpdateMethod->setCurrentIndex(0);
    AddCaptioned(grid, GetRes("Метод обновления прошивки:"), cbUpdateMethod);

    auto *fileRow = new QHBoxLayout;
    edtFileName = new QLineEdit(this);
    edtFileName->setObjectName(QStringLiteral("edtFileName"));
    edtFileName->setMaxLength(MaxFileNameLength);
    btnOpenFile = CreateButton(this, "btnOpenFile", QStringLiteral("..."), GetRes("Выбрать файл прошивки"),
                               &TfmFirmwareUpdate::btnOpenFileClick);
    // Wide enough for "..." plus 24 pixels of padding, so the file name edit takes the rest of the
    // row.
    btnOpenFile->setMaximumWidth(btnOpenFile->fontMetrics().horizontalAdvance(QStringLiteral("...")) + 24);
    fileRow->addWidget(edtFileName, 1);
    fileRow->addWidget(btnOpenFile);
    auto *fileHolder = new QWidget(this);
    fileHolder->setLayout(fileRow);
    // Zero margins keep the edit and button in line with the other rows of the grid.
    fileRow->setContentsMargins(0, 0, 0, 0);
    AddCaptioned(grid, GetRes("Файл прошивки:"), fileHolder);

    edtFWUpdateStatus = CreateCaptionedEdit(this, grid, "edtFWUpdateStatus", GetRes("Состояние обновления:"),
                                            QString(), MaxFileNameLength);
    edtFWUpdateStatus->setReadOnly(true);
    grid->setColumnStretch(1, 1);

    btnStart = CreateButton(this, "btnStart", GetRes("Начать обновление прошивки"),
                            QStringLiteral("GetECRStatus, ReadTable, FNGetVersion, UpdateFirmware"),
                            &TfmFirmwareUpdate::btnStartClick);
    btnCancel = CreateButton(this, "btnCancel", GetRes("Прервать обновление прошивки"),
                             QStringLiteral("CancelFirmwareUpdate"), &TfmFirmwareUpdate::btnCancelClick);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnStart);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);
    layout->addStretch(1);

    // OpenDialog gets a function that builds the dialog with this page as its owner.
    OpenDialog = [this] { return NewFirmwareOpenDialog(this); };

    Timer = new QTimer(this);
    Timer->setObjectName(QStringLiteral("Timer"));
    Timer->setInterval(TimerIntervalMs);
    connect(Timer, &QTimer::timeout, this, guarded(this, &TfmFirmwareUpdate::TimerTimer));
}

bool TfmFirmwareUpdate::IsFNCompatibleToFFD12(const QString &Version)
{
    // Plain substring tests, case sensitive. For example, "FN 1.2" does not match, so that version
    // would bring the warning.
    return Version.contains(QStringLiteral("fn 1.2")) || Version.contains(QStringLiteral("fn_v_1_2"));
}

bool TfmFirmwareUpdate::Confirm(const QString &Text)
{
    QMessageBox box(QMessageBox::Warning, GetRes("Внимание!"), Text, QMessageBox::Ok | QMessageBox::Cancel, this);
    // Cancel is the default, so pressing Enter does not start the update.
    box.setDefaultButton(QMessageBox::Cancel);
    return box.exec() == QMessageBox::Ok;
}

void TfmFirmwareUpdate::btnOpenFileClick()
{
    OpenDialog->selectFile(edtFileName->text());
    // The edit is changed only when a file was accepted. Cancel keeps the old name.
    if (OpenDialog->exec() == QDialog::Accepted && !OpenDialog->selectedFiles().isEmpty())
        edtFileName->setText(OpenDialog->selectedFiles().constFirst());
}

void TfmFirmwareUpdate::btnStartClick()
{
    Framed([this] {
        TDriver &d = Driver();
        // A negative code is a failed link and ends here; a positive one only skips the check.
        int result = d.GetECRStatus();
        if (result < 0)
            Check(result);
        // The port checks run only when the status was read without error.
        if (result == 0) {
            const int port = d.PortNumber();
            if (port == PortNone) {
                if (!Confirm(GetRes("Данный тип подключения не поддерживает прошивку по dfu.\n"
                                    "Выберите xmodem или подключите аппарат по USB.\n"
                                    "Все равно продолжить?")))
                    return;
            } else if (port == PortPeripheral) {
                d.setTableNumber(14);
                d.setRowNumber(1);
                d.setFieldNumber(1);
                result = d.ReadTable();
                if (result < 0)
                    Check(result);
                // A positive ReadTable result or a nonzero field value gives the first warning
                // text. A zero value gives the second.
                if (result > 0 || d.ValueOfFieldInteger() != 0) {
                    if (!Confirm(GetRes("Данный тип подключения не поддерживает прошивку по dfu.\n"
                                        "Следует подключиться к УМ напрямую по MicroUSB\n"
                                        "или установите карту памяти\n"
                                        "и прошейте через меню \"10. Сервис - SD-Карта\".\n"
                                        "Все равно продолжить?")))
                        return;
                } else if (!Confirm(GetRes("Данный тип подключения не поддерживает прошивку по dfu.\n"
                                           "Прошейте через меню \"10. Сервис - SD-Карта\n"
                                           "или подключите напрямую к УМ кабель MicroUSB\n"
                                           "Все равно продолжить?"))) {
                    return;
                }
            }
        }

        // A positive result skips the version check. The update still goes on.
        result = d.FNGetVersion();
        if (result < 0)
            Check(result);
        if (result == 0 && !IsFNCompatibleToFFD12(d.FNSoftVersion())) {
            if (!Confirm(GetRes("Установленная в ККТ версия ФН скорее всего\n"
                                "несовместима c прошивкой для ФФД 1.2.\n"
                                "Если вы пытаетесь установить прошивку \n"
                                "для ФФД 1.2, то это может привести к \n"
                                "блокировке ККТ.\n"
                                "Вы уверены, что хотите продолжить?")))
                return;
        }

        // The status is read again, so ECRMode comes from this call.
        result = d.GetECRStatus();
        if (result < 0)
            Check(result);
        if (result == 0 && d.ECRMode() != ModeSessionClosed) {
            if (!Confirm(GetRes("Смена не закрыта. Продолжить?")))
                return;
        }

        // The combo index is passed on as the method: 0 for the DFU item, 1 for the XMODEM item,
        // in list order.
        d.setUpdateFirmwareMethod(cbUpdateMethod->currentIndex());
        d.setFileName(edtFileName->text());
        // The result goes to the information panel; only a started update is followed.
        if (d.UpdateFirmware() == 0) {
            // The elapsed timer starts before the poll timer, so the timeout is measured from the
            // start of the update.
            FSinceStart.start();
            Timer->start();
        }
    });
}

void TfmFirmwareUpdate::btnCancelClick()
{
    Framed([] { Driver().CancelFirmwareUpdate(); });
}

void TfmFirmwareUpdate::TimerTimer()
{
    // A tick that comes while another page's loop or worker uses the driver is skipped: its
    // events run between two of that page's calls, or on another thread.
    if (DriverBusyElsewhere())
        return;
    TDriver &d = Driver();
    // Status 1 keeps polling, and any other value stops it. The status text shows both the number
    // and the driver's message, e.g. "1, ...".
    const int status = d.UpdateFirmwareStatus();
    edtFWUpdateStatus->setText(QStringLiteral("%1, %2").arg(status).arg(d.UpdateFirmwareStatusMessage()));
    if (status != 1) {
        Timer->stop();
    } else if (FSinceStart.hasExpired(UpdateTimeoutMs)) {
        Timer->stop();
        edtFWUpdateStatus->setText(GetRes("Нет сведений о завершении обновления, опрос остановлен"));
    }
}

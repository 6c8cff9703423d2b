/*
 * Reads a memory area of the cash register chosen by device code, either one block per click or
 * all blocks in one go on a worker thread. Single reads run on the GUI thread: a dump request
 * shows the block count, and each "get data" shows the next block in the memo as hex lines. The
 * bulk load makes the same dump request, then a TNotifyThread loop calls GetData count times and
 * publishes the current block number through an atomic. A 500 ms timer polls that number into the
 * progress bar. The thread's termination step hands the bytes and any error to the page and
 * restores the buttons; view and save then work on that stored dump.
 */
#include "fmuReadDump.h"

#include "Exceptions.h"
#include "LangUtils.h"
#include "NotifyThread.h"
#include "fmuDump.h"
#include "untDriver.h"
#include "untPageHelpers.h"
#include "untServicePages.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Pairs a device code with the translatable caption the combo box shows for it.
struct DeviceItem
{
    int code;
    const char *text;
};

// Combo entries in display order; the combo item's data is the code, so the caption's hex prefix
// is only for reading.
const DeviceItem DeviceItems[] = {
    {0, N_("00h Стационарная проверка ФП")},
    {1, N_("01h Накопитель ФП1")},
    {2, N_("02h Накопитель ФП2")},
    {3, N_("03h Часы")},
    {4, N_("04h Энергонезависимая память")},
    {5, N_("05h Процессор ФП / Память программ ФП")},
    {6, N_("06h Память программ")},
    {7, N_("07h Оперативная память")},
    {8, N_("08h Образ файловой системы")},
    {9, N_("09h Образ uLinux")},
    {10, N_("0Ah Исполняемый файл ПО")},
    {134, N_("86h Память программ КЯ")},
};

// A named read-only field for values the driver reports, which the user must not edit.
QLineEdit *ReadOnlyEdit(QWidget *Owner, const char *Name)
{
    auto *edit = new QLineEdit(Owner);
    edit->setObjectName(QLatin1String(Name));
    edit->setReadOnly(true);
    return edit;
}

} // namespace

TfmReadDump::TfmReadDump(QWidget *AOwner) : TPage(AOwner)
{
    setObjectName(QStringLiteral("fmReadDump"));
    setWindowTitle(GetRes("Дамп"));

    auto *layout = new QVBoxLayout(this);
    auto *top = new QGridLayout;
    cbDeviceCode = new QComboBox(this);
    cbDeviceCode->setObjectName(QStringLiteral("cbDeviceCode"));
    AddCaptioned(top, GetRes("Устройство:"), cbDeviceCode);
    top->setColumnStretch(1, 1);
    layout->addLayout(top);

    QGridLayout *blocks = nullptr;
    layout->addWidget(CreateGroup(this, GetRes("Поблочный доступ"), blocks));
    btnDumpRequest = CreateButton(this, "btnDumpRequest", GetRes("Запрос дампа"), QStringLiteral("DampRequest"),
                                  &TfmReadDump::btnDumpRequestClick);
    edtBlockCount = ReadOnlyEdit(this, "edtBlockCount");
    btnGetData = CreateButton(this, "btnGetData", GetRes("Получить данные"), QStringLiteral("GetData"),
                              &TfmReadDump::btnGetDataClick);
    edtBlockNumber = ReadOnlyEdit(this, "edtBlockNumber");
    btnInterrupt = CreateButton(this, "btnInterrupt", GetRes("Прервать выдачу данных"),
                                QStringLiteral("InterruptDataStream"), &TfmReadDump::btnInterruptClick);
    // The memo's minimum height keeps a few hex lines visible when the page is small.
    Memo = NewResultMemo(this);
    Memo->setMinimumHeight(60);
    blocks->addWidget(new QLabel(GetRes("Количество блоков данных:"), this), 0, 0);
    blocks->addWidget(edtBlockCount, 0, 1);
    blocks->addWidget(btnDumpRequest, 0, 2);
    blocks->addWidget(new QLabel(GetRes("Номер блока данных:"), this), 1, 0);
    blocks->addWidget(edtBlockNumber, 1, 1);
    blocks->addWidget(btnGetData, 1, 2);
    // The memo takes the width of both columns, so that a line of 16 bytes shows whole.
    blocks->addWidget(new QLabel(GetRes("Блок данных:"), this), 2, 0);
    blocks->addWidget(btnInterrupt, 2, 2);
    blocks->addWidget(Memo, 3, 0, 1, 3);
    blocks->setColumnStretch(1, 1);

    QGridLayout *all = nullptr;
    layout->addWidget(CreateGroup(this, GetRes("Загрузка всех блоков"), all));
    btnLoad = CreateButton(this, "btnLoad", GetRes("Закачать данные"), QStringLiteral("DampRequest, GetData"),
                           &TfmReadDump::btnLoadClick);
    // The stop button is wired by hand to the page's StopWork override, not through CreateButton,
    // so stopping disables it at once.
    btnStop = new QPushButton(GetRes("Прервать"), this);
    btnStop->setObjectName(QStringLiteral("btnStop"));
    AddStopButton(btnStop);
    connect(btnStop, &QPushButton::clicked, this, [this] { StopWork(); });
    btnView = CreateButton(this, "btnView", GetRes("Посмотреть..."), QString(), &TfmReadDump::btnViewClick);
    btnSave = CreateButton(this, "btnSave", GetRes("Сохранить"), QString(), &TfmReadDump::btnSaveClick);
    all->addWidget(btnLoad, 0, 0);
    all->addWidget(btnStop, 0, 1);
    all->addWidget(btnView, 0, 2);
    all->addWidget(btnSave, 0, 3);
    lblCount = new QLabel(GetRes("Получено блоков:"), this);
    lblCount->setObjectName(QStringLiteral("lblCount"));
    lblCount->hide();
    Progress = new QProgressBar(this);
    Progress->setObjectName(QStringLiteral("Progress"));
    Progress->hide();
    all->addWidget(lblCount, 1, 0);
    all->addWidget(Progress, 1, 1, 1, 3);
    layout->addStretch(1);

    // The save dialog is built only on first use, through NewDumpSaveDialog.
    SaveDialog = [this] { return NewDumpSaveDialog(this); };
    Timer = new QTimer(this);
    Timer->setObjectName(QStringLiteral("Timer"));
    Timer->setInterval(TimerIntervalMs);
    connect(Timer, &QTimer::timeout, this, [this] { UpdateProgress(); });
}

TfmReadDump::~TfmReadDump()
{
    // Freeing the worker asks it to stop and waits for it; its completion step is skipped.
    TPage::StopWork();
    FThread.reset();
}

void TfmReadDump::Initialize()
{
    // Clearing first keeps a repeated Initialize from adding the entries twice; index 0 selects
    // code 0.
    cbDeviceCode->clear();
    for (const DeviceItem &item : DeviceItems)
        cbDeviceCode->addItem(GetRes(item.text), item.code);
    cbDeviceCode->setCurrentIndex(0);
}

int TfmReadDump::SelectedDeviceCode() const
{
    // With no selection, currentData() is an invalid QVariant and toInt() yields 0.
    return cbDeviceCode->currentData().toInt();
}

// For example, 20 bytes give two lines: "00 01 … 0F " with 16 pairs, then four pairs; byte 0x0a
// shows as "0A ", and each line ends with a blank.
QStringList TfmReadDump::BlockLines(const QByteArray &Block)
{
    QStringList lines;
    for (qsizetype offset = 0; offset < Block.size(); offset += 16) {
        QString line;
        for (const char byte : Block.mid(offset, 16))
            line += QString::fromLatin1(QByteArray(1, byte).toHex().toUpper()) + QLatin1Char(' ');
        lines << line;
    }
    if (lines.isEmpty())
        lines << QString();
    return lines;
}

void TfmReadDump::btnDumpRequestClick()
{
    Framed([this] {
        TDriver &d = Driver();
        d.setDeviceCode(SelectedDeviceCode());
        // A failed request clears the count, so no stale number stays next to the new device code.
        if (d.DampRequest() == 0)
            edtBlockCount->setText(QString::number(d.DataBlockNumber()));
        else
            edtBlockCount->clear();
    });
}

void TfmReadDump::btnGetDataClick()
{
    Framed(Memo, [this] {
        TDriver &d = Driver();
        // On failure the block number is cleared and the memo keeps its last text.
        if (d.GetData() != 0) {
            edtBlockNumber->clear();
            return;
        }
        edtBlockNumber->setText(QString::number(d.DataBlockNumber()));
        Memo->setPlainText(BlockLines(d.DataBlock()).join(QLatin1Char('\n')));
    });
}

void TfmReadDump::btnInterruptClick()
{
    Framed([] { Driver().InterruptDataStream(); });
}

void TfmReadDump::btnLoadClick()
{
    // The reading worker does not start while another page's loop or call uses the driver.
    if (DriverBusyElsewhere())
        throw EAbort();
    // The buttons go off before any driver call; on a failed request or an exception they come
    // back here, and on success only OnCompleted turns them back on.
    EnableButtons(false);
    try {
        TDriver &d = Driver();
        d.setDeviceCode(SelectedDeviceCode());
        if (d.DampRequest() != 0) {
            EnableButtons(true);
            return;
        }
        FCount = d.DataBlockNumber();
        ReadData();
    } catch (...) {
        EnableButtons(true);
        throw;
    }
}

void TfmReadDump::ReadData()
{
    FDump.clear();
    FResultCode = 0;
    FResultCodeDescription.clear();
    ClearStopFlag();
    FBlockNumber = 0;
    // The range is at least 0..1, because a 0..0 range makes QProgressBar show a busy indicator
    // when the device reports no blocks.
    Progress->setRange(0, std::max(FCount, 1));
    Progress->setValue(0);
    Progress->show();
    lblCount->setText(GetRes("Получено блоков:"));
    lblCount->show();

    // Any previous worker is freed before a new one starts.
    FThread.reset();
    // The count is copied so that the worker's loop bound does not depend on FCount later.
    const int count = FCount;
    // The worker keeps its bytes and result to itself; the termination step, on this thread,
    // hands them to the page.
    auto dump = std::make_shared<QByteArray>();
    auto result = std::make_shared<std::pair<int, QString>>(0, QString());
    FThread = TNotifyThread::CreateThread([this, count, dump, result](TNotifyThread *) {
        TDriver &d = Driver();
        // The loop ends after count blocks, on a stop request or at the first failed GetData; with
        // count 0 it does not run at all.
        for (int i = 1; i <= count && !StopRequested(); ++i) {
            if (d.GetData() != 0) {
                *result = {d.ResultCode(), d.ResultCodeDescription()};
                break;
            }
            dump->append(d.DataBlock());
            FBlockNumber = i;
        }
        // The stream is closed after a full read or a stop, but not after a driver error.
        if (result->first == 0)
            d.InterruptDataStream();
    });
    FThread->setOnTerminate([this, dump, result](TNotifyThread *) {
        FDump = *dump;
        FResultCode = result->first;
        FResultCodeDescription = result->second;
        OnCompleted();
    });
    // BeginWork comes before the thread starts, so WorkRunning and the stop button are already in
    // place when the first block arrives.
    BeginWork();
    btnStop->setEnabled(true);
    FThread->start();
    Timer->start();
}

void TfmReadDump::UpdateProgress()
{
    // The atomic is read once, so the bar and the label show the same number.
    const int number = FBlockNumber;
    Progress->setValue(number);
    lblCount->setText(QString::asprintf(GetRes("Получено блоков: %d").toUtf8().constData(), number));
}

void TfmReadDump::StopWork()
{
    TPage::StopWork();
    // The buttons come back once the worker has ended.
    btnStop->setEnabled(false);
}

bool TfmReadDump::WorkRunning() const
{
    // Work counts as running until the worker thread itself has finished, not only while the base
    // class says so.
    return TPage::WorkRunning() || (FThread && FThread->isRunning());
}

void TfmReadDump::OnCompleted()
{
    // Runs on the GUI thread once the worker has ended; the timer stops first so no late poll
    // shows a stale count.
    Timer->stop();
    EndWork();
    EnableButtons(true);
    btnStop->setEnabled(false);
    Progress->hide();
    lblCount->hide();
    // A user stop leaves the result code at 0, so only a driver failure brings up the warning.
    if (FResultCode != 0) {
        QMessageBox box(QMessageBox::Warning, QApplication::applicationDisplayName(),
                        QString::asprintf(GetRes("Ошибка %d: %s").toUtf8().constData(), FResultCode,
                                          FResultCodeDescription.toUtf8().constData()),
                        QMessageBox::Ok, this);
        box.exec();
    }
}

void TfmReadDump::btnViewClick()
{
    TDriver &d = Driver();
    // The dump's label uses the driver's current device code and description, not the combo's
    // current selection.
    ShowDumpDlg(this, FDump, {d.DeviceCode(), d.DeviceCodeDescription()});
}

void TfmReadDump::btnSaveClick()
{
    SaveDump(SaveDialog, FDump);
}

/*
 * Probes every serial port with one search device per port and lists the devices that answer. On
 * Next it points the shared driver at the chosen device's port and rate and checks the firmware
 * date. Start builds the probes from the port list. A 100-millisecond timer calls UpdateView,
 * which moves finished, successful probes into the list; each row keeps its port number so that
 * Next can find its probe again. Stop only asks the probes to stop, and ReleaseSearchDevices drops
 * them.
 */
#include "fmuSearchDevice.h"

#include "ExceptionGuard.h"
#include "Exceptions.h"
#include "LangUtils.h"
#include "VelmoSearchDevice.h"
#include "fmuSelectWorkType.h"
#include "untController.h"
#include "untUtils2.h"
#include "untWizardDriver.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Ports of vendor 0E8D, or with product 2012, are adapters that are never cash registers: they
// are not probed.
constexpr quint16 SkippedVendor = 0x0E8D;
constexpr quint16 SkippedProduct = 0x2012;

// The date, with the time of day when it has one.
QString dateTimeText(const QDateTime &Value)
{
    // Midnight counts as no time: 00:00:00 gives only the date, while 13:05:00 gives the date and
    // the time.
    if (Value.time() == QTime(0, 0))
        return Value.date().toString(QStringLiteral("dd.MM.yyyy"));
    return Value.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
}

} // namespace

const QDate TfmSearchDevice::MinSoftDate(2018, 10, 24);

TfmSearchDevice::TfmSearchDevice(QWidget *AOwner) : TParamPage(AOwner)
{
    setObjectName(QStringLiteral("fmSearchDevice"));
    SetDesign(GetRes("Поиск устройств"), 683, 314);

    lblStatus = new QLabel(GetRes("Поиск устройств..."), this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblNext = new QLabel(GetRes("Выберите устройство и нажмите ") + QStringLiteral("\"") + GetRes("Далее...")
                             + QStringLiteral("\""),
                         this);
    lblNext->setObjectName(QStringLiteral("lblNext"));
    // A busy bar stands for the animation.
    gifProgress = new QProgressBar(this);
    gifProgress->setObjectName(QStringLiteral("gifProgress"));
    gifProgress->setRange(0, 0);
    gifProgress->setTextVisible(false);
    gifProgress->setFixedSize(120, 16);
    gifProgress->hide();
    lvDevices = new QTreeWidget(this);
    lvDevices->setObjectName(QStringLiteral("lvDevices"));
    lvDevices->setColumnCount(1);
    lvDevices->setHeaderLabels({GetRes("Устройство")});
    lvDevices->header()->setStretchLastSection(true);
    lvDevices->setRootIsDecorated(false);
    lvDevices->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvDevices->setSelectionMode(QAbstractItemView::SingleSelection);
    btnStop = new QPushButton(GetRes("Остановить поиск"), this);
    btnStop->setObjectName(QStringLiteral("btnStop"));
    btnStart = new QPushButton(GetRes("Повторить поиск"), this);
    btnStart->setObjectName(QStringLiteral("btnStart"));

    auto *status = new QHBoxLayout;
    status->addWidget(lblStatus);
    status->addWidget(gifProgress);
    status->addStretch(1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnStop);
    buttons->addWidget(btnStart);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->addLayout(status);
    layout->addWidget(lblNext);
    layout->addWidget(lvDevices, 1);
    layout->addLayout(buttons);

    // Retrying stops the old probes first; Start then stops and releases them again before it
    // makes new ones.
    connect(btnStart, &QPushButton::clicked, this, guarded([this] {
                Stop();
                Start();
            }));
    connect(btnStop, &QPushButton::clicked, this, guarded([this] { Stop(); }));
    // Both a selection change and a click update Next, so clicking a row that is already selected
    // checks it again.
    connect(lvDevices, &QTreeWidget::itemSelectionChanged, this, guarded([this] { UpdateNextButton(); }));
    connect(lvDevices, &QTreeWidget::itemClicked, this, guarded([this] { UpdateNextButton(); }));
    connect(lvDevices, &QTreeWidget::itemDoubleClicked, this, guarded([] { Controller().Next(); }));

    Timer = new QTimer(this);
    Timer->setObjectName(QStringLiteral("Timer"));
    Timer->setInterval(100);
    // Runs from the first search on: before one there is nothing to report.
    connect(Timer, &QTimer::timeout, this, guarded([this] { UpdateView(); }));
}

TfmSearchDevice::~TfmSearchDevice()
{
    Stop();
    ReleaseSearchDevices();
}

void TfmSearchDevice::FormShow()
{
    // Next stays off until a found device is selected, and the driver's connection is closed
    // before the ports are probed.
    Controller().EnableNext(false);
    Driver().Disconnect();
    Start();
}

void TfmSearchDevice::CloseEvent()
{
    Stop();
    ReleaseSearchDevices();
}

void TfmSearchDevice::Prev()
{
    Stop();
    Controller().EnableNext(true);
}

void TfmSearchDevice::Home()
{
    Controller().EnableNext(true);
    Stop();
}

void TfmSearchDevice::ReleaseSearchDevices()
{
    // Each search device waits for its probe as it goes, so that the next search on the same
    // port does not meet the old one there.
    FSearchDevices.clear();
}

void TfmSearchDevice::Start()
{
    gifProgress->show();
    // What the last search ended with must not stand for the new one until the next tick.
    lblStatus->setText(GetRes("Поиск устройств.."));
    btnStart->setEnabled(false);
    btnStop->setEnabled(true);
    // The old rows go, because their port numbers would point at probes that are about to be
    // released.
    lvDevices->clear();
    FPorts.clear();
    Stop();
    ReleaseSearchDevices();

    QStringList unnumbered;
    // If Update throws, FSearchDevices has just been cleared. AllFinished is then true for the
    // empty list, so UpdateView shows the search as ended with the retry button enabled, and the
    // timer is not started.
    try {
        unnumbered = FPorts.Update();
    } catch (...) {
        // Nothing to search: the page ends its search, and the error is shown.
        UpdateView();
        throw;
    }
    for (const TSerialPortRec &port : std::as_const(FPorts)) {
        // Ports with the skipped vendor, or with the skipped product under any vendor, get no
        // probe and never appear in the list.
        if (port.GetVID() == SkippedVendor || port.GetPID() == SkippedProduct)
            continue;
        // Each probe gets its own port number and a timeout of 300, and it starts searching before
        // the next port is looked at.
        auto device = std::make_shared<TVelmoSearchDevice>();
        TSearchParamsRec params;
        params.PortNumber = port.ComNumber;
        params.Timeout = 300;
        device->SetParams(params);
        FSearchDevices.append(device);
        device->Search();
    }
    // The timer starts only after every probe has been started, and it starts even when no port
    // got a probe.
    Timer->start();
    // The ports that have their numbers are searched all the same.
    if (!unnumbered.isEmpty())
        throw Exception(unnumbered.join(QLatin1Char('\n')));
}

void TfmSearchDevice::Stop()
{
    for (const ISearchDevicePtr &device : std::as_const(FSearchDevices))
        device->Stop();
}

bool TfmSearchDevice::AllFinished() const
{
    // Any probe that has not finished keeps the search running; with no probes at all the answer
    // is true.
    for (const ISearchDevicePtr &device : FSearchDevices) {
        if (!device->GetState().Finished)
            return false;
    }
    return true;
}

void TfmSearchDevice::UpdateView()
{
    if (AllFinished()) {
        gifProgress->hide();
        lblStatus->setText(GetRes("Поиск завершен"));
        btnStart->setEnabled(true);
        btnStop->setEnabled(false);
    } else {
        lblStatus->setText(GetRes("Поиск устройств.."));
        btnStart->setEnabled(false);
    }
    for (const ISearchDevicePtr &device : std::as_const(FSearchDevices)) {
        const TSearchState state = device->GetState();
        // Only a probe that has finished, succeeded and not yet been listed gets a row. Added then
        // marks it, so the next tick does not list it twice.
        if (!state.Finished || !state.Succeded || state.Added)
            continue;
        auto *item = new QTreeWidgetItem(lvDevices, {state.Text});
        item->setData(0, Qt::UserRole, device->GetParams().PortNumber);
        // Each new row becomes current, so after a tick the last device found is selected, and the
        // selection signal updates Next.
        lvDevices->setCurrentItem(item);
        device->Added();
    }
}

void TfmSearchDevice::UpdateNextButton()
{
    // Calls to clear and setCurrentItem also fire selection changes, not only the user, so this
    // check keeps them from acting on another page's Next.
    if (Controller().CurrentPage != this)
        return;
    Controller().EnableNext(!lvDevices->selectedItems().isEmpty());
}

ISearchDevicePtr TfmSearchDevice::FindSearchDevice(int PortNumber) const
{
    for (const ISearchDevicePtr &device : FSearchDevices) {
        // If two probes share a port number, the first one is returned; if none matches, a null
        // pointer is returned.
        if (device->GetParams().PortNumber == PortNumber)
            return device;
    }
    return {};
}

void TfmSearchDevice::Next()
{
    // The probes are asked to stop before the driver is set to one of the ports they were
    // searching.
    Stop();
    Controller().NextPageClass = &TfmSelectWorkType::staticMetaObject;
    TDriver &d = Driver();
    d.Disconnect();

    // Without a device found, there is nothing to go on with.
    const QList<QTreeWidgetItem *> selected = lvDevices->selectedItems();
    if (selected.isEmpty())
        throw EAbort();
    // The row's port number leads back to its probe. A probe that is gone, or that did not
    // succeed, also ends the step with EAbort.
    const ISearchDevicePtr device = FindSearchDevice(selected.first()->data(0, Qt::UserRole).toInt());
    if (!device || !device->GetState().Succeded)
        throw EAbort();

    TController &c = Controller();
    c.KKTName = device->GetName();
    c.KKTSN = device->GetSerial();
    d.setConnectionType(0);
    d.setProtocolType(0);
    d.setComNumber(device->GetParams().PortNumber);
    // The rate the probe found the device at is turned into the driver's code by BaudrateToCode.
    d.setBaudRate(TVelmoBaudrate::BaudrateToCode(device->GetParams().Baudrate));
    d.setTimeout(1000);
    // A failed status read stops here through CheckResult, before the firmware date is read.
    CheckResult(d.GetECRStatus());
    const QDateTime softDate = d.ECRSoftDate();
    // Only the date part counts: firmware dated the day before MinSoftDate is refused, and its
    // date goes into the message, with the time unless it is midnight.
    if (softDate.date() < MinSoftDate)
        throw Exception(QString::asprintf(GetRes("Прошивка ККТ устарела (%s).\n Требуется обновить прошивку").toUtf8().constData(),
                                          dateTimeText(softDate).toUtf8().constData()));
}

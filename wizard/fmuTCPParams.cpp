/*
 * Connects the driver to a device over TCP. The address and port are typed, or picked from the
 * devices a UDP search hears, and a connection check must succeed before Next is enabled. FormShow
 * fills the edits from the driver, turns Next off and starts the search. The search's OnFound
 * callback adds one row per device, with the serial, address and port kept under item roles. The
 * check button writes the edits into the driver and stores the device's name and number in the
 * controller.
 */
#include "fmuTCPParams.h"

#include "ExceptionGuard.h"
#include "IPAddressEdit.h"
#include "LangUtils.h"
#include "StringUtils.h"
#include "fmuSelectWorkType.h"
#include "untController.h"
#include "untWizardDriver.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

constexpr int ConnectionTCP = 6;
constexpr int TCPCheckTimeoutMs = 2000;

} // namespace

TfmTCPParams::TfmTCPParams(QWidget *AOwner) : TParamPage(AOwner)
{
    setObjectName(QStringLiteral("fmTCPParams"));
    // Drawn a little wider than the window's site; its columns share the site instead of
    // widening the window.
    SetDesign(GetRes("Параметры подключения по TCP"), 730, 329);

    lbl1 = new QLabel(GetRes("IP адрес:"), this);
    lbl1->setObjectName(QStringLiteral("lbl1"));
    edtIP = new IPAddressEdit(this);
    edtIP->setObjectName(QStringLiteral("edtIP"));
    lblPort = new QLabel(GetRes("Порт:"), this);
    lblPort->setObjectName(QStringLiteral("lblPort"));
    // The 7779 is shown only until FormShow loads the driver's TCP port.
    edtTCPPort = new QLineEdit(QStringLiteral("7779"), this);
    edtTCPPort->setObjectName(QStringLiteral("edtTCPPort"));
    edtTCPPort->setFixedWidth(80);
    lblPort->setBuddy(edtTCPPort);
    btnCheckConnection = new QPushButton(GetRes("Проверить связь c ККТ"), this);
    btnCheckConnection->setObjectName(QStringLiteral("btnCheckConnection"));
    lblInfo = new QLabel(this);
    lblInfo->setObjectName(QStringLiteral("lblInfo"));
    lblInfo->setWordWrap(true);
    lblInfo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lbl2 = new QLabel(GetRes("Устройства в сети (поиск по UDP) :"), this);
    lbl2->setObjectName(QStringLiteral("lbl2"));
    ListView = new QTreeWidget(this);
    ListView->setObjectName(QStringLiteral("ListView"));
    ListView->setRootIsDecorated(false);
    ListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView->setHeaderLabels({GetRes("Зав.Номер"), GetRes("IP адрес"), GetRes("Порт")});
    // The columns share the list's width, so that they never run past it: the number and the
    // address take what the port's column leaves.
    ListView->header()->setStretchLastSection(false);
    ListView->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    ListView->header()->setSectionResizeMode(1, QHeaderView::Stretch);
    ListView->header()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    ListView->headerItem()->setTextAlignment(1, Qt::AlignCenter);
    gifProgress = new QProgressBar(this);
    gifProgress->setObjectName(QStringLiteral("gifProgress"));
    gifProgress->setRange(0, 0); // no end: it only shows that listening goes on
    gifProgress->setTextVisible(false);
    gifProgress->setFixedSize(120, 12);
    gifProgress->hide();

    // Left: address, port, check and its result; right: the devices heard.
    auto *fields = new QGridLayout;
    fields->setHorizontalSpacing(10);
    fields->addWidget(lbl1, 0, 0);
    fields->addWidget(edtIP, 0, 1, Qt::AlignLeft);
    fields->addWidget(lblPort, 1, 0);
    fields->addWidget(edtTCPPort, 1, 1, Qt::AlignLeft);
    auto *left = new QVBoxLayout;
    left->addLayout(fields);
    left->addSpacing(10);
    left->addWidget(btnCheckConnection, 0, Qt::AlignLeft);
    left->addWidget(lblInfo, 1);
    auto *listTitle = new QHBoxLayout;
    listTitle->addWidget(lbl2);
    listTitle->addStretch(1);
    listTitle->addWidget(gifProgress);
    auto *right = new QVBoxLayout;
    right->addLayout(listTitle);
    right->addWidget(ListView, 1);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(20);
    layout->addLayout(left, 1);
    layout->addLayout(right, 1);

    // The callback captures this, which is why the destructor stops the search before the page
    // goes away.
    FSearch.OnFound = [this](const TTCPSearchItem &Item) { DeviceFound(Item); };
    connect(ListView, &QTreeWidget::itemClicked, this, guarded([this] { ListViewClick(); }));
    connect(btnCheckConnection, &QPushButton::clicked, this, guarded(this, &TfmTCPParams::btnCheckConnectionClick));
}

TfmTCPParams::~TfmTCPParams()
{
    FSearch.Stop();
}

void TfmTCPParams::FormShow()
{
    // Next stays off until a connection check succeeds.
    Controller().EnableNext(false);
    TDriver &d = Driver();
    // The address edit is filled from ComputerName, the same setting the check writes back.
    edtIP->setText(d.ComputerName());
    edtTCPPort->setText(QString::number(d.TCPPort()));
    edtIP->setFocus();
    ListView->clear();
    d.Disconnect();
    // Where the port cannot be had, the address is typed: no sign of a search then.
    gifProgress->setVisible(FSearch.Start());
}

void TfmTCPParams::StopSearch()
{
    FSearch.Stop();
    gifProgress->hide();
}

void TfmTCPParams::Next()
{
    Driver().Disconnect();
    Controller().NextPageClass = &TfmSelectWorkType::staticMetaObject;
    StopSearch();
}

void TfmTCPParams::Prev()
{
    Driver().Disconnect();
    StopSearch();
    // FormShow turned Next off, so going back turns it on again.
    Controller().EnableNext(true);
}

void TfmTCPParams::Home()
{
    Driver().Disconnect();
    StopSearch();
}

void TfmTCPParams::CloseEvent()
{
    StopSearch();
}

void TfmTCPParams::DeviceFound(const TTCPSearchItem &Item)
{
    // A device heard twice gets two rows. The visible columns are text, while the roles keep the
    // port as a number.
    auto *row = new QTreeWidgetItem(ListView, {Item.Serial, Item.IP, QString::number(Item.Port)});
    row->setTextAlignment(1, Qt::AlignCenter);
    row->setData(0, SerialRole, Item.Serial);
    row->setData(0, IPRole, Item.IP);
    row->setData(0, PortRole, Item.Port);
}

void TfmTCPParams::ListViewClick()
{
    const QTreeWidgetItem *row = ListView->currentItem();
    // A click that leaves no selected current row changes nothing; otherwise the edits take the
    // row's stored address and port.
    if (!row || !row->isSelected())
        return;
    edtIP->setText(row->data(0, IPRole).toString());
    edtTCPPort->setText(QString::number(row->data(0, PortRole).toInt()));
}

void TfmTCPParams::btnCheckConnectionClick()
{
    TDriver &d = Driver();
    // Whatever the outcome, including a thrown error, the driver is disconnected when this handler
    // ends.
    auto disconnect = finally([&d] { d.Disconnect(); });
    // The port first: a port that is no number changes none of the driver's settings.
    const int port = StrToInt(edtTCPPort->text());
    d.setConnectionType(ConnectionTCP);
    d.setProtocolType(0);
    d.setComputerName(edtIP->text());
    // The address text is passed as ComputerName with UseIPAddress false, together with the typed
    // port and the check's timeout.
    d.setUseIPAddress(false);
    d.setTCPPort(port);
    d.setTCPConnectionTimeout(TCPCheckTimeoutMs);
    // A non-zero status is shown as no connection rather than thrown. Next is turned off again, so
    // an earlier success does not carry over.
    if (d.GetECRStatus() != 0) {
        lblInfo->setText(GetRes("Нет связи с устройством"));
        Controller().EnableNext(false);
        return;
    }
    // Only a successful status read gets this far. A failed serial-number read throws through
    // CheckResult and leaves Next as it was.
    CheckResult(d.ReadSerialNumber());
    const QString name = d.UDescription().trimmed();
    const QString serial = d.SerialNumber().trimmed();
    lblInfo->setText(QString::asprintf(GetRes("Найдено устройство %s, Зав. номер: %s").toUtf8().constData(),
                                       name.toUtf8().constData(), serial.toUtf8().constData())
                     + QLatin1Char('\n') + GetRes("Для продолжения нажмите ") + QStringLiteral("\"")
                     + GetRes("Далее") + QStringLiteral("\""));
    // The trimmed name and number are what the work type page shows for the device.
    Controller().KKTName = name;
    Controller().KKTSN = serial;
    Controller().EnableNext(true);
}

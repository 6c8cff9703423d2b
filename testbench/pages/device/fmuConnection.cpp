/*
 * A page that edits the driver's connection settings (COM port, baud rate, timeout, interface, TCP
 * port code, wait timeout), connects and disconnects, reads and writes the device's exchange
 * parameters for the selected interface, and waits for the device. Showing the page copies the
 * driver's current settings into the fields; each handler writes what it needs from the fields
 * into the driver, runs its call inside Framed and then calls UpdatePage, which mirrors the
 * driver's Connected state in chkConnected. The TCP port is edited as a one-byte code converted by
 * EncodeTCPPort and DecodeTCPPort, and its fields are enabled only while the TCP socket interface
 * is selected.
 */
#include "fmuConnection.h"

#include "LangUtils.h"
#include "untConnectionPages.h"
#include "untDriver.h"
#include "untPrintPages.h"
#include "untServicePages.h"
#include "untUtil.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// Not stored with the other controls: the state belongs to the driver object.
constexpr int NotStoredTag = 1000;

} // namespace

TfmConnection::TfmConnection(QWidget *AOwner) : TPage(AOwner)
{
    setObjectName(QStringLiteral("fmConnection"));
    setWindowTitle(GetRes("Связь"));

    auto *layout = new QHBoxLayout(this);
    auto *left = new QVBoxLayout;
    layout->addLayout(left, 1);
    auto *right = new QVBoxLayout;
    layout->addLayout(right);

    QGridLayout *grid = nullptr;
    // grid starts null and is used right after, so CreateGroup hands back the group's grid through
    // it.
    QGroupBox *grpParams = CreateGroup(this, GetRes("Параметры"), grid);
    left->addWidget(grpParams);
    cbCOMNumber = CreateComNumberList(this, "cbCOMNumber");
    cbCOMNumber->setToolTip(QStringLiteral("ComNumber"));
    AddCaptioned(grid, GetRes("COM порт:"), cbCOMNumber);
    cbBaudRate = CreateBaudRateList(this, "cbBaudRate");
    cbBaudRate->setToolTip(QStringLiteral("BaudRate"));
    AddCaptioned(grid, GetRes("Скорость:"), cbBaudRate);
    seTimeout = CreateUnboundedSpin(this, "seTimeout", 0);
    seTimeout->setToolTip(QStringLiteral("Timeout"));
    AddCaptioned(grid, GetRes("Таймаут:"), seTimeout);
    cbPortNumber = new QComboBox(this);
    cbPortNumber->setObjectName(QStringLiteral("cbPortNumber"));
    cbPortNumber->setToolTip(QStringLiteral("PortNumber"));
    // Item data is the interface number the driver gets, so TCP socket carries TcpSocket (128) and
    // not its list index 4; PortNumber reads this data, never the index.
    const QList<QPair<QString, int>> interfaces{
        {QStringLiteral("RS-232"), 0}, {QStringLiteral("Bluetooth"), 1}, {QStringLiteral("USB"), 2},
        {QStringLiteral("WiFi"), 3},   {QStringLiteral("TCP socket"), TcpSocket},
    };
    for (const auto &item : interfaces)
        cbPortNumber->addItem(item.first, item.second);
    cbPortNumber->setCurrentIndex(0);
    AddCaptioned(grid, GetRes("Интерфейс:"), cbPortNumber);
    // The port travels in one byte of the device's tables.
    seTCPPortCode = new QSpinBox(this);
    seTCPPortCode->setObjectName(QStringLiteral("seTCPPortCode"));
    seTCPPortCode->setRange(0, 255);
    seTCPPortCode->setToolTip(QStringLiteral("TCPPort"));
    // AddCaptioned returns the caption label, kept so UpdateInterface can enable it together with
    // its field.
    lblTCPPortCode = AddCaptioned(grid, GetRes("TCP порт (код):"), seTCPPortCode);
    edtTCPPortReal = new QLineEdit(this);
    edtTCPPortReal->setObjectName(QStringLiteral("edtTCPPortReal"));
    // Read-only: it shows the driver's real port from showEvent, while the code field is what gets
    // written back to the driver.
    edtTCPPortReal->setReadOnly(true);
    edtTCPPortReal->setToolTip(QStringLiteral("TCPPort"));
    lblTCPPortReal = AddCaptioned(grid, GetRes("TCP порт:"), edtTCPPortReal);
    grid->setColumnStretch(1, 1);

    QGridLayout *waitGrid = nullptr;
    QGroupBox *grpWait = CreateGroup(this, GetRes("Ожидание"), waitGrid);
    left->addWidget(grpWait);
    seConnectionTimeout = CreateUnboundedSpin(this, "seConnectionTimeout", 0);
    seConnectionTimeout->setToolTip(QStringLiteral("ConnectionTimeout"));
    AddCaptioned(waitGrid, GetRes("Таймаут ожидания:"), seConnectionTimeout);
    waitGrid->setColumnStretch(1, 1);
    chkConnected = new QCheckBox(GetRes("Устройство подключено"), this);
    chkConnected->setObjectName(QStringLiteral("chkConnected"));
    chkConnected->setToolTip(QStringLiteral("Connected"));
    chkConnected->setProperty("tag", NotStoredTag);
    left->addWidget(chkConnected);
    left->addStretch(1);

    btnConnect = CreateButton(this, "btnConnect", GetRes("Установить связь"), QStringLiteral("Connect"),
                              &TfmConnection::btnConnectClick);
    btnDisconnect = CreateButton(this, "btnDisconnect", GetRes("Разорвать связь"), QStringLiteral("Disconnect"),
                                 &TfmConnection::btnDisconnectClick);
    btnGetExchangeParam = CreateButton(this, "btnGetExchangeParam", GetRes("Получить параметры"),
                                       QStringLiteral("GetExchangeParam"), &TfmConnection::btnGetExchangeParamClick);
    btnSetExchangeParam = CreateButton(this, "btnSetExchangeParam", GetRes("Установить параметры"),
                                       QStringLiteral("SetExchangeParam"), &TfmConnection::btnSetExchangeParamClick);
    btnWaitConnection = CreateButton(this, "btnWaitConnection", GetRes("Ожидать подключения"),
                                     QStringLiteral("WaitConnection"), &TfmConnection::btnWaitConnectionClick);
    btnWaitForPrinting = CreateButton(this, "btnWaitForPrinting", GetRes("Ожидать завершения печати"),
                                      QStringLiteral("WaitForPrinting"), &TfmConnection::btnWaitForPrintingClick);
    btnWaitForCheckClose = CreateButton(this, "btnWaitForCheckClose", GetRes("Ожидать закрытия чека"),
                                        QStringLiteral("WaitForCheckClose"), &TfmConnection::btnWaitForCheckCloseClick);
    for (QPushButton *button : {btnConnect, btnDisconnect, btnGetExchangeParam, btnSetExchangeParam, btnWaitConnection,
                                btnWaitForPrinting, btnWaitForCheckClose})
        right->addWidget(button);
    right->addStretch(1);

    // The box acts only on the user's click; showing the driver's state does not call back.
    connect(chkConnected, &QCheckBox::clicked, this, guarded(this, &TfmConnection::chkConnectedClick));
    // The TCP-port fields follow the selected interface, a restored selection included.
    connect(cbPortNumber, &QComboBox::currentIndexChanged, this, [this] { UpdateInterface(); });
    // Called once by hand for the first selection, because setCurrentIndex(0) ran before the
    // change signal was connected.
    UpdateInterface();
}

int TfmConnection::PortNumber() const
{
    // With no item selected, currentData is an empty variant and toInt gives 0, the RS-232 number.
    return cbPortNumber->currentData().toInt();
}

void TfmConnection::UpdateInterface()
{
    const bool tcp = PortNumber() == TcpSocket;
    // The two labels and two fields are listed as QWidget pointers so one loop enables or disables
    // all four.
    for (QWidget *w : std::initializer_list<QWidget *>{lblTCPPortCode, seTCPPortCode, lblTCPPortReal, edtTCPPortReal})
        w->setEnabled(tcp);
}

void TfmConnection::showEvent(QShowEvent *Event)
{
    TPage::showEvent(Event);
    // Without a driver object the fields keep whatever they already hold.
    if (!DriverExists())
        return;
    TDriver &d = Driver();
    seTimeout->setValue(d.Timeout());
    // The driver's baud rate is used directly as the list index, with no lookup of the rate
    // itself.
    cbBaudRate->setCurrentIndex(d.BaudRate());
    // ComNumber counts from 1 and the list from 0, so COM port 1 is index 0.
    cbCOMNumber->setCurrentIndex(d.ComNumber() - 1);
    edtTCPPortReal->setText(QString::number(d.TCPPort()));
    // The driver holds the real port; the spin box gets its one-byte code from EncodeTCPPort.
    seTCPPortCode->setValue(EncodeTCPPort(quint16(d.TCPPort())));
    seConnectionTimeout->setValue(d.ConnectionTimeout());
}

void TfmConnection::UpdatePage()
{
    // Without a driver object the box keeps its state.
    if (DriverExists())
        chkConnected->setChecked(Driver().Connected());
}

void TfmConnection::btnConnectClick()
{
    Framed([this] {
        TDriver &d = Driver();
        // Index plus one gives back the 1-based COM number, the reverse of showEvent.
        d.setComNumber(cbCOMNumber->currentIndex() + 1);
        d.setBaudRate(cbBaudRate->currentIndex());
        d.setTimeout(seTimeout->value());
        // The spin box's 0 to 255 range fits quint8, and DecodeTCPPort turns the code back into
        // the port the driver stores.
        d.setTCPPort(DecodeTCPPort(quint8(seTCPPortCode->value())));
        // Connect's result is not looked at here; UpdatePage then shows the driver's Connected
        // state in the box.
        d.Connect();
        UpdatePage();
    });
}

void TfmConnection::btnDisconnectClick()
{
    Framed([this] {
        Driver().Disconnect();
        UpdatePage();
    });
}

void TfmConnection::btnGetExchangeParamClick()
{
    Framed([this] {
        TDriver &d = Driver();
        // The interface is set first, so GetExchangeParam reads that interface's parameters.
        d.setPortNumber(PortNumber());
        // The fields change only on a zero result; any other code leaves them as they were.
        if (d.GetExchangeParam() == 0) {
            seTimeout->setValue(d.Timeout());
            cbBaudRate->setCurrentIndex(d.BaudRate());
            seTCPPortCode->setValue(EncodeTCPPort(quint16(d.TCPPort())));
        }
        UpdatePage();
    });
}

void TfmConnection::btnSetExchangeParamClick()
{
    Framed([this] {
        TDriver &d = Driver();
        d.setTimeout(seTimeout->value());
        d.setBaudRate(cbBaudRate->currentIndex());
        d.setTCPPort(DecodeTCPPort(quint8(seTCPPortCode->value())));
        // All four values, the interface last, are on the driver before SetExchangeParam is
        // called.
        d.setPortNumber(PortNumber());
        d.SetExchangeParam();
        UpdatePage();
    });
}

void TfmConnection::Wait(int (TVelmo::*Method)())
{
    // Method is captured by value; applying it with d.*Method needs TDriver to be TVelmo or derive
    // from it.
    Framed([this, Method] {
        TDriver &d = Driver();
        // The timeout is set again before every wait, so a changed field takes effect on the next
        // wait.
        d.setConnectionTimeout(seConnectionTimeout->value());
        (d.*Method)();
        // The wait's own result is dropped; the box is refreshed either way.
        UpdatePage();
    });
}

void TfmConnection::btnWaitConnectionClick()
{
    // Each wait button passes only its method; the timeout and the refresh come from Wait.
    Wait(&TVelmo::WaitConnection);
}

void TfmConnection::btnWaitForPrintingClick()
{
    Wait(&TVelmo::WaitForPrinting);
}

void TfmConnection::btnWaitForCheckCloseClick()
{
    Wait(&TVelmo::WaitForCheckClose);
}

void TfmConnection::chkConnectedClick()
{
    Framed([this] {
        // The click has already toggled the box, so isChecked is the state asked for; UpdatePage
        // then replaces the tick with the driver's own Connected state.
        Driver().setConnected(chkConnected->isChecked());
        UpdatePage();
    });
}

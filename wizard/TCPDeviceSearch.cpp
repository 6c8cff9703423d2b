#include "TCPDeviceSearch.h"

#include <QNetworkDatagram>
#include <QUdpSocket>

namespace {

// The text from Skip characters after the first Key to the end; nothing without Key.
std::optional<QString> after(const QString &Text, const QString &Key, int Skip)
{
    const qsizetype at = Text.indexOf(Key);
    if (at < 0)
        return std::nullopt;
    return Text.mid(at + Skip);
}

// Cut before the first ";" (whole without one).
QString upToSemicolon(const QString &Text)
{
    const qsizetype at = Text.indexOf(QLatin1Char(';'));
    return at < 0 ? Text : Text.left(at);
}

// What follows the first ";" and Extra characters more (the whole text without one).
QString pastSemicolon(const QString &Text, int Extra)
{
    const qsizetype at = Text.indexOf(QLatin1Char(';'));
    return at < 0 ? Text : Text.mid(at + 1 + Extra);
}

} // namespace

std::optional<TTCPAnnouncement> ParseAnnouncement(const QByteArray &Datagram)
{
    QString text = QString::fromLatin1(Datagram);
    const QString sn = QStringLiteral("SN");
    const QString ip = QStringLiteral("IP");
    const QString port = QStringLiteral("port");
    if (!text.contains(sn) || !text.contains(ip) || !text.contains(port))
        return std::nullopt;

    TTCPAnnouncement result;
    result.Serial = upToSemicolon(*after(text, sn, 3));
    // The address is sought after the serial's ";", the port after the address's ";" and the
    // character that follows it.
    text = pastSemicolon(text, 0);
    const std::optional<QString> address = after(text, ip, 3);
    if (!address)
        return std::nullopt;
    result.IP = upToSemicolon(*address);
    text = pastSemicolon(text, 1);
    const std::optional<QString> portText = after(text, port, 5);
    if (!portText)
        return std::nullopt;
    bool ok = false;
    result.Port = portText->trimmed().toInt(&ok, 10);
    if (!ok || result.Port < 1 || result.Port > 65535)
        return std::nullopt;
    return result;
}

const TTCPSearchItem *TTCPSearchItems::FindBySerial(const QString &ASerial) const
{
    for (const TTCPSearchItem &item : FList) {
        if (item.Serial == ASerial)
            return &item;
    }
    return nullptr;
}

namespace {

struct ListenEndpoint
{
    QHostAddress address{QHostAddress::AnyIPv4};
    quint16 port = TCPDeviceSearchPort;
};

ListenEndpoint &listenEndpoint()
{
    static ListenEndpoint endpoint;
    return endpoint;
}

} // namespace

void TTCPDeviceSearch::SetListenAddress(const QHostAddress &Address, quint16 Port)
{
    listenEndpoint() = {Address, Port};
}

QHostAddress TTCPDeviceSearch::ListenAddress()
{
    return listenEndpoint().address;
}

quint16 TTCPDeviceSearch::ListenPort()
{
    return listenEndpoint().port;
}

TTCPDeviceSearch::TTCPDeviceSearch() : FAddress(ListenAddress()), FPort(ListenPort()) {}

TTCPDeviceSearch::~TTCPDeviceSearch()
{
    FServer.reset();
}

bool TTCPDeviceSearch::Start()
{
    if (Active())
        return true;
    auto server = std::make_unique<QUdpSocket>();
    // Another program listening for the same announcements must not keep this one deaf.
    if (!server->bind(FAddress, FPort, QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint))
        return false;
    QObject::connect(server.get(), &QUdpSocket::readyRead, server.get(), [this] {
        while (FServer && FServer->hasPendingDatagrams()) {
            const QNetworkDatagram datagram = FServer->receiveDatagram();
            UDPRead(datagram.data());
        }
    });
    FServer = std::move(server);
    return true;
}

void TTCPDeviceSearch::Stop()
{
    if (FServer) {
        // A handler of the found device may stop the search while the socket is still
        // delivering: the socket goes once that delivery has returned.
        QUdpSocket *server = FServer.release();
        server->disconnect();
        server->close();
        server->deleteLater();
    }
    FItems.Clear();
}

bool TTCPDeviceSearch::Active() const
{
    return FServer != nullptr;
}

quint16 TTCPDeviceSearch::LocalPort() const
{
    return FServer ? FServer->localPort() : 0;
}

void TTCPDeviceSearch::UDPRead(const QByteArray &Datagram)
{
    const std::optional<TTCPAnnouncement> announcement = ParseAnnouncement(Datagram);
    if (!announcement || FItems.FindBySerial(announcement->Serial))
        return;
    FItems.Add(*announcement);
    // The handler gets its own copy: it may stop the search, which empties the list.
    const TTCPSearchItem item = *announcement;
    if (OnFound)
        OnFound(item);
}

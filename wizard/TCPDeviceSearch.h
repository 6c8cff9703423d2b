#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QUdpSocket;

// Cash registers on the local network announce themselves by UDP datagrams to this port.
constexpr quint16 TCPDeviceSearchPort = 16327;

// One device's announcement.
struct TTCPAnnouncement
{
    QString Serial;
    QString IP;
    int Port = 0;
};

// Decodes an announcement, one character per byte: "SN=0012345678;IP=192.168.0.10; port=7778".
// The serial runs from three characters after "SN" to the next ";" (or the end); the address
// from three characters after the first "IP" past the serial's ";" to the next ";"; the port,
// blanks around it allowed, from five characters after the first "port" past the address's
// ";" and one more character, to the end. Nothing for a datagram that lacks a part, or whose
// port is not a number in 1..65535.
std::optional<TTCPAnnouncement> ParseAnnouncement(const QByteArray &Datagram);

// The devices heard, one per serial number, in the order they were first heard.
using TTCPSearchItem = TTCPAnnouncement;

class TTCPSearchItems
{
public:
    int GetCount() const { return int(FList.size()); }
    const TTCPSearchItem &GetItem(int Index) const { return FList.at(Index); }
    void Add(const TTCPSearchItem &Item) { FList.append(Item); }
    // The first item whose serial equals ASerial exactly; null when none.
    const TTCPSearchItem *FindBySerial(const QString &ASerial) const;
    void Clear() { FList.clear(); }

private:
    QList<TTCPSearchItem> FList;
};

// Listens for the announcements while started and reports each new serial number once; a
// serial heard again is ignored, even from another address. Only listens, never sends.
// Datagrams arrive on the thread that owns the search (the user-interface thread).
class TTCPDeviceSearch
{
public:
    using TOnFoundProc = std::function<void(const TTCPSearchItem &Item)>;

    TTCPDeviceSearch();
    ~TTCPDeviceSearch();
    TTCPDeviceSearch(const TTCPDeviceSearch &) = delete;
    TTCPDeviceSearch &operator=(const TTCPDeviceSearch &) = delete;

    TOnFoundProc OnFound;

    // Starts listening (again); false when the port cannot be bound.
    bool Start();
    // Stops listening and forgets the devices heard, so that a new Start reports them again.
    void Stop();
    bool Active() const;
    // The port listened on (the one bound when port 0 was asked for); 0 while inactive.
    quint16 LocalPort() const;
    const TTCPSearchItems &Items() const { return FItems; }

    // One datagram as received; a malformed one is ignored.
    void UDPRead(const QByteArray &Datagram);

    // Where new searches listen: every local address at TCPDeviceSearchPort unless changed
    // (tests listen on the loopback at a port of the system's choice, 0).
    static void SetListenAddress(const QHostAddress &Address, quint16 Port);
    static QHostAddress ListenAddress();
    static quint16 ListenPort();

private:
    std::unique_ptr<QUdpSocket> FServer;
    TTCPSearchItems FItems;
    QHostAddress FAddress;
    quint16 FPort = 0;
};

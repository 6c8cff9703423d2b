#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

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

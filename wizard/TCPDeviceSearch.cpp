#include "TCPDeviceSearch.h"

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

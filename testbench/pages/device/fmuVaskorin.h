#pragma once

#include "untPageHelpers.h"
#include "untPages.h"

#include <QHostAddress>
#include <QList>

class QCheckBox;
class QFileDialog;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTcpServer;
class QTcpSocket;
class QUdpSocket;

// "Vaskorin": receives the receipt-data stream a cash register sends to a monitoring computer
// on a TCP or UDP port of this computer, shows it, counts its lines and saves it. It never
// answers and makes no driver call.
class TfmVaskorin : public TPage
{
    Q_OBJECT
public:
    explicit TfmVaskorin(QWidget *AOwner = nullptr);
    ~TfmVaskorin() override;

    // A received chunk longer than this is cut, with a note in the memo.
    static constexpr int MaxChunkSize = 32 * 1024;
    // The memo keeps at most this many lines, dropping the oldest.
    static constexpr int MaxMemoLines = 100000;

    QRadioButton *rbTCP = nullptr;
    QRadioButton *rbUDP = nullptr;
    QLineEdit *edtPort = nullptr;
    QPushButton *btnOpen = nullptr;
    QPushButton *btnClose = nullptr;
    QPushButton *btnClear = nullptr;
    QPushButton *btnSave = nullptr;
    QCheckBox *chbShowData = nullptr;
    QCheckBox *chbCP866 = nullptr;
    QPlainTextEdit *Memo = nullptr;
    QLabel *lblLineCount = nullptr;
    TLazyDialog<QFileDialog> dlgSave;

    void btnOpenClick();
    void btnCloseClick();
    void btnClearClick();
    void btnSaveClick();

    // Where the sockets listen (every address of the computer unless a test narrows it), and
    // the port they listen on (0 when closed).
    void SetListenAddress(const QHostAddress &Address) { FListenAddress = Address; }
    quint16 ListeningPort() const;
    int LineCount() const { return FLineCount; }

    // The number of lines of a received text: CR, LF or both end a line; a final line break
    // starts no new line.
    static int CountLines(const QString &Text);

private:
    void CloseSockets();
    void ServerData(const QByteArray &Data);
    QString GetLineData(const QByteArray &Data) const;

    int FLineCount = 0;
    QTcpServer *FTCPServer = nullptr;
    QUdpSocket *FUDPServer = nullptr;
    QList<QTcpSocket *> FClients;
    QHostAddress FListenAddress{QHostAddress::Any};
};

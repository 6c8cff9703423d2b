#pragma once

#include "untPageHelpers.h"
#include "untPages.h"

#include <QHash>
#include <QHostAddress>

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

    // The memo takes received text in steps of at most this many characters, one step per turn
    // of the event loop, so that the window stays responsive while a large burst is shown.
    static constexpr int MemoStep = 16 * 1024;
    // The memo shows at most this many lines; older ones are set aside (counted on screen) but
    // kept, and "Сохранить" writes them all.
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
    QLabel *lblSetAside = nullptr;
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
    // Lines that left the memo at its line limit since it was last cleared.
    int SetAsideLines() const { return FSetAside; }

    // The number of lines of a received text: CR, LF or both end a line; a final line break
    // starts no new line.
    static int CountLines(const QString &Text);

private:
    // Counts the lines of a text that arrives in pieces: a line split between two pieces, and a
    // CR LF split between them, count once, so that a TCP stream counts the same however its
    // bytes happen to be read.
    struct TLineCounter
    {
        bool InLine = false;  // a line without its end has been counted
        bool AfterCR = false; // the last character was CR: an LF next ends no further line
        int Add(const QString &Text);
    };

    void CloseSockets();
    void ServerData(const QByteArray &Data, TLineCounter &Counter);
    QString GetLineData(const QByteArray &Data) const;
    // Puts the next step of the received text not shown yet into the memo.
    void ShowPending();
    void ScheduleShow();
    void UpdateSetAside();

    int FLineCount = 0;
    QTcpServer *FTCPServer = nullptr;
    QUdpSocket *FUDPServer = nullptr;
    // Each connection is a stream of its own.
    QHash<QTcpSocket *, TLineCounter> FClients;
    QHostAddress FListenAddress{QHostAddress::Any};
    // Everything received while "Отображать данные" was checked, since the memo was last cleared;
    // the memo shows it up to FShown, and at most its last MaxMemoLines lines.
    QString FReceived;
    qsizetype FShown = 0;
    bool FShowQueued = false;
    int FSetAside = 0;
};

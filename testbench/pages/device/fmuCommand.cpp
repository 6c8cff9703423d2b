/*
 * A page for three driver calls: sending one hexadecimal command and showing the answer, scanning
 * one-byte command codes for those the device rejects as unknown, and pinging a URL. The send and
 * the scan both switch on binary conversion, put hex text into TransferBytes and call
 * ExchangeBytes. The scan writes each code answered with CommandNotSupported into memOut and stops
 * at the first negative result. The ping puts the driver's PingResult and PingTime into two
 * read-only fields.
 */
#include "fmuCommand.h"

#include "LangUtils.h"
#include "untDriver.h"
#include "untLongWork.h"
#include "untPageHelpers.h"
#include "untServicePages.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The device answers this code for a command it does not know.
constexpr int CommandNotSupported = 55;
// Never sent by the scan: the code would start a long device operation.
constexpr int SkippedCode = 0x16;

// A field the page fills and the user only reads, used for the ping result and the ping time.
QLineEdit *ReadOnlyEdit(QWidget *Owner, const char *Name)
{
    auto *edit = new QLineEdit(Owner);
    edit->setObjectName(QLatin1String(Name));
    edit->setReadOnly(true);
    return edit;
}

} // namespace

TfmCommand::TfmCommand(QWidget *AOwner) : TPage(AOwner)
{
    setObjectName(QStringLiteral("fmCommand"));
    setWindowTitle(GetRes("Команда"));

    auto *layout = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    // The default text is a ready command written as space-separated hex bytes.
    edtTxData = CreateCaptionedEdit(this, grid, "edtTxData", GetRes("Команда, HEX:"),
                                    QStringLiteral("13 01 00 00 00"));
    edtRxData = CreateCaptionedEdit(this, grid, "edtRxData", GetRes("Ответ, HEX:"));
    btnSend = CreateButton(this, "btnSend", GetRes("Передать"), QStringLiteral("ExchangeBytes"),
                           &TfmCommand::btnSendClick);
    grid->addWidget(btnSend, 0, 2);
    layout->addLayout(grid);

    auto *scanRow = new QHBoxLayout;
    btnUnsupported = CreateButton(this, "btnUnsupported", GetRes("Список неподдерживаемых команд"),
                                  QStringLiteral("ExchangeBytes"), &TfmCommand::btnUnsupportedClick);
    scanRow->addWidget(btnUnsupported);
    scanRow->addStretch(1);
    layout->addLayout(scanRow);

    memOut = NewResultMemo(this);
    memOut->setObjectName(QStringLiteral("memOut"));
    layout->addWidget(memOut, 1);

    auto *pingGrid = new QGridLayout;
    edtURL = CreateCaptionedEdit(this, pingGrid, "edtURL", GetRes("URL:"));
    btnPing = CreateButton(this, "btnPing", GetRes("Пинг"), QStringLiteral("Ping"), &TfmCommand::btnPingClick);
    pingGrid->addWidget(btnPing, 0, 2);
    edtPingResult = ReadOnlyEdit(this, "edtPingResult");
    AddCaptioned(pingGrid, GetRes("Результат пинга:"), edtPingResult);
    edtPingTime = ReadOnlyEdit(this, "edtPingTime");
    AddCaptioned(pingGrid, GetRes("Время пинга, мс:"), edtPingTime);
    layout->addLayout(pingGrid);
}

void TfmCommand::btnSendClick()
{
    Framed([this] {
        TDriver &d = Driver();
        // Binary conversion is set before the bytes on each send, the same order the scan uses.
        d.setBinaryConversion(1);
        d.setTransferBytes(edtTxData->text());
        d.ExchangeBytes(); // the answer field shows whatever came back, after a failure too
        edtRxData->setText(d.TransferBytes());
    });
}

void TfmCommand::btnUnsupportedClick()
{
    // Locked on the page: its events run between two commands, and nothing else may use the
    // driver meanwhile.
    LongWork(this, nullptr, nullptr, [this](TLongWork &work) {
        memOut->clear();
        memOut->appendPlainText(GetRes("Неподдерживаемые команды"));
        TDriver &d = Driver();
        // Every code from 0 to 255 is sent alone as a one-byte command, except SkippedCode.
        for (int code = 0; code <= 255; ++code) {
            if (code == SkippedCode)
                continue;
            d.setBinaryConversion(1);
            // Two upper-case hex digits: code 10 becomes "0A", 255 becomes "FF".
            d.setTransferBytes(QStringLiteral("%1").arg(code, 2, 16, QLatin1Char('0')).toUpper());
            const int result = d.ExchangeBytes();
            // Only CommandNotSupported lists the code; any other non-negative result, zero or an
            // error, counts as a code the device knows.
            if (result == CommandNotSupported) {
                memOut->appendPlainText(QStringLiteral("%1").arg(code, 2, 16, QLatin1Char('0')).toUpper());
            } else if (result < 0) {
                // No exchange with the device at all: the rest of the scan would say nothing.
                memOut->appendPlainText(QStringLiteral("Error: ")
                                        + QString::number(quint32(result), 16).rightJustified(2, QLatin1Char('0')).toUpper());
                // The message shows the negative result as its 32-bit two's complement in hex, so
                // -1 appears as "FFFFFFFF"; rightJustified pads only up to two digits.
                break;
            }
            // One step for each code that was sent and did not end the scan.
            work.Step();
        }
    });
}

void TfmCommand::btnPingClick()
{
    Framed([this] {
        TDriver &d = Driver();
        d.setURL(edtURL->text());
        // The two fields are set only after Check has taken Ping's result.
        Check(d.Ping());
        edtPingResult->setText(QString::number(d.PingResult()));
        edtPingTime->setText(Unsigned(d.PingTime()));
    });
}

/*
 * Shows what the fiscal storage reports about its exchange with the fiscal data operator in a
 * monospaced memo, which can then be printed or saved. Each device handler sets any input on the
 * shared driver from Driver(), calls one driver command and checks its result. It then reads the
 * answer back from the driver's properties into the memo, either through Lines, which lays out
 * captions and values at fixed widths, or through AddWholeLine for free text. Both status buttons
 * share AddInfoExchangeStatus, which needs FNGetInfoExchangeStatus to have run just before it.
 */
#include "fmuFNOFD.h"

#include "BinUtils.h"
#include "ExceptionGuard.h"
#include "LangUtils.h"
#include "ServiceManager.h"
#include "fmuFN.h"
#include "untDriver.h"
#include "untPageHelpers.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>

namespace {

// Captions for the six low bits of the exchange status, index i for bit i; AddInfoExchangeStatus
// walks exactly six, so a new entry here also needs that loop bound raised.
const char *const ExchangeStatusTexts[] = {
    N_("Транспортное соединение установлено"),
    N_("Есть сообщение для передачи в ОФД"),
    N_("Ожидание ответного сообщения от ОФД"),
    N_("Есть команда от ОФД"),
    N_("Изменились настройки соединения с ОФД"),
    N_("Ожидание ответа на команду от ОФД"),
};

// The font the memo is printed with.
constexpr int PrintFont = 5;

} // namespace

const QString TfmFNOFD::ExchangeServiceName = QStringLiteral("Pontarel");

// Lines is built with the name and flag widths before the memo exists and only gets its memo at
// setMemo below, so nothing may write through Lines before that call.
TfmFNOFD::TfmFNOFD(QWidget *AOwner) : TPage(AOwner), Lines(MemoNameWidth, MemoBoolWidth)
{
    setObjectName(QStringLiteral("fmFNOFD"));
    setWindowTitle(GetRes("ОФД"));

    // The memo on the left, the number and the buttons in a column on the right.
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    Memo = new QPlainTextEdit(this);
    Memo->setObjectName(QStringLiteral("Memo"));
    // No wrapping and a TypeWriter hint keep the padded columns of captions and values aligned.
    Memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont mono(QStringLiteral("Monospace"));
    mono.setStyleHint(QFont::TypeWriter);
    Memo->setFont(mono);
    Lines.setMemo(Memo);
    layout->addWidget(Memo, 1);

    auto *column = new QVBoxLayout;
    layout->addLayout(column);
    auto *numberRow = new QHBoxLayout;
    column->addLayout(numberRow);
    auto *lblNumber = new QLabel(GetRes("№ФД:"), this);
    // The document number starts at 0 and is read with StrToInt by the ticket and
    // print-confirmation handlers.
    edtDocumentNumber = new QLineEdit(QStringLiteral("0"), this);
    edtDocumentNumber->setObjectName(QStringLiteral("edtDocumentNumber"));
    lblNumber->setBuddy(edtDocumentNumber);
    numberRow->addWidget(lblNumber);
    numberRow->addWidget(edtDocumentNumber, 1);

    // Each button carries the driver method name as its tooltip and connects its click through
    // guarded, so the handler is only ever called through that wrapper.
    auto makeButton = [&](const char *name, const QString &caption, const QString &hint, void (TfmFNOFD::*handler)()) {
        auto *button = new QPushButton(caption, this);
        button->setObjectName(QLatin1String(name));
        button->setToolTip(hint);
        connect(button, &QPushButton::clicked, this, guarded(this, handler));
        column->addWidget(button);
        return button;
    };
    btnFNGetInfoExchangeStatus = makeButton("btnFNGetInfoExchangeStatus", GetRes("Получить статус инф. обмена"),
                                            QStringLiteral("FNGetInfoExchangeStatus"),
                                            &TfmFNOFD::btnFNGetInfoExchangeStatusClick);
    btnFNGetUnconfirmedDocCount = makeButton(
        "btnFNGetUnconfirmedDocCount", GetRes("Запрос кол-ва неподтвержденных ФД"),
        QStringLiteral("FNGetUnconfirmedDocCount"), &TfmFNOFD::btnFNGetUnconfirmedDocCountClick);
    btnFNGetOFDTicketByDocNumber = makeButton(
        "btnFNGetOFDTicketByDocNumber", GetRes("Получить квитанцию ОФД по номеру ФД"),
        QStringLiteral("FNGetOFDTicketByDocNumber"), &TfmFNOFD::btnFNGetOFDTicketByDocNumberClick);
    btnFNPrintOperatorConfirm = makeButton(
        "btnFNPrintOperatorConfirm", GetRes("Распечатать подтв. оператора по номеру ФД"),
        QStringLiteral("FNPrintOperatorConfirm"), &TfmFNOFD::btnFNPrintOperatorConfirmClick);
    btnFNGetKMServerExchangeStatus = makeButton(
        "btnFNGetKMServerExchangeStatus", GetRes("Получить сост. передачи уведомлений"),
        QStringLiteral("FNGetKMServerExchangeStatus"), &TfmFNOFD::btnFNGetKMServerExchangeStatusClick);
    // The extended button shares the plain one's tooltip because it issues the same
    // FNGetInfoExchangeStatus before adding its own sections.
    btnFNGetInfoExchangeStatusEx = makeButton(
        "btnFNGetInfoExchangeStatusEx", GetRes("Получить статус инф. обмена (расш.)"),
        QStringLiteral("FNGetInfoExchangeStatus"), &TfmFNOFD::btnFNGetInfoExchangeStatusExClick);
    btnPrint = makeButton("btnPrint", GetRes("Печать"), QString(), &TfmFNOFD::btnPrintClick);
    btnSaveAs = makeButton("btnSaveAs", GetRes("Сохранить..."), QString(), &TfmFNOFD::btnSaveAsClick);
    column->addStretch(1);

    // The factory for the save dialog: save mode, any file name, txt as the default suffix, so a
    // name typed without an extension is saved as .txt.
    dlgSave = [this] {
        auto *d = new QFileDialog(this);
        d->setObjectName(QStringLiteral("dlgSave"));
        d->setAcceptMode(QFileDialog::AcceptSave);
        d->setFileMode(QFileDialog::AnyFile);
        d->setDefaultSuffix(QStringLiteral("txt"));
        d->setNameFilters({QStringLiteral("*.txt"), QStringLiteral("*.*")});
        return d;
    };
}

// Texts -----------------------------------------------------------------------------------------

QString TfmFNOFD::OFDErrorToStr(int Flag, int Code)
{
    // A zero flag means no error whatever the code. Otherwise the code leads the text: Flag 1,
    // Code 5 gives "5, Неверный CRC", and Code 9 gives "9, Неизвестный код ошибки".
    if (Flag == 0)
        return QStringLiteral("0, Нет ошибок");
    QString text;
    switch (Code) {
    case 1: text = QStringLiteral("Неверный фискальный признак"); break;
    case 2: text = QStringLiteral("Неверный формат квитанции"); break;
    case 3: text = QStringLiteral("Неверный номер ФД"); break;
    case 4: text = QStringLiteral("Неверный номер ФН"); break;
    case 5: text = QStringLiteral("Неверный CRC"); break;
    case 6: text = QStringLiteral("Неверный ИНН ОФД"); break;
    default: text = QStringLiteral("Неизвестный код ошибки"); break;
    }
    return QString::number(Code) + QStringLiteral(", ") + text;
}

QString TfmFNOFD::MessageStateToStr(int Value)
{
    // Only 0 to 2 have texts; any other value, negative ones included, reads as unknown.
    switch (Value) {
    case 0: return QStringLiteral("нет активного обмена");
    case 1: return QStringLiteral("начато чтение уведомления");
    case 2: return QStringLiteral("ожидание квитанции на уведомление");
    default: return QStringLiteral("неизвестное значение");
    }
}

QString TfmFNOFD::ServiceStateText(const QString &Name)
{
    // Installation is tested first, so a missing service is never reported as stopped.
    if (!ServiceInstalled(Name))
        return GetRes("Служба не установлена");
    if (ServiceRunning(Name))
        return GetRes("Служба запущена");
    return GetRes("Служба остановлена");
}

// Blocks ----------------------------------------------------------------------------------------

void TfmFNOFD::AddWholeLine(const QString &S)
{
    Memo->appendPlainText(S);
}

void TfmFNOFD::AddInfoExchangeStatus()
{
    TDriver &d = Driver();
    // Reads the fields that the last FNGetInfoExchangeStatus left on the driver; both callers run
    // and check that command first.
    const int status = d.InfoExchangeStatus();
    Lines.AddSeparator();
    // The status goes through quint32 before hex, so 11 prints as "Bh" and a negative value prints
    // as its eight-digit unsigned pattern rather than with a minus sign.
    Lines.AddLine(GetRes("Статус инф. обмена"), QString::number(quint32(status), 16).toUpper() + QLatin1Char('h'));
    Lines.AddSeparator();
    // Bit i is shown against caption i: a status of 5 marks the first and third captions true and
    // the other four false.
    for (int bit = 0; bit < 6; ++bit)
        Lines.AddBool(GetRes(ExchangeStatusTexts[bit]), TestBit(quint32(status), bit));
    Lines.AddSeparator();
    // Only a message state of exactly 1 shows as true.
    Lines.AddBool(GetRes("Состояние чтения сообщения"), d.MessageState() == 1);
    Lines.AddLine(GetRes("Количество сообщений для ОФД"), QString::number(d.MessageCount()));
    Lines.AddLine(GetRes("Номер документа для ОФД первого в очереди"), QString::number(d.DocumentNumber()));
    Lines.AddLine(GetRes("Дата и время документа для ОФД первого в очереди"), TfmFN::DateTimeText(d.Date(), d.Time()));
}

// Handlers --------------------------------------------------------------------------------------

void TfmFNOFD::btnFNGetInfoExchangeStatusClick()
{
    Framed(Memo, [this] {
        Check(Driver().FNGetInfoExchangeStatus());
        AddInfoExchangeStatus();
    });
}

void TfmFNOFD::btnFNGetUnconfirmedDocCountClick()
{
    Framed(Memo, [this] {
        TDriver &d = Driver();
        Check(d.FNGetUnconfirmedDocCount());
        Lines.AddLine(GetRes("Кол-во неподтвержденных документов"), QString::number(d.DocumentCount()));
    });
}

void TfmFNOFD::btnFNGetOFDTicketByDocNumberClick()
{
    Framed(Memo, [this] {
        TDriver &d = Driver();
        // The number is put on the driver before the request because the command takes its input
        // from the driver's properties.
        d.setDocumentNumber(StrToInt(edtDocumentNumber->text()));
        Check(d.FNGetOFDTicketByDocNumber());
        Lines.AddSeparator();
        AddWholeLine(GetRes("Квитанция"));
        Lines.AddSeparator();
        Lines.AddLine(GetRes("Дата и время"), TfmFN::DateTimeText(d.Date(), d.Time()));
        Lines.AddLine(GetRes("Фискальный признак ОФД"), StrToHex(d.FiscalSignOFD()));
        // This number is read back from the answer and shown unsigned.
        Lines.AddLine(GetRes("Номер ФД"), Unsigned(d.DocumentNumber()));
    });
}

void TfmFNOFD::btnFNPrintOperatorConfirmClick()
{
    // The result shows in the information panel only; the memo keeps its text.
    Framed([this] {
        TDriver &d = Driver();
        d.setDocumentNumber(StrToInt(edtDocumentNumber->text()));
        d.FNPrintOperatorConfirm();
    });
}

void TfmFNOFD::btnFNGetKMServerExchangeStatusClick()
{
    Framed(Memo, [this] {
        TDriver &d = Driver();
        Check(d.FNGetKMServerExchangeStatus());
        // The padded labels keep the colons in one column in the monospaced memo.
        AddWholeLine(QStringLiteral("Состояние передачи уведомлений   : ") + QString::number(d.MessageState())
                     + QStringLiteral(", ") + MessageStateToStr(d.MessageState()));
        AddWholeLine(QStringLiteral("Количество уведомлений в очереди : ") + QString::number(d.MessageCount()));
        AddWholeLine(QStringLiteral("Номер текущего уведомления       : ") + QString::number(d.MessageNumber()));
        const QDateTime when = TfmFN::AddDateTime(d.Date(), d.Time());
        // When the date and time combine to the same value that two null QDateTime values give, no
        // date is printed; the line instead says every notification has its ticket.
        if (when != TfmFN::AddDateTime(QDateTime(), QDateTime()))
            AddWholeLine(QStringLiteral("Дата и время текущего уведомления: ") + TfmFN::DateTimeText(d.Date(), d.Time()));
        else
            AddWholeLine(QStringLiteral("Дата и время текущего уведомления: на все уведомления получена квитанция"));
        // FreeMemorySize is printed with a percent sign after it.
        AddWholeLine(QStringLiteral("Заполн. обл. хранения уведомлений  : ") + QString::number(d.FreeMemorySize())
                     + QLatin1Char('%'));
    });
}

void TfmFNOFD::btnFNGetInfoExchangeStatusExClick()
{
    Framed(Memo, [this] {
        // The cleared memo shows before the long read; painting runs no other handler.
        Memo->repaint();
        // Updates stay off while the many lines are appended. The guard below turns them back on
        // however the lambda leaves, including the early return and an exception from Check, so
        // the memo is never left frozen.
        Memo->setUpdatesEnabled(false);
        auto repaint = finally([this] { Memo->setUpdatesEnabled(true); });
        TDriver &d = Driver();
        Check(d.FNGetInfoExchangeStatus());
        AddInfoExchangeStatus();
        // When the driver's CapDervalis is true, the report ends after the status block, without
        // any of the table reads below.
        if (d.CapDervalis())
            return;

        Lines.AddSeparator();
        AddWholeLine(QLatin1Char(' ') + GetRes("Лог обмена с ОФД"));
        Lines.AddSeparator();
        // Field 6 of the row is passed as the flag and field 7 as the code, so a zero in field 6
        // prints no error whatever field 7 holds.
        AddWholeLine(QStringLiteral(" Код ответа ОФД: ")
                     + OFDErrorToStr(d.ReadTableInt(20, 1, 6), d.ReadTableInt(20, 1, 7)));
        // Fields 8 to 17 are added in order and empty ones are skipped, so this block may hold
        // fewer than ten lines.
        for (int field = 8; field <= 17; ++field) {
            const QString text = d.ReadTableStr(20, 1, field);
            if (!text.isEmpty())
                Lines.Add(text);
        }

        Lines.AddSeparator();
        AddWholeLine(QLatin1Char(' ') + GetRes("Параметры обмена с ОФД"));
        Lines.AddSeparator();
        AddWholeLine(QStringLiteral(" ИНН ОФД    : ") + d.ReadTableStr(18, 1, 12));
        AddWholeLine(QStringLiteral(" Сервер ОФД : ") + d.ReadTableStr(19, 1, 1));
        AddWholeLine(QStringLiteral(" Порт ОФД   : ") + QString::number(d.ReadTableInt(19, 1, 2)));
        AddWholeLine(QString());

        auto address = [&d](int firstField) {
            QStringList parts;
            for (int field = firstField; field < firstField + 4; ++field)
                parts << QString::number(d.ReadTableInt(16, 1, field));
            return parts.join(QLatin1Char('.'));
        };
        // A nonzero field 1 is shown as a static address, zero as a dynamic one.
        AddWholeLine(d.ReadTableInt(16, 1, 1) != 0 ? QStringLiteral(" IP KKT     : Статический")
                                                   : QStringLiteral(" IP KKT     : Динамический"));
        AddWholeLine(QStringLiteral(" IP ККТ     : ") + address(3));
        AddWholeLine(QString());

        AddWholeLine(d.ReadTableInt(16, 1, 19) != 0 ? QStringLiteral(" Socks5 клиент: Включен")
                                                    : QStringLiteral(" Socks5 клиент: Выключен"));
        AddWholeLine(QStringLiteral(" IP Socks5  : ") + address(20));
        AddWholeLine(QStringLiteral(" Порт Socks5: ") + QString::number(d.ReadTableInt(16, 1, 24)));
        AddWholeLine(QString());

        // The last line comes from the service query on this machine, not from the device.
        AddWholeLine(QStringLiteral(" Pontarel    : ") + ServiceStateText(ExchangeServiceName));
    });
}

void TfmFNOFD::btnPrintClick()
{
    Framed([this] {
        TDriver &d = Driver();
        // The memo's whole text goes to the device in font PrintFont; FinishDocument then ends the
        // document and only its result is checked.
        d.PrintText(Memo->toPlainText(), PrintFont);
        Check(d.FinishDocument());
    });
}

void TfmFNOFD::btnSaveAsClick()
{
    // Nothing happens when the dialog is cancelled or returns no file; otherwise only the first
    // selected file is written.
    if (dlgSave->exec() != QDialog::Accepted || dlgSave->selectedFiles().isEmpty())
        return;
    SaveMemo(Memo, dlgSave->selectedFiles().constFirst());
}

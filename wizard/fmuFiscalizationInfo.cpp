/*
 * Reads back what the fiscal storage recorded after a registration and shows it as a report sized
 * to the printer's line. The user can then print it, save it as text or, in Q8Mode, export it.
 * FormShow shows the Q8 button only in Q8Mode, fills Controller().RegParams from the device, and
 * then has ShowResult lay out the slip from those values. The print and save handlers work from
 * the memo's text, while the Q8 export works from RegParams. Each step that talks to the device
 * disconnects when it ends.
 */
#include "fmuFiscalizationInfo.h"

#include "Cp1251.h"
#include "ExceptionGuard.h"
#include "FileUtils.h"
#include "LangUtils.h"
#include "fmuFinalMessage.h"
#include "untController.h"
#include "untPageControls.h"
#include "untQ8Files.h"
#include "untRegParams.h"
#include "untWizardDriver.h"

#include <QFileDialog>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

namespace {

// PrintString results that are tried again after a pause instead of moving on to the next line.
constexpr int DeviceBusy = 80;
constexpr int PrinterBusy = 75;
constexpr int BusyPauseMs = 50;
constexpr int CutParam = 35; // the model cuts paper

} // namespace

// Asks the device for the font's metrics and divides the print width by the character width,
// dropping any remainder: a width of 576 with characters 12 wide gives 48. It leaves the driver's
// font set to Font and does not disconnect; the caller does.
int GetCharsPerLine(int Font)
{
    TDriver &d = Driver();
    d.setFontType(Font);
    CheckResult(d.GetFontMetrics());
    if (d.CharWidth() == 0)
        return 40;
    return d.PrintWidth() / d.CharWidth();
}

TfmFiscalizationInfo::TfmFiscalizationInfo(QWidget *AOwner) : TParamPage(AOwner)
{
    setObjectName(QStringLiteral("fmFiscalizationInfo"));
    SetDesign(GetRes("Печать чека о фискализации"), 647, 458);
    lbl1 = new QLabel(this);
    lbl1->setObjectName(QStringLiteral("lbl1"));
    Memo = new QPlainTextEdit(this);
    Memo->setObjectName(QStringLiteral("Memo"));
    Memo->setReadOnly(true);
    Memo->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    Memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    btnPrintReceipt = new QPushButton(GetRes("Распечатать чек для регистрации в ЛК ОФД"), this);
    btnPrintReceipt->setObjectName(QStringLiteral("btnPrintReceipt"));
    btnSave = new QPushButton(GetRes("Сохранить..."), this);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnSaveQ8 = new QPushButton(GetRes("Сохранить в формате Q8..."), this);
    btnSaveQ8->setObjectName(QStringLiteral("btnSaveQ8"));
    btnSaveQ8->hide();
    dlgSave = NewTextFileDialog(this, "dlgSave", true);
    dlgSaveQ8 = NewTextFileDialog(this, "dlgSaveQ8", true);
    connect(btnPrintReceipt, &QPushButton::clicked, this, guarded(this, &TfmFiscalizationInfo::btnPrintReceiptClick));
    connect(btnSave, &QPushButton::clicked, this, guarded(this, &TfmFiscalizationInfo::btnSaveClick));
    connect(btnSaveQ8, &QPushButton::clicked, this, guarded(this, &TfmFiscalizationInfo::btnSaveQ8Click));

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btnPrintReceipt);
    buttons->addStretch(1);
    buttons->addWidget(btnSave);
    buttons->addWidget(btnSaveQ8);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(lbl1);
    layout->addWidget(Memo, 1);
    layout->addWidget(new QLabel(GetRes("Необходимо зарегистрировать ККТ в личном кабинете ОФД"), this));
    layout->addLayout(buttons);
    layout->addWidget(new QLabel(GetRes("Для продолжения нажмите \"Далее\""), this));
}

void TfmFiscalizationInfo::ReadFiscalizationResult()
{
    TRegParams &P = Controller().RegParams;
    TDriver &d = Driver();
    auto disconnect = finally([&d] { d.Disconnect(); });
    // Waits for the device to finish printing before the fiscal storage is queried.
    CheckResult(d.WaitForPrinting());
    CheckResult(d.FNGetSerial());
    P.FNSerial = d.SerialNumber();
    CheckResult(d.FNGetFiscalizationResult());
    // The date and the time come as two values and are joined into one.
    P.DateTime = QDateTime(d.Date().date(), d.Time().time());
    P.INN = d.INN().trimmed();
    P.RNM = d.KKTRegistrationNumber().trimmed();
    P.TaxSystem = quint8(d.TaxType());
    P.WorkMode = quint8(d.WorkMode());
    P.ReasonCode = d.RegistrationReasonCode();
    P.DocNumber = d.DocumentNumber();
    P.FiscalSign = d.FiscalSignAsString();
    // The serial is taken from the table here and replaces the one read from the device before
    // registering.
    P.KKTSerial = ReadTableStr(18, 1, 1).trimmed();
    P.Cashier = ReadTableStr(18, 1, 8).trimmed();
    P.User = ReadTableStr(18, 1, 7).trimmed();
    P.Address = ReadTableStr(18, 1, 9).trimmed();
    P.OFDName = ReadTableStr(18, 1, 10).trimmed();
    P.OFDUrl = ReadTableStr(18, 1, 11).trimmed();
    P.OFDINN = ReadTableStr(18, 1, 12).trimmed();
    P.VersionKKT = QStringLiteral("001");
    // 1 for a first registration and 2 for a re-registration; the value goes into the Q8 file
    // name.
    P.DocType = P.FirstTime ? 1 : 2;
}

void TfmFiscalizationInfo::ShowResult()
{
    const bool firstTime = Controller().RegParams.FirstTime;
    {
        auto disconnect = finally([] { Driver().Disconnect(); });
        // The slip's width is the character count of font 1, and the braces disconnect before the
        // slip is laid out.
        FSlip.SetWidth(GetCharsPerLine(1));
    }
    FSlip.SetRightAligned(true);
    FSlip.Clear();
    lbl1->setText(firstTime ? GetRes("Произведена фискализация ККТ со следующими параметрами:")
                            : GetRes("Произведена перерегистрация ККТ со следующими параметрами:"));
    Memo->clear();
    RegParamsToSlip(FSlip, true);
    Memo->setPlainText(FSlip.Lines().join(QLatin1Char('\n')));
}

void TfmFiscalizationInfo::FormShow()
{
    btnSaveQ8->setVisible(Controller().Q8Mode);
    // Order matters: ShowResult formats RegParams, which this call fills first.
    ReadFiscalizationResult();
    ShowResult();
}

void TfmFiscalizationInfo::btnPrintReceiptClick()
{
    TDriver &d = Driver();
    auto disconnect = finally([&d] { d.Disconnect(); });
    const QStringList lines = Memo->toPlainText().split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        d.setStringForPrinting(line);
        // A printer still busy after the last try loses the line: the slip is only a copy.
        for (int tries = 1;; ++tries) {
            // Every busy answer costs a pause of BusyPauseMs, the last one included, so five busy
            // answers mean five calls and 250 ms before the line is given up. Any other result
            // ends the tries without raising.
            const int result = d.PrintString();
            if (result != DeviceBusy && result != PrinterBusy)
                break;
            QThread::msleep(BusyPauseMs);
            if (tries >= PrintTries)
                break;
        }
    }
    // After the text, eight lines are fed and printing is waited for before the paper may be cut.
    d.setStringQuantity(8);
    CheckResult(d.FeedDocument());
    CheckResult(d.WaitForPrinting());
    d.setCutType(true);
    d.setModelParamNumber(CutParam);
    // The cut is made only when model parameter CutParam reads true, and the result of CutCheck is
    // not checked.
    CheckResult(d.ReadModelParamValue());
    if (d.ModelParamValue().toBool())
        d.CutCheck();
}

void TfmFiscalizationInfo::btnSaveClick()
{
    if (dlgSave->exec() != QDialog::Accepted || dlgSave->selectedFiles().isEmpty())
        return;
    const QStringList lines = Memo->toPlainText().split(QLatin1Char('\n'));
    // The lines are joined with CRLF, end with one CRLF, and are encoded in Windows-1251. Lines
    // "A" and "B" give "A\r\nB\r\n", and an empty memo gives a lone CRLF.
    WriteFileData(dlgSave->selectedFiles().constFirst(), Cp1251::fromUnicode(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")));
}

void TfmFiscalizationInfo::btnSaveQ8Click()
{
    const TRegParams &P = Controller().RegParams;
    // Proposes a name from the document type, serial, date and factory code; a cancelled dialog
    // saves nothing.
    dlgSaveQ8->selectFile(Q8FileName(P.DocType, P.KKTSerial, P.DateTime, P.Q8FactoryCode));
    if (dlgSaveQ8->exec() != QDialog::Accepted || dlgSaveQ8->selectedFiles().isEmpty())
        return;
    SaveRegParamsQ8(P, dlgSaveQ8->selectedFiles().constFirst());
}

void TfmFiscalizationInfo::Next()
{
    // Whatever was done on this page, Next leads to the final message.
    Controller().NextPageClass = &TfmFinalMessage::staticMetaObject;
}

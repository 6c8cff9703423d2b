/*
 * Builds the receipt-database page that looks up one document by number and either shows it or
 * prints it, plus the two input fields and the footnote that the session page reuses. The
 * constructor lays out the inputs, the read-only outputs, a memo and two buttons. Each button's
 * handler runs inside Framed and first calls Prepare, which clears the outputs and copies the
 * three inputs into the shared driver. It then makes one driver call and fills the outputs from
 * the driver's properties only when that call returned 0. Prepare must run before the call,
 * because the call reads the values it sets.
 */
#include "fmuDB.h"

#include "LangUtils.h"
#include "untDriver.h"
#include "untPageHelpers.h"
#include "untPrintPages.h"
#include "untServicePages.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace DBPages {

// The two edits come back through pointer references, so each page keeps them in its own members.
// Both go into the caller's grid, and their tooltips name the driver properties they feed.
void AddCommonFields(QWidget *Page, QGridLayout *Grid, QLineEdit *&SerialNumber, QLineEdit *&DBFilePath)
{
    SerialNumber = CreateCaptionedEdit(Page, Grid, "edtSerialNumber", GetRes("ЗН ФН*:"));
    SerialNumber->setToolTip(QStringLiteral("SerialNumber"));
    DBFilePath = CreateCaptionedEdit(Page, Grid, "edtDBFilePath", GetRes("Путь к файлам БД*:"));
    DBFilePath->setToolTip(QStringLiteral("DBFilePath"));
}

QString FootnoteText()
{
    return GetRes("* Поля можно не заполнять: заводской номер ФН берется из подключенной ККТ, "
                  "путь к файлам - из настроек БД чеков драйвера.");
}


} // namespace DBPages

TfmDB::TfmDB(QWidget *AOwner) : TPage(AOwner)
{
    setObjectName(QStringLiteral("fmDB"));
    setWindowTitle(GetRes("БД чеков"));

    auto *layout = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    layout->addLayout(grid);
    DBPages::AddCommonFields(this, grid, edtSerialNumber, edtDBFilePath);
    // Starts at "0"; Prepare converts the text with StrToInt before handing it to the driver.
    edtDocumentNumber = CreateCaptionedEdit(this, grid, "edtDocumentNumber", GetRes("Номер ФД:"), QStringLiteral("0"));
    edtDocumentNumber->setToolTip(QStringLiteral("DocumentNumber"));
    // Helper for the result fields: each is read-only, so it cannot be mistaken for an input, and
    // carries the driver property it shows as its tooltip.
    auto output = [&](const char *name, const QString &caption, const QString &hint) {
        QLineEdit *edit = CreateCaptionedEdit(this, grid, name, caption);
        edit->setReadOnly(true);
        edit->setToolTip(hint);
        return edit;
    };
    edtFiscalSign = output("edtFiscalSign", GetRes("ФП документа:"), QStringLiteral("FiscalSignAsString"));
    edtDateTime = output("edtDateTime", GetRes("Дата и время ФД:"), QStringLiteral("Date, Time"));
    edtSessionNumber = output("edtSessionNumber", GetRes("Номер смены:"), QStringLiteral("SessionNumber"));
    edtSumm = output("edtSumm", GetRes("Сумма чека:"), QStringLiteral("Summ1"));
    // Column 1 takes all the spare width, so the edits stretch with the page.
    grid->setColumnStretch(1, 1);
    auto *footnote = new QLabel(DBPages::FootnoteText(), this);
    footnote->setWordWrap(true);
    layout->addWidget(footnote);
    layout->addWidget(new QLabel(GetRes("Текст документа:"), this));
    Memo = NewResultMemo(this);
    // Stretch 1 gives the document text all the remaining height.
    layout->addWidget(Memo, 1);
    auto *buttons = new QHBoxLayout;
    layout->addLayout(buttons);
    buttons->addStretch(1);
    btnFindDocument = CreateButton(this, "btnFindDocument", GetRes("Найти документ"), QStringLiteral("DBFindDocument"),
                                   &TfmDB::btnFindDocumentClick);
    btnPrintDocument = CreateButton(this, "btnPrintDocument", GetRes("Найти и распечатать документ"),
                                    QStringLiteral("DBPrintDocument"), &TfmDB::btnPrintDocumentClick);
    buttons->addWidget(btnFindDocument);
    buttons->addWidget(btnPrintDocument);
}

void TfmDB::Prepare()
{
    // Results of an earlier search are wiped first, so a failed call leaves the outputs empty
    // instead of showing another document's values.
    for (QLineEdit *edit : {edtFiscalSign, edtDateTime, edtSessionNumber, edtSumm})
        edit->clear();
    Memo->clear();
    TDriver &d = Driver();
    d.setDocumentNumber(StrToInt(edtDocumentNumber->text()));
    d.setDBFilePath(edtDBFilePath->text());
    d.setSerialNumber(edtSerialNumber->text());
}

void TfmDB::btnFindDocumentClick()
{
    Framed([this] {
        Prepare();
        TDriver &d = Driver();
        // A nonzero result ends the handler with the outputs still cleared by Prepare.
        if (d.DBFindDocument() != 0)
            return;
        edtFiscalSign->setText(d.FiscalSignAsString());
        edtDateTime->setText(DriverDateTimeText(d.Date(), d.Time()));
        edtSessionNumber->setText(QString::number(d.SessionNumber()));
        // The sum uses the locale's decimal separator; decimalPoint() returns a string in Qt 6, so
        // only its first character is passed.
        edtSumm->setText(d.Summ1().toString(2, QLocale().decimalPoint().at(0)));
        Memo->setPlainText(d.StringForPrinting());
    });
}

void TfmDB::btnPrintDocumentClick()
{
    Framed([this] {
        Prepare();
        TDriver &d = Driver();
        // Printing fills only the fiscal sign and the date; session number, sum and text stay
        // cleared from Prepare.
        if (d.DBPrintDocument() != 0)
            return;
        edtFiscalSign->setText(d.FiscalSignAsString());
        edtDateTime->setText(DriverDateTimeText(d.Date(), d.Time()));
    });
}

/*
 * A form for printing a document title with its number, the cliche, the trailer text and the end
 * of a document. Each button handler runs inside Framed, copies the page's fields into properties
 * of the shared Driver() object and then calls one driver method, so the properties must be set
 * before that call. The title handler shows the open document number only when the driver returns
 * 0 for the title. A hidden second title button prints a fixed title again and again, waiting for
 * printing after each one, for up to TitlePasses passes.
 */
#include "fmuPrintHeader.h"

#include "ExceptionGuard.h"
#include "LangUtils.h"
#include "untDriver.h"
#include "untPrintPages.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

TfmPrintHeader::TfmPrintHeader(QWidget *AOwner) : TPage(AOwner)
{
    setObjectName(QStringLiteral("fmPrintHeader"));
    setWindowTitle(GetRes("Клише"));

    auto *layout = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    layout->addLayout(grid);

    // The line edit starts with a default title, and its length is capped at MaxPrintTextLength
    // characters.
    edtDocumentName = new QLineEdit(GetRes("Заголовок документа"), this);
    edtDocumentName->setObjectName(QStringLiteral("edtDocumentName"));
    edtDocumentName->setMaxLength(MaxPrintTextLength);
    // The document number spin starts at 0.
    seDocumentNumber = CreateUnboundedSpin(this, "seDocumentNumber", 0);
    edtOpenDocumentNumber = new QLineEdit(this);
    edtOpenDocumentNumber->setObjectName(QStringLiteral("edtOpenDocumentNumber"));
    // The field is read-only: only a title printed without error fills it, from the driver's
    // OpenDocumentNumber.
    edtOpenDocumentNumber->setReadOnly(true);
    chkFinishDocumentMode = new QCheckBox(GetRes("С рекламным текстом"), this);
    chkFinishDocumentMode->setObjectName(QStringLiteral("chkFinishDocumentMode"));
    // Checked by default, so FinishDocument runs with finish mode on unless the user clears it.
    chkFinishDocumentMode->setChecked(true);

    // Each row puts a label in column 0 and its field in column 1, and the label is made the
    // field's buddy so its shortcut focuses the field. Column 1 is the one that stretches.
    auto addRow = [&](int row, const QString &caption, QWidget *field) {
        auto *label = new QLabel(caption, this);
        label->setBuddy(field);
        grid->addWidget(label, row, 0);
        grid->addWidget(field, row, 1);
    };
    addRow(0, GetRes("Заголовок:"), edtDocumentName);
    addRow(1, GetRes("Номер документа:"), seDocumentNumber);
    addRow(2, GetRes("Сквозной номер:"), edtOpenDocumentNumber);
    grid->addWidget(chkFinishDocumentMode, 3, 1);
    grid->setColumnStretch(1, 1);

    btnPrintDocumentTitle = CreateButton(this, "btnPrintDocumentTitle", GetRes("Печать заголовка"),
                                       QStringLiteral("PrintDocumentTitle"),
                                       &TfmPrintHeader::btnPrintDocumentTitleClick);
    // Both title buttons pass the same "PrintDocumentTitle" hint. Only their handlers differ.
    btnPrintDocumentTitle2 = CreateButton(this, "btnPrintDocumentTitle2", GetRes("Печать заголовка 2"),
                                        QStringLiteral("PrintDocumentTitle"),
                                        &TfmPrintHeader::btnPrintDocumentTitle2Click);
    // A service loop kept for trying the title on a device; not shown.
    btnPrintDocumentTitle2->hide();
    btnPrintCliche = CreateButton(this, "btnPrintCliche", GetRes("Печать клише"), QStringLiteral("PrintCliche"),
                                &TfmPrintHeader::btnPrintClicheClick);
    btnPrintTrailer = CreateButton(this, "btnPrintTrailer", GetRes("Печать рекламного текста"),
                                 QStringLiteral("PrintTrailer"), &TfmPrintHeader::btnPrintTrailerClick);
    btnFinishDocument = CreateButton(this, "btnFinishDocument", GetRes("Конец документа"),
                                   QStringLiteral("FinishDocument"), &TfmPrintHeader::btnFinishDocumentClick);
    auto *buttons = new QGridLayout;
    layout->addLayout(buttons);
    buttons->addWidget(btnPrintDocumentTitle, 0, 0);
    buttons->addWidget(btnPrintCliche, 0, 1);
    buttons->addWidget(btnPrintTrailer, 0, 2);
    buttons->addWidget(btnFinishDocument, 1, 2);
    // The hidden button still holds row 1, column 0 of the button grid.
    buttons->addWidget(btnPrintDocumentTitle2, 1, 0);
    buttons->setColumnStretch(3, 1);
    layout->addStretch(1);
}

void TfmPrintHeader::btnPrintDocumentTitleClick()
{
    Framed([this] {
        TDriver &d = Driver();
        // The number and name must reach the driver before PrintDocumentTitle, which reads them.
        d.setDocumentNumber(seDocumentNumber->value());
        d.setDocumentName(edtDocumentName->text());
        // A failed title leaves no number of its own: the old one must not stay on show.
        edtOpenDocumentNumber->clear();
        // A result of 0 counts as success. Any other result leaves the number field empty.
        if (d.PrintDocumentTitle() == 0)
            edtOpenDocumentNumber->setText(QString::number(d.OpenDocumentNumber()));
    });
}

void TfmPrintHeader::btnPrintDocumentTitle2Click()
{
    Framed([] {
        TDriver &d = Driver();
        // This loop ignores the page's fields and always uses number 123 and the name "Doc".
        d.setDocumentNumber(123);
        d.setDocumentName(QStringLiteral("Doc"));
        // With TitlePasses = 10 there are at most 10 titles, each followed by WaitForPrinting. The
        // first non-zero result from either call ends the loop early, and the remaining passes are
        // skipped.
        for (int pass = 0; pass < TitlePasses; ++pass) {
            if (d.PrintDocumentTitle() != 0)
                break;
            if (d.WaitForPrinting() != 0)
                break;
        }
    });
}

void TfmPrintHeader::btnPrintClicheClick()
{
    // The cliche and trailer handlers take no page values and only call the driver.
    Framed([] { Driver().PrintCliche(); });
}

void TfmPrintHeader::btnPrintTrailerClick()
{
    Framed([] { Driver().PrintTrailer(); });
}

void TfmPrintHeader::btnFinishDocumentClick()
{
    Framed([this] {
        // The mode is read from the check box on each click, and it must be set before
        // FinishDocument runs.
        Driver().setFinishDocumentMode(chkFinishDocumentMode->isChecked());
        Driver().FinishDocument();
    });
}

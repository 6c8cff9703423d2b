/*
 * Implements the text page. Single strings can be printed in four ways, a multi-line memo can be
 * printed one line at a time, files can be loaded into and saved from the memo, and a non-fiscal
 * document can be opened and closed. Each print copies the five ribbon and layout check boxes into
 * the driver through SetFiveFlags before it sets the string. Only the plain and wrapped string
 * prints also pass the slip-check box. Single prints run in Framed; the memo print runs in
 * LongWork with its own stop button and checks every line's result.
 */
#include "fmuPrintText.h"

#include "ExceptionGuard.h"
#include "LangUtils.h"
#include "untDriver.h"
#include "untLongWork.h"
#include "untPrintPages.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

// The sample fills the memo at start-up. Its empty lines become lines of the memo too, so they
// count toward the line total and are sent to the printer.
QString TfmPrintText::SampleText()
{
    return QStringLiteral("Бежит по валику лента,\n"
                          "Строка за строкой ложится,\n"
                          "Печать идёт без перерыва,\n"
                          "Пока в принтере бумага есть.\n"
                          "\n"
                          "Шрифт за шрифтом, ряд за рядом\n"
                          "Буквы встанут в ровный строй,\n"
                          "Цифры 0123456789\n"
                          "Пройдут проверку чередой.\n"
                          "\n"
                          "А если лента вдруг иссякнет,\n"
                          "Заправь рулон и вновь начни:\n"
                          "Прервать печать всегда успеешь,\n"
                          "Но строки до конца дочти.");
}

TfmPrintText::TfmPrintText(QWidget *AOwner) : TPage(AOwner)
{
    setObjectName(QStringLiteral("fmPrintText"));
    setWindowTitle(GetRes("Текст"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);

    // Strings ----------------------------------------------------------------------------------
    auto *grpStrings = new QGroupBox(GetRes("Печать строк"), this);
    layout->addWidget(grpStrings);
    auto *strings = new QGridLayout(grpStrings);
    strings->setContentsMargins(6, 6, 6, 6);
    edtStringForPrinting = new QLineEdit(GetRes("Строка для печати"), this);
    edtStringForPrinting->setObjectName(QStringLiteral("edtStringForPrinting"));
    // The line editor refuses input past MaxPrintTextLength characters, so a string sent from it
    // never exceeds that length.
    edtStringForPrinting->setMaxLength(MaxPrintTextLength);
    auto *lblString = new QLabel(GetRes("Строка:"), this);
    lblString->setBuddy(edtStringForPrinting);
    seFontType = new QSpinBox(this);
    seFontType->setObjectName(QStringLiteral("seFontType"));
    // The font number is limited to 1 through 9 here; both the font-string button and the memo
    // print send the value as is.
    seFontType->setRange(1, 9);
    seFontType->setValue(1);
    auto *lblFont = new QLabel(GetRes("Шрифт:"), this);
    lblFont->setBuddy(seFontType);
    auto *stringRow = new QHBoxLayout;
    stringRow->addWidget(lblString);
    stringRow->addWidget(edtStringForPrinting, 1);
    stringRow->addWidget(lblFont);
    stringRow->addWidget(seFontType);
    strings->addLayout(stringRow, 0, 0, 1, 3);

    // The receipt, journal and slip-document boxes start checked, so by default a string goes to
    // all three.
    chbUseReceiptRibbon = CreateCheckBox(this, "chbUseReceiptRibbon", GetRes("Чековая лента"), true);
    chbUseJournalRibbon = CreateCheckBox(this, "chbUseJournalRibbon", GetRes("Контрольная лента"), true);
    chbUseSlipDocument = CreateCheckBox(this, "chbUseSlipDocument", GetRes("ПД"), true);
    chbCarryStrings = CreateCheckBox(this, "chbCarryStrings", GetRes("Переносить строки"), false);
    chbDelayedPrint = CreateCheckBox(this, "chbDelayedPrint", GetRes("Отложенная печать"), false);
    chkUseSlipCheck = CreateCheckBox(this, "chkUseSlipCheck", GetRes("Слип-чек"), false);
    strings->addWidget(chbUseReceiptRibbon, 1, 0);
    strings->addWidget(chbUseJournalRibbon, 2, 0);
    strings->addWidget(chbUseSlipDocument, 3, 0);
    strings->addWidget(chbCarryStrings, 1, 1);
    strings->addWidget(chbDelayedPrint, 2, 1);
    strings->addWidget(chkUseSlipCheck, 3, 1);

    btnPrintString = CreateButton(this, "btnPrintString", GetRes("Печать строки"), QStringLiteral("PrintString"),
                                &TfmPrintText::btnPrintStringClick);
    btnPrintWideString = CreateButton(this, "btnPrintWideString", GetRes("Жирная строка"),
                                    QStringLiteral("PrintWideString"), &TfmPrintText::btnPrintWideStringClick);
    btnPrintStringWithFont = CreateButton(this, "btnPrintStringWithFont", GetRes("Строка шрифтом"),
                                        QStringLiteral("PrintStringWithFont"),
                                        &TfmPrintText::btnPrintStringWithFontClick);
    btnPrintStringWithWrap = CreateButton(this, "btnPrintStringWithWrap", GetRes("Печать строки c переносом"),
                                        QStringLiteral("PrintStringWithWrap"),
                                        &TfmPrintText::btnPrintStringWithWrapClick);
    auto *stringButtons = new QVBoxLayout;
    stringButtons->addWidget(btnPrintString);
    stringButtons->addWidget(btnPrintWideString);
    stringButtons->addWidget(btnPrintStringWithFont);
    stringButtons->addWidget(btnPrintStringWithWrap);
    // The button column spans four grid rows at the right and stays at the top, while column 1
    // takes the spare width.
    strings->addLayout(stringButtons, 1, 2, 4, 1, Qt::AlignRight | Qt::AlignTop);
    strings->setColumnStretch(1, 1);

    // Text -------------------------------------------------------------------------------------
    auto *grpText = new QGroupBox(GetRes("Печать текста"), this);
    layout->addWidget(grpText, 1);
    auto *text = new QGridLayout(grpText);
    text->setContentsMargins(6, 6, 6, 6);
    Memo = new TTextMemo(this);
    Memo->setObjectName(QStringLiteral("Memo"));
    // Lines are not wrapped in the editor, so each visual line is one memo line and one printed
    // line.
    Memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo->setPlainText(SampleText());
    auto *lblText = new QLabel(GetRes("Текст:"), this);
    lblText->setBuddy(Memo);
    auto *lblCount = new QLabel(GetRes("Количество строк:"), this);
    lblStrCount = new QLabel(this);
    lblStrCount->setObjectName(QStringLiteral("lblStrCount"));
    // ShowLineCount connects the memo to the label; UpdatePage also recounts the lines from
    // MemoLines.
    ShowLineCount(Memo, lblStrCount);
    auto *countRow = new QHBoxLayout;
    countRow->addWidget(lblText);
    countRow->addStretch(1);
    countRow->addWidget(lblCount);
    countRow->addWidget(lblStrCount);
    text->addLayout(countRow, 0, 0);
    // The memo spans rows 1 to 5 beside the four buttons, and row 5 takes the spare height, so the
    // buttons stay packed at the top.
    text->addWidget(Memo, 1, 0, 5, 1);
    Memo->setMinimumHeight(60);
    text->setRowStretch(5, 1);
    text->setColumnStretch(0, 1);

    // The tooltip names PrintStringWithFont because the memo print sends each line through that
    // method.
    btnPrint = CreateButton(this, "btnPrint", GetRes("Печать"), QStringLiteral("PrintStringWithFont"),
                          &TfmPrintText::btnPrintClick);
    btnStop = CreateButton(this, "btnStop", GetRes("Прервать"), QString());
    AddStopButton(btnStop);
    btnOpen = CreateButton(this, "btnOpen", GetRes("Открыть файл"), QString(), &TfmPrintText::btnOpenClick);
    btnSave = CreateButton(this, "btnSave", GetRes("Сохранить в файл"), QString(), &TfmPrintText::btnSaveClick);
    text->addWidget(btnPrint, 1, 1);
    text->addWidget(btnStop, 2, 1);
    text->addWidget(btnOpen, 3, 1);
    text->addWidget(btnSave, 4, 1);

    // Non-fiscal document ------------------------------------------------------------------------
    auto *grpDocument = new QGroupBox(GetRes("Нефискальный документ"), this);
    layout->addWidget(grpDocument);
    auto *document = new QHBoxLayout(grpDocument);
    document->setContentsMargins(6, 6, 6, 6);
    btnOpenNonfiscalDocument = CreateButton(this, "btnOpenNonfiscalDocument", GetRes("Открыть нефискальный документ"),
                                          QStringLiteral("OpenNonfiscalDocument"),
                                          &TfmPrintText::btnOpenNonfiscalDocumentClick);
    btnCloseNonfiscalDocument = CreateButton(this, "btnCloseNonfiscalDocument",
                                           GetRes("Закрыть нефискальный документ"),
                                           QStringLiteral("CloseNonFiscalDocument"),
                                           &TfmPrintText::btnCloseNonfiscalDocumentClick);
    document->addWidget(btnOpenNonfiscalDocument);
    document->addWidget(btnCloseNonfiscalDocument);
    document->addStretch(1);

    // The dialogs are built on demand by these factories rather than when the page is built; the
    // last argument is true only for the save dialog.
    dlgOpen = [this] { return CreateTextFileDialog(this, "dlgOpen", false); };
    dlgSave = [this] { return CreateTextFileDialog(this, "dlgSave", true); };
}

void TfmPrintText::UpdatePage()
{
    // The count shown is the number of lines that btnPrintClick would print.
    lblStrCount->setText(QString::number(MemoLines(Memo).size()));
}

// This sets the receipt, journal, slip-document, carry and delayed-print flags, and leaves the
// slip-check flag to the callers that need it.
void TfmPrintText::SetFiveFlags()
{
    TDriver &d = Driver();
    d.setUseReceiptRibbon(chbUseReceiptRibbon->isChecked());
    d.setUseJournalRibbon(chbUseJournalRibbon->isChecked());
    d.setUseSlipDocument(chbUseSlipDocument->isChecked());
    d.setCarryStrings(chbCarryStrings->isChecked());
    d.setDelayedPrint(chbDelayedPrint->isChecked());
}

// The single-string buttons leave their result to the information panel.

void TfmPrintText::btnPrintStringClick()
{
    Framed([this] {
        SetFiveFlags();
        TDriver &d = Driver();
        // The slip-check flag is set only here and in the wrapped print, so the other prints keep
        // whatever value the driver last held.
        d.setUseSlipCheck(chkUseSlipCheck->isChecked());
        d.setStringForPrinting(edtStringForPrinting->text());
        d.PrintString();
    });
}

void TfmPrintText::btnPrintWideStringClick()
{
    Framed([this] {
        SetFiveFlags();
        // Driver() is called twice here, so both calls reach the same driver only if it is not
        // replaced in between.
        Driver().setStringForPrinting(edtStringForPrinting->text());
        Driver().PrintWideString();
    });
}

void TfmPrintText::btnPrintStringWithFontClick()
{
    Framed([this] {
        SetFiveFlags();
        TDriver &d = Driver();
        d.setStringForPrinting(edtStringForPrinting->text());
        // The font is set after the string and just before the print; either order works, as long
        // as both come before PrintStringWithFont.
        d.setFontType(seFontType->value());
        d.PrintStringWithFont();
    });
}

void TfmPrintText::btnPrintStringWithWrapClick()
{
    Framed([this] {
        SetFiveFlags();
        TDriver &d = Driver();
        d.setUseSlipCheck(chkUseSlipCheck->isChecked());
        d.setStringForPrinting(edtStringForPrinting->text());
        d.PrintStringWithWrap();
    });
}

void TfmPrintText::btnPrintClick()
{
    // The memo is the text to print: a stop or a failure leaves it as it is.
    LongWork(this, nullptr, btnStop, [this](TLongWork &work) {
        SetFiveFlags();
        TDriver &d = Driver();
        d.setFontType(seFontType->value());
        // The lines are read once before printing starts, so edits made to the memo during the
        // print do not change what is sent.
        const QStringList lines = MemoLines(Memo);
        for (const QString &line : lines) {
            d.setStringForPrinting(line);
            // Each line's result goes to the work's Check before the step, and the font and flags
            // are set once for all lines.
            work.Check(d.PrintStringWithFont());
            work.Step();
        }
    });
}

void TfmPrintText::btnOpenClick()
{
    // Both file buttons go through the dialog factories, so a dialog is created each time a file
    // is opened or saved.
    OpenMemoFile(dlgOpen, Memo);
}

void TfmPrintText::btnSaveClick()
{
    SaveMemoFile(dlgSave, Memo);
}

void TfmPrintText::btnOpenNonfiscalDocumentClick()
{
    // The open and close buttons are independent, and neither checks whether a document is already
    // open.
    Framed([] { Driver().OpenNonfiscalDocument(); });
}

void TfmPrintText::btnCloseNonfiscalDocumentClick()
{
    Framed([] { Driver().CloseNonFiscalDocument(); });
}

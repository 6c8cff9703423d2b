/*
 * Builds the character-encoding test page: a memo that can be filled with generated character
 * tables, loaded from or saved to a text file, and printed line by line on the device in a chosen
 * font type. The three static table builders each return whole lines, which the table buttons join
 * with LF and put into the memo, replacing what it held. Printing reads the memo's lines at the
 * moment of the click, so whatever the tables or the user left there is what goes to the device.
 */
#include "fmuTestEncoding.h"

#include "ExceptionGuard.h"
#include "LangUtils.h"
#include "untDriver.h"
#include "untLongWork.h"
#include "untPrintPages.h"

#include <QFileDialog>
#include <QFontDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// "%.2x" and "%.4X": upper-case hexadecimal digits, zero-padded.
QString Hex(int Value, int Digits)
{
    // QString::number gives lower-case digits and rightJustified pads with '0' but never cuts a
    // longer value: Hex(10, 2) is "0A", Hex(1328, 4) is "0530" and Hex(4096, 2) stays "1000".
    return QString::number(Value, 16).toUpper().rightJustified(Digits, QLatin1Char('0'));
}

// The character of a code as the table shows it: the control codes as their symbols of the
// Control Pictures block (U+2400 and on, U+2421 for DEL).
QChar TableChar(int Code)
{
    // Codes 0..31 map one to one onto U+2400..U+241F, so code 9 becomes U+2409. Code 32 and up
    // passes as the Unicode character of that number; 128..255 are therefore Latin-1 characters,
    // not the device's own code page.
    if (Code < 0x20)
        return QChar(0x2400 + Code);
    if (Code == 0x7F)
        return QChar(0x2421);
    return QChar(Code);
}

constexpr int ArmenianFirst = 1328;
constexpr int ArmenianCount = 96;

} // namespace

QStringList TfmTestEncoding::CodePageLines()
{
    QStringList lines;
    for (int i = 0; i < 16; ++i) {
        QString line = QStringLiteral("0x") + Hex(16 * i, 2) + QLatin1Char(' ');
        for (int code = 16 * i; code < 16 * i + 16; ++code)
            line += TableChar(code);
        lines << line;
    }
    return lines;
}

QStringList TfmTestEncoding::DeviceCodePageLines()
{
    QStringList lines;
    for (int i = 0; i < 32; ++i) {
        QString line = QStringLiteral("0x") + Hex(8 * i, 2) + QLatin1Char(' ');
        for (int code = 8 * i; code < 8 * i + 8; ++code)
            line += QStringLiteral("&#%1;").arg(code);
        lines << line;
    }
    return lines;
}

QStringList TfmTestEncoding::ArmenianLines()
{
    QStringList lines;
    // 96 codes in steps of 8 give 12 lines: the first is "0x0530: " followed by U+0530..U+0537 and
    // the last starts at 1416, "0x0588: ".
    for (int first = ArmenianFirst; first < ArmenianFirst + ArmenianCount; first += 8) {
        QString line = QStringLiteral("0x") + Hex(first, 4) + QStringLiteral(": ");
        for (int code = first; code < first + 8; ++code)
            line += QChar(code);
        lines << line;
    }
    return lines;
}

TfmTestEncoding::TfmTestEncoding(QWidget *AOwner) : TPage(AOwner)
{
    setObjectName(QStringLiteral("fmTestEncoding"));
    // Every caption passes through GetRes, and the object names set here stay fixed whatever the
    // displayed language.
    setWindowTitle(GetRes("Кодировки"));

    auto *layout = new QHBoxLayout(this);
    auto *left = new QVBoxLayout;
    layout->addLayout(left, 1);
    Memo = new TTextMemo(this);
    Memo->setObjectName(QStringLiteral("Memo"));
    // Without wrapping, each memo line is one printed line, and the 16-character table rows are
    // not broken across screen lines.
    Memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    auto *lblText = new QLabel(GetRes("Текст:"), this);
    lblText->setBuddy(Memo);
    lblStrCount = new QLabel(this);
    lblStrCount->setObjectName(QStringLiteral("lblStrCount"));
    ShowLineCount(Memo, lblStrCount);
    auto *top = new QHBoxLayout;
    top->addWidget(lblText);
    top->addStretch(1);
    top->addWidget(new QLabel(GetRes("Количество строк:"), this));
    top->addWidget(lblStrCount);
    left->addLayout(top);
    left->addWidget(Memo, 1);

    auto *side = new QVBoxLayout;
    layout->addLayout(side);
    seFontType = new QSpinBox(this);
    seFontType->setObjectName(QStringLiteral("seFontType"));
    // The font type sent to the driver is limited to 1..10 and starts at 1.
    seFontType->setRange(1, 10);
    seFontType->setValue(1);
    auto *lblFont = new QLabel(GetRes("Шрифт:"), this);
    lblFont->setBuddy(seFontType);
    auto *font = new QHBoxLayout;
    font->addWidget(lblFont);
    font->addWidget(seFontType, 1);
    side->addLayout(font);

    // PrintStringWithFont is the driver call this button makes; the other buttons pass an empty
    // string because they make no driver call.
    btnPrint = CreateButton(this, "btnPrint", GetRes("Печать"), QStringLiteral("PrintStringWithFont"),
                          &TfmTestEncoding::btnPrintClick);
    btnStop = CreateButton(this, "btnStop", GetRes("Прервать"), QString());
    // btnStop gets no click handler of its own here; it is registered through AddStopButton and
    // passed to LongWork in btnPrintClick.
    AddStopButton(btnStop);
    btnLoad = CreateButton(this, "btnLoad", GetRes("Загрузить"), QString(), &TfmTestEncoding::btnLoadClick);
    btnSave = CreateButton(this, "btnSave", GetRes("Сохранить"), QString(), &TfmTestEncoding::btnSaveClick);
    btnCodePage = CreateButton(this, "btnCodePage", GetRes("Кодовая страница"), QString(), &TfmTestEncoding::btnCodePageClick);
    btnDeviceCodePage = CreateButton(this, "btnDeviceCodePage", GetRes("Кодовая страница ФР"), QString(),
                                   &TfmTestEncoding::btnDeviceCodePageClick);
    btnArmenian = CreateButton(this, "btnArmenian", GetRes("Армянский текст"), QString(), &TfmTestEncoding::btnArmenianClick);
    btnFont = CreateButton(this, "btnFont", GetRes("Шрифт (Font)"), QString(), &TfmTestEncoding::btnFontClick);
    for (QPushButton *button : {btnPrint, btnStop, btnLoad, btnSave, btnCodePage, btnDeviceCodePage, btnArmenian, btnFont})
        side->addWidget(button);
    side->addStretch(1);

    // These lambdas are factories, not dialogs: each builds its dialog with this page as parent
    // when TLazyDialog runs it.
    dlgOpen = [this] { return CreateTextFileDialog(this, "dlgOpen", false); };
    dlgSave = [this] { return CreateTextFileDialog(this, "dlgSave", true); };
    dlgFont = [this] {
        auto *d = new QFontDialog(this);
        d->setObjectName(QStringLiteral("dlgFont"));
        return d;
    };
}

void TfmTestEncoding::UpdatePage()
{
    // Recounts the memo lines each time the page is updated, using the same MemoLines split that
    // printing uses.
    lblStrCount->setText(QString::number(MemoLines(Memo).size()));
}

void TfmTestEncoding::btnPrintClick()
{
    // The memo is the text to print: a stop or a failure leaves it as it is.
    LongWork(this, nullptr, btnStop, [this](TLongWork &work) {
        TDriver &d = Driver();
        // The font type and the four ribbon and slip flags are set once before the loop; only
        // StringForPrinting changes from one line to the next.
        d.setFontType(seFontType->value());
        d.setUseReceiptRibbon(true);
        d.setUseJournalRibbon(true);
        d.setUseSlipDocument(true);
        d.setUseSlipCheck(false);
        const QStringList lines = MemoLines(Memo);
        for (const QString &line : lines) {
            d.setStringForPrinting(line);
            // Each line is sent as its own PrintStringWithFont call, and its result is handed to
            // work.Check before Step moves on.
            work.Check(d.PrintStringWithFont());
            work.Step();
        }
    });
}

void TfmTestEncoding::btnLoadClick()
{
    OpenMemoFile(dlgOpen, Memo);
}

void TfmTestEncoding::btnSaveClick()
{
    SaveMemoFile(dlgSave, Memo);
}

void TfmTestEncoding::btnCodePageClick()
{
    Memo->setPlainText(CodePageLines().join(QLatin1Char('\n')));
}

void TfmTestEncoding::btnDeviceCodePageClick()
{
    Memo->setPlainText(DeviceCodePageLines().join(QLatin1Char('\n')));
}

void TfmTestEncoding::btnArmenianClick()
{
    Memo->setPlainText(ArmenianLines().join(QLatin1Char('\n')));
}

void TfmTestEncoding::btnFontClick()
{
    // Seeding the dialog with the memo's current font makes Cancel a no-op: the font changes only
    // when the dialog is accepted.
    dlgFont->setCurrentFont(Memo->font());
    if (dlgFont->exec() == QDialog::Accepted)
        Memo->setFont(dlgFont->selectedFont());
}

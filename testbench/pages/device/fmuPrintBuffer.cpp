#include "fmuPrintBuffer.h"

#include "ExceptionGuard.h"
#include "LangUtils.h"
#include "untDriver.h"
#include "untPrintPages.h"
#include "untLongWork.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// "%s : %d"
QString CountLine(const QString &Name, int Value)
{
    // For example, a name with value 5 gives "Name : 5".
    return QStringLiteral("%1 : %2").arg(Name).arg(Value);
}

} // namespace

// 7 with "abc" gives "007: abc", and -5 gives "-005: abc". Numbers wider than three digits are not
// cut, so 1234 stays "1234".
QString TfmPrintBuffer::BufferLine(int Number, const QString &Text)
{
    // The padding is applied to the absolute value and the sign added afterwards, so -5 becomes
    // "-005" rather than "0-5".
    QString number = QString::number(qAbs(Number)).rightJustified(3, QLatin1Char('0'));
    if (Number < 0)
        number.prepend(QLatin1Char('-'));
    return number + QStringLiteral(": ") + Text;
}

TfmPrintBuffer::TfmPrintBuffer(QWidget *AOwner) : TPage(AOwner)
{
    setObjectName(QStringLiteral("fmPrintBuffer"));
    setWindowTitle(GetRes("Буфер"));

    auto *layout = new QHBoxLayout(this);
    Memo = new QPlainTextEdit(this);
    Memo->setObjectName(QStringLiteral("Memo"));
    Memo->setReadOnly(true);
    // No wrapping and a fixed-width font keep the padded line numbers lined up in a column.
    Memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont mono(QStringLiteral("Monospace"));
    mono.setStyleHint(QFont::TypeWriter);
    Memo->setFont(mono);
    layout->addWidget(Memo, 1);

    auto *side = new QVBoxLayout;
    layout->addLayout(side);
    auto *fields = new QGridLayout;
    side->addLayout(fields);
    seLineNumber = new QSpinBox(this);
    seLineNumber->setObjectName(QStringLiteral("seLineNumber"));
    seLineNumber->setRange(0, 65535);
    seLineNumber->setValue(0);
    auto *lblLine = new QLabel(GetRes("Номер строки:"), this);
    lblLine->setBuddy(seLineNumber);
    cbPrintBufferFormat = new QComboBox(this);
    cbPrintBufferFormat->setObjectName(QStringLiteral("cbPrintBufferFormat"));
    cbPrintBufferFormat->addItems({GetRes("Без изменений"), GetRes("Только текст"), GetRes("Все символы")});
    // The default is index 2, "Все символы"; the index is sent as the buffer format.
    cbPrintBufferFormat->setCurrentIndex(2);
    auto *lblFormat = new QLabel(GetRes("Формат строки:"), this);
    lblFormat->setBuddy(cbPrintBufferFormat);
    fields->addWidget(lblLine, 0, 0);
    fields->addWidget(seLineNumber, 0, 1);
    fields->addWidget(lblFormat, 1, 0);
    fields->addWidget(cbPrintBufferFormat, 1, 1);

    btnReadLineCount = CreateButton(this, "btnReadLineCount", GetRes("Получить количество строк"),
                                  QStringLiteral("ReadPrintBufferLineNumber"), &TfmPrintBuffer::btnReadLineCountClick);
    btnReadLine = CreateButton(this, "btnReadLine", GetRes("Получить строку по номеру"), QStringLiteral("ReadPrintBufferLine"),
                             &TfmPrintBuffer::btnReadLineClick);
    btnReadBuffer = CreateButton(this, "btnReadBuffer", GetRes("Получить весь буфер"), QString(),
                               &TfmPrintBuffer::btnReadBufferClick);
    btnClearBuffer = CreateButton(this, "btnClearBuffer", GetRes("Очистить буфер печати"), QStringLiteral("ClearPrintBuffer"),
                                &TfmPrintBuffer::btnClearBufferClick);
    btnClear = CreateButton(this, "btnClear", GetRes("Очистить"), QString(), &TfmPrintBuffer::btnClearClick);
    btnStop = CreateButton(this, "btnStop", GetRes("Прервать"), QString());
    AddStopButton(btnStop);
    for (QPushButton *button : {btnReadLineCount, btnReadLine, btnReadBuffer, btnClearBuffer, btnClear, btnStop})
        side->addWidget(button);
    side->addStretch(1);
}

void TfmPrintBuffer::btnReadLineCountClick()
{
    Framed(Memo, [this] {
        TDriver &d = Driver();
        Check(d.ReadPrintBufferLineNumber());
        Memo->appendPlainText(CountLine(GetRes("Количество строк в буфере печати"), d.PrintBufferLineNumber()));
        Memo->appendPlainText(CountLine(GetRes("Количество напечатаных строк"), d.LineNumber()));
    });
}

void TfmPrintBuffer::btnReadLineClick()
{
    Framed(Memo, [this] {
        TDriver &d = Driver();
        d.setLineNumber(seLineNumber->value());
        d.setPrintBufferFormat(cbPrintBufferFormat->currentIndex());
        Check(d.ReadPrintBufferLine());
        Memo->appendPlainText(d.StringForPrinting());
    });
}

void TfmPrintBuffer::btnReadBufferClick()
{
    // The memo is cleared before a full read, while the single-line and count buttons only append.
    Memo->clear();
    LongWork(this, Memo, btnStop, [this](TLongWork &work) {
        TDriver &d = Driver();
        // The format is set once and applies to every line read in the loop.
        d.setPrintBufferFormat(cbPrintBufferFormat->currentIndex());
        work.Check(d.ReadPrintBufferLineNumber());
        // The count is read once; with a count of 0 the loop does not run and the memo stays
        // empty.
        const int count = d.PrintBufferLineNumber();
        for (int number = 0; number < count; ++number) {
            // Line numbers start at 0, and the same number is shown by BufferLine.
            d.setLineNumber(number);
            work.Check(d.ReadPrintBufferLine());
            Memo->appendPlainText(BufferLine(number, d.StringForPrinting()));
            work.Step();
        }
    });
}

void TfmPrintBuffer::btnClearBufferClick()
{
    Framed([] { Check(Driver().ClearPrintBuffer()); });
}

void TfmPrintBuffer::btnClearClick()
{
    // The body is empty, so whatever this button does to Memo comes from Framed itself.
    Framed(Memo, [] {});
}

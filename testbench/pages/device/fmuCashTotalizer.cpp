/*
 * Lists the device's cash registers, or its extended cash registers, into a result memo one line
 * per register, and asks the driver to bring its registers in line with the fiscal storage's
 * counters. Each list runs as a LongWork over a fixed register range: for each number it sets the
 * register number on the driver, reads that register, hands the result to work.Check and writes
 * one line through Lines, which writes into Memo. btnStop is passed to LongWork for the run of a
 * list, and EnableButtons turns it off whenever the other buttons come back.
 */
#include "fmuCashTotalizer.h"

#include "ExceptionGuard.h"
#include "LangUtils.h"
#include "untDriver.h"
#include "untLongWork.h"
#include "untPageHelpers.h"
#include "untTotalizers.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Totalizers;

TfmCashTotalizer::TfmCashTotalizer(QWidget *AOwner) : TPage(AOwner)
{
    setObjectName(QStringLiteral("fmCashTotalizer"));
    setWindowTitle(GetRes("Денежные регистры"));

    auto *layout = new QVBoxLayout(this);
    Memo = NewResultMemo(this);
    // Lines writes into Memo, so it needs the memo before any list runs.
    Lines.setMemo(Memo);
    layout->addWidget(Memo, 1);

    // Two rows: the captions are long for one.
    auto *reads = new QHBoxLayout;
    layout->addLayout(reads);
    auto *others = new QHBoxLayout;
    layout->addLayout(others);
    // makeButton adds to whichever row buttons names when it is called, so pointing buttons at
    // others later moves the remaining buttons into the second row.
    QHBoxLayout *buttons = reads;
    auto makeButton = [&](const char *objectName, const QString &caption, const char *hint,
                          void (TfmCashTotalizer::*handler)()) {
        auto *button = new QPushButton(caption, this);
        button->setObjectName(QLatin1String(objectName));
        if (hint)
            button->setToolTip(QLatin1String(hint));
        // A null handler leaves the button with no click connection, as for btnStop; the others
        // are connected through guarded.
        if (handler)
            connect(button, &QPushButton::clicked, this, guarded(this, handler));
        buttons->addWidget(button);
        return button;
    };
    btnReadCashRegs = makeButton("btnReadCashRegs", GetRes("Прочитать денежные регистры"), "GetCashReg",
                                 &TfmCashTotalizer::btnReadCashRegsClick);
    btnReadCashRegsEx = makeButton("btnReadCashRegsEx", GetRes("Прочитать расширенные регистры (К)"), "GetCashRegEx",
                                   &TfmCashTotalizer::btnReadCashRegsExClick);
    reads->addStretch(1);
    buttons = others;
    btnFNCountersSync = makeButton("btnFNCountersSync", GetRes("Синхронизировать регистры с счетчиками ФН"),
                                   "FNCountersSync", &TfmCashTotalizer::btnFNCountersSyncClick);
    others->addStretch(1);
    // The running list connects it to the stop flag; only a running list can be stopped.
    btnStop = makeButton("btnStop", GetRes("Прервать"), nullptr, nullptr);
    // Starts off, as no list runs while the page is built.
    btnStop->setEnabled(false);
}

void TfmCashTotalizer::EnableButtons(bool Value)
{
    // The base class sets the buttons first; only enabling forces btnStop off again, while
    // disabling passes through unchanged.
    TPage::EnableButtons(Value);
    if (Value)
        btnStop->setEnabled(false);
}

void TfmCashTotalizer::AddRegister(int Number, const QString &Name, const QString &Value)
{
    // arg(Number, 3) right-aligns the number in three places and leftJustified pads the name to 56
    // without cutting a longer one, so register 7 named "Cash" gives "   7.Cash" followed by 52
    // spaces, " : " and the value.
    Lines.Plain(QStringLiteral(" %1.%2 : %3").arg(Number, 3).arg(Name.leftJustified(56), Value));
}

void TfmCashTotalizer::btnReadCashRegsClick()
{
    // Cleared before the work starts, so a stopped or failed list leaves only its own lines.
    Memo->clear();
    LongWork(this, Memo, btnStop, [this](TLongWork &work) {
        TDriver &d = Driver();
        AddCaption(Lines, QLatin1Char(' ') + GetRes("ДЕНЕЖНЫЕ РЕГИСТРЫ:"));
        // Inclusive range; the number is set on the driver on every pass because GetCashReg takes
        // none.
        for (int n = FirstRegister; n <= LastRegister; ++n) {
            d.setRegisterNumber(n);
            // The read's result goes to work.Check before the name and contents are taken from the
            // driver for this register's line.
            work.Check(d.GetCashReg());
            AddRegister(n, d.NameCashReg(), d.AmountToStr(d.ContentsOfCashRegister()));
            work.Step();
        }
        // Back to the top once the list is in, so the caption is what shows first.
        Memo->moveCursor(QTextCursor::Start);
    });
}

void TfmCashTotalizer::btnReadCashRegsExClick()
{
    Memo->clear();
    LongWork(this, Memo, btnStop, [this](TLongWork &work) {
        TDriver &d = Driver();
        AddCaption(Lines, QLatin1Char(' ') + GetRes("ДЕНЕЖНЫЕ РЕГИСТРЫ (К):"));
        for (int n = FirstRegisterEx; n <= LastRegisterEx; ++n) {
            d.setRegisterNumber(n);
            work.Check(d.GetCashRegEx());
            // IsCountRegister picks the registers shown as counts: their content is rounded to no
            // decimals and printed as a plain number, so a content of 12 shows "12", while the
            // others go through AmountToStr.
            const Currency value = d.ContentsOfCashRegister();
            // A count is a whole number whatever the device's amount form.
            AddRegister(n, d.NameCashRegEx(),
                        IsCountRegister(n) ? QString::number(value.roundedTo(0)) : d.AmountToStr(value));
            // One step per register, after its line is written.
            work.Step();
        }
        Memo->moveCursor(QTextCursor::Start);
    });
}

void TfmCashTotalizer::btnFNCountersSyncClick()
{
    // No memo output and no long work: only the sync's result code is handed to Check inside
    // Framed.
    Framed([] { Check(Driver().FNCountersSync()); });
}

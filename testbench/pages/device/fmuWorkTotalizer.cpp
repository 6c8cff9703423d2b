/*
 * Builds the operation-register page from a result memo, a read-all button and a stop button.
 * Reading runs inside LongWork, which is given the memo and the stop button. The loop asks the
 * driver for each register number in turn and writes one line per register through Lines. The
 * first register of a pair prints nothing: its value waits in firstValue until its partner is
 * read, and the partner's line then shows both the value and the pair total.
 */
#include "fmuWorkTotalizer.h"

#include "ExceptionGuard.h"
#include "LangUtils.h"
#include "untDriver.h"
#include "untLongWork.h"
#include "untPageHelpers.h"
#include "untTotalizers.h"

#include <QHBoxLayout>
#include <algorithm>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Totalizers;

TfmWorkTotalizer::TfmWorkTotalizer(QWidget *AOwner) : TPage(AOwner)
{
    setObjectName(QStringLiteral("fmWorkTotalizer"));
    setWindowTitle(GetRes("Операционные регистры"));

    auto *layout = new QVBoxLayout(this);
    Memo = NewResultMemo(this);
    // Lines writes into this memo, so it has to be set before any read fills the list.
    Lines.setMemo(Memo);
    layout->addWidget(Memo, 1);

    auto *buttons = new QHBoxLayout;
    layout->addLayout(buttons);
    btnReadAll = new QPushButton(GetRes("Прочитать все"), this);
    btnReadAll->setObjectName(QStringLiteral("btnReadAll"));
    btnReadAll->setToolTip(QStringLiteral("GetOperationReg"));
    connect(btnReadAll, &QPushButton::clicked, this, guarded(this, &TfmWorkTotalizer::btnReadAllClick));
    buttons->addWidget(btnReadAll);
    buttons->addStretch(1);
    // The running list connects it to the stop flag; only a running list can be stopped.
    btnStop = new QPushButton(GetRes("Прервать"), this);
    btnStop->setObjectName(QStringLiteral("btnStop"));
    btnStop->setEnabled(false);
    buttons->addWidget(btnStop);
}

void TfmWorkTotalizer::btnReadAllClick()
{
    // Cleared before the work starts, so a new read never adds to the previous list.
    Memo->clear();
    LongWork(this, Memo, btnStop, [this](TLongWork &work) {
        TDriver &d = Driver();
        AddCaption(Lines, QLatin1Char(' ') + GetRes("ОПЕРАЦИОННЫЕ РЕГИСТРЫ:"));
        int firstValue = 0;
        for (int n = FirstRegister; n <= LastRegister; ++n) {
            d.setRegisterNumber(n);
            const int code = d.GetOperationReg();
            // A device has fewer registers than numbers: "no such register" is the list's end.
            if (code == NoSuchRegister)
                break;
            work.Check(code);
            const int value = d.ContentsOfOperationRegister();
            // The number is right-aligned in three places and the name padded to 50, so the values
            // line up; register 7 starts as "   7." followed by its padded name and " : ".
            const QString head = QStringLiteral(" %1.%2 : ").arg(n, 3).arg(d.NameOperationReg().leftJustified(50));
            // Which registers pair up depends on the device; asked for every register.
            const TRegisterPair *pairs = RegisterPairs(d.CapFN());
            // find_if returns pairs + PairCount when n belongs to no pair.
            const TRegisterPair *pair =
                std::find_if(pairs, pairs + PairCount, [n](const TRegisterPair &p) { return p.First == n || p.Second == n; });
            // An unpaired register prints its own value, and a pair's first register only stores
            // its value. Its second prints the value with PairTotal of both. This relies on the
            // upward loop reaching First before Second.
            if (pair == pairs + PairCount)
                Lines.Plain(head + QString::number(value));
            else if (pair->First == n)
                firstValue = value; // shown with the second register of the pair
            else
                Lines.Plain(head + QStringLiteral("%1 (Total: %2)").arg(value).arg(PairTotal(firstValue, value)));
            work.Step();
        }
        // Scrolls back to the caption instead of leaving the view on the last register added.
        Memo->moveCursor(QTextCursor::Start);
    });
}

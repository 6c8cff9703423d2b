/*
 * Shows the fiscal storage's non-clearable sums in a memo. The basic request lists four sums. The
 * extended request sets a receipt type first, with the type list's index 0 to 4 mapped to types 1
 * to 5, and prints sixteen sums with their total, or four labelled sums for correction. The third
 * button runs the extended request for types 1 to 4 in turn. All three append to the memo and
 * never clear it.
 */
#include "fmuNonClearableSumm.h"

#include "LangUtils.h"
#include "untDriver.h"
#include "untPageHelpers.h"
#include "untPrintPages.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The last type in the list, "Коррекция" at index 4, maps to type 5.
constexpr int CorrectionType = 5;
constexpr int DashWidth = 25;
// Wide enough for the longest correction label, so the four correction sums line up.
constexpr int CorrectionLabelWidth = 26;

} // namespace

TfmNonClearableSumm::TfmNonClearableSumm(QWidget *AOwner) : TPage(AOwner)
{
    setObjectName(QStringLiteral("fmNonClearableSumm"));
    setWindowTitle(GetRes("Необнуляемые суммы"));

    auto *layout = new QHBoxLayout(this);
    auto *left = new QVBoxLayout;
    auto *typeRow = new QHBoxLayout;
    cbCheckType = new QComboBox(this);
    cbCheckType->setObjectName(QStringLiteral("cbCheckType"));
    cbCheckType->addItems({GetRes("Приход"), GetRes("Возврат прихода"), GetRes("Расход"), GetRes("Возврат расхода"),
                           GetRes("Коррекция")});
    cbCheckType->setCurrentIndex(0);
    auto *caption = new QLabel(GetRes("Тип:"), this);
    caption->setBuddy(cbCheckType);
    typeRow->addWidget(caption);
    typeRow->addWidget(cbCheckType);
    typeRow->addStretch(1);
    left->addLayout(typeRow);
    Memo = NewResultMemo(this);
    left->addWidget(Memo, 1);
    layout->addLayout(left, 1);

    auto *buttons = new QVBoxLayout;
    btnGetNonClearableSumm = CreateButton(this, "btnGetNonClearableSumm", GetRes("Запрос необнуляемых сумм"),
                                          QStringLiteral("FNGetNonClearableSumm"),
                                          &TfmNonClearableSumm::btnGetNonClearableSummClick);
    btnGetNonClearableSummEx = CreateButton(this, "btnGetNonClearableSummEx",
                                            GetRes("Запрос необнуляемых сумм (расш.)"),
                                            QStringLiteral("FNGetNonClearableSummEx"),
                                            &TfmNonClearableSumm::btnGetNonClearableSummExClick);
    btnGetAllNonClearableSummEx = CreateButton(this, "btnGetAllNonClearableSummEx",
                                               GetRes("Запрос всех необн. сумм (расш.)"),
                                               QStringLiteral("FNGetNonClearableSummEx"),
                                               &TfmNonClearableSumm::btnGetAllNonClearableSummExClick);
    for (QPushButton *button : {btnGetNonClearableSumm, btnGetNonClearableSummEx, btnGetAllNonClearableSummEx})
        buttons->addWidget(button);
    buttons->addStretch(1);
    layout->addLayout(buttons);
}

// Returns the type's name for the header; types outside 1 to 5 give an empty string.
QString TfmNonClearableSumm::CheckTypeToStr(int CheckType)
{
    switch (CheckType) {
    case 1: return GetRes("прихода");
    case 2: return GetRes("возврата прихода");
    case 3: return GetRes("расхода");
    case 4: return GetRes("возврата расхода");
    case 5: return GetRes("коррекции");
    default: return {};
    }
}

void TfmNonClearableSumm::AddSumm(const QString &Name, const Currency &Value)
{
    Memo->appendPlainText(QStringLiteral("%1: %2").arg(Name, CurrToStr(Value)));
}

void TfmNonClearableSumm::btnGetNonClearableSummClick()
{
    Framed(Memo, [this] {
        TDriver &d = Driver();
        // The four sums are read only after the checked request, in the order of the four receipt
        // types.
        Check(d.FNGetNonClearableSumm());
        AddSumm(GetRes("Приход"), d.Summ1());
        AddSumm(GetRes("Возврат прихода"), d.Summ2());
        AddSumm(GetRes("Расход"), d.Summ3());
        AddSumm(GetRes("Возврат расхода"), d.Summ4());
    });
}

void TfmNonClearableSumm::ReadSummEx(int CheckType)
{
    TDriver &d = Driver();
    // The type is set before the request; the header then shows the type that the driver reports
    // back.
    d.setCheckType(CheckType);
    Check(d.FNGetNonClearableSummEx());
    Memo->appendPlainText(QStringLiteral("%1 %2:").arg(GetRes("Необн. суммы"), CheckTypeToStr(d.CheckType())));
    const Currency sums[16] = {d.Summ1(),  d.Summ2(),  d.Summ3(),  d.Summ4(),  d.Summ5(),  d.Summ6(),
                               d.Summ7(),  d.Summ8(),  d.Summ9(),  d.Summ10(), d.Summ11(), d.Summ12(),
                               d.Summ13(), d.Summ14(), d.Summ15(), d.Summ16()};
    // Correction prints only the first four sums, each with its own label and no total.
    if (CheckType == CorrectionType) {
        AddSumm(GetRes("Коррекция прихода").leftJustified(CorrectionLabelWidth), sums[0]);
        AddSumm(GetRes("Коррекция возврата прихода").leftJustified(CorrectionLabelWidth), sums[1]);
        AddSumm(GetRes("Коррекция расхода").leftJustified(CorrectionLabelWidth), sums[2]);
        AddSumm(GetRes("Коррекция возврата расхода").leftJustified(CorrectionLabelWidth), sums[3]);
        return;
    }
    // The total adds all sixteen sums, including ones that are zero.
    Currency total;
    for (int i = 0; i < 16; ++i) {
        // Labels are padded to six characters, so "Summ1 " lines up with "Summ16".
        AddSumm(QStringLiteral("Summ%1").arg(i + 1).leftJustified(6), sums[i]);
        total += sums[i];
    }
    Memo->appendPlainText(QString(DashWidth, QLatin1Char('-')));
    AddSumm(QStringLiteral("Total "), total);
}

void TfmNonClearableSumm::btnGetNonClearableSummExClick()
{
    // List index 0 gives type 1 and index 4 gives type 5, correction.
    Framed(Memo, [this] { ReadSummEx(cbCheckType->currentIndex() + 1); });
}

void TfmNonClearableSumm::btnGetAllNonClearableSummExClick()
{
    Framed(Memo, [this] {
        Memo->setUpdatesEnabled(false);
        // The cleanup runs whenever the lambda leaves, including by an exception, so repaints are
        // always turned back on and the view returns to the top.
        auto restore = finally([this] {
            Memo->moveCursor(QTextCursor::Start);
            Memo->setUpdatesEnabled(true);
        });
        // Only types 1 to 4 are read here, without correction, and a dash line follows each block.
        for (int type = 1; type <= 4; ++type) {
            ReadSummEx(type);
            Memo->appendPlainText(QString(DashWidth, QLatin1Char('-')));
        }
    });
}

#include "fmuExpayments2.h"

TfmExPayments2 *fmExPayments2 = nullptr;

namespace {

// The box of sum 16 has always been named after 17; stored settings use that name.
QString EditName(int Number)
{
    return QStringLiteral("edtSumm%1").arg(Number == 16 ? 17 : Number);
}

} // namespace

TfmExPayments2::TfmExPayments2(QWidget *AOwner) : TfmExPaymentsBase("fmExPayments2", 5, 16, AOwner, EditName) {}

TfmExPayments2::~TfmExPayments2()
{
    if (fmExPayments2 == this)
        fmExPayments2 = nullptr;
}

/*
 * A dialog of payment sums. The base constructor builds one captioned box per sum number from
 * First to Last, restores the boxes' texts and reads them into Summ. The destructor stores the
 * texts again, and OK reads the boxes before closing. The derived dialog fixes the range at 3–13
 * and keeps one shared instance in fmExPayments, which ExPayments creates on demand.
 */
#include "fmuExpayments.h"

#include "ExceptionGuard.h"
#include "LangUtils.h"
#include "untTestParams.h"
#include "untUtil.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

TfmExPayments *fmExPayments = nullptr;

TfmExPaymentsBase::TfmExPaymentsBase(const char *Name, int First, int Last, QWidget *AOwner,
                                     QString (*EditName)(int Number))
    : TBaseForm(AOwner), FFirst(First), FLast(Last)
{
    setObjectName(QLatin1String(Name));
    setWindowTitle(GetRes("Доп. типы оплаты"));

    auto *layout = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    layout->addLayout(grid);
    for (int number = First; number <= Last; ++number) {
        auto *edit = new QLineEdit(QStringLiteral("0"), this);
        edit->setObjectName(EditName(number));
        edit->setMaxLength(16);
        edit->setToolTip(QStringLiteral("Summ%1").arg(number));
        auto *label = new QLabel(GetRes("Сумма %1:").arg(number), this);
        label->setBuddy(edit);
        // Rows follow the sum numbers: with First 3, sum 3 is row 0 and sum 13 is row 10. FEdits
        // is filled in the same order, and SummEdit relies on that.
        const int row = number - First;
        grid->addWidget(label, row, 0);
        grid->addWidget(edit, row, 1);
        FEdits.append(edit);
    }
    grid->setColumnStretch(1, 1);

    auto *bottom = new QHBoxLayout;
    layout->addLayout(bottom);
    bottom->addStretch(1);
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    connect(btnOK, &QPushButton::clicked, this, guarded(this, &TfmExPaymentsBase::btnOKClick));
    bottom->addWidget(btnOK);

    // The boxes already exist and carry their EditName object names by the time the stored texts
    // are loaded.
    LoadParams();
    // A stored text that is no amount is reported; the sums before it are taken.
    runGuarded([this] { UpdateObject(); });
}

TfmExPaymentsBase::~TfmExPaymentsBase()
{
    runGuarded([this] { SaveParams(); });
}

QLineEdit *TfmExPaymentsBase::SummEdit(int Number) const
{
    if (Number < FFirst || Number > FLast)
        return nullptr;
    // Example: with First 3, SummEdit(5) is FEdits[2].
    return FEdits.at(Number - FFirst);
}

void TfmExPaymentsBase::UpdateObject()
{
    // Summ is indexed by the sum number itself, so Last may be at most 16 for the 17-entry array.
    // TfmExPayments2 uses exactly 16.
    for (int number = FFirst; number <= FLast; ++number)
        Summ[number] = GetSumm(SummEdit(number)->text(), QStringLiteral("Summ%1").arg(number));
}

void TfmExPaymentsBase::LoadParams()
{
    LoadFormParams(objectName(), this);
}

void TfmExPaymentsBase::SaveParams()
{
    SaveFormParams(objectName(), this);
}

void TfmExPaymentsBase::btnOKClick()
{
    // When a box holds no amount, UpdateObject raises before accept is reached, so the dialog
    // stays open.
    UpdateObject();
    accept();
}

void TfmExPaymentsBase::showEvent(QShowEvent *event)
{
    // Centred on the screen, not on the window that opened it.
    if (QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        // Example: an available area of 1920×1040 at (0, 0) has its centre at (959, 519), so a
        // 300×400 dialog moves to (809, 319).
        move(available.center() - QPoint(width() / 2, height() / 2));
    }
    TBaseForm::showEvent(event);
}

namespace {

QString EditName(int Number)
{
    return QStringLiteral("edtSumm%1").arg(Number);
}

} // namespace

TfmExPayments::TfmExPayments(QWidget *AOwner) : TfmExPaymentsBase("fmExPayments", 3, 13, AOwner, EditName) {}

TfmExPayments::~TfmExPayments()
{
    // Only the registered instance clears the global; destroying any other instance leaves it in
    // place.
    if (fmExPayments == this)
        fmExPayments = nullptr;
}

TfmExPayments &ExPayments(QWidget *AOwner)
{
    // AOwner matters only on the first call; later calls return the existing dialog whatever owner
    // they pass.
    if (!fmExPayments)
        fmExPayments = new TfmExPayments(AOwner);
    return *fmExPayments;
}

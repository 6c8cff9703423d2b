#pragma once

#include "BaseForm.h"
#include "Currency.h"

#include <QList>
#include <array>

class QLineEdit;
class QPushButton;

// "Доп. типы оплаты": payment sums beyond cash and cashless for a receipt close, one edit box per
// sum, taken over on "OK". The boxes keep their texts in the test program's registry key.
class TfmExPaymentsBase : public TBaseForm
{
    Q_OBJECT
public:
    // Stores the box texts.
    ~TfmExPaymentsBase() override;

    // Sums First..Last; Summ is indexed by the sum's number.
    std::array<Currency, 17> Summ{};

    int First() const { return FFirst; }
    int Last() const { return FLast; }
    // The edit box of sum Number; nullptr outside First..Last.
    QLineEdit *SummEdit(int Number) const;

    // Takes the sums of the boxes in order; a bad amount raises and leaves the later sums as
    // they were.
    void UpdateObject();

    void LoadParams();
    void SaveParams();

    QPushButton *btnOK = nullptr;

protected:
    // EditName gives the object name of the box of a sum.
    TfmExPaymentsBase(const char *Name, int First, int Last, QWidget *AOwner,
                      QString (*EditName)(int Number));

    void showEvent(QShowEvent *event) override;

private:
    void btnOKClick();

    int FFirst;
    int FLast;
    QList<QLineEdit *> FEdits;
};

// Sums 3 to 13, read by the receipt operations page at every close.
class TfmExPayments : public TfmExPaymentsBase
{
    Q_OBJECT
public:
    explicit TfmExPayments(QWidget *AOwner = nullptr);
    ~TfmExPayments() override;
};

// The dialog of the test program, created at start-up (or on first use) and kept until the end.
extern TfmExPayments *fmExPayments;
// fmExPayments, created when there is none yet.
TfmExPayments &ExPayments(QWidget *AOwner);

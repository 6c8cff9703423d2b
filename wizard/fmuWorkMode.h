#pragma once

#include "ParamPage.h"

#include <QList>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// Tax systems, work modes, extended work modes and agent signs as boxes, one per bit; the
// vending-machine number and, in a re-registration, the reason code and the extended reasons.
class TfmWorkMode : public TParamPage
{
    Q_OBJECT
public:
    explicit TfmWorkMode(QWidget *AOwner = nullptr);

    // Indexed by bit; no box for tax bit 3.
    QCheckBox *chkTax[8] = {};
    QCheckBox *chkWorkMode[8] = {};
    QCheckBox *chkWorkModeEx[8] = {};
    QCheckBox *chkAgent[7] = {};
    QLabel *lblAgent = nullptr;
    QLabel *lblAutomatNumber = nullptr;
    QLineEdit *edtAutomatNumber = nullptr;
    QLabel *lblReasonCode = nullptr;
    QComboBox *cbReasonCode = nullptr;
    QLabel *lblReasonCodexEx = nullptr;
    QLineEdit *edtReasonCodes = nullptr;
    QPushButton *btnSelectReasonCodes = nullptr;

    void FormShow() override;
    void Next() override;

    // False when the user declines a registration with modes the device cannot record.
    bool CheckOSUSupport();

private:
    // The extended reason codes typed: a whole number of 0..4294967295, else it raises: the
    // conversion error for a text that is no whole number, the field and its range for a number
    // outside it, however long.
    quint32 ReasonCodes() const;
    void UpdateAutomatNumber();
    void btnSelectReasonCodesClick();
};

#pragma once

#include "Currency.h"
#include "untPages.h"

#include <QList>
#include <QString>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QTimeEdit;

// "Атрибуты чека": the attribute tags of an open receipt: the customer's contact, the sender's
// address, the user requisite, the correction data, the customer data (1256), the operational
// requisite (1270), the industry requisites of the receipt (1261) and of the item (1260), all
// cashless payments (1234 of 1235 blocks) and the internet-sale sign (1125).
class TfmFNCheckAttributes : public TPage
{
    Q_OBJECT
public:
    explicit TfmFNCheckAttributes(QWidget *AOwner = nullptr);

    // One cashless payment block.
    struct TCashlessBlock
    {
        QCheckBox *Box = nullptr;
        QLineEdit *Summ = nullptr;
        QLineEdit *Method = nullptr;
        QLineEdit *IDs = nullptr;
        QLineEdit *Info = nullptr;
    };
    // What a validated block sends.
    struct TCashlessPayment
    {
        qint64 Kopecks = 0;
        int Method = 0;
        QString IDs;
        QString Info;
    };

    QScrollArea *ScrollBox = nullptr;

    QLineEdit *edtCustomerEmail = nullptr;
    QLineEdit *edtSenderEmail = nullptr;
    QLineEdit *edtUserAttributeName = nullptr;
    QLineEdit *edtUserAttributeValue = nullptr;

    QComboBox *cbCorrectionType = nullptr;
    QLineEdit *edtDocNumber = nullptr;
    QDateEdit *dtpDate = nullptr;

    QLineEdit *edtCustomer = nullptr;
    QLineEdit *edtCustomerINN = nullptr;
    QLineEdit *edtCustomerAddress = nullptr;
    QDateEdit *dtCustomerBirthday = nullptr;
    QLineEdit *edtCustomerOrigin = nullptr;
    QComboBox *cbCustomerDocumentType = nullptr;
    QLineEdit *edtCustomerDocumentData = nullptr;
    QCheckBox *chkCustomer = nullptr;
    QCheckBox *chkCustomerINN = nullptr;
    QCheckBox *chkCustomerAddress = nullptr;
    QCheckBox *chkCustomerBirthday = nullptr;
    QCheckBox *chkCustomerOrigin = nullptr;
    QCheckBox *chkCustomerDocumentType = nullptr;
    QCheckBox *chkCustomerDocumentData = nullptr;

    QLineEdit *edtOperationID = nullptr;
    QLineEdit *edtOperationData = nullptr;
    QDateEdit *dtOperationDate = nullptr;
    QTimeEdit *dtOperationTime = nullptr;
    QCheckBox *chkOperationID = nullptr;
    QCheckBox *chkOperationData = nullptr;
    QCheckBox *chkOperationDateTime = nullptr;

    QLineEdit *edtFOIV = nullptr;
    QLineEdit *edtIndustryDocNumber = nullptr;
    QLineEdit *edtIndustryReqValue = nullptr;
    QDateEdit *dtIndustryDocDate = nullptr;
    QCheckBox *chkFOIV = nullptr;
    QCheckBox *chkIndustryDocNumber = nullptr;
    QCheckBox *chkIndustryReqValue = nullptr;
    QCheckBox *chkIndustryDocDate = nullptr;

    QList<TCashlessBlock> Cashless; // blocks 1 to 5

    QPushButton *btnSendCustomerEmail = nullptr;
    QPushButton *btnSendSenderEmail = nullptr;
    QPushButton *btnSendUserAttribute = nullptr;
    QPushButton *btnSendCorrectionData = nullptr;
    QPushButton *btnSendCustomerData = nullptr;
    QPushButton *btnSendOperationAttribute = nullptr;
    QPushButton *btnSendCheckIndustryAttribute = nullptr;
    QPushButton *btnSendItemIndustryAttribute = nullptr;
    QPushButton *btnSendCashlessPayments = nullptr;
    QPushButton *btnSendInternetSign = nullptr;

    // The text of the first error of the last validation of the cashless blocks.
    QString FCashlessError;

    // Enables the order number for the correction type "1. По предписанию".
    void UpdatePage() override;
    void EnableButtons(bool Value) override;

    // Enables the controls of the clicked block's group; the send button while any block is
    // checked.
    void chkCashlessClick(QCheckBox *Box);

    // Checks the checked blocks in order; the first error ends the check, is kept in
    // FCashlessError and raised. The payments of the checked blocks otherwise.
    QList<TCashlessPayment> ValidateCashless();

    void btnSendCustomerEmailClick();
    void btnSendSenderEmailClick();
    void btnSendUserAttributeClick();
    void btnSendCorrectionDataClick();
    void btnSendCustomerDataClick();
    void btnSendOperationAttributeClick();
    void btnSendCheckIndustryAttributeClick();
    void btnSendItemIndustryAttributeClick();
    void btnSendCashlessPaymentsClick();
    void btnSendInternetSignClick();

    static constexpr int CashlessBlockCount = 5;
    // Tag values: a block's check box 128 + N, the controls of its group 1024 + N.
    static constexpr int CashlessBoxTag = 128;
    static constexpr int CashlessGroupTag = 1024;

private:
    void UpdateCashlessButton();
    void AddIndustryTags(bool Send);
};

#pragma once

#include "untPages.h"

#include <QPlainTextEdit>
#include <QString>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

// The entry of a marking code: the group separator (byte 29), which no one can see, shows as
// "<0x1D>", whether typed or pasted. A paste rewrites only what goes into the entry; the
// clipboard keeps its text.
class TMarkingCodeEdit : public QPlainTextEdit
{
    Q_OBJECT
public:
    using QPlainTextEdit::QPlainTextEdit;

    // Every group separator of Text as "<0x1D>".
    static QString ShowSeparators(QString Text);

protected:
    void keyPressEvent(QKeyEvent *Event) override;
    void insertFromMimeData(const QMimeData *Source) override;
};

// "КТ 2": product marking codes of fiscal data format 1.2: recognition, the check by the fiscal
// storage and the marking server with the planned item status and quantity, accepting or
// declining the checked code, the marking work status and the notification exchange, and the
// sales notifications read block by block or whole and confirmed by hand.
class TfmFNKTN2 : public TPage
{
    Q_OBJECT
public:
    explicit TfmFNKTN2(QWidget *AOwner = nullptr);

    TMarkingCodeEdit *memBarcode = nullptr;
    QRadioButton *rbASCII = nullptr;
    QRadioButton *rbHEX = nullptr;
    QCheckBox *chkOSUSign = nullptr;
    QCheckBox *chkSeparateKT = nullptr;
    QComboBox *cbItemStatus = nullptr;
    QComboBox *cbMeasureUnit = nullptr;
    QLineEdit *edtQuantity = nullptr;
    QCheckBox *chkDivisionalQuantity = nullptr;
    QLineEdit *edtNumerator = nullptr;
    QLineEdit *edtDenominator = nullptr;
    QLineEdit *edtNotificationNumber = nullptr;
    QLineEdit *edtCheckSum = nullptr;
    QPlainTextEdit *memResult = nullptr;

    QPushButton *btnFNSendItemBarcode = nullptr;
    QPushButton *btnFNCheckItemBarcode = nullptr;
    QPushButton *btnFNAcceptMarkingCode = nullptr;
    QPushButton *btnFNDeclineMarkingCode = nullptr;
    QPushButton *btnFNMarkingClearBuffer = nullptr;
    QPushButton *btnFNGetMarkingCodeWorkStatus = nullptr;
    QPushButton *btnFNGetKMServerExchangeStatus = nullptr;
    QPushButton *btnFNBeginReadNotifications = nullptr;
    QPushButton *btnFNReadNotificationBlock = nullptr;
    QPushButton *btnReadNotification = nullptr;
    QPushButton *btnFNConfirmNotificationRead = nullptr;

    void UpdatePage() override;

    // The quantity controls for the statuses 2, 4 and 6 (the fraction or the quantity).
    void UpdateQuantityControls();
    // "Выделять КТ из КМ" only with "Признак ОСУ".
    void UpdateSeparateKT();

    // The planned status: position + 1, the last one 255.
    int ItemStatus() const;

    void btnFNSendItemBarcodeClick();
    void btnFNCheckItemBarcodeClick();
    void btnFNAcceptMarkingCodeClick();
    void btnFNDeclineMarkingCodeClick();
    void btnFNMarkingClearBufferClick();
    void btnFNGetMarkingCodeWorkStatusClick();
    void btnFNGetKMServerExchangeStatusClick();
    void btnFNBeginReadNotificationsClick();
    void btnFNReadNotificationBlockClick();
    void btnReadNotificationClick();
    void btnFNConfirmNotificationReadClick();

    // The texts of the codes the device answers.
    static QString MarkingTypeText(int MarkingType, int MarkingTypeEx);
    static QString LocalResultText(int Value);
    static QString CheckingStatusText(int Value);

private:
    // The code of the entry into BarCode (text, "<0x1D>" as byte 29) or BarcodeHex.
    void SetCodeText();
    // The results of a check; the reason label is one of two widths.
    void AddCheckLines(bool SendButton);
    void AddCheckingStatus(const QString &Caption);
    void AddLine(const QString &Line);
};

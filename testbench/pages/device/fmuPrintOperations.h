/*
 * Declares the operations page as a TPage with public pointers to its check boxes, spin boxes,
 * combo boxes and seven buttons, and a click handler for six of those buttons; btnInterruptTest
 * has no handler of its own here.
 */
#pragma once

#include "untPages.h"

class QCheckBox;
class QComboBox;
class QPushButton;
class QSpinBox;

// "Операции": paper feed, the device's test run, cutting, continued printing and the journal
// tape.
class TfmPrintOperations : public TPage
{
    Q_OBJECT
public:
    explicit TfmPrintOperations(QWidget *AOwner = nullptr);

    // Every widget pointer starts null and holds a usable widget only after the constructor has
    // built the page.
    QCheckBox *chbUseReceiptRibbon2 = nullptr;
    QCheckBox *chbUseJournalRibbon2 = nullptr;
    QCheckBox *chkUseSlipDocument = nullptr;
    QSpinBox *seStringQuantity = nullptr;
    QSpinBox *sePeriod = nullptr;
    QComboBox *cbCutType = nullptr;
    QComboBox *cbJrnOperationType = nullptr;
    QPushButton *btnFeedDocument = nullptr;
    QPushButton *btnTest = nullptr;
    QPushButton *btnInterruptTest = nullptr;
    QPushButton *btnCutCheck = nullptr;
    QPushButton *btnContinuePrint = nullptr;
    QPushButton *btnJournalOperation = nullptr;

    // These are plain public methods rather than Qt slots; a button reaches them through a
    // member-function pointer.
    void btnFeedDocumentClick();
    void btnTestClick();
    void btnInterruptTestClick();
    void btnCutCheckClick();
    void btnContinuePrintClick();
    void btnJournalOperationClick();
};

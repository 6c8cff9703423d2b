/*
 * A form with three groups: paper feed, a test run, and cut, continue and journal operations. Each
 * button handler runs inside Framed. It copies the controls it needs into properties of the shared
 * Driver() object, then calls one driver method, and the properties must be set before that call.
 * Continue and interrupt take no page values. The check boxes, spins and combo boxes hold no state
 * of their own beyond what they show; they are read on each click.
 */
#include "fmuPrintOperations.h"

#include "ExceptionGuard.h"
#include "LangUtils.h"
#include "untDriver.h"
#include "untPrintPages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

TfmPrintOperations::TfmPrintOperations(QWidget *AOwner) : TPage(AOwner)
{
    setObjectName(QStringLiteral("fmPrintOperations"));
    setWindowTitle(GetRes("Операции"));

    auto *layout = new QVBoxLayout(this);
    auto makeLabel = [this](const QString &caption, QWidget *buddy) {
        auto *label = new QLabel(caption, this);
        label->setBuddy(buddy);
        return label;
    };

    // Feed ---------------------------------------------------------------------------------------
    auto *grpFeed = new QGroupBox(GetRes("Продвижение"), this);
    layout->addWidget(grpFeed);
    auto *feed = new QGridLayout(grpFeed);
    // Both ribbons start checked and the slip document starts unchecked.
    chbUseReceiptRibbon2 = CreateCheckBox(this, "chbUseReceiptRibbon2", GetRes("Чековая лента"), true);
    chbUseJournalRibbon2 = CreateCheckBox(this, "chbUseJournalRibbon2", GetRes("Контрольная лента"), true);
    chkUseSlipDocument = CreateCheckBox(this, "chkUseSlipDocument", GetRes("Подкладной документ"), false);
    // The line count spin has no bounds set here and starts at 15.
    seStringQuantity = CreateUnboundedSpin(this, "seStringQuantity", 15);
    btnFeedDocument = CreateButton(this, "btnFeedDocument", GetRes("Продвинуть документ"), QStringLiteral("FeedDocument"),
                                 &TfmPrintOperations::btnFeedDocumentClick);
    feed->addWidget(chbUseReceiptRibbon2, 0, 0);
    feed->addWidget(chbUseJournalRibbon2, 1, 0);
    feed->addWidget(chkUseSlipDocument, 2, 0);
    feed->addWidget(makeLabel(GetRes("Количество строк:"), seStringQuantity), 0, 2, Qt::AlignRight);
    feed->addWidget(seStringQuantity, 0, 3);
    feed->addWidget(btnFeedDocument, 2, 3);
    feed->setColumnStretch(2, 1);

    // Test run -----------------------------------------------------------------------------------
    auto *grpTest = new QGroupBox(GetRes("Тестовый прогон"), this);
    layout->addWidget(grpTest);
    auto *test = new QGridLayout(grpTest);
    sePeriod = new QSpinBox(this);
    sePeriod->setObjectName(QStringLiteral("sePeriod"));
    // The period spin accepts 0..99 minutes and defaults to 1.
    sePeriod->setRange(0, 99);
    sePeriod->setValue(1);
    btnTest = CreateButton(this, "btnTest", GetRes("Начать"), QStringLiteral("Test"), &TfmPrintOperations::btnTestClick);
    btnInterruptTest = CreateButton(this, "btnInterruptTest", GetRes("Прервать"), QStringLiteral("InterruptTest"),
                                  &TfmPrintOperations::btnInterruptTestClick);
    test->addWidget(makeLabel(GetRes("Период прогона в минутах:"), sePeriod), 0, 0);
    test->addWidget(sePeriod, 0, 1);
    test->setColumnStretch(2, 1);
    test->addWidget(btnTest, 0, 3);
    test->addWidget(btnInterruptTest, 0, 4);

    // Operations ---------------------------------------------------------------------------------
    auto *grpOperations = new QGroupBox(GetRes("Операции"), this);
    layout->addWidget(grpOperations);
    auto *operations = new QGridLayout(grpOperations);
    cbCutType = new QComboBox(this);
    cbCutType->setObjectName(QStringLiteral("cbCutType"));
    // Index 1, "неполная", maps to setCutType(true). Index 0 maps to false.
    cbCutType->addItems({GetRes("полная"), GetRes("неполная")});
    cbCutType->setCurrentIndex(0);
    cbJrnOperationType = new QComboBox(this);
    cbJrnOperationType->setObjectName(QStringLiteral("cbJrnOperationType"));
    // The combo index is passed as OperationType: 0 for "Печать" and 1 for "Очистка".
    cbJrnOperationType->addItems({GetRes("Печать"), GetRes("Очистка")});
    cbJrnOperationType->setCurrentIndex(0);
    btnCutCheck = CreateButton(this, "btnCutCheck", GetRes("Отрезать чек"), QStringLiteral("CutCheck"),
                             &TfmPrintOperations::btnCutCheckClick);
    btnContinuePrint = CreateButton(this, "btnContinuePrint", GetRes("Продолжить печать"), QStringLiteral("ContinuePrint"),
                                  &TfmPrintOperations::btnContinuePrintClick);
    btnJournalOperation = CreateButton(this, "btnJournalOperation", GetRes("Операция с контрольной лентой"),
                                     QStringLiteral("JournalOperation"),
                                     &TfmPrintOperations::btnJournalOperationClick);
    operations->addWidget(makeLabel(GetRes("Тип отрезки:"), cbCutType), 0, 0);
    operations->addWidget(cbCutType, 0, 1);
    operations->addWidget(btnCutCheck, 0, 3);
    operations->addWidget(btnContinuePrint, 1, 3);
    operations->addWidget(makeLabel(GetRes("Тип операции:"), cbJrnOperationType), 2, 0);
    operations->addWidget(cbJrnOperationType, 2, 1);
    operations->addWidget(btnJournalOperation, 2, 3);
    operations->setColumnStretch(2, 1);
    layout->addStretch(1);
}

void TfmPrintOperations::btnFeedDocumentClick()
{
    Framed([this] {
        TDriver &d = Driver();
        // All three ribbon flags and the line count are copied on every click, so FeedDocument
        // sees exactly what the boxes show.
        d.setUseReceiptRibbon(chbUseReceiptRibbon2->isChecked());
        d.setUseJournalRibbon(chbUseJournalRibbon2->isChecked());
        d.setUseSlipDocument(chkUseSlipDocument->isChecked());
        d.setStringQuantity(seStringQuantity->value());
        d.FeedDocument();
    });
}

void TfmPrintOperations::btnTestClick()
{
    Framed([this] {
        // The period must reach the driver before Test starts.
        Driver().setRunningPeriod(sePeriod->value());
        Driver().Test();
    });
}

void TfmPrintOperations::btnInterruptTestClick()
{
    // Interrupting the test sends no parameters from the page.
    Framed([] { Driver().InterruptTest(); });
}

void TfmPrintOperations::btnCutCheckClick()
{
    Framed([this] {
        // The cut type is set from the combo box just before CutCheck.
        Driver().setCutType(cbCutType->currentIndex() == 1);
        Driver().CutCheck();
    });
}

void TfmPrintOperations::btnContinuePrintClick()
{
    // ContinuePrint needs no page values.
    Framed([] { Driver().ContinuePrint(); });
}

void TfmPrintOperations::btnJournalOperationClick()
{
    Framed([this] {
        // The operation type must be set before JournalOperation, which reads it.
        Driver().setOperationType(cbJrnOperationType->currentIndex());
        Driver().JournalOperation();
    });
}

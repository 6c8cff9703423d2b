#pragma once

#include "untMemoLines.h"
#include "untPages.h"

class QPlainTextEdit;
class QPushButton;

// "Отчеты": the device's printed reports (departments, taxes, cashiers, hours, wares, operation
// registers, without and with closing the shift, through the report buffer), opening the shift
// and the fiscal storage's report on the state of settlements. Each button is one driver call
// with the driver's current properties (the password the main window keeps among them).
class TfmReports : public TPage
{
    Q_OBJECT
public:
    explicit TfmReports(QWidget *AOwner = nullptr);

    QPlainTextEdit *memResult = nullptr;
    QPushButton *btnPrintDepartmentReport = nullptr;
    QPushButton *btnPrintReportWithCleaning = nullptr;
    QPushButton *btnPrintTaxReport = nullptr;
    QPushButton *btnPrintOperationReg = nullptr;
    QPushButton *btnPrintReportWithoutCleaning = nullptr;
    QPushButton *btnOpenSession = nullptr;
    QPushButton *btnPrintZReportInBuffer = nullptr;
    QPushButton *btnPrintZReportFromBuffer = nullptr;
    QPushButton *btnPrintCashierReport = nullptr;
    QPushButton *btnPrintHourlyReport = nullptr;
    QPushButton *btnPrintWareReport = nullptr;
    QPushButton *btnFNBuildCalculationStateReport = nullptr;

    void btnOpenSessionClick();
    void btnFNBuildCalculationStateReportClick();

    // The model that reports its key updates in the short status.
    static constexpr int KeyUpdateModelID = 254;

private:
    TMemoLines Lines;
};

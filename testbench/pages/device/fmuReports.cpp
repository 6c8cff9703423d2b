/*
 * Builds a grid of report buttons, each of which calls one driver method through a member pointer
 * inside Framed, with memResult as the output. Opening the shift and the fiscal storage's
 * settlement report have their own handlers, which also write labelled lines into memResult
 * through the TMemoLines helper. After opening the shift, only model KeyUpdateModelID also reads
 * the short status and shows the key-update result.
 */
#include "fmuReports.h"

#include "ExceptionGuard.h"
#include "LangUtils.h"
#include "PrinterTypes.h"
#include "untDriver.h"
#include "untPageHelpers.h"

#include <QGridLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TfmReports::TfmReports(QWidget *AOwner) : TPage(AOwner), Lines(MemoNameWidth, MemoBoolWidth)
{
    setObjectName(QStringLiteral("fmReports"));
    setWindowTitle(GetRes("Отчеты"));

    auto *layout = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    layout->addLayout(grid);
    int index = 0;
    // Places buttons in two columns in creation order: index 5, the shift-opening button, lands at
    // row 2, column 1. The tooltip shows the driver method name.
    auto addButton = [&](const char *objectName, const QString &caption, const char *method) {
        auto *button = new QPushButton(caption, this);
        button->setObjectName(QLatin1String(objectName));
        button->setToolTip(QLatin1String(method));
        grid->addWidget(button, index / 2, index % 2);
        ++index;
        return button;
    };
    // A print button: the report's method with the driver's current properties; its result
    // goes to the information panel only.
    auto addReport = [&](const char *objectName, const QString &caption, const char *method,
                         int (TVelmo::*print)()) {
        auto *button = addButton(objectName, caption, method);
        // memResult is read only when the button is clicked, so creating it after the buttons is
        // fine; guarded wraps the handler so its exceptions do not escape the signal.
        connect(button, &QPushButton::clicked, this, guarded([this, print] {
                    Framed(memResult, [print] { (Driver().*print)(); });
                }));
        return button;
    };
    btnPrintDepartmentReport = addReport("btnPrintDepartmentReport", GetRes("Снять отчёт по отделам"),
                                         "PrintDepartmentReport", &TVelmo::PrintDepartmentReport);
    btnPrintReportWithCleaning = addReport("btnPrintReportWithCleaning", GetRes("Закрыть смену"),
                                           "PrintReportWithCleaning", &TVelmo::PrintReportWithCleaning);
    btnPrintTaxReport = addReport("btnPrintTaxReport", GetRes("Снять отчет по налогам"), "PrintTaxReport",
                                  &TVelmo::PrintTaxReport);
    btnPrintOperationReg = addReport("btnPrintOperationReg", GetRes("Печать операционных регистров"),
                                     "PrintOperationReg", &TVelmo::PrintOperationReg);
    btnPrintReportWithoutCleaning = addReport("btnPrintReportWithoutCleaning", GetRes("Снять отчёт без гашения"),
                                              "PrintReportWithoutCleaning", &TVelmo::PrintReportWithoutCleaning);
    // Opening the shift and the settlement-state report are created with addButton, not addReport,
    // because their handlers also write lines beyond the call itself.
    btnOpenSession = addButton("btnOpenSession", GetRes("Открыть смену"), "OpenSession");
    connect(btnOpenSession, &QPushButton::clicked, this, guarded(this, &TfmReports::btnOpenSessionClick));
    btnPrintZReportInBuffer = addReport("btnPrintZReportInBuffer", GetRes("Снять отчёт с гашением в буфер"),
                                        "PrintZReportInBuffer", &TVelmo::PrintZReportInBuffer);
    btnPrintZReportFromBuffer =
        addReport("btnPrintZReportFromBuffer", GetRes("Распечатать отчёт с гашением из буфера"),
                  "PrintZReportFromBuffer", &TVelmo::PrintZReportFromBuffer);
    btnPrintCashierReport = addReport("btnPrintCashierReport", GetRes("Снять отчёт по кассирам"),
                                      "PrintCashierReport", &TVelmo::PrintCashierReport);
    btnPrintHourlyReport = addReport("btnPrintHourlyReport", GetRes("Снять отчёт почасовой"), "PrintHourlyReport",
                                     &TVelmo::PrintHourlyReport);
    btnPrintWareReport = addReport("btnPrintWareReport", GetRes("Снять отчёт по товарам"), "PrintWareReport",
                                   &TVelmo::PrintWareReport);
    btnFNBuildCalculationStateReport = addButton("btnFNBuildCalculationStateReport",
                                                 GetRes("Отчет о состоянии расчетов"), "FNBuildCalculationStateReport");
    connect(btnFNBuildCalculationStateReport, &QPushButton::clicked, this,
            guarded(this, &TfmReports::btnFNBuildCalculationStateReportClick));

    memResult = NewResultMemo(this);
    memResult->setObjectName(QStringLiteral("memResult"));
    // The line helper must have the memo before any handler writes through Lines.
    Lines.setMemo(memResult);
    layout->addWidget(memResult, 1);
}

void TfmReports::btnOpenSessionClick()
{
    Framed(memResult, [this] {
        TDriver &d = Driver();
        // The key status is read only after the shift has been opened.
        Check(d.OpenSession());
        // Only this model answers its key updates in the short status.
        if (d.GetModelID() != KeyUpdateModelID)
            return;
        Check(d.GetShortECRStatus());
        Lines.Plain(GetRes("Состояние обновления ключей:"));
        Lines.Plain(GetUpdateKeysResult(d.UpdateKeysResultCode(), d.UpdateKeysStatus()));
    });
}

void TfmReports::btnFNBuildCalculationStateReportClick()
{
    Framed(memResult, [this] {
        TDriver &d = Driver();
        Check(d.FNBuildCalculationStateReport());
        // Numbers are wrapped in Unsigned; the date and time of the first unconfirmed document are
        // joined into one text.
        Lines.AddLine(GetRes("Номер ФД"), Unsigned(d.DocumentNumber()));
        Lines.AddLine(GetRes("Фискальный признак"), Unsigned(d.FiscalSign()));
        Lines.AddLine(GetRes("Кол-во неподтвержденных документов"), Unsigned(d.DocumentCount()));
        Lines.AddLine(GetRes("Дата первого неподтвержденного документа"), DriverDateTimeText(d.Date(), d.Time()));
    });
}

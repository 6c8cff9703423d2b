#include "ExceptionGuard.h"
#include "fmuExpayments.h"
#include "fmuExpayments2.h"
#include "fmuMain.h"
#include "fmuReasonCodes.h"

#include <QApplication>

namespace {

// The dialogs that pages use, created once after the main window and kept until the program
// ends: the reason codes dialog and the two additional-payment-type dialogs, e.g.
//     fmReasonCodes = new TfmReasonCodes(MainWindow);
// (owned by the main window, so they go with it after it has stored its settings).
void CreateStartupDialogs(QWidget *MainWindow)
{
    fmReasonCodes = new TfmReasonCodes(MainWindow);
    fmExPayments = new TfmExPayments(MainWindow);
    fmExPayments2 = new TfmExPayments2(MainWindow);
}

} // namespace

int main(int argc, char *argv[])
{
    TApplication app(argc, argv);
    // 1. The program's title until the main window sets its own.
    QCoreApplication::setApplicationName(QStringLiteral("Morvantel: Driver test"));

    // 2. The main window: every page group and page, their settings restored.
    TfmMain fmMain;
    fmMain.show();

    // 3. The dialogs pages use.
    runGuarded([&fmMain] { CreateStartupDialogs(&fmMain); });

    // 4. The message loop, until the main window closes.
    return app.exec();
}

#include "StopSignals.h"
#include "VelmoEmulator.h"
#include "WizardApp.h"
#include "fmuMain.h"
#include "fmuReasonCodes.h"

int main(int argc, char *argv[])
{
    TWizardApplication app(argc, argv);
    // The emulated cash register is the user's one device, kept between starts.
    VelmoWorld::instance().attachUserStateFile();
    TfmMain fmMain;
    // The work-mode page opens it; it lives as long as the window.
    fmReasonCodes = new TfmReasonCodes(&fmMain);
    // A user's kill closes the window as the user does, once it is there to be seen.
    CloseOnSignals(&fmMain);
    fmMain.show();
    return app.exec();
}

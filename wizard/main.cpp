#include "WizardApp.h"
#include "fmuMain.h"

int main(int argc, char *argv[])
{
    TWizardApplication app(argc, argv);
    TfmMain fmMain;
    fmMain.show();
    return app.exec();
}

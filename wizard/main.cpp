#include "WizardApp.h"
#include "fmuPlaceholder.h"

int main(int argc, char *argv[])
{
    TWizardApplication app(argc, argv);
    TfmPlaceholder fmMain;
    fmMain.show();
    return app.exec();
}

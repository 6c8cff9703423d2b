#pragma once

#include "ExceptionGuard.h"

#include <QString>

// The wizard's application object, as main() and the tests create it: the exception guard
// every program has (TApplication), the language chosen in "locale.ini" with its catalogue
// loaded at once, and the program's title for the windows and message boxes.
class TWizardApplication : public TApplication
{
    Q_OBJECT
public:
    TWizardApplication(int &argc, char **argv);

    // The program's title in the language of the run.
    static QString ProgramTitle();
};

// The registry key (under HKEY_CURRENT_USER) of the wizard's window.
extern const QString WizardRegKey;

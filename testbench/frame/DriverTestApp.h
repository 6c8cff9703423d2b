#pragma once

#include "ExceptionGuard.h"

// The test program's application object, as main() and the tests create it: the exception guard
// every program has (TApplication), the language chosen in "locale.ini" in force before the first
// window (Qt's own texts, and the dates, times and numbers in the language's formats rather than
// the system's), the wheel guard, and the program's title until the main window sets its own.
class TDriverTestApplication : public TApplication
{
    Q_OBJECT
public:
    TDriverTestApplication(int &argc, char **argv);
};

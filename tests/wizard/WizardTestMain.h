#pragma once

#include "ProgramTestMain.h"
#include "WizardApp.h"

// The wizard's application object in the test's own home, in the language that
// ORDALEN_TEST_LANGUAGE names (Russian when unset); then the test object runs.
template <class Test>
int RunWizardTest(int argc, char *argv[])
{
    return RunProgramTest<TWizardApplication, Test>("ORDALEN_TEST_LANGUAGE", argc, argv);
}

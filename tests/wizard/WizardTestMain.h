#pragma once

#include "TempHome.h"
#include "TestLanguage.h"
#include "WizardApp.h"

#include <QtTest>

// The test's own home and the language file (ORDALEN_TEST_LANGUAGE, Russian when unset) before
// the application object exists, as a user's start of the program; then the test object runs.
template <class Test>
int RunWizardTest(int argc, char *argv[])
{
    TempHome home;
    if (!home.isValid())
        return 1;
    const QByteArray language = qgetenv("ORDALEN_TEST_LANGUAGE");
    if (!WriteTestLanguage(language.isEmpty() ? QByteArray("RU") : language))
        return 1;
    TWizardApplication app(argc, argv);
    Test test;
    return QTest::qExec(&test, argc, argv);
}

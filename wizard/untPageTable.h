#pragma once

#include <QList>

class TParamPage;

// Creates one page of the wizard, with no owner.
using TParamPageFactory = TParamPage *(*)();

template<class T>
TParamPage *createParamPage()
{
    return new T;
}

// The wizard's pages in the order the main window registers them; index 0 is the start page,
// every other page is found by its class.
const QList<TParamPageFactory> &WizardPageTable();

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
// every other page is found by its class. A page of a later issue is a placeholder class of
// the page's name (fmuPlaceholder.h): to register the finished page, include its unit here
// and keep its row where it is.
const QList<TParamPageFactory> &WizardPageTable();

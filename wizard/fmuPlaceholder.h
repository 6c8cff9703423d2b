#pragma once

#include "ParamPage.h"

class QLabel;

// A page of the wizard that is not built yet: it stands in the page table under the page's own
// class, says that it is not built, and its Next leads where the finished page would lead on
// the usual road (named on the page). Each finished page replaces its class here by its own
// unit.
class TfmPlaceholderPage : public TParamPage
{
    Q_OBJECT
public:
    TfmPlaceholderPage(const char *Caption, TParamPageClass NextClass, QWidget *AOwner = nullptr);

    QLabel *lblMessage = nullptr;

    // The page its Next names.
    virtual TParamPageClass NextClass() const { return FNextClass; }

    void FormShow() override;
    void Next() override;

private:
    TParamPageClass FNextClass = nullptr;
};

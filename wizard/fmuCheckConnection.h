#pragma once

#include "ParamPage.h"

#include <memory>

class QLabel;
class QPushButton;
class QTimer;
class TCheckLANWorkTask;

// What the Ethernet and RNDIS check pages share: once shown they check on a worker that the
// device answers over the network, show the check's text as it goes, and let the user repeat
// or stop it. The wizard's navigation waits while the check runs; whatever its outcome, Next
// goes on to the OFD exchange state. The check itself picks the address from the controller's
// IsRNDIS.
class TCheckConnectionPage : public TParamPage
{
    Q_OBJECT
public:
    ~TCheckConnectionPage() override;

    QLabel *lblStatus = nullptr;
    QPushButton *btnStart = nullptr; // "Повторить"
    QPushButton *btnStop = nullptr;
    QTimer *Timer = nullptr; // polls the check's state while it runs

    TCheckLANWorkTask &Task() { return *FTask; }

    void FormShow() override;
    void Next() override;

    void Start();
    void btnStopClick();
    void UpdateView();
    void TaskCompleted();

protected:
    explicit TCheckConnectionPage(QWidget *AOwner);

private:
    void EnableNavigation(bool AEnable);

    std::unique_ptr<TCheckLANWorkTask> FTask;
};

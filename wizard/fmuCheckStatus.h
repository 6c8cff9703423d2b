#pragma once

#include "ParamPage.h"

#include <QDateTime>

#include <functional>

class QLabel;
class QPushButton;

// Before a registration, a re-registration or the closing of the archive: the shift must be
// closed and every document sent to the OFD. Shows both, and the device clock against the
// computer's; offers to close the shift, to set the clock and, while messages wait, to go on
// all the same. The descendants differ only in the page that follows.
class TfmCheckStatus : public TParamPage
{
    Q_OBJECT
public:
    explicit TfmCheckStatus(QWidget *AOwner = nullptr);

    QLabel *lblOFDStatus = nullptr;
    QPushButton *btnUpdataState = nullptr;
    QPushButton *btnCloseSession = nullptr;
    QPushButton *btnSkip = nullptr;
    QLabel *lbl2 = nullptr;
    QLabel *lblTimeKKT = nullptr;
    QLabel *lbl4 = nullptr;
    QLabel *lblTimePC = nullptr;
    QLabel *lblTimeDiffInfo = nullptr;
    QLabel *lblTimeDiff = nullptr;
    QPushButton *btnSyncDateTime = nullptr;

    void FormShow() override;

    void UpdateState();
    void btnCloseSessionClick();
    void btnSyncDateTimeClick();
    void btnSkipClick();

    // The computer's clock; tests put their own in (an empty function restores the real one).
    using TClock = std::function<QDateTime()>;
    static TClock SetClock(TClock Clock);

protected:
    // Disconnects and names the page that follows.
    void LeaveTo(TParamPageClass NextClass);
};

class TFmCheckStatusBeforeRegistration : public TfmCheckStatus
{
    Q_OBJECT
public:
    explicit TFmCheckStatusBeforeRegistration(QWidget *AOwner = nullptr);
    void Next() override;
};

class TFmCheckStatusBeforeReRegistration : public TfmCheckStatus
{
    Q_OBJECT
public:
    explicit TFmCheckStatusBeforeReRegistration(QWidget *AOwner = nullptr);
    void Next() override;
};

class TFmCheckStatusBeforeCloseFN : public TfmCheckStatus
{
    Q_OBJECT
public:
    explicit TFmCheckStatusBeforeCloseFN(QWidget *AOwner = nullptr);
    void Next() override;
};

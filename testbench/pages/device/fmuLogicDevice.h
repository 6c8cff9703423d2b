#pragma once

#include "untPages.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QToolButton;
class TVelmo;

// "ЛУ": the driver's logical devices, named connection profiles (name, port, speed, computer,
// time-out) that can be added, deleted, enumerated, edited and made active.
class TfmLogicDevice : public TPage
{
    Q_OBJECT
public:
    explicit TfmLogicDevice(QWidget *AOwner = nullptr);

    QLineEdit *edtLDName = nullptr;
    QComboBox *cbComNumber = nullptr;
    QComboBox *cbBaudRate = nullptr;
    QLineEdit *edtComputerName = nullptr;
    QToolButton *btnBrowse = nullptr;
    QSpinBox *seTimeout = nullptr;
    QSpinBox *seLDNumber = nullptr;
    QSpinBox *seLDIndex = nullptr;
    QLineEdit *edtLDCount = nullptr;
    QPushButton *btnAddLD = nullptr;
    QPushButton *btnDeleteLD = nullptr;
    QPushButton *btnGetCountLD = nullptr;
    QPushButton *btnEnumLD = nullptr;
    QPushButton *btnSetParamLD = nullptr;
    QPushButton *btnGetParamLD = nullptr;
    QPushButton *btnSetActiveLD = nullptr;
    QPushButton *btnGetActiveLD = nullptr;

    void btnAddLDClick();
    void btnDeleteLDClick();
    void btnGetCountLDClick();
    void btnEnumLDClick();
    void btnSetParamLDClick();
    void btnGetParamLDClick();
    void btnSetActiveLDClick();
    void btnGetActiveLDClick();

private:
    void WriteFields();
    void ReadFields();
    // One framed call: Before, the method, then the read step when Read is set.
    void Call(int (TVelmo::*Method)(), bool SetNumber, bool Write, bool SetIndex, bool Read);
};

#pragma once

#include "untPages.h"

class QPushButton;

// "Обнуление": the technological reset, the general clearing and the EEPROM initialisation.
class TfmResetSettings : public TPage
{
    Q_OBJECT
public:
    explicit TfmResetSettings(QWidget *AOwner = nullptr);

    QPushButton *btnResetSettings = nullptr;
    QPushButton *btnResetSummary = nullptr;
    QPushButton *btnInitEEPROM = nullptr;

    void btnResetSettingsClick();
    void btnResetSummaryClick();
    void btnInitEEPROMClick();
};

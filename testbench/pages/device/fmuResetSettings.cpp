/*
 * Offers three destructive device operations: the technological reset, the general clearing and
 * the EEPROM initialisation. Each is one button that makes a single driver call inside Framed. A
 * note label beside the EEPROM button limits that button to one register type.
 */
#include "fmuResetSettings.h"

#include "LangUtils.h"
#include "untDriver.h"
#include "untServicePages.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TfmResetSettings::TfmResetSettings(QWidget *AOwner) : TPage(AOwner)
{
    setObjectName(QStringLiteral("fmResetSettings"));
    setWindowTitle(GetRes("Обнуление"));

    auto *layout = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    layout->addLayout(grid);
    layout->addStretch(1);

    btnResetSettings = CreateButton(this, "btnResetSettings", GetRes("Технологическое обнуление"),
                                    QStringLiteral("ResetSettings"), &TfmResetSettings::btnResetSettingsClick);
    btnResetSummary = CreateButton(this, "btnResetSummary", GetRes("Общее гашение"), QStringLiteral("ResetSummary"),
                                   &TfmResetSettings::btnResetSummaryClick);
    btnInitEEPROM = CreateButton(this, "btnInitEEPROM", GetRes("Инициализировать EEPROM"),
                                 QStringLiteral("InitEEPROM"), &TfmResetSettings::btnInitEEPROMClick);
    auto *note = new QLabel(GetRes("(для Белорусского ФР)"), this);
    note->setObjectName(QStringLiteral("lblInitEEPROMNote"));
    // The buttons sit in column 0 and the note in column 1; column 2 takes the spare width, so the
    // buttons keep their natural size.
    grid->addWidget(btnResetSettings, 0, 0);
    grid->addWidget(btnResetSummary, 1, 0);
    grid->addWidget(btnInitEEPROM, 2, 0);
    grid->addWidget(note, 2, 1);
    grid->setColumnStretch(2, 1);
}

void TfmResetSettings::btnResetSettingsClick()
{
    // No confirmation is asked here; the click goes straight to the driver.
    Framed([] { Driver().ResetSettings(); });
}

void TfmResetSettings::btnResetSummaryClick()
{
    Framed([] { Driver().ResetSummary(); });
}

void TfmResetSettings::btnInitEEPROMClick()
{
    Framed([] { Driver().InitEEPROM(); });
}

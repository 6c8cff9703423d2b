#pragma once

#include <QString>

class QWidget;

// Where the test program keeps its settings: the main window's geometry and shown page, and the
// control values of every page and dialog, one dotted path per control under one registry key.
// Pages and dialogs reach it here rather than through the main window.

// The key of the window and control values (under HKEY_CURRENT_USER).
inline const QString TestParamsKey = QStringLiteral("\\SOFTWARE\\Morvantel\\Tests\\Velmo\\A4\\Param");

// Restores the values of the controls below Form, stored under its dotted Path; a missing key
// leaves the controls as they are.
void LoadFormParams(const QString &Path, QWidget *Form);
// Stores them in one registry update.
void SaveFormParams(const QString &Path, QWidget *Form);

#pragma once

class QWidget;
class TRegistry;

// A main window's position and size kept in the registry between runs, in the values
// "MPLeft", "MPTop", "MPWidth" and "MPHeigth" of an open key.

// Moves and sizes the window to the stored values; a missing value, or one of another type,
// keeps the window's own. Then keeps the window on screen.
void LoadWindowPlacement(TRegistry &Reg, QWidget *Window);

// Writes the four values.
void SaveWindowPlacement(TRegistry &Reg, const QWidget *Window);

// A window whose title bar lies on no screen (a screen was removed, or the stored place came
// from a larger desktop) is sized to fit the primary screen and centred on it.
void KeepOnScreen(QWidget *Window);

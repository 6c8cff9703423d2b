#pragma once

#include <QIcon>

// The pictures of the window's two frame buttons, drawn here so that they read as "home" and
// "settings" on any desktop, whatever icon theme it has or lacks.
QIcon HomeIcon();
QIcon SettingsIcon();

#pragma once

#include <QString>

class QWidget;
class TRegistry;

// Stores and restores the values of the controls below Control in the open registry key; Path
// is the dotted path of Control itself.
//
// The walk visits the children of each widget in child order. A child with the dynamic property
// "tag" 1000 is skipped with everything under it. A child's path is its parent's path, "." and
// its object name (empty for an unnamed widget, such as a tab sheet). Children come first, then
// the child's own value, by kind:
//   QSpinBox                               Value, integer
//   QLineEdit, QPlainTextEdit, QTextEdit   the text, string (not for read-only ones; at most
//                                          4096 characters are stored)
//   QComboBox                              the current index, integer (on load, an index out of
//                                          range gives 0)
//   QCheckBox, QRadioButton                checked, boolean (0 or 1)
//   TRadioGroup                            ItemIndex, integer
//   QDateTimeEdit                          the date-time, 8-byte day count
// The parts Qt builds into a control (the line edit of a spin box, combo box or date edit, the
// viewport of a list, the bar and stack of a tab widget) are not walked; a tab widget's children
// are its tab sheets, a scroll area's child is its widget. Windows (dialogs, popups) are not
// part of the walk.
//
// On load a missing value, or one of another type, leaves the control as it is. Restoring a
// text, a spin value, a check state or a radio group's index emits the control's change signal
// as a user's change would; restoring a combo box's index or a date-time does not.
void LoadControlParams(const QString &Path, QWidget *Control, TRegistry &Registry);
void SaveControlParams(const QString &Path, QWidget *Control, TRegistry &Registry);

// The longest text stored for one control.
constexpr int MaxControlTextLength = 4096;

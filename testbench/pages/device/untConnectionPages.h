#pragma once

#include <QString>

class QComboBox;
class QWidget;

// What the connection pages share: their port and baud-rate lists.

inline constexpr int ComPortCount = 256;

// A drop-down list of "COM1" to "COM256" (item data: the number); index = port number - 1.
QComboBox *CreateComNumberList(QWidget *Parent, const char *ObjectName);
// A drop-down list of the ten baud rates in code order (2400 .. 921600); index = baud-rate code.
QComboBox *CreateBaudRateList(QWidget *Parent, const char *ObjectName);

#include "DeviceNotification.h"

TDeviceNotification::TDeviceNotification() : m_logger(QStringLiteral("TDeviceNotification")) {}
TDeviceNotification::~TDeviceNotification() { Uninstall(); }
bool TDeviceNotification::Install(const QString &) { return false; }
void TDeviceNotification::Uninstall() {}
bool TDeviceNotification::Check() { return false; }
bool TDeviceNotification::HandleEvents() { return false; }

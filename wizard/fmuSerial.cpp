/*
 * Reads the device's serial number when the page is shown; if the device has one, it appears in a
 * locked edit. Otherwise the page takes a typed or scanned number. Enter trims the edit's text to
 * the serial that ExtractSerial finds. Next writes the number only if the device still has none,
 * then names either the Q8 device page or the client type page. Each device read or write is
 * followed by a disconnect, even when it throws.
 */
#include "fmuSerial.h"

#include "BaseForm.h"
#include "ExceptionGuard.h"
#include "LangUtils.h"
#include "fmuKKTParamsQ8.h"
#include "fmuSelectClientType.h"
#include "untController.h"
#include "untUtils.h"
#include "untWizardDriver.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>

namespace {

// The characters a serial number (or a scanned code holding one) is typed with.
bool IsSerialChar(QChar c)
{
    const char16_t u = c.unicode();
    // Besides '-', ';', digits and capital Latin letters, every code from 'a' to 0xFF passes, so
    // 'é' (0xE9) is allowed but Cyrillic letters are not.
    return u == '-' || u == ';' || (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 0xFF);
}

} // namespace

TfmEnterSerial::TfmEnterSerial(QWidget *AOwner) : TParamPage(AOwner)
{
    setObjectName(QStringLiteral("fmEnterSerial"));
    SetDesign(GetRes("Введите заводской номер"), 612, 304);
    lblSerial = new QLabel(GetRes("Заводской номер:"), this);
    lblSerial->setObjectName(QStringLiteral("lblSerial"));
    edtSerial = new QLineEdit(this);
    edtSerial->setObjectName(QStringLiteral("edtSerial"));
    edtSerial->setMaxLength(20);
    edtSerial->setFixedWidth(240);
    FilterTyping(edtSerial, IsSerialChar);
    // Installed last, so it sees Enter first.
    edtSerial->installEventFilter(this);
    lblSerial->setBuddy(edtSerial);
    lblSerialEntered = new QLabel(GetRes("Заводской номер уже введен. Нажмите \"Далее\""), this);
    lblSerialEntered->setObjectName(QStringLiteral("lblSerialEntered"));
    lblSerialEntered->hide();

    auto *layout = new QGridLayout(this);
    layout->setContentsMargins(40, 40, 40, 20);
    layout->setHorizontalSpacing(10);
    layout->setVerticalSpacing(16);
    layout->addWidget(lblSerial, 0, 0);
    layout->addWidget(edtSerial, 0, 1);
    layout->addWidget(lblSerialEntered, 1, 0, 1, 3);
    layout->setColumnStretch(2, 1);
    layout->setRowStretch(2, 1);
}

bool TfmEnterSerial::eventFilter(QObject *Watched, QEvent *Event)
{
    // Only key presses on the serial edit are handled here; everything else goes to the base
    // class.
    if (Watched != edtSerial || Event->type() != QEvent::KeyPress)
        return TParamPage::eventFilter(Watched, Event);
    auto *key = static_cast<QKeyEvent *>(Event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        // A scanner ends its code with Enter: keep only the serial number out of it.
        edtSerial->setText(ExtractSerial(edtSerial->text()));
        edtSerial->deselect();
        edtSerial->setCursorPosition(int(edtSerial->text().size()));
        return true;
    }
    // Other keys pass through to the edit, whose typing filter already limits them.
    return false;
}

bool TfmEnterSerial::ReadDeviceSerial(QString &Serial)
{
    TDriver &d = Driver();
    auto disconnect = finally([&d] { d.Disconnect(); });
    CheckResult(d.ReadSerialNumber());
    Serial = d.SerialNumber();
    // Serial is set even when it is empty; the result is whether IsEmptySerial finds a number in
    // it.
    return !IsEmptySerial(Serial);
}

void TfmEnterSerial::FormShow()
{
    QString serial;
    const bool entered = ReadDeviceSerial(serial);
    lblSerialEntered->setVisible(entered);
    // When the device already has a number, the edit is locked and shows it; otherwise it keeps
    // what was typed.
    SetEditEnabled(edtSerial, !entered);
    if (entered)
        edtSerial->setText(serial);
}

void TfmEnterSerial::WriteSerial()
{
    const QString text = edtSerial->text();
    // No serial typed: the wizard goes on without one.
    if (text.isEmpty())
        return;
    // ExtractSerial runs again here because a number typed without pressing Enter has not been
    // trimmed yet.
    const QString serial = ExtractSerial(text);
    TDriver &d = Driver();
    auto disconnect = finally([&d] { d.Disconnect(); });
    CheckResult(d.ReadSerialNumber());
    const QString deviceSerial = d.SerialNumber();
    // The device is read again just before writing, so a number that is already present is
    // reported instead of overwritten.
    if (IsEmptySerial(deviceSerial)) {
        d.setSerialNumber(serial);
        CheckResult(d.SetSerialNumber());
        ShowInformation(this, GetRes("Заводской номер успешно введен!\nПерезагрузите устройство"));
    } else {
        QMessageBox::critical(this, GetRes("Внимание"), GetRes("Заводской номер уже введен!\n") + deviceSerial);
    }
}

void TfmEnterSerial::Next()
{
    QString serial;
    // The write happens only while the device has no number. If WriteSerial throws, no next page
    // is named.
    if (!ReadDeviceSerial(serial))
        WriteSerial();
    Controller().NextPageClass = Controller().Q8Mode ? &TfmKKTParamsQ8::staticMetaObject
                                                     : &TfmSelectClientType::staticMetaObject;
}

#pragma once

#include "untPageHelpers.h"

#include "untPages.h"

#include <QStringList>

class QFileDialog;
class QFontDialog;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;

// "Кодировки": character tables put into a memo (the first 256 character codes, the device's
// code page by numeric references, the Armenian letters) and the memo printed line by line in a
// chosen font.
class TfmTestEncoding : public TPage
{
    Q_OBJECT
public:
    explicit TfmTestEncoding(QWidget *AOwner = nullptr);

    QPlainTextEdit *Memo = nullptr;
    QLabel *lblStrCount = nullptr;
    QSpinBox *seFontType = nullptr;
    QPushButton *btnPrint = nullptr;
    QPushButton *btnStop = nullptr;
    QPushButton *btnLoad = nullptr;
    QPushButton *btnSave = nullptr;
    QPushButton *btnCodePage = nullptr;
    QPushButton *btnDeviceCodePage = nullptr;
    QPushButton *btnArmenian = nullptr;
    QPushButton *btnFont = nullptr;
    TLazyDialog<QFileDialog> dlgOpen;
    TLazyDialog<QFileDialog> dlgSave;
    TLazyDialog<QFontDialog> dlgFont;

    void btnPrintClick();
    void btnLoadClick();
    void btnSaveClick();
    void btnCodePageClick();
    void btnDeviceCodePageClick();
    void btnArmenianClick();
    void btnFontClick();

    void UpdatePage() override;

    // Character codes 0..255, sixteen to a line after their first code ("0x%.2x "). A control
    // character is shown as its visible symbol, so that none breaks or cuts a line.
    static QStringList CodePageLines();
    // Numeric references "&#n;" of the codes 0..255, eight to a line after their first code.
    static QStringList DeviceCodePageLines();
    // The Armenian block (codes 1328..1423), eight characters to a line after their first code
    // ("0x%.4X: ").
    static QStringList ArmenianLines();
};

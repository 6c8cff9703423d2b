#pragma once

#include "untMemoLines.h"
#include "untPageHelpers.h"
#include "untPages.h"

class QFileDialog;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;

// "Шрифты": the metrics of the printer's fonts, a sample of one font with its character table,
// loading a user font (number 9) or the program's small font, its hash and its reset.
class TfmFont : public TPage
{
    Q_OBJECT
public:
    explicit TfmFont(QWidget *AOwner = nullptr);

    QSpinBox *seFontType = nullptr;
    QPlainTextEdit *Memo = nullptr;
    QPushButton *btnGetFontMetrics = nullptr;
    QPushButton *btnGetAllFontMetrics = nullptr;
    QPushButton *btnPrintSample = nullptr;
    QPushButton *btnLoadFont = nullptr;
    QPushButton *btnLoadSmallFont = nullptr;
    QPushButton *btnReadFontHash = nullptr;
    QPushButton *btnResetFont = nullptr;
    TLazyDialog<QFileDialog> dlgOpen;

    void btnGetFontMetricsClick();
    void btnGetAllFontMetricsClick();
    void btnPrintSampleClick();
    void btnLoadFontClick();
    void btnLoadSmallFontClick();
    void btnReadFontHashClick();
    void btnResetFontClick();

    // The small font file: Fonts/font_9.spf beside the program's folder.
    static QString SmallFontFileName();

private:
    // The metrics lines of the font the driver has just measured.
    void AddMetrics();
    void LoadFont(const QString &FileName);

    TMemoLines Lines{MemoNameWidth, MemoBoolWidth};
};

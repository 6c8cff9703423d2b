#pragma once

#include "untPageHelpers.h"

#include "untPages.h"
#include "untGraphicsForm.h"

class QCheckBox;
class QFileDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

// "Изображение из файла": the driver reads a bitmap file and loads it into graphics memory itself.
class TfmPrintImage2 : public TPage
{
    Q_OBJECT
public:
    explicit TfmPrintImage2(QWidget *AOwner = nullptr);

    QSpinBox *seFirstLineNumber = nullptr;
    QSpinBox *seLastLineNumber = nullptr;
    QLineEdit *edtFileName = nullptr;
    QCheckBox *chbCenterImage = nullptr;
    QCheckBox *chbShowProgress = nullptr;
    QLabel *Image = nullptr;
    TPrintFlags Flags;
    TLazyDialog<QFileDialog> OpenPictureDialog;
    QPushButton *btnOpen = nullptr;
    QPushButton *btnLoadImage = nullptr;
    QPushButton *btnDraw = nullptr;
    QPushButton *btnDrawEx = nullptr;

    // Shows the picture and takes its name (a file that is no picture raises and changes nothing).
    void OpenFile(const QString &FileName);

    void btnOpenClick();
    void btnLoadImageClick();
    void btnDrawClick();
    void btnDrawExClick();
};

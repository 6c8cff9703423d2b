#pragma once

#include "untPageHelpers.h"

#include "untPages.h"
#include "untGraphicsForm.h"

#include <QImage>

struct TLineLoad;
class TVelmo;
class QComboBox;
class QFileDialog;
class QLabel;
class QProgressBar;
class QPushButton;
class QSpinBox;

// "Изображение": a bitmap turned into printer raster lines here, optionally made black and
// white first, loaded into the device's graphics memory by one of four methods and printed.
class TfmPrintImage : public TPage
{
    Q_OBJECT
public:
    explicit TfmPrintImage(QWidget *AOwner = nullptr);

    QLabel *Image = nullptr;
    QLabel *lblImageSize = nullptr;
    QProgressBar *ProgressBar = nullptr;
    QSpinBox *seFirstLineNumber = nullptr;
    QSpinBox *seLastLineNumber = nullptr;
    QSpinBox *edtVertScale = nullptr;
    QSpinBox *edtHorizScale = nullptr;
    QComboBox *cbGraphBufferType = nullptr;
    TPrintFlags Flags;
    TLazyDialog<QFileDialog> OpenPictureDialog;
    QPushButton *btnOpen = nullptr;
    QPushButton *btnMonochrome = nullptr;
    QPushButton *btnMonochrome2 = nullptr;
    QPushButton *btnLoadImage = nullptr;
    QPushButton *btnLoadImageEx = nullptr;
    QPushButton *btnWideLoad = nullptr;
    QPushButton *btnLoadGraphics512 = nullptr;
    QPushButton *btnDraw = nullptr;
    QPushButton *btnDrawEx = nullptr;
    QPushButton *btnDrawScale = nullptr;
    QPushButton *btnPrintGraphics512 = nullptr;

    // The picture the page holds (null before one is opened).
    const QImage &Picture() const { return FPicture; }
    void SetPicture(const QImage &Picture);
    // Opens the bitmap file (a file that is no picture raises and keeps the old one), then
    // places the line range at the device's first graphics line.
    void OpenFile(const QString &FileName);

    void btnOpenClick();
    void btnMonochromeClick();
    void btnMonochrome2Click();
    void btnLoadImageClick();
    void btnLoadImageExClick();
    void btnWideLoadClick();
    void btnLoadGraphics512Click();
    void btnDrawClick();
    void btnDrawExClick();
    void btnDrawScaleClick();
    void btnPrintGraphics512Click();

private:
    QImage FPicture;

    bool WideLines() const;
    // "Error %d: %s / Continue?" for the driver's last result; true for "Да".
    bool ContinueExecution();
    // Sends the commands in order; a failed one asks whether to go on: "Да" sends the same
    // command again when RetrySame, else goes on with the next; "Нет" ends the load.
    // Progress runs over Range; ProgressOf gives an item's step.
    template<class Item, class Send, class Step>
    void SendAll(const QList<Item> &Items, bool RetrySame, int Range, Send SendItem, Step ProgressOf);
    // Sets the line number and data of one load and calls the load method.
    static int SendLines(const TLineLoad &Load, int (TVelmo::*Method)());
    void LoadLines(const QList<TLineLoad> &Loads, bool RetrySame, int Range, int (TVelmo::*Method)());
    void LoadBlockGraphics();
    void SetLineRange();
    void ApplyScale();
};

#pragma once

#include "untPageHelpers.h"
#include "untPages.h"

class QFileDialog;
class QLabel;
class QProgressBar;
class QPushButton;

// "SD-карта": formats the cash register's memory card and writes a loader or firmware file onto
// it in 128-byte blocks.
class TfmSDCard : public TPage
{
    Q_OBJECT
public:
    explicit TfmSDCard(QWidget *AOwner = nullptr);

    QPushButton *btnFormat = nullptr;
    QPushButton *btnLoadLoader = nullptr;
    QPushButton *btnLoadFirmware = nullptr;
    QPushButton *btnStop = nullptr;
    QLabel *lblLoading = nullptr;
    QProgressBar *Progress = nullptr;
    QLabel *lblSuccess = nullptr;
    TLazyDialog<QFileDialog> OpenDialog;

    void btnFormatClick();
    void btnLoadLoaderClick();
    void btnLoadFirmwareClick();

    // Writes the file onto the card as kind Kind (LoaderFile or FirmwareFile).
    void WriteFile(const QString &FileName, int Kind);

    static constexpr int LoaderFile = 0;
    static constexpr int FirmwareFile = 1;
    static constexpr int BlockSize = 128;
    static constexpr int MinLoaderSize = 0x7000;
    static constexpr int MinFirmwareSize = 0x78000;
    // The blocks a file of Size bytes takes (the last holds the rest).
    static int BlockCount(qint64 Size);
    // Whether an empty block closes the file on the card.
    static bool NeedsEndBlock(int Kind, qint64 Size, bool D3Firmware);
    // Whole percent of the file sent once the first Position - 1 bytes are, at most 100.
    static int ProgressPercent(qint64 Position, qint64 Size);

private:
    void LoadFile(int Kind);
};

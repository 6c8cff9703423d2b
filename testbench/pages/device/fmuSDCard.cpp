/*
 * Formats the cash register's memory card with one raw service command and writes a loader or
 * firmware file onto it block by block. WriteFile checks the file against a minimum size for its
 * kind. It then sends 128-byte blocks with an increasing block number, updating the percentage and
 * checking for a stop after each block. Some files get a closing empty block. A result label
 * reports either success or the driver's error, and a TLongWork guard keeps the rest of the page
 * disabled for the whole write.
 */
#include "fmuSDCard.h"

#include "Exceptions.h"
#include "FileUtils.h"
#include "fmuFirmwareUpdate.h"
#include "LangUtils.h"
#include "untDriver.h"
#include "untLongWork.h"
#include "untPageHelpers.h"
#include "untServicePages.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The service command that formats the memory card.
const QByteArray FormatCommand = QByteArray::fromHex("FE0400000000");

// For example, 42 gives the translated prefix followed by "42%".
QString LoadingText(int Percent)
{
    return GetRes("Загрузка: ") + QString::number(Percent) + QLatin1Char('%');
}

} // namespace

TfmSDCard::TfmSDCard(QWidget *AOwner) : TPage(AOwner)
{
    setObjectName(QStringLiteral("fmSDCard"));
    setWindowTitle(GetRes("SD-карта"));

    auto *layout = new QVBoxLayout(this);
    btnFormat = CreateButton(this, "btnFormat", GetRes("Отформатировать SD-карту"), QStringLiteral("ExchangeBytes"),
                             &TfmSDCard::btnFormatClick);
    btnLoadLoader = CreateButton(this, "btnLoadLoader", GetRes("Загрузить файл загрузчика на SD-карту..."),
                                 QStringLiteral("LoadBlockOnSDCard"), &TfmSDCard::btnLoadLoaderClick);
    btnLoadFirmware = CreateButton(this, "btnLoadFirmware", GetRes("Загрузить файл прошивки на SD-карту..."),
                                   QStringLiteral("LoadBlockOnSDCard"), &TfmSDCard::btnLoadFirmwareClick);
    // Each button gets its own row with a trailing stretch, so the buttons keep their natural
    // width.
    for (QPushButton *button : {btnFormat, btnLoadLoader, btnLoadFirmware}) {
        auto *row = new QHBoxLayout;
        row->addWidget(button);
        row->addStretch(1);
        layout->addLayout(row);
    }

    lblLoading = new QLabel(LoadingText(0), this);
    lblLoading->setObjectName(QStringLiteral("lblLoading"));
    layout->addWidget(lblLoading);
    auto *progressRow = new QHBoxLayout;
    Progress = new QProgressBar(this);
    Progress->setObjectName(QStringLiteral("Progress"));
    Progress->setRange(0, 100);
    Progress->setValue(0);
    btnStop = new QPushButton(GetRes("Прервать"), this);
    btnStop->setObjectName(QStringLiteral("btnStop"));
    AddStopButton(btnStop);
    progressRow->addWidget(Progress, 1);
    progressRow->addWidget(btnStop);
    layout->addLayout(progressRow);
    lblSuccess = new QLabel(this);
    lblSuccess->setObjectName(QStringLiteral("lblSuccess"));
    lblSuccess->hide();
    layout->addWidget(lblSuccess);
    layout->addStretch(1);

    OpenDialog = [this] { return NewFirmwareOpenDialog(this); };
}

int TfmSDCard::BlockCount(qint64 Size)
{
    // Rounds up: 129 bytes take 2 blocks, and 0x7000 bytes take exactly 224.
    return int((Size + BlockSize - 1) / BlockSize);
}

bool TfmSDCard::NeedsEndBlock(int Kind, qint64 Size, bool D3Firmware)
{
    // Only files larger than their kind's minimum get an end block; a loader on "D.3" firmware
    // never does. A loader of exactly 0x7000 bytes gets none.
    return (Kind == LoaderFile && !D3Firmware && Size > MinLoaderSize) || (Kind == FirmwareFile && Size > MinFirmwareSize);
}

int TfmSDCard::ProgressPercent(qint64 Position, qint64 Size)
{
    // An empty or negative size counts as finished, which also avoids dividing by zero.
    if (Size <= 0)
        return 100;
    return int(std::min<qint64>(100, 100 * Position / Size));
}

void TfmSDCard::btnFormatClick()
{
    Framed([] { Check(Driver().SendCommand(FormatCommand)); });
}

void TfmSDCard::btnLoadLoaderClick()
{
    LoadFile(LoaderFile);
}

void TfmSDCard::btnLoadFirmwareClick()
{
    LoadFile(FirmwareFile);
}

void TfmSDCard::LoadFile(int Kind)
{
    // A cancelled dialog or an empty selection writes nothing.
    if (OpenDialog->exec() == QDialog::Accepted && !OpenDialog->selectedFiles().isEmpty())
        WriteFile(OpenDialog->selectedFiles().constFirst(), Kind);
}

void TfmSDCard::WriteFile(const QString &FileName, int Kind)
{
    TDriver &d = Driver();
    // Whatever ends the write, the result line tells of a driver failure.
    auto result = finally([this, &d] {
        if (d.ResultCode() != 0) {
            lblSuccess->setText(GetRes("Ошибка: ") + d.ResultCodeDescription());
            lblSuccess->show();
        }
    });
    // The page's buttons stay off and the window stays on this page while the blocks go out;
    // only "Прервать" is live.
    TLongWork work(this, btnStop);
    Check(d.GetECRStatus());
    // The firmware family is read before the write, because it decides whether a loader needs an
    // end block.
    const bool d3Firmware = d.ECRSoftVersion().left(3) == QLatin1String("D.3");

    lblLoading->setText(LoadingText(0));
    Progress->setValue(0);
    lblSuccess->hide();
    // Lets the reset label and bar paint before the file is read.
    work.ProcessEvents();

    d.setFileType(Kind);
    const QByteArray data = ReadFileData(FileName);
    const qint64 size = data.size();
    // The size is checked before any block goes out, so a short file never reaches the card.
    if ((Kind == LoaderFile && size < MinLoaderSize) || (Kind == FirmwareFile && size < MinFirmwareSize))
        throw Exception(QStringLiteral("Invalid file size"));

    Progress->setRange(0, 100);
    Progress->setValue(1);
    d.setBlockNumber(0);
    for (qint64 offset = 0; offset < size; offset += BlockSize) {
        const QByteArray block = data.mid(offset, BlockSize);
        d.setBlockData(block);
        Check(d.LoadBlockOnSDCard());
        d.setBlockNumber(d.BlockNumber() + 1);
        // The +1 matches ProgressPercent's Position: with 256 bytes, the first block gives 129 and
        // so 50%, and the last gives 257, which is capped at 100%.
        const int percent = ProgressPercent(offset + block.size() + 1, size);
        Progress->setValue(percent);
        lblLoading->setText(LoadingText(percent));
        // The stop flag and the abort from TLongWork both end up as the same "cancelled"
        // exception, after the current block has been sent.
        if (StopRequested())
            throw Exception(GetRes("Операция отменена"));
        try {
            work.Step();
        } catch (const EAbort &) {
            throw Exception(GetRes("Операция отменена"));
        }
    }
    if (NeedsEndBlock(Kind, size, d3Firmware)) {
        // An empty block with the block number one past the last data block closes the file.
        d.setBlockData(QByteArray());
        Check(d.LoadBlockOnSDCard());
    }
    lblSuccess->setText(GetRes("Запись прошла успешно"));
    lblSuccess->show();
}

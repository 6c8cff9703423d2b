#pragma once

#include "untPageHelpers.h"
#include "untPages.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <memory>

class QComboBox;
class QFileDialog;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTimer;
class TNotifyThread;

// "Дамп": reads a memory area of the cash register through the driver's dump stream, block by
// block or all blocks at once on a worker thread, and saves or shows the whole dump.
class TfmReadDump : public TPage
{
    Q_OBJECT
public:
    explicit TfmReadDump(QWidget *AOwner = nullptr);
    ~TfmReadDump() override;

    QComboBox *cbDeviceCode = nullptr;
    QPushButton *btnDumpRequest = nullptr;
    QLineEdit *edtBlockCount = nullptr;
    QPushButton *btnGetData = nullptr;
    QLineEdit *edtBlockNumber = nullptr;
    QPlainTextEdit *Memo = nullptr;
    QPushButton *btnInterrupt = nullptr;
    QPushButton *btnLoad = nullptr;
    QPushButton *btnStop = nullptr;
    QPushButton *btnView = nullptr;
    QPushButton *btnSave = nullptr;
    QLabel *lblCount = nullptr;
    QProgressBar *Progress = nullptr;
    TLazyDialog<QFileDialog> SaveDialog;
    QTimer *Timer = nullptr;

    void Initialize() override;
    void StopWork() override;
    bool WorkRunning() const override;

    void btnDumpRequestClick();
    void btnGetDataClick();
    void btnInterruptClick();
    void btnLoadClick();
    void btnViewClick();
    void btnSaveClick();

    // The dump read so far; complete once the worker has ended.
    QByteArray Dump() const { return FDump; }
    // A block as the memo shows it: 16 bytes a line, each as two hexadecimal digits and a blank;
    // one empty line for an empty block.
    static QStringList BlockLines(const QByteArray &Block);

    static constexpr int TimerIntervalMs = 500;

private:
    int SelectedDeviceCode() const;
    void ReadData();
    void UpdateProgress();
    void OnCompleted();

    QByteArray FDump;
    int FCount = 0;
    int FResultCode = 0;
    QString FResultCodeDescription;
    std::atomic<int> FBlockNumber{0};
    std::unique_ptr<TNotifyThread> FThread;
};

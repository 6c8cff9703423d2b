#pragma once

#include "ParamPage.h"
#include "untRegParams.h"

#include <QStringList>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
struct TOFDTemplate;

// The fiscal data operator's settings: shown from the registration parameters or, where those
// are empty, from the device's tables; loaded from and saved to template files.
class TfmOFDParams : public TParamPage
{
    Q_OBJECT
public:
    explicit TfmOFDParams(QWidget *AOwner = nullptr);

    // The program's fixed texts: what marks the preferred operator's template, and the tax
    // authority's usual web address.
    static const QString PreferredOFD;
    static const QString DefTaxOfficeURL;

    QComboBox *cbTemplate = nullptr;
    QLineEdit *edtOFDServer = nullptr;
    QLineEdit *edtOFDPort = nullptr;
    QLineEdit *edtOFDName = nullptr;
    QLineEdit *edtOFDUrl = nullptr;
    QLineEdit *edtINNOFD = nullptr;
    QLineEdit *edtTaxOfficeURL = nullptr;
    QLabel *lblServerKM = nullptr;
    QLineEdit *edtServerKM = nullptr;
    QLabel *lblPortKM = nullptr;
    QLineEdit *edtPortKM = nullptr;
    QLineEdit *edtSenderEmail = nullptr;
    QPushButton *btnOpenFile = nullptr;
    QPushButton *btnSaveFile = nullptr;
    QLabel *lblPrompt = nullptr;

    void FormShow() override;
    void Next() override;

    // The template files behind the list's rows 1.. (row 0 brings back what was shown).
    const QStringList &FileList() const { return FFileList; }

    void LoadTemplate(const QString &FileName);
    void SaveTemplate(const QString &FileName);

private:
    TRegParams FDefRegParams;
    QStringList FFileList;

    void cbTemplateChange();
    void btnOpenFileClick();
    void btnSaveFileClick();
    void ReadFromKKT();
    void SaveDefParams();
    void RestoreDefParams();
    void SaveToKKT();
    // The nine edits into P; the OFD port only where the device takes one.
    void EditsToParams(TRegParams &P) const;
    TOFDTemplate EditsToTemplate() const;
    void CheckFields();
    void CheckOFDINN();
    void WriteOFDServer();
};

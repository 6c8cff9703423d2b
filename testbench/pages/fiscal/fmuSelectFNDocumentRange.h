#pragma once

#include "BaseForm.h"

class QLabel;
class QPushButton;
class QSpinBox;

// "Выберите диапазон документов": the first and the last of the documents available in the
// fiscal storage; the first can never be put above the last.
class TfmSelectFNDocumentRange : public TBaseForm
{
    Q_OBJECT
public:
    // Last: the number of documents available.
    TfmSelectFNDocumentRange(int Last, QWidget *AOwner = nullptr);

    QLabel *lblAvailable = nullptr;
    QSpinBox *udFirstDocumentNumber = nullptr;
    QSpinBox *udLastDocumentNumber = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;
};

// Last comes in as the number of available documents; First and Last come out as the chosen
// range whatever the answer. True only when the dialog was closed with "OK".
bool QuerySelectFNDocumentRange(int &First, int &Last, QWidget *Parent = nullptr);

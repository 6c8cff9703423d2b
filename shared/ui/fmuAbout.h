#pragma once

#include "BaseForm.h"

#include <QStringList>

class QLabel;
class QListWidget;
class QPushButton;

// The maker's particulars shown in the about box and used for the support mail.
namespace Maker {
inline constexpr const char *Name = "Morvantel";
inline constexpr const char *Address = "Россия, 101000, г. Москва";
inline constexpr const char *WebPage = "https://www.morvantel.example";
inline constexpr const char *SupportMail = "support@morvantel.example";
} // namespace Maker

// "О программе": the program's name, the maker, its logo, postal address, the version lines,
// the web page and support address as links, and "OK".
class TfmAbout : public TBaseForm
{
    Q_OBJECT
public:
    explicit TfmAbout(QWidget *parent = nullptr);

    QLabel *lblName;       // the program's name
    QLabel *lblMaker;      // the maker's name and year
    QLabel *imgLogo;
    QLabel *lblAddress;
    QListWidget *lbVersion;
    QLabel *lblWebLink;
    QLabel *lblMailLink;
    QPushButton *btnOK;

    // Opens a link with the desktop's handler; tests replace it.
    static void (*OpenLink)(const QString &Url);
};

// Shows the about box modally, owned by ParentWindow, with Caption as the program's name and
// the texts of Lines in the version list.
void ShowAboutBox(QWidget *ParentWindow, const QString &Caption, const QStringList &Lines);

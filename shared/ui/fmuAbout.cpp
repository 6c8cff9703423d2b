/*
 * Builds the about dialog entirely in code, with a painted logo instead of an image file. Every
 * link click goes through the replaceable TfmAbout::OpenLink pointer; the labels never open links
 * themselves. ShowAboutBox creates the dialog on the stack, fills in the caption and version lines
 * after construction, and blocks in exec until the dialog is closed. The dialog's size is fixed to
 * at least its size hint, and the address label word-wraps within it.
 */
#include "fmuAbout.h"

#include "ExceptionGuard.h"
#include "LangUtils.h"

#include <QDate>
#include <QDesktopServices>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

void openLinkWithDesktop(const QString &url)
{
    // TolerantMode lets QUrl accept loosely written addresses instead of rejecting them.
    QDesktopServices::openUrl(QUrl(url, QUrl::TolerantMode));
}

QPixmap logo()
{
    QPixmap pixmap(48, 48);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(0x1f, 0x4e, 0x8c));
    painter.setPen(Qt::NoPen);
    // A rounded square inset 2 pixels on each side of the transparent 48-pixel canvas, with one
    // bold letter centred over it.
    painter.drawRoundedRect(QRectF(2, 2, 44, 44), 8, 8);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setBold(true);
    font.setPixelSize(30);
    painter.setFont(font);
    painter.drawText(QRect(0, 0, 48, 48), Qt::AlignCenter, QStringLiteral("M"));
    return pixmap;
}

QLabel *link(const QString &url, const QString &text, QWidget *parent)
{
    // Both url and text are HTML-escaped, so a stray quote or angle bracket cannot break the
    // anchor markup.
    auto *label = new QLabel(QStringLiteral("<a href=\"%1\">%2</a>").arg(url.toHtmlEscaped(), text.toHtmlEscaped()), parent);
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // External opening is off, so linkActivated fires and the click reaches OpenLink, which tests
    // can swap out.
    label->setOpenExternalLinks(false);
    QObject::connect(label, &QLabel::linkActivated, label, guarded([](const QString &href) { TfmAbout::OpenLink(href); }));
    return label;
}

} // namespace

// This is the default handler; assigning another function redirects every link in every about box.
void (*TfmAbout::OpenLink)(const QString &Url) = openLinkWithDesktop;

TfmAbout::TfmAbout(QWidget *parent) : TBaseForm(parent)
{
    setObjectName(QStringLiteral("fmAbout"));
    setWindowTitle(GetRes("О программе"));

    auto *layout = new QVBoxLayout(this);
    lblName = new QLabel(this);
    lblName->setObjectName(QStringLiteral("lblName"));
    QFont bold = lblName->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    lblName->setFont(bold);
    lblName->setAlignment(Qt::AlignCenter);
    layout->addWidget(lblName);

    auto *makerRow = new QHBoxLayout;
    imgLogo = new QLabel(this);
    imgLogo->setObjectName(QStringLiteral("imgLogo"));
    imgLogo->setPixmap(logo());
    // The year comes from the current date, read each time the dialog is built.
    lblMaker = new QLabel(QStringLiteral("© %1, %2").arg(QString::fromUtf8(Maker::Name)).arg(QDate::currentDate().year()), this);
    lblMaker->setObjectName(QStringLiteral("lblMaker"));
    makerRow->addWidget(imgLogo);
    makerRow->addWidget(lblMaker, 1);
    layout->addLayout(makerRow);

    lblAddress = new QLabel(GetRes(Maker::Address), this);
    lblAddress->setObjectName(QStringLiteral("lblAddress"));
    lblAddress->setWordWrap(true);
    layout->addWidget(lblAddress);

    lbVersion = new QListWidget(this);
    lbVersion->setObjectName(QStringLiteral("lbVersion"));
    lbVersion->setMinimumHeight(48);
    // Stretch 1 gives the version list any spare height.
    layout->addWidget(lbVersion, 1);

    auto *links = new QGridLayout;
    links->addWidget(new QLabel(GetRes("Наш Web-сайт:"), this), 0, 0);
    lblWebLink = link(QString::fromUtf8(Maker::WebPage), QString::fromUtf8(Maker::WebPage), this);
    lblWebLink->setObjectName(QStringLiteral("lblWebLink"));
    links->addWidget(lblWebLink, 0, 1);
    links->addWidget(new QLabel(GetRes("Тех. поддержка:"), this), 1, 0);
    lblMailLink = link(QStringLiteral("mailto:") + QString::fromUtf8(Maker::SupportMail),
                       QString::fromUtf8(Maker::SupportMail), this);
    lblMailLink->setObjectName(QStringLiteral("lblMailLink"));
    links->addWidget(lblMailLink, 1, 1);
    links->setColumnStretch(1, 1);
    layout->addLayout(links);

    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addStretch(1);
    layout->addLayout(buttons);

    // Fixed border: not resizable.
    setFixedSize(sizeHint().expandedTo(QSize(343, 259)));
}

void ShowAboutBox(QWidget *ParentWindow, const QString &Caption, const QStringList &Lines)
{
    // The dialog is owned by the parent's top-level window, or has no owner when ParentWindow is
    // null.
    TfmAbout dialog(ParentWindow ? ParentWindow->window() : nullptr);
    dialog.lblName->setText(Caption);
    for (const QString &line : Lines)
        dialog.lbVersion->addItem(line);
    dialog.exec();
}

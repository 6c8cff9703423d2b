#include "fmuPlaceholder.h"

#include "ExceptionGuard.h"
#include "LangUtils.h"
#include "Registry.h"
#include "VersionInfo.h"
#include "WindowPlacement.h"
#include "WizardApp.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

TfmPlaceholder::TfmPlaceholder(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("fmMain"));
    setWindowTitle(TWizardApplication::ProgramTitle() + QLatin1Char(' ') + GetModuleVersion());
    lblMessage = new QLabel(GetRes("Страницы мастера ещё не построены."), this);
    lblMessage->setObjectName(QStringLiteral("lblMessage"));
    lblMessage->setAlignment(Qt::AlignCenter);
    lblMessage->setWordWrap(true);
    setCentralWidget(lblMessage);
    resize(DesignedWidth, DesignedHeight);
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    runGuarded([this] { LoadParams(); });
}

TfmPlaceholder::~TfmPlaceholder()
{
    runGuarded([this] { SaveParams(); });
}

void TfmPlaceholder::LoadParams()
{
    TRegistry reg(KEY_READ);
    if (reg.OpenKeyReadOnly(WizardRegKey))
        LoadWindowPlacement(reg, this);
}

void TfmPlaceholder::SaveParams()
{
    TRegistry reg;
    TRegistryUpdate update;
    if (!reg.OpenKey(WizardRegKey, true))
        return;
    SaveWindowPlacement(reg, this);
    update.commit();
}

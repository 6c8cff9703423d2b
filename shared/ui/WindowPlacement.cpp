/*
 * Saves and restores a window's geometry as four registry integers, and pulls back a window that
 * has drifted off every screen. Loading always ends with KeepOnScreen, so stored values from
 * another desktop cannot leave the window out of reach.
 */
#include "WindowPlacement.h"

#include "Registry.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace {

bool readInt(TRegistry &Reg, const QString &Name, int &Value)
{
    try {
        if (!Reg.ValueExists(Name))
            return false;
        // Value is written only on success, so the caller's value survives a missing or mistyped
        // entry.
        Value = Reg.ReadInteger(Name);
        return true;
    } catch (const ERegistryException &) {
        return false; // another type: as if missing
    }
}

} // namespace

void LoadWindowPlacement(TRegistry &Reg, QWidget *Window)
{
    QRect geometry(Window->pos(), Window->size());
    int value = 0;
    if (readInt(Reg, QStringLiteral("MPWidth"), value))
        geometry.setWidth(value);
    if (readInt(Reg, QStringLiteral("MPHeigth"), value))
        geometry.setHeight(value);
    // Size is set before position: moveTop and moveLeft keep the width and height just read.
    if (readInt(Reg, QStringLiteral("MPTop"), value))
        geometry.moveTop(value);
    if (readInt(Reg, QStringLiteral("MPLeft"), value))
        geometry.moveLeft(value);
    Window->resize(geometry.size());
    Window->move(geometry.topLeft());
    KeepOnScreen(Window);
}

void SaveWindowPlacement(TRegistry &Reg, const QWidget *Window)
{
    Reg.WriteInteger(QStringLiteral("MPWidth"), Window->width());
    Reg.WriteInteger(QStringLiteral("MPHeigth"), Window->height());
    Reg.WriteInteger(QStringLiteral("MPTop"), Window->y());
    Reg.WriteInteger(QStringLiteral("MPLeft"), Window->x());
}

void KeepOnScreen(QWidget *Window)
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    if (screens.isEmpty())
        return;
    const QRect frame(Window->pos(), Window->size());
    // Visible enough to be grabbed: a piece of the title bar lies on some screen.
    const QRect titleBar(frame.left(), frame.top(), frame.width(), 30);
    for (QScreen *screen : screens) {
        const QRect shared = screen->availableGeometry().intersected(titleBar);
        // Example: a window 1040 pixels wide at x -1000 shares only 40 pixels with a screen that
        // starts at 0. That is too little, so the window is recentred.
        if (shared.width() >= 50 && shared.height() >= 10)
            return;
    }
    QScreen *screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen() : screens.first();
    const QRect available = screen->availableGeometry();
    // The window is shrunk only if it is larger than the screen's free area, then centred on it.
    Window->resize(Window->size().boundedTo(available.size()));
    Window->move(available.center() - QRect(QPoint(), Window->size()).center());
}

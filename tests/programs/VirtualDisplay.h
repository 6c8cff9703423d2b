#pragma once

// A virtual X display of a test's own (Xvfb) and the test's own connection to it, to see what a
// program's windows show the window manager (and, where the test plays one, to act on them).

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <xcb/xcb.h>

#include <cstdlib>

// An X server of the test's own on a display number it picks itself (-displayfd), so that tests
// running side by side never meet.
class VirtualDisplay
{
public:
    VirtualDisplay()
    {
        m_server.setProgram(QStringLiteral("Xvfb"));
        m_server.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                               QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                               QStringLiteral("1366x768x24")});
        m_server.setProcessChannelMode(QProcess::SeparateChannels);
        m_server.start();
        if (!m_server.waitForStarted(10000))
            return;
        while (!m_server.canReadLine() && m_server.waitForReadyRead(20000)) {
        }
        const QByteArray number = m_server.readLine().trimmed();
        if (!number.isEmpty())
            m_name = QStringLiteral(":") + QString::fromLatin1(number);
    }
    ~VirtualDisplay()
    {
        m_server.terminate();
        if (!m_server.waitForFinished(10000))
            m_server.kill();
        m_server.waitForFinished();
    }
    VirtualDisplay(const VirtualDisplay &) = delete;
    VirtualDisplay &operator=(const VirtualDisplay &) = delete;

    QString name() const { return m_name; } // ":N", empty when the server did not start

    // The environment of a program started on this display (X, not Wayland) with the session bus
    // at that address.
    QProcessEnvironment programEnvironment(const QString &BusAddress) const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("DISPLAY"), m_name);
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), BusAddress);
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        return environment;
    }

private:
    QProcess m_server;
    QString m_name;
};

// The test's own connection to the display: the top-level windows and their titles.
class DisplayWindows
{
public:
    explicit DisplayWindows(const QString &Display)
    {
        m_connection = xcb_connect(Display.toLatin1().constData(), &m_screen);
        if (xcb_connection_has_error(m_connection))
            return;
        m_root = rootWindow();
        m_pid = atom("_NET_WM_PID");
        m_name = atom("_NET_WM_NAME");
        m_utf8 = atom("UTF8_STRING");
        // Top-level windows coming and going, as a window manager hears of them.
        const quint32 mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(m_connection);
    }
    ~DisplayWindows() { xcb_disconnect(m_connection); }
    DisplayWindows(const DisplayWindows &) = delete;
    DisplayWindows &operator=(const DisplayWindows &) = delete;

    bool isValid() const { return m_root != 0; }

    // The titles of the process's top-level windows that are shown.
    QStringList shownTitles(qint64 Pid)
    {
        QStringList titles;
        for (xcb_window_t window : shownWindows(Pid))
            titles << QString::fromUtf8(property(window, m_name, m_utf8));
        return titles;
    }

    // The process's top-level windows that are shown and have a title.
    QList<xcb_window_t> shownWindows(qint64 Pid)
    {
        QList<xcb_window_t> shown;
        auto *tree = xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, m_root), nullptr);
        if (!tree)
            return shown;
        const xcb_window_t *children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
            const xcb_window_t window = children[i];
            if (mapped(window) && property(window, m_pid, XCB_ATOM_CARDINAL).toUInt() == Pid
                && !property(window, m_name, m_utf8).isEmpty())
                shown << window;
        }
        std::free(tree);
        return shown;
    }

    bool mapped(xcb_window_t Window)
    {
        auto *attributes =
            xcb_get_window_attributes_reply(m_connection, xcb_get_window_attributes(m_connection, Window), nullptr);
        const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attributes);
        return viewable;
    }

    // What a window manager does when the user minimises the window with its title bar's
    // button: the window's state becomes iconic and the window is unmapped. The state is left
    // as it is afterwards, as a manager does that deletes it only once it no longer manages the
    // window.
    void minimise(xcb_window_t Window)
    {
        const quint32 iconic[] = {3, XCB_NONE}; // IconicState, no icon window
        const xcb_atom_t state = atom("WM_STATE");
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, Window, state, state, 32, 2, iconic);
        xcb_unmap_window(m_connection, Window);
        xcb_flush(m_connection);
    }

    // Whether the program has said that it withdrew the window (the notice to the window manager
    // that a program sends when it hides a window) since the last asking.
    bool withdrawn(xcb_window_t Window)
    {
        bool seen = false;
        while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
            constexpr quint8 SentByAProgram = 0x80;
            if ((event->response_type & ~SentByAProgram) == XCB_UNMAP_NOTIFY && (event->response_type & SentByAProgram)
                && reinterpret_cast<xcb_unmap_notify_event_t *>(event)->window == Window)
                seen = true;
            std::free(event);
        }
        return seen;
    }

    // The state the window asks to be mapped in (WM_HINTS): 1 normal, 3 iconic; 0 when it asks
    // for none.
    int initialState(xcb_window_t Window)
    {
        const QByteArray hints = property(Window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS);
        if (hints.size() < 3 * 4)
            return 0;
        const auto *fields = reinterpret_cast<const quint32 *>(hints.constData());
        constexpr quint32 StateHint = 2;
        return (fields[0] & StateHint) ? int(fields[2]) : 0;
    }

    // A notification area comes (a window of the test's own owns its selection, and says so) and
    // goes (that window goes).
    void showTray()
    {
        m_tray = xcb_generate_id(m_connection);
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_tray, m_root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        const xcb_atom_t selection = atom(QByteArray("_NET_SYSTEM_TRAY_S") + QByteArray::number(m_screen));
        xcb_set_selection_owner(m_connection, m_tray, selection, XCB_CURRENT_TIME);
        xcb_client_message_event_t manager = {};
        manager.response_type = XCB_CLIENT_MESSAGE;
        manager.format = 32;
        manager.window = m_root;
        manager.type = atom("MANAGER");
        manager.data.data32[0] = XCB_CURRENT_TIME;
        manager.data.data32[1] = selection;
        manager.data.data32[2] = m_tray;
        xcb_send_event(m_connection, 0, m_root, XCB_EVENT_MASK_STRUCTURE_NOTIFY, reinterpret_cast<const char *>(&manager));
        xcb_flush(m_connection);
    }
    void removeTray()
    {
        xcb_destroy_window(m_connection, m_tray);
        xcb_flush(m_connection);
    }

private:
    xcb_window_t rootWindow()
    {
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
        for (int i = 0; i < m_screen && it.rem; ++i)
            xcb_screen_next(&it);
        return it.rem ? it.data->root : 0;
    }

    xcb_atom_t atom(const QByteArray &Name)
    {
        auto *reply = xcb_intern_atom_reply(m_connection, xcb_intern_atom(m_connection, 0, Name.size(), Name.constData()), nullptr);
        const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return result;
    }

    // A property's bytes; a CARDINAL as its number in text.
    QByteArray property(xcb_window_t Window, xcb_atom_t Property, xcb_atom_t Type)
    {
        auto *reply = xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, Window, Property, Type, 0, 4096), nullptr);
        QByteArray value;
        if (reply && reply->type == Type) {
            const auto *data = static_cast<const char *>(xcb_get_property_value(reply));
            const int length = xcb_get_property_value_length(reply);
            if (Type == XCB_ATOM_CARDINAL && length == 4)
                value = QByteArray::number(*reinterpret_cast<const quint32 *>(data));
            else
                value = QByteArray(data, length);
        }
        std::free(reply);
        return value;
    }

    xcb_connection_t *m_connection = nullptr;
    int m_screen = 0;
    xcb_window_t m_root = 0;
    xcb_atom_t m_pid = XCB_ATOM_NONE;
    xcb_atom_t m_name = XCB_ATOM_NONE;
    xcb_atom_t m_utf8 = XCB_ATOM_NONE;
    xcb_window_t m_tray = XCB_NONE;
};

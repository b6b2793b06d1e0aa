/*
 * Each function opens its own XCB connection through Conn, to the display named by DISPLAY, and
 * loads the EWMH atoms. It then sends its requests and disconnects on return, so no state is kept
 * between calls. The reader walks the root window's children and collects pid and title. The
 * setters write properties and end with a round trip, so the server has applied them before the
 * connection closes.
 */
#include "support/x11windows.h"

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// `ok` is true only when both the connection and the EWMH atom replies succeeded. Each function
// returns an empty list or false otherwise.
struct Conn {
    xcb_connection_t* c = nullptr;
    xcb_ewmh_connection_t ewmh {};
    int screen = 0;
    bool ok = false;
    Conn()
    {
        // A null display name means DISPLAY. `screen` receives the preferred screen number that
        // root() indexes with.
        c = xcb_connect(nullptr, &screen);
        if (!c || xcb_connection_has_error(c))
            return;
        ok = xcb_ewmh_init_atoms_replies(&ewmh, xcb_ewmh_init_atoms(c, &ewmh), nullptr);
    }
    ~Conn()
    {
        if (ok)
            xcb_ewmh_connection_wipe(&ewmh);
        // xcb_connect returns a connection object even on error, so it is disconnected whenever it
        // is non-null.
        if (c)
            xcb_disconnect(c);
    }
    // Valid only when `ok`, since the screens come from the EWMH initialisation.
    xcb_window_t root() const { return ewmh.screens[screen]->root; }
    // Interns the atom, creating it if needed (only_if_exists is 0). Returns XCB_ATOM_NONE when no
    // reply came. The reply is released with free.
    xcb_atom_t atom(const char* name)
    {
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> r(
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr),
            &std::free);
        return r ? r->atom : XCB_ATOM_NONE;
    }
};

} // namespace

std::vector<DesktopWindow> X11TopLevelWindows(qint64 pid)
{
    std::vector<DesktopWindow> out;
    Conn x;
    if (!x.ok)
        return out;
    std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
        xcb_query_tree_reply(x.c, xcb_query_tree(x.c, x.root()), nullptr), &std::free);
    if (!tree)
        return out;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        DesktopWindow d;
        d.id = children[i];
        uint32_t p = 0;
        // A window without _NET_WM_PID keeps the default pid of DesktopWindow.
        if (xcb_ewmh_get_wm_pid_reply(&x.ewmh, xcb_ewmh_get_wm_pid(&x.ewmh, children[i]), &p, nullptr))
            d.pid = p;
        if (pid && d.pid != pid)
            continue;
        xcb_ewmh_get_utf8_strings_reply_t name;
        if (xcb_ewmh_get_wm_name_reply(&x.ewmh, xcb_ewmh_get_wm_name(&x.ewmh, children[i]), &name, nullptr)) {
            // The title comes only from _NET_WM_NAME, taken as strings_len bytes of UTF-8.
            d.title = QString::fromUtf8(name.strings, int(name.strings_len));
            xcb_ewmh_get_utf8_strings_reply_wipe(&name);
        }
        std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attr(
            xcb_get_window_attributes_reply(x.c, xcb_get_window_attributes(x.c, children[i]), nullptr),
            &std::free);
        // Windows that are not viewable, or whose attributes cannot be read, are dropped even
        // after pid and title matched.
        if (!attr || attr->map_state != XCB_MAP_STATE_VIEWABLE)
            continue;
        out.push_back(d);
    }
    return out;
}

bool X11CloseWindow(quint32 window)
{
    Conn x;
    if (!x.ok)
        return false;
    // A 32-bit ClientMessage of type WM_PROTOCOLS, with the delete atom in the first word and a
    // timestamp in the second: the message a window manager sends for its close button.
    xcb_client_message_event_t ev {};
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = window;
    ev.type = x.atom("WM_PROTOCOLS");
    ev.data.data32[0] = x.atom("WM_DELETE_WINDOW");
    ev.data.data32[1] = XCB_CURRENT_TIME;
    // With no event mask and propagate off, the event goes to the window's owning client. True
    // means it was sent, not that the window closed.
    xcb_send_event(x.c, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&ev));
    xcb_flush(x.c);
    return true;
}

bool X11SetClientList(const std::vector<quint32>& windows)
{
    Conn x;
    if (!x.ok)
        return false;
    if (windows.empty()) {
        xcb_delete_property(x.c, x.root(), x.ewmh._NET_CLIENT_LIST);
    } else {
        std::vector<xcb_window_t> w(windows.begin(), windows.end());
        xcb_ewmh_set_client_list(&x.ewmh, x.screen, uint32_t(w.size()), w.data());
    }
    // The reply to GetInputFocus arrives only after the server has handled the earlier requests on
    // this connection, so the change is in place when the function returns.
    free(xcb_get_input_focus_reply(x.c, xcb_get_input_focus(x.c), nullptr));
    return true;
}

bool X11SetWindowProperties(
    quint32 window, const QByteArray& instance, const QByteArray& cls, const QByteArray& title, quint32 pid)
{
    Conn x;
    if (!x.ok)
        return false;
    // WM_CLASS is two NUL-terminated strings, instance first: "a" and "B" give the 4 bytes
    // "a\0B\0".
    const QByteArray wmClass = instance + '\0' + cls + '\0';
    xcb_change_property(x.c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
        uint32_t(wmClass.size()), wmClass.constData());
    xcb_change_property(x.c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
        uint32_t(title.size()), title.constData());
    // With _NET_WM_NAME removed, the window carries only the WM_NAME title set above.
    // X11TopLevelWindows, which reads _NET_WM_NAME, reports no title for it.
    xcb_delete_property(x.c, window, x.ewmh._NET_WM_NAME);
    xcb_ewmh_set_wm_pid(&x.ewmh, window, pid);
    free(xcb_get_input_focus_reply(x.c, xcb_get_input_focus(x.c), nullptr));
    return true;
}

// The partner applications' windows (cash application, operator application) found through the
// X window manager's client list, and bringing a window to the front.
//
// Threading: main thread. Each call opens its own short X connection.

#include "core/shared.h"

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <cstdlib>
#include <memory>

namespace {

// One connection to the X display named by DISPLAY, with the EWMH atoms; invalid without X.
class X11 {
public:
    // Leaves ok() false when DISPLAY is unset or empty, the connection fails, or the EWMH atoms
    // cannot be fetched. Callers must check ok() before using ewmh() or conn().
    X11()
    {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display)
            return;
        m_conn = xcb_connect(display, &m_screen);
        if (!m_conn || xcb_connection_has_error(m_conn))
            return;
        // On failure m_ok stays false, so the destructor skips the wipe and only disconnects.
        if (!xcb_ewmh_init_atoms_replies(&m_ewmh, xcb_ewmh_init_atoms(m_conn, &m_ewmh), nullptr))
            return;
        m_ok = true;
    }
    ~X11()
    {
        if (m_ok)
            xcb_ewmh_connection_wipe(&m_ewmh);
        if (m_conn)
            xcb_disconnect(m_conn);
    }
    // A copy would disconnect and wipe the same connection twice.
    X11(const X11&) = delete;
    X11& operator=(const X11&) = delete;

    bool ok() const { return m_ok; }
    xcb_connection_t* conn() const { return m_conn; }
    xcb_ewmh_connection_t* ewmh() { return &m_ewmh; }
    int screen() const { return m_screen; }

private:
    xcb_connection_t* m_conn = nullptr;
    xcb_ewmh_connection_t m_ewmh {};
    int m_screen = 0;
    bool m_ok = false;
};

// The raw bytes of a window property (up to 1024 32-bit units).
QByteArray property(X11& x, xcb_window_t w, xcb_atom_t atom, xcb_atom_t type)
{
    // The length is counted in 32-bit units, so at most 4096 bytes are read and longer values are
    // cut off. The 0 leaves the property in place.
    auto cookie = xcb_get_property(x.conn(), 0, w, atom, type, 0, 1024);
    // xcb allocates the reply with malloc; it is null on error and then an empty array is
    // returned.
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> r(
        xcb_get_property_reply(x.conn(), cookie, nullptr), &std::free);
    if (!r)
        return {};
    return QByteArray(
        static_cast<const char*>(xcb_get_property_value(r.get())), xcb_get_property_value_length(r.get()));
}

// _NET_WM_NAME (UTF-8), else WM_NAME.
QString windowTitle(X11& x, xcb_window_t w)
{
    xcb_ewmh_get_utf8_strings_reply_t utf8;
    // _NET_WM_NAME is tried first as UTF-8. Otherwise WM_NAME is decoded in the local 8-bit
    // encoding. Either title is capped at 255 characters.
    if (xcb_ewmh_get_wm_name_reply(x.ewmh(), xcb_ewmh_get_wm_name(x.ewmh(), w), &utf8, nullptr)) {
        const QString t = QString::fromUtf8(utf8.strings, int(utf8.strings_len));
        xcb_ewmh_get_utf8_strings_reply_wipe(&utf8);
        return t.left(255);
    }
    return QString::fromLocal8Bit(property(x, w, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY)).left(255);
}

// WM_CLASS: instance and class, joined by a space.
QString windowClass(X11& x, xcb_window_t w)
{
    QStringList parts;
    // WM_CLASS holds NUL-terminated strings. For example, "xterm\0XTerm\0" splits into "xterm",
    // "XTerm" and "", the empty part is dropped, and the result is "xterm XTerm".
    for (const QByteArray& p : property(x, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING).split('\0'))
        if (!p.isEmpty())
            parts << QString::fromLocal8Bit(p);
    return parts.join(QLatin1Char(' ')).left(255);
}

} // namespace

std::vector<DesktopWindow> ListDesktopWindows()
{
    std::vector<DesktopWindow> out;
    X11 x;
    if (!x.ok())
        return out;
    // Returns an empty list when the window manager publishes no _NET_CLIENT_LIST on this screen's
    // root.
    xcb_ewmh_get_windows_reply_t list;
    if (!xcb_ewmh_get_client_list_reply(
            x.ewmh(), xcb_ewmh_get_client_list(x.ewmh(), x.screen()), &list, nullptr))
        return out;
    for (uint32_t i = 0; i < list.windows_len; ++i) {
        const xcb_window_t w = list.windows[i];
        DesktopWindow d;
        d.id = w;
        d.title = windowTitle(x, w);
        d.className = windowClass(x, w);
        // Without _NET_WM_PID, d.pid keeps its default.
        uint32_t pid = 0;
        if (xcb_ewmh_get_wm_pid_reply(x.ewmh(), xcb_ewmh_get_wm_pid(x.ewmh(), w), &pid, nullptr))
            d.pid = pid;
        out.push_back(d);
    }
    // The list is freed here, after the loop has read every window from it.
    xcb_ewmh_get_windows_reply_wipe(&list);
    return out;
}

void MatchPartnerWindows(Shared& s, const std::vector<DesktopWindow>& windows)
{
    // Everything is reset first, so a partner window that has closed reads as 0 (not found) rather
    // than as a stale id.
    s.CashWindow = 0;
    s.CashWindowPid = 0;
    s.OperatorWindow = 0;
    s.OperatorWindowPid = 0;
    const QString cash = s.stVXCash.toUpper();
    const QString oper = s.stOper.toUpper();
    // Later matches overwrite earlier ones, so the last matching window in client-list order wins.
    // One window can fill both slots. The cash class test is case-sensitive, while the operator
    // class is uppercased first.
    for (const DesktopWindow& w : windows) {
        const QString title = w.title.toUpper();
        if (title.contains(cash) && w.className.contains(QLatin1String("ZA7DERE"))) {
            s.CashWindow = w.id;
            s.CashWindowPid = w.pid;
        }
        if (title.contains(oper) && w.className.toUpper().contains(QLatin1String("TAPPLICATION"))) {
            s.OperatorWindow = w.id;
            s.OperatorWindowPid = w.pid;
        }
    }
}

void FindPartnerWindows(Shared& shared)
{
    MatchPartnerWindows(shared, ListDesktopWindows());
}

// Window id 0 is refused. true only means the request was sent, not that the window manager
// activated the window.
bool BringWindowToFront(quint32 windowId)
{
    if (windowId == 0)
        return false;
    X11 x;
    if (!x.ok())
        return false;
    // source indication 2: a pager or task switcher acting for the user
    xcb_ewmh_request_change_active_window(
        x.ewmh(), x.screen(), windowId, XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER, XCB_CURRENT_TIME, XCB_NONE);
    // The flush sends the request before the connection is closed when x goes out of scope.
    xcb_flush(x.conn());
    return true;
}

bool MaximizeWindow(quint32 windowId)
{
    if (windowId == 0)
        return false;
    X11 x;
    if (!x.ok())
        return false;
    // Both maximized states are added in one client message.
    xcb_ewmh_request_change_wm_state(x.ewmh(), x.screen(), windowId, XCB_EWMH_WM_STATE_ADD,
        x.ewmh()->_NET_WM_STATE_MAXIMIZED_VERT, x.ewmh()->_NET_WM_STATE_MAXIMIZED_HORZ,
        XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER);
    xcb_flush(x.conn());
    return true;
}

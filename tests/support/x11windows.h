#pragma once
// Test access to the X display (Xvfb): the top-level windows of a process, closing a window as
// the window manager would, and playing the window manager's client list.

#include "core/shared.h"

#include <vector>

// Direct children of the root window that carry _NET_WM_PID == pid (any pid when 0), with
// their titles and classes.
std::vector<DesktopWindow> X11TopLevelWindows(qint64 pid = 0);
// Sends WM_DELETE_WINDOW to the window (the close button of a window manager).
bool X11CloseWindow(quint32 window);
// Sets the root window's _NET_CLIENT_LIST (empty: removes it).
bool X11SetClientList(const std::vector<quint32>& windows);
// Sets WM_CLASS, WM_NAME and _NET_WM_PID of a window.
bool X11SetWindowProperties(
    quint32 window, const QByteArray& instance, const QByteArray& cls, const QByteArray& title, quint32 pid);

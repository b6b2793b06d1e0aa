#pragma once
// The invoice print of one order: "Print of Invoice" (PrintOrderContentsItemClick) on the
// focused order, and the automatic prints of the status workflow.
//
//   PrintInvoice print(station, mainWindow);
//   print.Run(orderId);
//
// It clears RefreshAllowed for its whole run, reads the order's visit, ident, expected
// delivery time and client from DLV_ORDERS, hides the main window, sends QPrintInvoice with the
// client's loyalty-card text as holder lines (print on; preview when the setting
// boReportsToValue is off), and - whatever happens - shows the main window again and sets
// RefreshAllowed. Errors of the database or the cash server are raised to the caller.
//
// Threading: main thread (data module TDM, the main window).

#include <QtGlobal>

struct Station;

// Hides and shows the main window while the cash server prints.
class MainWindowVisibility {
public:
    virtual ~MainWindowVisibility() = default;
    virtual void hideMainWindow() = 0;
    virtual void showMainWindow() = 0;
};

class PrintInvoice {
public:
    PrintInvoice(Station& station, MainWindowVisibility& mainWindow);

    // False when the order is not in DLV_ORDERS (nothing sent, the window not hidden) or when
    // its holder text held nothing but XML declarations (nothing sent); true when the cash
    // server accepted the request. Needs station.dm and station.cash.
    bool Run(qint64 orderId);

private:
    Station& m_station;
    MainWindowVisibility& m_mainWindow;
};

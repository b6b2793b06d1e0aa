#pragma once
// What a dispatcher scanning the main window all day needs around the commands: the order
// row's command menu (right click, the Menu key or Enter; the next command of the order's
// status first), the list's period and filtered statuses in the status bar (a click opens the
// filter window), the reason of an empty list, and the list's totals in the status bar.
//
//     WireDispatcherCommands(form, station, composition);   // after the order grid is made
//
// Threading: main thread.

#include "app/app.h"

#include <QStringList>

class QMenu;

void WireDispatcherCommands(TMainForm& form, Station& station, Composition& composition);

// The menu item of the command that moves an order in `status` on (Production for 1, Send for 2
// and 7, Made for 3, To the back file for 4, Change status for 6 and -1); empty for the rest.
QString NextCommandOfStatus(int status);

// Fills `menu` with the enabled commands of the "Order" menu for the focused order, the next
// command of its status first. False when none is enabled.
bool FillOrderRowMenu(TMainForm& form, QMenu& menu, int status);

// The status-bar texts of the list's selection: the period (PeriodFrom to PeriodTo - 1 day)
// with the filtered statuses, and the reason shown when the list is empty.
QString ListSelectionText(const Shared& shared);
QString EmptyListReason(const Shared& shared);

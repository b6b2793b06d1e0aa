#pragma once
// Wiring of the order list: the grid on the main window (made when the window restores its grid
// layout), its styles, its data source, the refresh timer, the layout file "PSGrid.ini", and the
// commands "Update data" (with the "Update" button), "Show..." and "Allow to delete column".
//
// Later subsystems reach the list through the main window:
//     TOrderList* list = FindOrderList(form);          // null before the grid exists
//     list->UpdateOrderActions = [&](const QVariant& orderId) { ... };
//     list->PlayAlertSound = [&] { ... };
//     list->RefreshOrderList();                        // keeps the focused order
//
// Threading: main thread.

#include "app/app.h"

class AppSeams;
class TOrderGrid;
class TOrderList;

void InstallOrderListSeams(AppSeams& seams, Station& station, Composition& composition);
void WireOrderListCommands(TMainForm& form, Station& station, Composition& composition);

TOrderGrid* FindOrderGrid(const TMainForm& form);
TOrderList* FindOrderList(const TMainForm& form);

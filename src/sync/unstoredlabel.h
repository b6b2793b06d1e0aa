#pragma once
// The status-bar note of the orders the comparison thread could not store: "N orders of the cash
// server could not be stored (see the log)", shown while any remain (hidden otherwise), with the
// orders and their reasons in its tooltip. It looks at the shared count once a second.
//
//   AddUnstoredOrdersLabel(form.statusBar(), control->unstored());
//
// Threading: the main thread (the count is read from an atomic the comparison thread writes).

#include <memory>

class QLabel;
class QStatusBar;
class UnstoredOrders;

QLabel* AddUnstoredOrdersLabel(QStatusBar* bar, std::shared_ptr<UnstoredOrders> unstored, int intervalMs = 1000);

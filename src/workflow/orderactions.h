#pragma once
// Which order commands are enabled for the focused order of the order list. The decision is a
// pure function of the settings and a few facts of the order; the main window's wiring applies
// the result to its menu items (the toolbar buttons follow their items).
//
//     OrderActionSet on = EnabledOrderActions(shared, OrderActionFactsOf(list.CurrentRow()));
//     for (const QString& name : ManagedOrderActions()) form.action(name)->setEnabled(on.contains(name));
//
// Threading: pure functions; any thread.

#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

class Shared;

// The facts of the focused order the decision reads.
struct OrderActionFacts {
    qint64 orderId = 0;
    int status = 0; // -1 and 0 are possible values
    qint32 restaurant = 0;
    bool deleted = false;
    bool applied = false; // CCORDERAPPLY = 1
};

// The facts of a row of the order list (column names as the list reads them); nothing when the
// row has no ORDER_ID (the list is empty).
std::optional<OrderActionFacts> OrderActionFactsOf(const QVariantMap& row);

using OrderActionSet = QSet<QString>;

// The names of the menu items the decision drives (every other item is left alone).
const QStringList& ManagedOrderActions();

// The enabled items among ManagedOrderActions() for the order (nothing: no current order).
OrderActionSet EnabledOrderActions(const Shared& shared, const std::optional<OrderActionFacts>& order);

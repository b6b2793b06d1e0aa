#pragma once
// Wiring of the status workflow: the commands Production, Send, Made, To the back file and
// Change status on their menu items (the toolbar buttons follow the items), the production and
// sending timers, the enabled commands following the focused order, and the alert sound of the
// order list.
//
// Threading: main thread.

#include "app/app.h"

#include <optional>

class AppSeams;
class QAction;
struct OrderActionFacts;

void InstallWorkflowSeams(AppSeams& seams, Station& station, Composition& composition);
void WireWorkflowCommands(TMainForm& form, Station& station, Composition& composition);

// Applies the enabled-command decision for the order (nothing: no current order) to the
// window's menu items.
void ApplyOrderActions(TMainForm& form, const Shared& shared, const std::optional<OrderActionFacts>& order);

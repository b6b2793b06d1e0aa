/*
 * Connects the "Active work" menu item and its toolbar button to the order grid. Both checks start
 * from the grid's state, and toggling the item switches the grid. A layout the grid restores later
 * sets both checks back. Signal blockers keep these check updates from toggling the grid again.
 */
#include "app/activework.h"

#include "app/mainform.h"
#include "app/ordergrid.h"
#include "app/wire_orderlist.h"

#include <QSignalBlocker>

void WireActiveWork(TMainForm& form, Station&, Composition&)
{
    TOrderGrid* grid = FindOrderGrid(form);
    QAction* item = form.action(QStringLiteral("ActiveWorkItem"));
    QAction* button = form.action(QStringLiteral("dxBarLargeButton_ACTIVEWORK"));
    if (!grid || !item)
        return;
    {
        const QSignalBlocker block(item);
        item->setChecked(grid->activeWork());
        button->setChecked(grid->activeWork());
    }
    QObject::connect(item, &QAction::toggled, grid, &TOrderGrid::setActiveWork);
    // A layout loaded later ("Return main settings", "Load from the file") sets the check.
    QObject::connect(grid, &TOrderGrid::activeWorkRestored, item, [item](bool on) {
        const QSignalBlocker block(item);
        item->setChecked(on);
        if (auto* b = item->parent()->findChild<QAction*>(QStringLiteral("dxBarLargeButton_ACTIVEWORK")))
            b->setChecked(on);
    });
    item->setEnabled(true);
}

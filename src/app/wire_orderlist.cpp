/*
 * Builds the order grid on the main window on first use and routes the AppSeams callbacks for the
 * order list to it and to one TOrderList. InstallOrderListSeams creates an OrderListWiring held in
 * composition.owned, so the list outlives the seam lambdas that capture its raw pointer. Each seam
 * goes through gridOf, which returns the grid already on the window or creates it and binds the
 * list's callbacks. The order source seam attaches the list to the dataset and loads the first
 * list; the refresh seam reads in the background only while connected. WireOrderListCommands finds
 * the list through the grid, so it wires nothing before the grid exists.
 */
#include "app/wire_orderlist.h"

#include "app/appseams.h"
#include "app/mainform.h"
#include "app/orderfilter.h"
#include "app/ordergrid.h"
#include "app/stationapplication.h"
#include "app/tocash.h"
#include "core/messages.h"
#include "core/shared.h"
#include "core/ui.h"
#include "db/orderlist.h"
#include "db/tdm.h"

#include <QDir>

namespace {

// Joined to two folders: restoring reads it from the working directory, storing writes it under
// ProgramDir.
const QString kLayoutFile = QStringLiteral("PSGrid.ini");

// Wraps the TOrderList so make_shared can build it from the station and the composition can hold
// it.
struct OrderListWiring {
    explicit OrderListWiring(Station& station)
        : list(station)
    {
    }
    TOrderList list;
};

// The grid of the window, made on first use.
TOrderGrid* gridOf(TMainForm& form, Station& station, TOrderList& list)
{
    // After the first call the grid is found by name, so the setup below runs once per window.
    if (TOrderGrid* grid = FindOrderGrid(form))
        return grid;
    auto* grid = new TOrderGrid(station.shared, &form);
    grid->setOrderList(&list);
    form.installOrderGrid(grid);
    // The model learns whether the alarm flash timer is running and the station's time through
    // callbacks, asked each time they are needed.
    grid->model()->setAlarmState([&form] { return form.AlarmFlashTimer.isActive(); },
                                 [&station] { return station.clock.now(); });
    // While on is true, the view does not repaint.
    list.SuspendDisplay = [grid](bool on) { grid->view()->setUpdatesEnabled(!on); };
    // Looks for the partner windows, updates the to-cash action, and reports true only when an
    // operator window was found.
    list.FindPartnerWindows = [&station, &form] {
        FindPartnerWindows(station.shared);
        UpdateToCashAction(form, station.shared);
        return station.shared.OperatorWindow != 0;
    };
    list.EnableToOperator = [&form](bool on) {
        if (QAction* a = form.action(QStringLiteral("dxBarLargeButton_TOOPERATOR")))
            a->setEnabled(on);
    };
    // Toggling EditGrid turns column hiding on or off in the grid.
    QAction* editGrid = form.action(QStringLiteral("EditGrid"));
    QObject::connect(editGrid, &QAction::toggled, grid, &TOrderGrid::setAllowHiding);
    editGrid->setEnabled(true);
    return grid;
}

} // namespace

TOrderGrid* FindOrderGrid(const TMainForm& form)
{
    // Null until gridOf has made the grid.
    return form.findChild<TOrderGrid*>(QStringLiteral("cxMainG"));
}

TOrderList* FindOrderList(const TMainForm& form)
{
    TOrderGrid* grid = FindOrderGrid(form);
    return grid ? grid->orderList() : nullptr;
}

void InstallOrderListSeams(AppSeams& seams, Station& station, Composition& composition)
{
    // composition.owned keeps the wiring alive; the seams capture only the raw list pointer.
    auto wiring = std::make_shared<OrderListWiring>(station);
    composition.owned.push_back(wiring);
    TOrderList* list = &wiring->list;
    seams.onRestoreGridLayout = [&station, list](TMainForm& form) {
        TOrderGrid* grid = gridOf(form, station, *list);
        // Read from the current working directory (usually the program folder).
        grid->RestoreLayout(QDir::current().filePath(kLayoutFile));
        // Hiding stays off after a restore until EditGrid turns it on.
        grid->setAllowHiding(false);
    };
    seams.onStoreGridLayout = [&station, list](TMainForm& form) {
        const QString file = station.shared.ProgramDir + kLayoutFile;
        QString error;
        // A failed write is logged only; closing goes on.
        if (!gridOf(form, station, *list)->StoreLayout(file, &error))
            station.shared.WriteLog(QString::fromUtf8(msg::LogCannotWriteFile).arg(file, error));
    };
    seams.onCreateGridStyles = [&station, list](TMainForm& form) { gridOf(form, station, *list)->CreateStyles(); };
    seams.onSetTouchRows = [&station, list](TMainForm& form, bool touch) {
        gridOf(form, station, *list)->setTouchRows(touch);
    };
    seams.onAlarmFlash = [&station, list](TMainForm& form) {
        gridOf(form, station, *list)->view()->viewport()->update();
    };
    seams.onConnectOrderSource = [&station, list](TMainForm& form) {
        TOrderGrid* grid = gridOf(form, station, *list);
        // The grid is made even without a data module, so the window has it; attaching needs one.
        if (!station.dm)
            return;
        // The list is attached before the grid gets the dataset. On each focus change the order
        // actions (if set) get the current ORDER_ID, and the info panel shows the current row.
        list->Attach();
        grid->setDataset(&station.dm->cdsOrders);
        grid->onFocusChanged = [&form, list] {
            if (list->UpdateOrderActions)
                list->UpdateOrderActions(list->CurrentValue(QStringLiteral("ORDER_ID")));
            form.showOrderInfo(list->CurrentRow());
        };
        // The list's errors are shown through the station's Ui.
        list->ReportError = [&station](const QString& message) { station.ui.error(message); };
        // The first list right after the login, without waiting for the refresh timer (which the
        // sample settings leave off) or "Update".
        if (station.dm->Connected())
            DeliverGuarded(
                [list] {
                    list->RefreshOrderList();
                    return true;
                },
                &station.ui);
    };
    // The refresh timer's tick: the reading runs in the background (TOrderList::RefreshInBackground).
    seams.onRefreshOrderList = [&station, list](TMainForm&) {
        if (!station.dm)
            return;
        // While the connection is lost the refresh waits for it (the status bar says so); the
        // reading itself runs in the background.
        DeliverGuarded(
            [&station, list] {
                // The result of RunWhileConnected is what DeliverGuarded gets back.
                return RunWhileConnected(station.dm->link, [list] { list->RefreshInBackground(); });
            },
            &station.ui);
    };
}

void WireOrderListCommands(TMainForm& form, Station& station, Composition&)
{
    // No grid means no list, and no commands are wired.
    TOrderList* list = FindOrderList(form);
    if (!list)
        return;
    QAction* update = form.action(QStringLiteral("UpdateItem"));
    QObject::connect(update, &QAction::triggered, &form, [&station, list] {
        // The connection is checked before the refresh starts; the RefreshGuard is held for the
        // whole refresh.
        if (station.dm)
            station.dm->RequireConnection();
        RefreshGuard guard(station.shared);
        try {
            list->RefreshOrderList();
        } catch (const StationError& e) {
            // The server went away before a tick noticed it: the warning goes up, and the
            // dispatcher is told what the status bar now says.
            if (station.dm && station.dm->link.NoteFailure(e))
                station.dm->RequireConnection();
            // The error is rethrown after the link has noted it, so the caller's handling still
            // sees it.
            throw;
        }
    });
    // Both commands are enabled only with a data module.
    update->setEnabled(station.dm != nullptr);
    QAction* show = form.action(QStringLiteral("ShowFilterItem"));
    QObject::connect(show, &QAction::triggered, &form, [&form, list] {
        // A modal filter window made for each click and shown by the list.
        OrderFilterWindow window(&form);
        list->ShowFilterWindow(window);
    });
    show->setEnabled(station.dm != nullptr);
}

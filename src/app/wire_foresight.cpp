/*
 * Creates the station's Foresight, owned by the composition and published as station.foresight,
 * and gives it a fleet request built from the shared settings. When the model changes, the order
 * list refreshes in the background and the presence panel refreshes if shown. A failed load is
 * only logged. Loading starts only if the database is connected at wiring time.
 */
#include "app/wire_foresight.h"

#include "app/app.h"
#include "app/mainform.h"
#include "app/stationapplication.h"
#include "app/wire_forwarders.h"
#include "app/wire_orderlist.h"
#include "core/shared.h"
#include "db/foresight.h"
#include "db/orderlist.h"
#include "db/tdm.h"
#include "workflow/courierboard.h"

void WireForesight(TMainForm& form, Station& station, Composition& composition)
{
    auto foresight = std::make_shared<Foresight>();
    station.foresight = foresight.get();
    composition.owned.push_back(foresight);
    foresight->fleetRequest = [&station] { return PresenceFleetRequest(station.shared); };
    // The model came in (or learned a delivery): the list and the board show it at once.
    QObject::connect(foresight.get(), &Foresight::modelChanged, &form, [&form, &station] {
        // Nothing is refreshed without a data module or while refreshing is not allowed.
        if (!station.dm || !station.shared.RefreshAllowed)
            return;
        RunCommand(
            [&] {
                // A second background refresh is not started while one is already running.
                if (TOrderList* list = FindOrderList(form); list && !list->BackgroundRefreshRunning())
                    list->RefreshInBackground();
                const ForwarderWindows windows = AppForwarderWindows(form, station);
                if (windows.presence && windows.presence->isShown())
                    RefreshPresence(station, windows.presence);
            },
            station.ui);
    });
    QObject::connect(foresight.get(), &Foresight::loadFailed, &form, [&station](const QString& message) {
        station.shared.WriteLog(QStringLiteral("The travel-time model could not be built: ") + message);
    });
    if (station.dm && station.dm->Connected())
        foresight->Load(station.dm->connMain.params());
}

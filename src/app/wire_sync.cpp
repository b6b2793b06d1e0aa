#include "app/wire_sync.h"

#include "app/appseams.h"
#include "app/mainform.h"
#include "core/shared.h"
#include "core/ui.h"
#include "sync/stationholders.h"
#include "sync/unstoredlabel.h"

#include <QStatusBar>

namespace {

struct SyncWiring {
    std::unique_ptr<CompareThreadControl> control;
};

} // namespace

CompareThreadControl::Options CompareOptionsFor(Station& station, Composition& composition, QObject* window)
{
    CompareThreadControl::Options o;
    // Without a shared owner (a test's own state) the thread borrows the state.
    o.shared = composition.sharedOwner ? composition.sharedOwner
                                       : std::shared_ptr<Shared>(std::shared_ptr<Shared> {}, &station.shared);
    o.window = window;
    o.holders = StationHolderSourceFactory();
    Ui* ui = &station.ui;
    o.reportError = [ui](const QString& message) { ui->error(message); };
    return o;
}

void InstallSyncSeams(AppSeams& seams, Station& station, Composition& composition)
{
    auto wiring = std::make_shared<SyncWiring>();
    composition.owned.push_back(wiring);
    seams.onStartComparisonThread = [wiring, &station, &composition](TMainForm& form) {
        wiring->control = std::make_unique<CompareThreadControl>(CompareOptionsFor(station, composition, &form));
        wiring->control->start();
        AddUnstoredOrdersLabel(form.statusBar(), wiring->control->unstored());
    };
    seams.onCheckComparisonThread = [wiring, &station](TMainForm& form) {
        if (wiring->control && wiring->control->check(form.lastHeartbeat(), station.clock.now()))
            form.setLastHeartbeat(station.clock.now());
    };
    seams.onStopComparisonThread = [wiring](TMainForm&) {
        if (wiring->control)
            wiring->control->stop();
    };
}

/*
 * Starts, watches and stops the comparison thread through seams installed into AppSeams. The three
 * seam lambdas and an event filter on the main window share one SyncWiring. The filter sets a flag
 * when a heartbeat reaches the window. Each watchdog check lets CompareThreadControl replace a
 * silent thread, then uses up the flag to set the Comparison link's health. Check and stop do
 * nothing until the start seam has made the control. The composition's owned list keeps the wiring
 * alive.
 */
#include "app/wire_sync.h"

#include "app/appseams.h"
#include "app/mainform.h"
#include "core/heartbeat.h"
#include "core/messages.h"
#include "core/shared.h"
#include "core/station.h"
#include "core/ui.h"
#include "sync/stationholders.h"
#include "sync/unstoredlabel.h"

#include <QStatusBar>

#include <utility>

namespace {

struct SyncWiring {
    std::unique_ptr<CompareThreadControl> control;
    bool heartbeat = false; // a heartbeat reached the window since the last watchdog check
};

// Notes each heartbeat the window receives (the window handles it as before).
class HeartbeatSeen final : public QObject {
public:
    HeartbeatSeen(QObject* window, std::shared_ptr<SyncWiring> wiring)
        : QObject(window)
        , m_wiring(std::move(wiring))
    {
        // The filter is a child of the window, so it goes with it.
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == HeartbeatEvent::EventType && static_cast<HeartbeatEvent*>(e)->word() == HeartbeatEvent::Word)
            m_wiring->heartbeat = true;
        // Returning false lets the window still handle the heartbeat itself.
        return false;
    }

private:
    std::shared_ptr<SyncWiring> m_wiring;
};

// The comparison link after each watchdog check: a thread that ended shows as stopped until the
// watchdog replaces it; a new heartbeat shows it working.
void showComparisonLink(Station& station, SyncWiring& w, bool replaced, const QDateTime& lastHeartbeat)
{
    LinkHealth& links = station.shared.Links;
    const QDateTime now = station.clock.now();
    const THCompare* thread = w.control->current();
    // Reads and clears the flag in one step, so a heartbeat counts for one check only.
    const bool beat = std::exchange(w.heartbeat, false);
    if (replaced) {
        // A replacement shows as restarting with no message and both times set to now.
        links.restarting(Link::Comparison, {}, now, now);
    } else if (thread && thread->isFinished()) {
        const QString why = thread->endMessage();
        // An empty end message falls back to msg::LinkThreadStopped; the second time is the last
        // heartbeat plus CompareTiming::SilenceLimitMs.
        links.restarting(Link::Comparison, why.isEmpty() ? QString::fromUtf8(msg::LinkThreadStopped) : why, now,
            lastHeartbeat.addMSecs(CompareTiming::SilenceLimitMs));
    } else if (beat) {
        // With no heartbeat and no ended thread, the link's state is left as it was.
        links.up(Link::Comparison, now);
    }
}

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
    // The Ui is captured by pointer, so it has to outlive any call of this callback.
    o.reportError = [ui](const QString& message) { ui->error(message); };
    return o;
}

void InstallSyncSeams(AppSeams& seams, Station& station, Composition& composition)
{
    auto wiring = std::make_shared<SyncWiring>();
    composition.owned.push_back(wiring);
    seams.onStartComparisonThread = [wiring, &station, &composition](TMainForm& form) {
        // The filter is installed before the thread starts, so the new thread's first heartbeats
        // are noticed.
        new HeartbeatSeen(&form, wiring);
        wiring->control = std::make_unique<CompareThreadControl>(CompareOptionsFor(station, composition, &form));
        wiring->control->start();
        AddUnstoredOrdersLabel(form.statusBar(), wiring->control->unstored());
    };
    seams.onCheckComparisonThread = [wiring, &station](TMainForm& form) {
        if (!wiring->control)
            return;
        const bool replaced = wiring->control->check(form.lastHeartbeat(), station.clock.now());
        if (replaced)
            form.setLastHeartbeat(station.clock.now());
        showComparisonLink(station, *wiring, replaced, form.lastHeartbeat());
    };
    seams.onStopComparisonThread = [wiring](TMainForm&) {
        // Stop before start does nothing.
        if (wiring->control)
            wiring->control->stop();
    };
}

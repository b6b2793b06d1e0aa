#include "app/wire_workflow.h"

#include "app/appseams.h"
#include "app/feedbackpanel.h"
#include "app/linkindicators.h"
#include "app/mainform.h"
#include "app/ordergrid.h"
#include "app/stationapplication.h"
#include "app/wire_cashserver.h"
#include "app/wire_forwarders.h"
#include "app/wire_orderlist.h"
#include "core/messages.h"
#include "core/shared.h"
#include "db/orderlist.h"
#include "workflow/alertsound.h"
#include "workflow/autotimers.h"
#include "workflow/cashfeedback.h"
#include "workflow/changestatusform.h"
#include "workflow/orderactions.h"
#include "workflow/printinvoice.h"
#include "workflow/statuscommands.h"
#include "workflow/toarchiveform.h"

#include <QLabel>
#include <QStatusBar>

#include <memory>

namespace {

// Everything the workflow keeps for the life of the main window.
struct WorkflowWiring {
    WorkflowWiring(TMainForm& form, Station& station, TOrderList& list)
        : visibility(form)
        , archiveForm(station.ui) // not children of the window: the wiring owns them
        , statusForm()
        , commands(station, list, StatusWindows { {}, &archiveForm, &statusForm, &visibility })
        , timers(station, list, commands)
    {
        // What the commands ask of the cash server and when it answered shows in the last panel
        // of the status bar.
        InstallFeedbackPanel(form);
    }
    ~WorkflowWiring() { RemoveFeedbackPanel(); }
    WorkflowWiring(const WorkflowWiring&) = delete;
    WorkflowWiring& operator=(const WorkflowWiring&) = delete;
    MainFormVisibility visibility;
    TToArchiveForm archiveForm;
    TFormChangeStatus statusForm;
    StatusCommands commands;
    AutoTimers timers;
    AlertSound sound;
};

// The wiring of the window, once its commands are wired (the timers' seams look it up).
std::weak_ptr<WorkflowWiring> g_wiring;

} // namespace

void ApplyOrderActions(TMainForm& form, const Shared& shared, const std::optional<OrderActionFacts>& order)
{
    // A group header or footer of the grid is no order: no order command acts on it.
    const TOrderGrid* grid = FindOrderGrid(form);
    const bool onGroup = grid && !grid->focusOnOrder();
    const OrderActionSet on = EnabledOrderActions(shared, onGroup ? std::nullopt : order);
    for (const QString& name : ManagedOrderActions())
        SetCommandEnabled(form.action(name), on.contains(name));
}

void InstallWorkflowSeams(AppSeams& seams, Station& station, Composition&)
{
    // The timers' failures go to the cash server's indicator and the log, never to a box.
    seams.onAutoProduce = [&station](TMainForm&) {
        if (auto w = g_wiring.lock())
            RunTimerTick(station, msg::AutoProduceJob, [&w] { w->timers.ProduceTimerTimer(); });
    };
    seams.onAutoSendExp = [&station](TMainForm&) {
        if (auto w = g_wiring.lock())
            RunTimerTick(station, msg::AutoSendJob, [&w] { w->timers.SendExpTimerTimer(); });
    };
}

void WireWorkflowCommands(TMainForm& form, Station& station, Composition& composition)
{
    TOrderList* list = FindOrderList(form);
    if (!list || !station.dm)
        return;
    StationCashClient(station, composition);
    auto wiring = std::make_shared<WorkflowWiring>(form, station, *list);
    composition.owned.push_back(wiring);
    g_wiring = wiring;
    WorkflowWiring* w = wiring.get();
    w->commands.windows().forwarders = AppForwarderWindows(form, station);
    w->timers.setSendExpTimerActive = [&form](bool on) {
        if (on)
            form.SendExpTimer.start();
        else
            form.SendExpTimer.stop();
    };

    const std::pair<const char*, void (StatusCommands::*)()> commands[] = {
        { "OrderProduceItem", &StatusCommands::OrderProduceSIClick },
        { "OrderSendItem", &StatusCommands::OrderSendSIClick },
        { "OrderDoneItem", &StatusCommands::OrderDoneSIClick },
        { "OToArchItem", &StatusCommands::OrderToArchiveSIClick },
        { "ChangeBSItem", &StatusCommands::ChangeBSItemClick },
    };
    for (const auto& [name, handler] : commands) {
        QAction* a = form.action(QString::fromLatin1(name));
        QObject::connect(a, &QAction::triggered, &form,
            [&station, w, handler] { RunCommand([w, handler] { (w->commands.*handler)(); }, station.ui); });
    }

    list->UpdateOrderActions = [&form, &station, list](const QVariant&) {
        ApplyOrderActions(form, station.shared, OrderActionFactsOf(list->CurrentRow()));
    };
    list->PlayAlertSound = [&station, w] { w->sound.Play(station.shared); };
    ApplyOrderActions(form, station.shared, OrderActionFactsOf(list->CurrentRow()));
}

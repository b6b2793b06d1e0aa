#include "app/wire_corrections.h"

#include "app/appseams.h"
#include "app/mainform.h"
#include "app/stationapplication.h"
#include "app/wire_cashserver.h"
#include "app/wire_orderlist.h"
#include "app/wire_workflow.h"
#include "core/shared.h"
#include "db/orderlist.h"
#include "db/tdm.h"
#include "sync/callcentre.h"
#include "sync/selectrest.h"
#include "windows/logcc.h"
#include "windows/selectitem.h"
#include "workflow/correctionforms.h"
#include "workflow/corrections.h"
#include "workflow/orderactions.h"

#include <QPointer>

#include <memory>

namespace {

// Everything the corrections keep for the life of the main window. The two dialogs are the
// main window's children (it deletes them), never members: a child held by value would be
// deleted twice when the window goes.
struct CorrectionWiring {
    CorrectionWiring(TMainForm& form, Station& station, TOrderList& list)
        : voidsForm(new TVoidsForm(&form))
        , inputForm(new TInputIntForm(station.ui, &form))
        , corrections(station, list, CorrectionWindows { voidsForm, inputForm })
        , itemsChoice(&form)
        , restChoice(*station.dm, &form)
        , callCentre(station, list, CallCentreWindows { &itemsChoice, voidsForm, inputForm, &restChoice })
    {
    }
    TVoidsForm* voidsForm;
    TInputIntForm* inputForm;
    OrderCorrections corrections;
    SelectItemsWindow itemsChoice;
    SelectRestWindow restChoice;
    CallCentreCommands callCentre;
    QPointer<TFormLogCC> transportLog; // made on first use, kept (a child of the main window)
};

} // namespace

void InstallCorrectionSeams(AppSeams& seams, Station&, Composition&)
{
    // The caption of the call-centre entry at a branch follows the restaurant's WORKING.
    seams.onIsRestaurantWorking = [](Station& st, qint32 restaurant) {
        if (!st.dm || !st.dm->Connected())
            return true;
        try {
            return RestaurantWorking(*st.dm, restaurant);
        } catch (const std::exception&) {
            return true;
        }
    };
}

void WireCorrectionCommands(TMainForm& form, Station& station, Composition& composition)
{
    TOrderList* list = FindOrderList(form);
    if (!list || !station.dm)
        return;
    StationCashClient(station, composition);
    auto wiring = std::make_shared<CorrectionWiring>(form, station, *list);
    composition.owned.push_back(wiring);
    CorrectionWiring* w = wiring.get();

    const std::pair<const char*, void (OrderCorrections::*)()> commands[] = {
        { "DelOrderItem", &OrderCorrections::DelOrderSIClick },
        { "DelFoodItem", &OrderCorrections::DelFoodSIClick },
        { "VoidsItem", &OrderCorrections::VoidsItemClick },
        { "N4", &OrderCorrections::N4Click },
        { "N5", &OrderCorrections::N5Click },
        { "dxBarLargeButton_TOOPERATOR", &OrderCorrections::GoOperSIClick },
        { "dxBarLargeButton_TOCash", &OrderCorrections::dxBarLargeButton_TOCashClick },
    };
    for (const auto& [name, handler] : commands) {
        QAction* a = form.action(QString::fromLatin1(name));
        if (!a)
            continue;
        QObject::connect(a, &QAction::triggered, &form,
            [&station, w, handler] { RunCommand([w, handler] { (w->corrections.*handler)(); }, station.ui); });
    }
    const std::pair<const char*, void (CallCentreCommands::*)()> centre[] = {
        { "CCStopGetOrdersMI", &CallCentreCommands::ToggleRestaurantWork },
        { "CCRejectOrderMI", &CallCentreCommands::RefuseOrder },
        { "NewREstMI", &CallCentreCommands::SetOrderRestaurant },
        { "SendOrderToCC", &CallCentreCommands::SendOrderToCC },
    };
    for (const auto& [name, handler] : centre) {
        QAction* a = form.action(QString::fromLatin1(name));
        if (!a)
            continue;
        QObject::connect(a, &QAction::triggered, &form,
            [&station, w, handler] { RunCommand([w, handler] { (w->callCentre.*handler)(); }, station.ui); });
    }
    // Both default-time items share one handler and tell themselves apart by their names.
    for (const char* name : { "dxBBFilialProdTime", "dxBBFilialWayTime" }) {
        QAction* a = form.action(QString::fromLatin1(name));
        if (!a)
            continue;
        QObject::connect(a, &QAction::triggered, &form, [&station, w, a] {
            RunCommand([w, a] { w->callCentre.ChangeDefaultTime(a->objectName(), QString(a->text()).remove(QLatin1Char('&'))); },
                station.ui);
        });
    }
    // The transport log: made on first use and kept; each use brings it to the front.
    if (QAction* a = form.action(QStringLiteral("ShowCCLogBtn")))
        QObject::connect(a, &QAction::triggered, &form, [&form, &station, w] {
            RunCommand(
                [&form, &station, w] {
                    if (!w->transportLog)
                        w->transportLog = new TFormLogCC(*station.dm, station.clock.today(), &form);
                    w->transportLog->ShowLog();
                },
                station.ui);
        });
    for (const char* always : { "VoidsItem", "N4", "N5", "dxBarLargeButton_TOCash", "ShowCCLogBtn" })
        if (QAction* a = form.action(QString::fromLatin1(always)))
            a->setEnabled(true);
    // Delete order and Delete dish follow the focused order now that they are connected.
    ApplyOrderActions(form, station.shared, OrderActionFactsOf(list->CurrentRow()));
}

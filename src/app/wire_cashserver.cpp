/*
 * Makes the station's VX7Client lazily, plugs its reads, the employee reload and the login into
 * the AppSeams callbacks, and wires the invoice print. The client is owned by composition.owned
 * while station.cash holds a raw pointer to it. Each seam goes through StationCashClient so the
 * client exists first. MainFormVisibility lets the print workflow hide and show the main window.
 */
#include "app/wire_cashserver.h"

#include "app/appseams.h"
#include "app/loginform.h"
#include "app/mainform.h"
#include "app/stationapplication.h"
#include "app/wire_orderlist.h"
#include "cashserver/stationlogin.h"
#include "cashserver/vx7client.h"
#include "core/shared.h"
#include "db/orderlist.h"
#include "workflow/printinvoice.h"

void MainFormVisibility::hideMainWindow()
{
    m_form.hide();
}

void MainFormVisibility::showMainWindow()
{
    m_form.show();
}

VX7Client& StationCashClient(Station& station, Composition& composition)
{
    // Later calls return the client made by the first; station.cash points into the one that
    // composition owns.
    if (station.cash)
        return *station.cash;
    auto client = std::make_shared<VX7Client>(station.shared);
    composition.owned.push_back(client);
    station.cash = client.get();
    return *client;
}

void InstallCashServerSeams(AppSeams& seams, Station& station, Composition& composition)
{
    seams.onLoadReferenceLists = [&station, &composition](Shared& s) {
        VX7Client& cash = StationCashClient(station, composition);
        // The four reads run in this order; an exception from one skips the reads after it.
        cash.ReadEmployees(s.inrestid, s.Employees);
        cash.QRestaurants(false, s.Restaurants);
        cash.QGetOrderType(s.OrderTypes);
        cash.QRoles(s.Roles);
    };
    seams.onReloadEmployees = [&composition](Station& st) {
        StationCashClient(st, composition).ReadEmployees(-1, st.shared.Employees);
    };
    seams.onLogin = [&composition](Station& st, const EmployeeView& candidates) {
        // Called only so that station.cash is set before the login dialog runs.
        StationCashClient(st, composition);
        TfrmPassDialog dialog;
        return StationLogin(st, dialog, candidates);
    };
}

void WireCashServerCommands(TMainForm& form, Station& station, Composition& composition)
{
    StationCashClient(station, composition);
    QAction* print = form.action(QStringLiteral("PrintOrderContentsItem"));
    QObject::connect(print, &QAction::triggered, &form, [&form, &station] {
        TOrderList* list = FindOrderList(form);
        const qint64 orderId = list ? list->CurrentOrderID() : 0;
        // Nothing is printed without an order list or with no focused order (ID 0).
        if (orderId == 0)
            return;
        MainFormVisibility visibility(form);
        RunCommand([&] { PrintInvoice(station, visibility).Run(orderId); }, station.ui);
    });
    print->setEnabled(station.dm != nullptr);
}

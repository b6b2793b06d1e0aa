#pragma once
// The call-centre commands of the main window: whether a restaurant takes orders and stopping or
// renewing it (IsRestaurantWorking, SetRestaurantWorking, ToggleRestaurantWork), refusing a
// call-centre order (RefuseOrder), moving an order to another restaurant at the centre
// (SetOrderRestaurant), handing an order to the transport again (SendOrderToCC), and the
// branch's default production and way times (ChangeDefaultTime). The marks and events they
// write are those of db/ccmarks.h; a mark that could not be saved is told to the dispatcher.
//
//     CallCentreCommands cc(station, orderList, { &itemsChoice, &voidsForm, &inputForm, &restForm });
//     cc.RefuseOrder();                  // works on the focused order of the list
//
// Each command that changes an order does so with a guarded update (the order as the dispatcher
// saw it: its status, not yet refused; its restaurant as read when the move starts), and writes
// the events it raises in the same transaction; a guarded update that matches nothing tells
// "The order was changed at another station" and writes nothing. At a branch the cash server is
// told of a restaurant's stop or renewal first, and the database follows its answer.
//
// Threading: main thread only (the main data module, the order list, the dialogs).

#include "core/selectitems.h"
#include "core/shared.h"
#include "workflow/corrections.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

class TDM;
class TOrderList;

// "Select Working From DLV_RESTAURANTS WHERE REstaurant_ID=" code: true when it is 1 (a missing
// row does not work).
bool RestaurantWorking(TDM& dm, qint32 restaurant);

// One row of the restaurant choice window: code, name, orders due to leave in the period.
struct RestaurantChoiceRow {
    qint32 id = 0;
    QString name;
    qint32 ordersCount = 0;
};

// The rows of TFormSelectRest for the restaurants of `list` with a genRestIP: first
// (0, "Restaurant isn't defined", 0), then one per restaurant with 0 orders.
std::vector<RestaurantChoiceRow> RestaurantChoiceRows(const OwnedList<TRestItem>& list);
// "Re-count": the orders (not in status 5) whose CALCSENDEXP lies in [from, to] counted per
// restaurant into `rows`; a count whose restaurant has no row goes into the first row.
void RecountRestaurantOrders(TDM& dm, std::vector<RestaurantChoiceRow>& rows, const QDateTime& from, const QDateTime& to);

// TFormSelectRest: the restaurant chosen for the order (the focused row's code), nothing when
// cancelled. `at` is the time the statistics period is centred on.
class RestaurantChoiceDialog {
public:
    virtual ~RestaurantChoiceDialog() = default;
    virtual std::optional<qint32> ChooseRestaurant(const OwnedList<TRestItem>& restaurants, const QDateTime& at) = 0;
};

struct CallCentreWindows {
    ItemsChoice* items = nullptr;
    VoidsDialog* voids = nullptr;
    InputIntDialog* input = nullptr;
    RestaurantChoiceDialog* restaurant = nullptr;
};

class CallCentreCommands {
public:
    CallCentreCommands(Station& station, TOrderList& list, CallCentreWindows windows);

    bool IsRestaurantWorking(qint32 restaurant);
    void SetRestaurantWorking(qint32 restaurant, int value);
    void ToggleRestaurantWork();
    void RefuseOrder();
    void SetOrderRestaurant();
    void SendOrderToCC();
    // dxBBFilialProdTime / dxBBFilialWayTime: `itemName` tells them apart, `caption` titles the
    // time dialog.
    void ChangeDefaultTime(const QString& itemName, const QString& caption);

private:
    // Commits, once more when the first commit reports failure and the transaction is still open.
    bool commit();
    void rollback();
    // A guarded update matched no row: rolled back, "The order was changed at another station",
    // the list read again.
    void changedElsewhere();

    Station& m_station;
    TOrderList& m_list;
    CallCentreWindows m_windows;
};

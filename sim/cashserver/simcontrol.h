#pragma once
// Orders placed and changed on the simulated cash server while it runs, as its cash stations
// would: a placed order gets the next free visit, version 1 and one session of dishes; every
// change raises the order's version, as a real cash server's does.
//
// Over HTTP (for the demo and for tools), beside the request interface:
//   POST /control/place   visit ident state client address discount name dish price count zone zoneName type
//   POST /control/change  visit ident [state] [discount] [name] [dish price count] [pieces=0] [paid]
//   POST /control/edit    visit ident remove=N|all
//                         what the cash station's editor does when a station next opens the order
//                         for editing (DeliveryEditOrder): removes N dishes from the end, or all
// Parameters come as a query string (with an empty body: curl -d '') or a form body; the answer is a JSON object with visit,
// ident and version, or HTTP 404 / 400 with the reason.
//
// Threading: the functions work on a State the caller guards (Server::withState).

#include "simstate.h"

#include <functional>

namespace httplib {
class Server;
}

namespace vx7sim {

class Server;

struct NewOrder {
    qint32 visit = 0;        // 0: the next free visit
    qint32 ident = 0;        // 0: visit * 10 + 1
    qint32 deliveryState = 1;
    qint64 clientID = 0;
    qint64 addressID = 0;
    qint64 discountSum = 0;  // hundredths, negative for a discount
    QString orderName;
    QString dish = QStringLiteral("Margherita pizza");
    qint64 price = 39000;
    qint32 count = 1;
    qint32 zoneID = 0;
    QString zoneName;
    qint32 orderType = 2;
};

Order& PlaceOrder(State& state, const NewOrder& order, const QDateTime& now);
// Applies the change and raises the version; false when there is no such order.
bool ChangeOrder(State& state, qint32 visit, qint32 ident, const std::function<void(Order&)>& change);

// Adds the /control/ handlers (registered before the request handler).
void InstallControl(httplib::Server& http, Server& server);

}  // namespace vx7sim

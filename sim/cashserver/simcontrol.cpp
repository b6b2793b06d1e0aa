/*
 * Changes the simulator's orders from outside the request interface. The /control/ handlers read
 * their parameters through param and number, take the server's state lock through withState, and
 * call PlaceOrder and ChangeOrder, so each placement and change runs under the same mutex as the
 * cash-station requests. Every successful answer reports the order's visit, ident and version
 * through answer. The edit handler only records a planned removal, which the next
 * DeliveryEditOrder of that order consumes.
 */
#include "simcontrol.h"

#include "simserver.h"

#include <httplib.h>

#include <QJsonDocument>
#include <QJsonObject>

namespace vx7sim {

// Builds the order with version 1, a delivery time one hour after now and one session holding the
// single dish, then appends it; the returned reference stays valid only until state.orders next
// changes size.
Order& PlaceOrder(State& state, const NewOrder& n, const QDateTime& now)
{
    Order o;
    o.visit = n.visit;
    // With no visit given, the visit is 9000 or one above the highest existing visit, whichever is
    // larger: with orders at visits 5000 to 5009 it is 9000, and with one at 9004 it is 9005.
    if (o.visit == 0) {
        o.visit = 9000;
        for (const Order& other : state.orders)
            o.visit = std::max(o.visit, other.visit + 1);
    }
    // The default ident for visit 9000 is 90001; the modulo keeps it below 1000000.
    o.ident = n.ident ? n.ident : (o.visit * 10 + 1) % 1000000;
    o.version = 1;
    o.deliveryState = n.deliveryState;
    // Delivery states from 2 upward count as started, except state 6.
    o.started = n.deliveryState >= 2 && n.deliveryState != 6;
    o.clientID = n.clientID;
    o.addressID = n.addressID;
    o.discountSum = n.discountSum;
    o.orderName = n.orderName;
    o.orderType = n.orderType;
    o.createTime = now;
    o.block.zoneID = n.zoneID;
    o.block.zoneName = n.zoneName;
    o.block.deliveryTime = now.addSecs(3600);
    // A travel time of 30 minutes, held as a time of day on the base date 1899-12-30.
    o.block.travelTime = QDateTime(QDate(1899, 12, 30), QTime(0, 30));
    Session s;
    s.remindTime = now;
    Item dish;
    dish.name = n.dish;
    dish.price = n.price;
    // Quantities are kept in thousandths, so a count of 2 becomes 2000.
    dish.quantity = n.count * 1000;
    s.items.push_back(dish);
    o.sessions.push_back(s);
    state.orders.push_back(std::move(o));
    return state.orders.back();
}

// The version rises after every call that finds the order, even when the change alters nothing.
bool ChangeOrder(State& state, qint32 visit, qint32 ident, const std::function<void(Order&)>& change)
{
    Order* o = state.findOrder(visit, ident);
    if (!o)
        return false;
    change(*o);
    ++o->version;
    return true;
}

namespace {

QString param(const httplib::Request& req, const char* name)
{
    // An absent parameter gives an empty QString; only has_param tells it apart from a parameter
    // given empty.
    return req.has_param(name) ? QString::fromStdString(req.get_param_value(name)) : QString();
}

qint64 number(const httplib::Request& req, const char* name, qint64 otherwise)
{
    bool ok = false;
    const qint64 v = param(req, name).toLongLong(&ok);
    // Falls back to otherwise both when the parameter is absent and when it is not a whole number.
    return ok ? v : otherwise;
}

void answer(httplib::Response& res, const Order& o)
{
    const QJsonObject j { { QStringLiteral("visit"), o.visit }, { QStringLiteral("ident"), o.ident },
        { QStringLiteral("version"), o.version } };
    res.set_content(QJsonDocument(j).toJson(QJsonDocument::Compact).toStdString(), "application/json");
}

}  // namespace

void InstallControl(httplib::Server& http, Server& server)
{
    // Only a visit given by the caller is checked for an existing order; with visit 0, PlaceOrder
    // picks a free one.
    http.Post("/control/place", [&server](const httplib::Request& req, httplib::Response& res) {
        NewOrder n;
        n.visit = qint32(number(req, "visit", 0));
        n.ident = qint32(number(req, "ident", 0));
        n.deliveryState = qint32(number(req, "state", 1));
        n.clientID = number(req, "client", 0);
        n.addressID = number(req, "address", 0);
        n.discountSum = number(req, "discount", 0);
        n.orderName = param(req, "name");
        if (req.has_param("dish"))
            n.dish = param(req, "dish");
        n.price = number(req, "price", n.price);
        n.count = qint32(number(req, "count", 1));
        n.zoneID = qint32(number(req, "zone", 0));
        n.zoneName = param(req, "zoneName");
        n.orderType = qint32(number(req, "type", 2));
        server.withState([&](State& s) {
            // The ident is derived here the same way PlaceOrder derives it, so an existing
            // visit/ident pair is refused with 400 instead of being placed twice.
            if (n.visit && s.findOrder(n.visit, n.ident ? n.ident : (n.visit * 10 + 1) % 1000000)) {
                res.status = 400;
                res.set_content("order exists", "text/plain");
                return;
            }
            answer(res, PlaceOrder(s, n, QDateTime::currentDateTime()));
        });
    });
    http.Post("/control/change", [&server](const httplib::Request& req, httplib::Response& res) {
        const qint32 visit = qint32(number(req, "visit", 0));
        const qint32 ident = qint32(number(req, "ident", 0));
        server.withState([&](State& s) {
            const bool found = ChangeOrder(s, visit, ident, [&](Order& o) {
                if (req.has_param("state"))
                    o.deliveryState = qint32(number(req, "state", o.deliveryState));
                if (req.has_param("discount"))
                    o.discountSum = number(req, "discount", o.discountSum);
                if (req.has_param("name"))
                    o.orderName = param(req, "name");
                if (req.has_param("paid"))
                    o.paid = number(req, "paid", 0) != 0;
                // A dish goes into the last session and is skipped for an order without sessions;
                // its price defaults to 10000 hundredths.
                if (req.has_param("dish") && !o.sessions.empty()) {
                    Item dish;
                    dish.name = param(req, "dish");
                    dish.price = number(req, "price", 10000);
                    dish.quantity = qint32(number(req, "count", 1)) * 1000;
                    o.sessions.back().items.push_back(dish);
                }
                // Only pieces=0 acts: it empties every session but leaves the sessions themselves
                // in place.
                if (req.has_param("pieces") && number(req, "pieces", 1) == 0)
                    for (Session& session : o.sessions)
                        session.items.clear();
            });
            if (!found) {
                res.status = 404;
                res.set_content("no such order", "text/plain");
                return;
            }
            // The order is looked up again because ChangeOrder reports only whether it was found.
            answer(res, *s.findOrder(visit, ident));
        });
    });
    http.Post("/control/edit", [&server](const httplib::Request& req, httplib::Response& res) {
        const qint32 visit = qint32(number(req, "visit", 0));
        const qint32 ident = qint32(number(req, "ident", 0));
        const QString remove = param(req, "remove");
        // "all" maps to RemoveAllDishes; an absent or non-numeric value falls back to -2, and any
        // value below RemoveAllDishes is refused.
        const int count = remove == QLatin1String("all") ? RemoveAllDishes : int(number(req, "remove", -2));
        if (count < RemoveAllDishes) {
            res.status = 400;
            res.set_content("remove must be a count or all", "text/plain");
            return;
        }
        server.withState([&](State& s) {
            const Order* o = s.findOrder(visit, ident);
            if (!o) {
                res.status = 404;
                res.set_content("no such order", "text/plain");
                return;
            }
            // A later edit call for the same order replaces the planned count; nothing is removed
            // until a station opens the order with DeliveryEditOrder.
            s.editRemovals[std::make_pair(visit, ident)] = count;
            answer(res, *o);
        });
    });
}

}  // namespace vx7sim

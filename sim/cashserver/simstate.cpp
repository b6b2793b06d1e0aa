/*
 * Holds the simulated cash server's data and answers its XML requests. DemoState builds employees,
 * restaurants, reference lists and orders from the kDemoOrders table, AddGeneratedOrders appends
 * synthetic orders, and ParseRequest turns a body into a Request from its root element and
 * attributes. Respond dispatches on the request name, reads or changes the State, and writes a
 * VX7QueryResult with pugixml through the list and full-order writers, which follow the state's
 * Dialect; finish adds the declaration and the encoding. Sums are in hundredths and quantities in
 * thousandths. An order opened with DeliveryEditOrder lives as a copy in state.editing until
 * QConfirmOrder or QCancelOrder.
 */
#include "simstate.h"

#include <QDir>
#include <QFile>
#include <QStringEncoder>

#include <pugixml.hpp>

#include <algorithm>
#include <cmath>
#include <sstream>

namespace vx7sim {

namespace {

// One time field of a demo order row, resolved by demoTime against the moment the state is built.
struct DemoTime {
    int kind;      // 0 none, 1 minutes after the start of today + days, 2 the demo's "now" (below)
    int days;      // kind 2: minutes from "now", shrunk early in the day
    int minutes;   // kind 2: minutes added after that
};

struct DemoDish {
    const char* name;
    int count;
    qint64 price;
    bool printed;
};

// One order of the demo delivery database, as a row of kDemoOrders gives it; sums are in
// hundredths and times are DemoTime values.
struct DemoOrderRow {
    int visit, ident, status;
    bool deleted;
    int restaurant, client, address, zone, orderType, version, forwarder, operatorId;
    qint64 sum, discount, paidSum;
    DemoTime apply, work, waitDelivery, realDelivery, send, back;
    int wayMinutes, cookMinutes, source;
    const char* advInfo;
    const char* zoneName;
    std::vector<DemoDish> dishes;
};

#include "demodata.inc"

QDateTime demoTime(const DemoTime& t, const QDateTime& now)
{
    // Kind 1 counts from midnight of today shifted by days: days -1 and minutes 600 give yesterday
    // at 10:00.
    if (t.kind == 1)
        return QDateTime(now.date().addDays(t.days), QTime(0, 0)).addSecs(qint64(t.minutes) * 60);
    if (t.kind == 2) {
        // The demo database's rule for today's orders: "now" no later than 22:30, and before
        // 04:00 the offsets shrink so that no order falls on yesterday.
        const QDateTime midnight(now.date(), QTime(0, 0));
        const QDateTime anchor = std::min(now, midnight.addSecs(qint64(22 * 60 + 30) * 60));
        // At 02:00 the scale is 0.5, so a days value of -180 moves the time back 90 minutes to
        // 00:30; from 04:00 on the scale is 1, and after 22:30 the anchor stays at 22:30.
        const double scale = std::min(1.0, double(midnight.secsTo(anchor)) / (4 * 3600));
        return anchor.addSecs(qint64(t.days * 60 * scale)).addSecs(qint64(t.minutes) * 60);
    }
    // Any other kind, 0 included, gives an invalid QDateTime, which putTime leaves out of the
    // answer.
    return {};
}

QDateTime baseDateMinutes(int minutes)
{
    // A duration held as a time on the base date 1899-12-30: 30 minutes gives 00:30 of that day,
    // and 1440 or more spills into the next day.
    return QDateTime(QDate(1899, 12, 30), QTime(0, 0)).addSecs(qint64(minutes) * 60);
}

// The cash station's lines for a dish of the demo database: some dishes carry a free modifier,
// the blini are a combo of two components.
Item demoItem(const DemoDish& d)
{
    // The line's price is per unit, and components and modifiers carry price 0, so the line's
    // total stays price times count.
    Item item;
    item.name = QString::fromUtf8(d.name);
    item.price = d.price;
    item.quantity = d.count * 1000;
    // Matched on the exact dish name. The combo's two components each take the line's quantity,
    // and the modifiers take a count of 1 and no quantity.
    if (item.name == QLatin1String("Blini with caviar")) {
        item.element = QStringLiteral("Combo");
        Item blini{QStringLiteral("Dish"), QStringLiteral("Blini"), 0, d.count * 1000, 1, {}};
        blini.children.push_back({QStringLiteral("Modifier"), QStringLiteral("Butter"), 0, 0, 1, {}});
        Item caviar{QStringLiteral("Dish"), QStringLiteral("Red caviar"), 0, d.count * 1000, 1, {}};
        item.children = {blini, caviar};
    } else if (item.name == QLatin1String("Pelmeni")) {
        item.children.push_back({QStringLiteral("Modifier"), QStringLiteral("Sour cream"), 0, 0, 1, {}});
    } else if (item.name == QLatin1String("Borscht")) {
        item.children.push_back({QStringLiteral("Modifier"), QStringLiteral("Sour cream"), 0, 0, 1, {}});
        item.children.push_back({QStringLiteral("Modifier"), QStringLiteral("Garlic bread"), 0, 0, 1, {}});
    }
    return item;
}

// Pops the last item of the last session that has any, skipping emptied later sessions; returns
// false when every session is empty.
bool removeLastDish(Order& order)
{
    for (auto s = order.sessions.rbegin(); s != order.sessions.rend(); ++s)
        if (!s->items.empty()) {
            s->items.pop_back();
            return true;
        }
    return false;
}

// ---- writing answers ----

void put(pugi::xml_node n, const char* name, const QString& v)
{
    // Values are written as UTF-8; finish re-encodes the whole document for the code page.
    n.append_attribute(name).set_value(v.toUtf8().constData());
}

void put(pugi::xml_node n, const char* name, qint64 v)
{
    n.append_attribute(name).set_value(QByteArray::number(v).constData());
}

void putTime(pugi::xml_node n, const char* name, const QDateTime& v)
{
    // An invalid time writes no attribute at all.
    if (!v.isValid())
        return;
    QDate d = v.date();
    QTime t = v.time();
    char buf[64];
    // Written without a zone or milliseconds, in the format parseTime reads back.
    std::snprintf(buf, sizeof buf, "%.4d-%.2d-%.2dT%.2d:%.2d:%.2d", d.year(), d.month(), d.day(),
                  t.hour(), t.minute(), t.second());
    n.append_attribute(name).set_value(buf);
}

QByteArray finish(pugi::xml_document& doc, Encoding encoding)
{
    std::ostringstream out;
    // Saved without a declaration so finish can prepend the one that matches the encoding.
    doc.save(out, "  ", pugi::format_indent | pugi::format_no_declaration, pugi::encoding_utf8);
    QByteArray body = QByteArray::fromStdString(out.str());
    if (encoding == Encoding::Utf8)
        return QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n") + body;
    if (encoding == Encoding::Utf8Upper)
        return QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n") + body;
    // Every encoding other than the two UTF-8 ones is answered in windows-1251, the declaration
    // included.
    QStringEncoder enc("windows-1251");
    return QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n") +
           QByteArray(enc.encode(QString::fromUtf8(body)));
}

pugi::xml_node resultNode(pugi::xml_document& doc)
{
    pugi::xml_node r = doc.append_child("VX7QueryResult");
    // An empty ErrorText marks a successful answer; ErrorAnswer fills the same attribute.
    r.append_attribute("ErrorText").set_value("");
    return r;
}

void writeItem(pugi::xml_node parent, const Item& item)
{
    pugi::xml_node e = parent.append_child(item.element.toUtf8().constData());
    put(e, "name", item.name);
    put(e, "price", item.price);
    // Modifiers are written with count and every other element with its quantity in thousandths;
    // children nest inside their parent's element.
    if (item.isModifier())
        put(e, "count", item.count);
    else
        put(e, "quantity", item.quantity);
    put(e, "amount", item.amount());
    for (const Item& c : item.children)
        writeItem(e, c);
}

// A sum in hundredths as the dialect writes it.
QString sumText(qint64 hundredths, const Dialect& d)
{
    // The number stays in hundredths either way: 39000 is written as "39000" or "39000.00".
    return d.decimalSums ? QString::number(hundredths) + QStringLiteral(".00") : QString::number(hundredths);
}

// A count or id of the order list, as the dialect writes it.
void putCount(pugi::xml_node n, const char* name, qint64 v, const Dialect& d)
{
    // With decimalCounts, 5 is written as "5.0".
    if (d.decimalCounts)
        put(n, name, QString::number(v) + QStringLiteral(".0"));
    else
        put(n, name, v);
}

void writeListOrder(pugi::xml_node r, const Order& o, const Dialect& d)
{
    pugi::xml_node e = r.append_child("Order");
    putCount(e, "visit", o.visit, d);
    putCount(e, "orderIdent", o.ident, d);
    putCount(e, "version", o.version, d);
    put(e, "started", o.started ? 1 : 0);
    put(e, "clientID", o.clientID);
    put(e, "addressID", o.addressID);
    // A fixed orderSumText overrides the computed sum in any dialect.
    if (!o.orderSumText.isEmpty())
        put(e, "orderSum", o.orderSumText);
    else
        put(e, "orderSum", sumText(o.orderSum(), d));
    // With omitOptional, false flags and an empty name are left out instead of being written as 0
    // or "".
    if (!d.omitOptional || o.paid)
        put(e, "paid", o.paid ? 1 : 0);
    putTime(e, "createTime", o.createTime);
    putCount(e, "deliveryState", o.deliveryState, d);
    if (!d.omitOptional || o.ready)
        put(e, "ready", o.ready ? 1 : 0);
    if (!d.absentPieces)
        putCount(e, "totalPieces", o.totalPieces(), d);
    if (!d.omitOptional || !o.orderName.isEmpty())
        put(e, "orderName", o.orderName);
    // ExtSource is always written, with extID 0 when the order has no source.
    put(e.append_child("ExtSource"), "extID", o.extID);
    pugi::xml_node b = e.append_child("DeliveryBlock");
    putTime(b, "forwarderSendTime", o.block.forwarderSendTime);
    putTime(b, "forwarderReturnTime", o.block.forwarderReturnTime);
    putTime(b, "realDeliveryTime", o.block.realDeliveryTime);
    putTime(b, "startTime", o.block.startTime);
    // MainWaiter appears only for a nonzero waiter id.
    if (o.mainWaiterId) {
        pugi::xml_node w = e.append_child("MainWaiter");
        put(w, "id", o.mainWaiterId);
        put(w, "name", o.mainWaiterName);
    }
}

// Unlike the list entry, the numbers here are written plainly whatever decimalCounts says; only
// the sums follow decimalSums.
void writeFullOrder(pugi::xml_node r, const Order& o, const Dialect& d)
{
    pugi::xml_node e = r.append_child("Order");
    put(e, "visit", o.visit);
    put(e, "orderIdent", o.ident);
    if (!o.orderSumText.isEmpty())
        put(e, "orderSum", o.orderSumText);
    else
        put(e, "orderSum", sumText(o.orderSum(), d));
    put(e, "version", o.version);
    if (!d.omitOptional || o.discountSum)
        put(e, "discountSum", sumText(o.discountSum, d));
    if (!d.omitOptional || o.paid)
        put(e, "paid", o.paid ? 1 : 0);
    if (!d.omitOptional || o.cancelled)
        put(e, "cancelled", o.cancelled ? 1 : 0);
    if (!d.omitOptional || !o.persistentComment.isEmpty())
        put(e, "persistentComment", o.persistentComment);
    if (!d.omitOptional || !o.nonPersistentComment.isEmpty())
        put(e, "nonPersistentComment", o.nonPersistentComment);
    // totalPieces is written even when the dialect sets absentPieces.
    put(e, "totalPieces", o.totalPieces());
    put(e, "cookMins", o.cookMins);
    put(e, "orderName", o.orderName);
    put(e, "deliveryState", o.deliveryState);
    put(e.append_child("OrderType"), "id", o.orderType);
    put(e.append_child("OrderCategory"), "id", o.orderCategory);
    pugi::xml_node b = e.append_child("DeliveryBlock");
    put(b, "deliveryState", o.deliveryState);
    // Zone id 0 and an empty zone name are left out.
    if (o.block.zoneID)
        put(b, "zoneID", o.block.zoneID);
    if (!o.block.zoneName.isEmpty())
        put(b, "zoneName", o.block.zoneName);
    putTime(b, "deliveryTime", o.block.deliveryTime);
    putTime(b, "travelTime", o.block.travelTime);
    putTime(b, "forwarderSendTime", o.block.forwarderSendTime);
    putTime(b, "forwarderReturnTime", o.block.forwarderReturnTime);
    putTime(b, "realDeliveryTime", o.block.realDeliveryTime);
    if (o.forwarder)
        put(e.append_child("Forwarder"), "id", o.forwarder);
    for (const Session& s : o.sessions) {
        pugi::xml_node se = e.append_child("Session");
        put(se, "printed", s.printed ? 1 : 0);
        putTime(se, "remindTime", s.remindTime);
        putTime(se, "readyTime", s.readyTime);
        for (const Item& i : s.items)
            writeItem(se, i);
    }
}

QDateTime parseTime(const QString& text)
{
    QDateTime v = QDateTime::fromString(text, QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    // A date on or before the base date 1899-12-30, or text not in this format, gives an invalid
    // QDateTime.
    if (!v.isValid() || v.date() <= QDate(1899, 12, 30))
        return {};
    return v;
}

// ---- request handlers: empty text on success ----

using Body = pugi::xml_node;

QString orderNotFound(qint64 visit, qint64 ident)
{
    return QStringLiteral("Order %1/%2 not found").arg(visit).arg(ident);
}

}  // namespace

qint64 Item::amount() const
{
    // A modifier's amount is price times count; any other item's is price times its thousandths
    // quantity, rounded to the nearest hundredth: price 39000 with quantity 1500 gives 58500.
    if (isModifier())
        return price * count;
    return qint64(std::llround(double(price) * quantity / 1000.0));
}

qint64 Item::total() const
{
    // Adds up the item and every descendant, so a combo's total includes its components.
    qint64 sum = amount();
    for (const Item& c : children)
        sum += c.total();
    return sum;
}

qint64 Order::orderSum() const
{
    // A discount is reported as a negative discount sum; the order sum is what the guest pays.
    qint64 sum = discountSum;
    // Example: one 39000 dish and a discountSum of -5000 give 34000.
    for (const Session& s : sessions)
        for (const Item& i : s.items)
            sum += i.total();
    return sum;
}

void RemoveDishes(Order& order, int count)
{
    // Removes dishes from the end until count are gone or none are left; RemoveAllDishes empties
    // the order, and 0 or any other count below 1 removes nothing.
    for (int n = 0; (count == RemoveAllDishes || n < count) && removeLastDish(order); ++n) {
    }
}

qint32 Order::totalPieces() const
{
    qint64 pieces = 0;
    for (const Session& s : sessions)
        for (const Item& i : s.items)
            pieces += (i.quantity + 999) / 1000;
    return qint32(pieces);
}

Order* State::findOrder(qint32 visit, qint32 ident)
{
    // A linear search returning the first match; the pointer stays good only until state.orders
    // changes size.
    for (Order& o : orders)
        if (o.visit == visit && o.ident == ident)
            return &o;
    return nullptr;
}

const Employee* State::findEmployee(qint64 id) const
{
    // The same pointer rule applies to employees.
    for (const Employee& e : employees)
        if (e.id == id)
            return &e;
    return nullptr;
}

State DemoState(const QDateTime& now)
{
    State s;
    auto emp = [&s](qint64 id, const char* name, const char* password, QStringList rights) {
        s.employees.push_back({id, QString::fromUtf8(name), QString::fromUtf8(password), rights});
    };
    // The last argument holds the employee's right codes, which QStationLogin reports and
    // employeeWithRight checks.
    emp(1001, "Anna Petrova", "1", {QStringLiteral("920"), QStringLiteral("480"), QStringLiteral("100")});
    emp(1002, "Maria Ivanova", "2", {QStringLiteral("920")});
    emp(1003, "Elena Smirnova", "3", {QStringLiteral("920"), QStringLiteral("480")});
    emp(2001, "Ivan Sokolov", "", {});
    emp(2002, "Pavel Orlov", "", {});
    emp(2003, "Dmitry Volkov", "", {});
    emp(2004, "Sergey Kozlov", "", {});
    emp(2005, "Oleg Morozov", "", {});
    emp(2006, "Nikita Lebedev", "", {});
    emp(3001, "Olga Kuznetsova", "", {QStringLiteral("480")});
    emp(3002, "Tatiana Popova", "", {QStringLiteral("480")});
    // Each role lists employee ids, which QEmployeesRest resolves through findEmployee.
    s.restaurants.push_back({1, QStringLiteral("Central"), QStringLiteral("Central"),
                             QStringLiteral("1 Central square"), QStringLiteral("127.0.0.1:2233"),
                             {{1, QStringLiteral("Manager"), {1001, 1002}},
                              {5, QStringLiteral("Forwarder"), {2001, 2002, 2003, 2004, 2005, 2006}},
                              {3, QStringLiteral("Cashier"), {3001}}}});
    // The chain's other restaurant: in the reference lists only (no forwarders, no orders).
    s.restaurants.push_back({2, QStringLiteral("Riverside"), QStringLiteral("Riverside"),
                             QStringLiteral("12 River embankment"), QStringLiteral("127.0.0.1:2234"),
                             {{1, QStringLiteral("Manager"), {1003}},
                              {3, QStringLiteral("Cashier"), {3002}}}});
    s.orderTypes = {{1, QStringLiteral("Take out")}, {2, QStringLiteral("Delivery")}};
    s.voids = {{1, QStringLiteral("Client refused")},
               {2, QStringLiteral("Wrong address")},
               {3, QStringLiteral("Duplicate order")},
               {4, QStringLiteral("Kitchen error")}};
    // Builds one Order per row of kDemoOrders, resolving each DemoTime against now.
    for (const DemoOrderRow& r : kDemoOrders) {
        Order o;
        o.visit = r.visit;
        o.ident = r.ident;
        o.version = r.version;
        o.restaurant = r.restaurant;
        o.deliveryState = r.status;
        // A deleted row is voided and cancelled with void reason 1.
        o.voided = o.cancelled = r.deleted;
        o.voidReason = r.deleted ? 1 : 0;
        // started follows the same rule as PlaceOrder; ready needs delivery state 3 or higher,
        // again not 6.
        o.started = r.status >= 2 && r.status != 6;
        o.ready = r.status >= 3 && r.status != 6;
        // Any paid sum above zero marks the order paid.
        o.paid = r.paidSum > 0;
        o.clientID = r.client;
        o.addressID = r.address;
        o.discountSum = r.discount;
        o.createTime = demoTime(r.apply, now);
        o.extID = r.source;
        // The order name is the ident in decimal.
        o.orderName = QString::number(r.ident);
        o.mainWaiterId = r.operatorId;
        // The waiter name is filled only when the operator id belongs to a known employee.
        if (const Employee* e = s.findEmployee(r.operatorId))
            o.mainWaiterName = e->name;
        o.persistentComment = r.advInfo ? QString::fromUtf8(r.advInfo) : QString();
        o.cookMins = r.cookMinutes;
        o.orderType = r.orderType;
        o.forwarder = r.forwarder;
        o.block.zoneID = r.zone;
        o.block.zoneName = r.zoneName ? QString::fromUtf8(r.zoneName) : QString();
        o.block.deliveryTime = demoTime(r.waitDelivery, now);
        o.block.travelTime = baseDateMinutes(r.wayMinutes);
        o.block.forwarderSendTime = demoTime(r.send, now);
        o.block.forwarderReturnTime = demoTime(r.back, now);
        o.block.realDeliveryTime = demoTime(r.realDelivery, now);
        // The last dish of a longer order was added later, in a second session.
        Session first;
        first.remindTime = o.createTime;
        Session second;
        for (size_t i = 0; i < r.dishes.size(); ++i) {
            // With three or more dishes, the last one goes into the second session; a session's
            // printed flag is that of the last dish put into it.
            Session& into = (r.dishes.size() >= 3 && i + 1 == r.dishes.size()) ? second : first;
            into.items.push_back(demoItem(r.dishes[i]));
            into.printed = r.dishes[i].printed;
        }
        // Only the first session gets a ready time, cookMins after creation.
        if (o.ready)
            first.readyTime = o.createTime.addSecs(qint64(o.cookMins) * 60);
        o.sessions.push_back(first);
        if (!second.items.empty()) {
            // The second session is added only when it holds a dish, with a remind time five
            // minutes after creation.
            second.remindTime = o.createTime.addSecs(300);
            o.sessions.push_back(second);
        }
        s.orders.push_back(std::move(o));
    }
    return s;
}

// Appends count synthetic orders whose fields cycle with the index; each call starts again at
// visit 5000.
void AddGeneratedOrders(State& state, int count, const QDateTime& now)
{
    static const char* const dishes[] = {"Margherita pizza", "Caesar salad", "Borscht",
                                         "Pelmeni", "Kvass 0.5", "Blini with caviar"};
    static const qint64 prices[] = {39000, 32000, 25000, 28000, 12000, 45000};
    for (int i = 0; i < count; ++i) {
        Order o;
        // The first order is visit 5000, ident 50001, version 1, restaurant 1, delivery state 1,
        // paid, with a discount of -5000.
        o.visit = 5000 + i;
        o.ident = (o.visit * 10 + 1) % 1000000;
        o.version = 1 + i % 4;
        o.restaurant = 1 + i % 2;
        o.deliveryState = 1 + i % 4;
        o.started = o.deliveryState >= 2;
        o.ready = o.deliveryState >= 3;
        o.paid = i % 3 == 0;
        o.clientID = 1 + i % 14;
        o.addressID = o.clientID * 10 + 1;
        o.discountSum = (i % 5 == 0) ? -5000 : 0;
        // Creation times step one minute back per order and repeat after 600 orders.
        o.createTime = now.addSecs(-60 * (i % 600));
        o.orderName = QString::number(o.ident);
        o.mainWaiterId = 3001 + i % 2;
        o.mainWaiterName = i % 2 ? QStringLiteral("Tatiana Popova") : QStringLiteral("Olga Kuznetsova");
        // A forwarder and a send time are set only from delivery state 3 on; forwarders cycle
        // through 2001 to 2006.
        o.forwarder = o.deliveryState >= 3 ? 2001 + i % 6 : 0;
        o.block.zoneID = 1 + i % 5;
        o.block.zoneName = QStringLiteral("Zone %1").arg(o.block.zoneID);
        o.block.deliveryTime = o.createTime.addSecs(3600);
        o.block.forwarderSendTime = o.deliveryState >= 3 ? o.createTime.addSecs(1800) : QDateTime();
        Session s;
        s.printed = o.started;
        s.remindTime = o.createTime;
        for (int d = 0; d < 3; ++d) {
            // Three consecutive dishes of the six, wrapping around, with counts alternating
            // between 1 and 2.
            const DemoDish dish{dishes[(i + d) % 6], 1 + (i + d) % 2, prices[(i + d) % 6], s.printed};
            s.items.push_back(demoItem(dish));
        }
        o.sessions.push_back(s);
        state.orders.push_back(std::move(o));
    }
}

QString LayProgramDir(const QString& dir, const QString& templatesDir)
{
    // Creates VX7Query and LogXMLS under dir and copies the plain files of templatesDir into
    // VX7Query, where QFile::copy leaves any existing file untouched; returns the absolute path
    // with a trailing slash.
    QDir root(dir);
    root.mkpath(QStringLiteral("VX7Query"));
    root.mkpath(QStringLiteral("LogXMLS"));
    QDir templates(templatesDir);
    for (const QString& f : templates.entryList(QDir::Files))
        QFile::copy(templates.filePath(f), root.filePath(QStringLiteral("VX7Query/") + f));
    return root.absolutePath() + QLatin1Char('/');
}

std::optional<Request> ParseRequest(const QByteArray& body)
{
    pugi::xml_document doc;
    // The body is read as UTF-8 whatever its declaration says; malformed XML or a body without a
    // root element gives nullopt.
    if (!doc.load_buffer(body.constData(), size_t(body.size()), pugi::parse_default,
                         pugi::encoding_utf8))
        return std::nullopt;
    pugi::xml_node root = doc.document_element();
    if (!root)
        return std::nullopt;
    Request r;
    // The request name is the root element's name.
    r.name = QString::fromUtf8(root.name());
    r.body = body;
    for (pugi::xml_attribute a : root.attributes())
        r.params.insert(QString::fromUtf8(a.name()).toLower(), QString::fromUtf8(a.value()));
    std::ostringstream inner;
    // The root's children are kept as raw XML text in fragment, which QSetStatus parses and
    // QConfirmOrder and QPrintInvoice store in holder.
    for (pugi::xml_node c : root.children())
        c.print(inner, "", pugi::format_raw);
    r.fragment = QByteArray::fromStdString(inner.str());
    return r;
}

QByteArray ErrorAnswer(const QString& errorText, Encoding encoding)
{
    pugi::xml_document doc;
    pugi::xml_node r = doc.append_child("VX7QueryResult");
    put(r, "ErrorText", errorText);
    return finish(doc, encoding);
}

// Answers one request from the state: read-only requests fill the result element, and action
// requests check their rules and change the matching order, usually raising its version. Each
// failure returns an ErrorAnswer instead of the document built so far.
QByteArray Respond(State& state, const Request& q, Encoding encoding)
{
    pugi::xml_document doc;
    pugi::xml_node r = resultNode(doc);
    const QString& n = q.name;
    auto fail = [&](const QString& text) { return ErrorAnswer(text, encoding); };
    auto orderOf = [&](const char* visit, const char* ident) {
        // Reads the two named parameters as visit and ident and returns the matching order, or
        // null.
        return state.findOrder(qint32(q.number(visit)), qint32(q.number(ident)));
    };

    // The rules a cash server keeps on the action requests.
    auto employeeWithRight = [&](const char* right) -> std::optional<QString> {
        // Returns the error text to refuse with, or nullopt when the employee exists and holds the
        // right; an Employee of 0 or an unknown id is refused, and a null right needs only the
        // employee.
        const qint64 id = q.number("Employee");
        const Employee* e = id ? state.findEmployee(id) : nullptr;
        if (!e)
            return QStringLiteral("An employee is required");
        if (right && !e->rights.contains(QString::fromLatin1(right)))
            return QStringLiteral("Employee %1 has no right to %2")
                .arg(id)
                .arg(QLatin1String(right) == QLatin1String(RightPayment) ? QStringLiteral("take payments")
                                                                         : QStringLiteral("change orders"));
        return std::nullopt;
    };
    auto voidedOrder = [](const Order& o) { return QStringLiteral("Order %1/%2 is voided").arg(o.visit).arg(o.ident); };

    if (n == QLatin1String("DeliveryGetOrderList")) {
        // Only the orders of ExtSource, none of NotExtSource (0 or absent: no filter).
        qint32 included = q.param("ExtSource").toInt();
        qint32 excluded = q.param("NotExtSource").toInt();
        if (state.sendExtraInfo)
            put(r.append_child("ExtraInfo"), "restaurantState", state.restaurantState ? 1 : 0);
        for (const Order& o : state.orders)
            if (!o.voided && (o.extID == included || included == 0) && (o.extID != excluded || excluded == 0))
                writeListOrder(r, o, state.dialect);
    } else if (n == QLatin1String("GetOrder")) {
        Order* o = orderOf("VisitNo", "VXIdent");
        if (!o)
            return fail(orderNotFound(q.number("VisitNo"), q.number("VXIdent")));
        // GetOrder answers with the stored order, never an edit copy.
        writeFullOrder(r, *o, state.dialect);
    } else if (n == QLatin1String("DeliveryEditOrder")) {
        Order* o = orderOf("VisitNo", "VXIdent");
        if (!o)
            return fail(orderNotFound(q.number("VisitNo"), q.number("VXIdent")));
        auto key = std::make_pair(o->visit, o->ident);
        // Only one station may hold an order open for editing at a time.
        if (state.editing.count(key))
            return fail(QStringLiteral("Order is already being edited"));
        if (o->voided)
            return fail(voidedOrder(*o));
        // A paid order opens only with a nonzero DeleteReason.
        if (o->paid && q.number("DeleteReason") == 0)
            return fail(QStringLiteral("Order %1/%2 is paid: a reason of refusal is required").arg(o->visit).arg(o->ident));
        // The edit works on a copy, and the stored order stays unchanged until QConfirmOrder; a
        // nonzero ClientID, AddressID or ordertype replaces the copy's value.
        Order copy = *o;
        if (qint64 c = q.number("ClientID"))
            copy.clientID = c;
        if (qint64 a = q.number("AddressID"))
            copy.addressID = a;
        if (qint32 t = qint32(q.number("ordertype")))
            copy.orderType = t;
        // The editor's action on the copy is editAction when one is set, else a count planned
        // through /control/edit, which is used once and then dropped, else removal of the last
        // dish.
        if (state.editAction) {
            state.editAction(copy);
        } else if (auto planned = state.editRemovals.find(key); planned != state.editRemovals.end()) {
            RemoveDishes(copy, planned->second);
            state.editRemovals.erase(planned);
        } else {
            removeLastDish(copy);
        }
        state.editing[key] = copy;
        // The answer shows the copy after the removal, not the stored order.
        writeFullOrder(r, copy, state.dialect);
    } else if (n == QLatin1String("QConfirmOrder")) {
        auto key = std::make_pair(qint32(q.number("VisitNo")), qint32(q.number("VXIdent")));
        auto it = state.editing.find(key);
        Order* o = state.findOrder(key.first, key.second);
        if (it == state.editing.end() || !o)
            return fail(QStringLiteral("Order is not being edited"));
        Order edited = it->second;
        // The version is one above the stored order's, so changes made while the edit was open
        // still raise it.
        edited.version = o->version + 1;
        edited.holder = q.fragment;
        // needClose closes the order only for "True" in any letter case; a closed order with no
        // pieces left is also cancelled.
        const bool close = q.param("needClose").compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
        if (close) {
            edited.closed = true;
            if (edited.totalPieces() == 0)
                edited.cancelled = true;
        }
        *o = edited;
        // Closing an emptied order keeps the editing open for the confirmation that follows it.
        if (close && o->totalPieces() == 0)
            it->second = *o;
        else
            state.editing.erase(it);
    } else if (n == QLatin1String("QCancelOrder")) {
        // Discards the edited copy; fails when the order was not open for editing.
        if (!state.editing.erase(std::make_pair(qint32(q.number("VisitNo")), qint32(q.number("VXIdent")))))
            return fail(QStringLiteral("Order is not being edited"));
    } else if (n == QLatin1String("QEmployees")) {
        // Lists every employee, whichever restaurant they belong to.
        pugi::xml_node item = r.append_child("VX7Reference").append_child("Items").append_child("Item");
        pugi::xml_node ri = item.append_child("RIChildItems");
        for (const Employee& e : state.employees) {
            pugi::xml_node te = ri.append_child("TEmployee");
            put(te, "Ident", e.id);
            put(te, "Name", e.name);
        }
    } else if (n == QLatin1String("QEmployeesRest") || n == QLatin1String("QRoles") ||
               n == QLatin1String("QRestaurants")) {
        // QRestaurants lists restaurants only, QRoles adds their roles, and QEmployeesRest also
        // adds the people of each role.
        bool withRoles = n != QLatin1String("QRestaurants");
        bool withPeople = n == QLatin1String("QEmployeesRest");
        pugi::xml_node items = r.append_child("VX7Reference").append_child("RIChildItems");
        for (const Restaurant& rest : state.restaurants) {
            pugi::xml_node tr = items.append_child("TVX7Restaurant");
            put(tr, "Ident", rest.ident);
            put(tr, "Name", rest.name);
            put(tr, "AltName", rest.altName);
            put(tr, "Address", rest.address);
            put(tr, "genRestIP", rest.genRestIP);
            if (!withRoles)
                continue;
            pugi::xml_node roles = tr.append_child("RIChildItems");
            for (const Role& role : rest.roles) {
                pugi::xml_node trole = roles.append_child("TRole");
                put(trole, "ItemIdent", role.ident);
                put(trole, "Name", role.name);
                if (!withPeople)
                    continue;
                pugi::xml_node people = trole.append_child("RIChildItems");
                // Role members whose id matches no employee are left out.
                for (qint64 id : role.employees)
                    if (const Employee* e = state.findEmployee(id)) {
                        pugi::xml_node te = people.append_child("TEmployee");
                        put(te, "Ident", e->id);
                        put(te, "Name", e->name);
                    }
            }
        }
    } else if (n == QLatin1String("QGetOrderType") || n == QLatin1String("QVoids")) {
        // QVoids lists the void reasons and QGetOrderType the order types, both in the same form.
        const auto& list = n == QLatin1String("QVoids") ? state.voids : state.orderTypes;
        pugi::xml_node items = r.append_child("VX7Reference").append_child("Items");
        for (const RefItem& i : list) {
            pugi::xml_node e = items.append_child("Item");
            put(e, "Ident", i.ident);
            put(e, "Name", i.name);
        }
    } else if (n == QLatin1String("QStationLogin")) {
        const Employee* e = state.findEmployee(q.number("WaiterID"));
        if (!e)
            return fail(QStringLiteral("Unknown employee"));
        // Passwords are compared exactly, letter case included.
        if (e->password != q.param("password"))
            return fail(QStringLiteral("Wrong password"));
        pugi::xml_node rights = r.append_child("OpRights");
        for (const QString& right : e->rights)
            put(rights.append_child("oper"), "ID", right);
    } else if (n == QLatin1String("QSetStatus")) {
        Order* o = orderOf("visit", "ident");
        if (!o)
            return fail(orderNotFound(q.number("visit"), q.number("ident")));
        if (o->voided)
            return fail(voidedOrder(*o));
        // Status 2 sets started and 7 sets ready; no other status clears either flag.
        o->deliveryState = qint32(q.number("STATUS"));
        if (o->deliveryState == 2)
            o->started = true;
        if (o->deliveryState == 7)
            o->ready = true;
        pugi::xml_document block;
        // A DLVBlock/DeliveryBlock in the body updates the delivery times and zone: each time
        // attribute present replaces the stored value, and one that parseTime rejects leaves it
        // invalid.
        if (!q.fragment.isEmpty() &&
            block.load_buffer(q.fragment.constData(), size_t(q.fragment.size())))
            if (pugi::xml_node b = block.first_element_by_path("DLVBlock/DeliveryBlock")) {
                auto time = [&b](const char* name, QDateTime& into) {
                    if (pugi::xml_attribute a = b.attribute(name))
                        into = parseTime(QString::fromUtf8(a.value()));
                };
                time("travelTime", o->block.travelTime);
                time("deliveryTime", o->block.deliveryTime);
                time("forwarderSendTime", o->block.forwarderSendTime);
                time("forwarderReturnTime", o->block.forwarderReturnTime);
                time("realDeliveryTime", o->block.realDeliveryTime);
                if (pugi::xml_attribute a = b.attribute("zoneID"))
                    o->block.zoneID = a.as_int();
                if (pugi::xml_attribute a = b.attribute("zoneName"))
                    o->block.zoneName = QString::fromUtf8(a.value());
            }
        // The version rises whether or not the body carried a block.
        ++o->version;
    } else if (n == QLatin1String("QSetForwarder")) {
        Order* o = orderOf("visit", "ident");
        if (!o)
            return fail(orderNotFound(q.number("visit"), q.number("ident")));
        if (!state.findEmployee(q.number("Employee")))
            return fail(QStringLiteral("Unknown employee"));
        // The forwarder is set only after the employee is found.
        o->forwarder = qint32(q.number("Employee"));
        ++o->version;
    } else if (n == QLatin1String("QPrintInvoice")) {
        Order* o = orderOf("visit", "ident");
        if (!o)
            return fail(orderNotFound(q.number("visit"), q.number("ident")));
        // An invoice print is counted and its body kept, without raising the version.
        ++o->invoicePrints;
        o->holder = q.fragment;
    } else if (n == QLatin1String("QVoidOrder")) {
        Order* o = orderOf("visit", "ident");
        if (!o)
            return fail(orderNotFound(q.number("visit"), q.number("ident")));
        // Checks run in this order: the order exists, it is not already voided, the employee holds
        // the right, then the reason is one of state.voids.
        if (o->voided)
            return fail(voidedOrder(*o));
        if (auto refused = employeeWithRight(RightStatus))
            return fail(*refused);
        qint32 reason = qint32(q.number("DeleteReason"));
        bool known = std::any_of(state.voids.begin(), state.voids.end(),
                                 [reason](const RefItem& v) { return v.ident == reason; });
        if (!known)
            return fail(QStringLiteral("Unknown reason of refusal"));
        o->voided = o->cancelled = true;
        o->voidReason = reason;
        ++o->version;
    } else if (n == QLatin1String("QPayAndBill") || n == QLatin1String("QPayAndReceipt")) {
        Order* o = orderOf("visit", "ident");
        if (!o)
            return fail(orderNotFound(q.number("visit"), q.number("ident")));
        // Here the right is checked before the void, unlike in QVoidOrder, so a voided order with
        // an employee who lacks the right is refused for the right.
        if (auto refused = employeeWithRight(RightPayment))
            return fail(*refused);
        if (o->voided)
            return fail(voidedOrder(*o));
        if (o->paid)
            return fail(QStringLiteral("Order %1/%2 is already paid").arg(o->visit).arg(o->ident));
        o->paid = true;
        (n == QLatin1String("QPayAndBill") ? o->bills : o->receipts) += 1;
        ++o->version;
    } else if (n == QLatin1String("QServPrint")) {
        Order* o = orderOf("visit", "ident");
        if (!o)
            return fail(orderNotFound(q.number("visit"), q.number("ident")));
        // Marks every session printed and the order started.
        for (Session& s : o->sessions)
            s.printed = true;
        o->started = true;
        ++o->kitchenPrints;
        ++o->version;
    } else if (n == QLatin1String("QChangeRestState")) {
        // Only RestState 1 sets restaurantState, and any other value clears it; the flag appears
        // in the ExtraInfo of order lists when sendExtraInfo is set.
        state.restaurantState = q.number("RestState") == 1;
    } else {
        // Any other request name is refused, with the name in the error text.
        return fail(QStringLiteral("Unknown request %1").arg(n));
    }
    // A successful action answers with the bare result element and an empty ErrorText.
    return finish(doc, encoding);
}

}  // namespace vx7sim

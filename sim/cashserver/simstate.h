#pragma once
// The cash-server simulator's state and its answers: restaurants with roles and employees
// (passwords, rights), order types, reasons of refusal, delivery orders with versions, delivery
// states, delivery blocks and sessions of dishes, modifiers and combos. `Respond` answers one
// request of the catalogue from the state and changes the state on the action requests.
//
// Requests are read in the dialect of the templates in share/VX7Query: the document element
// names the request, its attributes are the parameters, child elements carry XML fragments
// (the delivery block, the holder's card XML).
//
// Threading: no locking here; the Server serialises access to its State.

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace vx7sim {

// A dish, a combo, a combo component or a modifier.
struct Item {
    QString element = QStringLiteral("Dish");   // "Dish", "Combo", or a modifier's element
    QString name;
    qint64 price = 0;         // hundredths
    qint32 quantity = 1000;   // thousandths (dishes, combos, components)
    qint32 count = 1;         // whole pieces (modifiers)
    std::vector<Item> children;

    bool isModifier() const { return element != QLatin1String("Dish") && element != QLatin1String("Combo"); }
    qint64 amount() const;    // own amount, hundredths
    qint64 total() const;     // with the children's amounts
};

struct Session {
    bool printed = false;
    QDateTime remindTime;
    QDateTime readyTime;
    std::vector<Item> items;
};

struct DeliveryBlock {
    QDateTime startTime;
    QDateTime travelTime;
    QDateTime deliveryTime;
    QDateTime forwarderSendTime;
    QDateTime forwarderReturnTime;
    QDateTime realDeliveryTime;
    qint32 zoneID = 0;
    QString zoneName;
};

struct Order {
    qint32 visit = 0;
    qint32 ident = 0;
    qint32 version = 1;
    qint32 restaurant = 1;
    bool started = false;
    bool ready = false;
    bool paid = false;
    bool cancelled = false;
    bool voided = false;
    qint32 voidReason = 0;
    qint64 clientID = 0;
    qint64 addressID = 0;
    qint64 discountSum = 0;            // hundredths; a discount is negative
    QString orderSumText;              // when set, written instead of the computed sum
    QDateTime createTime;
    qint32 deliveryState = 1;
    qint32 extID = 21;
    QString orderName;
    qint32 mainWaiterId = 0;
    QString mainWaiterName;
    QString persistentComment;
    QString nonPersistentComment;
    qint32 cookMins = 25;
    qint32 orderType = 2;
    qint32 orderCategory = 1;
    qint32 forwarder = 0;
    DeliveryBlock block;
    std::vector<Session> sessions;
    // What the action requests left behind (for tests and the demo).
    int invoicePrints = 0;
    int bills = 0;
    int receipts = 0;
    int kitchenPrints = 0;
    QByteArray holder;                 // last holder fragment received
    bool closed = false;

    qint64 orderSum() const;           // hundredths: the amounts of every line plus discountSum
    qint32 totalPieces() const;        // dishes and combos of every session, in whole pieces
};

struct Employee {
    qint64 id = 0;
    QString name;
    QString password;
    QStringList rights;
};

struct Role {
    qint32 ident = 0;
    QString name;
    std::vector<qint64> employees;
};

struct Restaurant {
    qint32 ident = 0;
    QString name;
    QString altName;
    QString address;
    QString genRestIP;
    std::vector<Role> roles;
};

struct RefItem {
    qint32 ident = 0;
    QString name;
};

// The rights codes the cash server checks: status changes (void) and payments.
inline constexpr const char* RightStatus = "920";
inline constexpr const char* RightPayment = "480";

// Variations of the answers a cash server may send, beside the encoding.
struct Dialect {
    bool decimalSums = false;    // sums written "12345.00" instead of "12345"
    bool omitOptional = false;   // attributes at their default (0, empty) left out
    bool decimalCounts = false;  // counts and ids of the order list written "3.0" instead of "3"
    bool absentPieces = false;   // the order list without totalPieces
};

struct State {
    std::vector<Restaurant> restaurants;
    std::vector<Employee> employees;
    std::vector<RefItem> orderTypes;
    std::vector<RefItem> voids;
    std::vector<Order> orders;
    bool restaurantState = true;
    bool sendExtraInfo = true;
    Dialect dialect;
    // Orders opened by DeliveryEditOrder: the edited copy, committed by QConfirmOrder.
    std::map<std::pair<qint32, qint32>, Order> editing;
    // What the cash station's editor does to an order opened for editing: editAction when set,
    // else the dishes planned for that order in editRemovals (taken by the edit), else it
    // removes the last dish or combo of the last session that has one.
    std::function<void(Order&)> editAction;
    // Dishes or combos the next edit of an order removes, from the end: a count, or
    // RemoveAllDishes.
    std::map<std::pair<qint32, qint32>, int> editRemovals;

    Order* findOrder(qint32 visit, qint32 ident);
    const Employee* findEmployee(qint64 id) const;
};

inline constexpr int RemoveAllDishes = -1;
// Removes `count` dishes or combos from the end of the order (RemoveAllDishes: every one).
void RemoveDishes(Order& order, int count);

// The demo state: the restaurants, people and orders of the demo delivery database, with times
// relative to `now`.
State DemoState(const QDateTime& now = QDateTime::currentDateTime());
// `count` generated delivery orders (visits from 5000) on top of an otherwise demo state.
void AddGeneratedOrders(State& state, int count, const QDateTime& now);

// How an answer is encoded and declared: UTF-8 declared "utf-8", UTF-8 declared "UTF-8" (as many
// servers write it), or windows-1251.
enum class Encoding { Utf8, Ansi, Utf8Upper };

struct Request {
    QString name;
    QMap<QString, QString> params;   // lower-case names
    QByteArray fragment;             // inner XML of the child elements
    QByteArray body;                 // as received
    QString param(const char* name) const { return params.value(QString::fromLatin1(name).toLower()); }
    qint64 number(const char* name) const { return param(name).toLongLong(); }
};

// Lays out a program directory for a station talking to the simulator: "VX7Query" with the
// templates copied from `templatesDir`, and an empty "LogXMLS". Returns it with a trailing "/".
QString LayProgramDir(const QString& dir, const QString& templatesDir);

// Reads a request body; nullopt when it is not XML in the dialect.
std::optional<Request> ParseRequest(const QByteArray& body);

// The answer to a request (its "ErrorText" set when the request fails). The action requests keep
// a cash server's rules: payment and void need a known employee ("An employee is required")
// with the right (480 payment, 920 void: "Employee N has no right to ..."); a paid order is not
// paid again, a voided order takes no status change, payment, second void or edit; a paid order is
// edited only with a reason of refusal; an order is edited by one station at a time;
// QConfirmOrder and QCancelOrder need an open edit; the order list keeps to ExtSource and
// NotExtSource.
QByteArray Respond(State& state, const Request& request, Encoding encoding);
// An answer carrying only the result element with the given error text.
QByteArray ErrorAnswer(const QString& errorText, Encoding encoding);

}  // namespace vx7sim

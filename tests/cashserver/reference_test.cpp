// Reference lists, the station login and the order actions against the simulator; vx7call.

#include "cashfixture.h"

#include "core/errors.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

using References = CashFixture;

namespace {

// Collects the idents in list order, so callers can compare both the order and any duplicates.
QList<qint64> idents(const OwnedList<TPersonalItem>& list)
{
    QList<qint64> out;
    for (const auto& e : list)
        out << e.item->ident;
    return out;
}

}  // namespace

TEST_F(References, EmployeesFlatByRestaurantAndAll)
{
    OwnedList<TPersonalItem> list;
    // Restaurant 0 uses the QEmployees request and gives the flat list, in which every entry has
    // restaurant 0 and role 0.
    client->ReadEmployees(0, list);
    EXPECT_TRUE(sim->received(QStringLiteral("QEmployees")).size() == 1);
    ASSERT_EQ(list.size(), 11);
    EXPECT_EQ(list.text(0), QStringLiteral("Anna Petrova"));
    EXPECT_EQ(list.item(0)->ident, 1001);
    EXPECT_EQ(list.item(0)->restaurant, 0);
    EXPECT_EQ(list.item(0)->role, 0);

    // A positive restaurant uses QEmployeesRest and lists one entry per employee and role within
    // that restaurant.
    client->ReadEmployees(1, list);
    EXPECT_EQ(sim->received(QStringLiteral("QEmployeesRest")).size(), 1u);
    // The demo branch: every forwarder is Central's.
    EXPECT_EQ(idents(list), (QList<qint64>{1001, 1002, 2001, 2002, 2003, 2004, 2005, 2006, 3001}));
    // Index 2 is ident 2001, listed under role 5 ("Forwarder", as QRoles reports) in restaurant 1.
    EXPECT_EQ(list.item(2)->role, 5);
    EXPECT_EQ(list.item(2)->restaurant, 1);
    EXPECT_EQ(list.item(8)->role, 3);

    // -1 lists everyone across all restaurants; each entry then has restaurant -1.
    client->ReadEmployees(-1, list);
    ASSERT_EQ(list.size(), 11);
    for (const auto& e : list)
        EXPECT_EQ(e.item->restaurant, -1);
    EXPECT_EQ(list.item(9)->ident, 1003);   // Riverside's manager after Central's people
    EXPECT_EQ(list.item(9)->role, 1);

    client->ReadEmployees(5, list);   // no such restaurant
    // The list held entries before this call and is now empty, so each read replaces the contents
    // rather than appending.
    EXPECT_TRUE(list.isEmpty());

    // An employee under two roles is listed twice.
    sim->withState([](vx7sim::State& s) { s.restaurants[0].roles[2].employees.push_back(1001); });
    client->ReadEmployees(1, list);
    EXPECT_EQ(idents(list).count(1001), 2);
    EXPECT_EQ(list.item(list.size() - 1)->role, 3);
}

TEST_F(References, RestaurantsRolesTypesAndReasons)
{
    OwnedList<TRestItem> rests;
    // false sends the request to the main cash server; true, used further down, sends it to the
    // middle server.
    client->QRestaurants(false, rests);
    ASSERT_EQ(rests.size(), 2);
    EXPECT_EQ(rests.item(0)->ident, 1);
    EXPECT_EQ(rests.text(1), QStringLiteral("Riverside"));
    EXPECT_EQ(rests.item(1)->genRestIP, QStringLiteral("127.0.0.1:2234"));
    EXPECT_FALSE(rests.item(1)->address.isEmpty());

    OwnedList<TRoleItem> roles;
    client->QRoles(roles);
    ASSERT_EQ(roles.size(), 5);   // Riverside has a manager and a cashier, no forwarders
    EXPECT_EQ(roles.item(1)->roleIdent, 5);
    EXPECT_EQ(roles.item(1)->roleName, QStringLiteral("Forwarder"));
    EXPECT_EQ(roles.item(4)->restIdent, 2);
    EXPECT_EQ(roles.item(4)->restName, QStringLiteral("Riverside"));

    OwnedList<TReasonItem> types;
    client->QGetOrderType(types);
    ASSERT_EQ(types.size(), 2);
    EXPECT_EQ(types.item(0)->ident, 1);
    EXPECT_EQ(types.item(1)->name, QStringLiteral("Delivery"));

    OwnedList<TReasonItem> voids;
    client->QVoids(voids);
    ASSERT_EQ(voids.size(), 4);
    // An answer without Items, or a failed request, leaves the list as it was.
    sim->setFault(Canned("QVoids", "<VX7QueryResult ErrorText=\"\"><VX7Reference/></VX7QueryResult>"));
    client->QVoids(voids);
    EXPECT_EQ(voids.size(), 4);
    // The failure is raised as StationError, and the list keeps its two entries.
    sim->setFault(vx7sim::Fault::error(QStringLiteral("busy"), QStringLiteral("QRestaurants")));
    EXPECT_THROW(client->QRestaurants(false, rests), StationError);
    EXPECT_EQ(rests.size(), 2);
}

TEST_F(References, CyrillicNamesInUtf8AndInTheCodePage)
{
    sim->withState([](vx7sim::State& s) { s.restaurants[0].name = QString::fromUtf8("Центральный"); });
    // The same name has to decode the same way whether the simulator replies in UTF-8 or in the
    // code page.
    for (auto encoding : {vx7sim::Encoding::Utf8, vx7sim::Encoding::Ansi}) {
        sim->setEncoding(encoding);
        OwnedList<TRestItem> rests;
        client->QRestaurants(false, rests);
        ASSERT_EQ(rests.size(), 2);
        EXPECT_EQ(rests.text(0), QString::fromUtf8("Центральный"));
        EXPECT_EQ(rests.item(0)->name, QString::fromUtf8("Центральный"));
    }
    // The logged reply is from the last pass, the Ansi one, and it keeps its code-page
    // declaration.
    EXPECT_TRUE(readFile(QStringLiteral("LogXMLS/Get_QRestaurants.Xml")).contains("windows-1251"));
}

TEST_F(References, RestaurantsAtTheMiddleServer)
{
    // A second simulator with a single restaurant stands in for the middle server; the main
    // simulator must see no request.
    vx7sim::Server middle(vx7sim::DemoState(now()));
    middle.start();
    middle.withState([](vx7sim::State& s) { s.restaurants.resize(1); });
    shared.VXMidServerAddress = middle.address();
    OwnedList<TRestItem> rests;
    client->QRestaurants(true, rests);
    EXPECT_EQ(rests.size(), 1);
    EXPECT_EQ(middle.received().size(), 1u);
    EXPECT_TRUE(sim->received().empty());
}

TEST_F(References, StationLoginRights)
{
    // The stale entry shows that a successful login replaces the list.
    QStringList rights{QStringLiteral("stale")};
    EXPECT_TRUE(client->QStationLogin(1001, QStringLiteral("1"), rights));
    EXPECT_EQ(rights, (QStringList{"920", "480", "100"}));
    shared.Rights = rights;
    // With these three codes, both HasStatusRight and HasPaymentRight hold.
    EXPECT_TRUE(shared.HasStatusRight());
    EXPECT_TRUE(shared.HasPaymentRight());

    try {
        client->QStationLogin(1001, QStringLiteral("wrong"), rights);
        FAIL() << "wrong password accepted";
    } catch (const StationError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Wrong password"));
    }
    EXPECT_EQ(rights.size(), 3);   // a refused login changes nothing

    // The password goes as UTF-8 text and cannot reach other parameters or the XML.
    const QString tricky = QString::fromUtf8("Пароль\" WaiterID=\"1001 @WaiterID <&>");
    sim->withState([&](vx7sim::State& s) {
        // findEmployee gives a const pointer, hence the cast inside withState to set the password.
        const_cast<vx7sim::Employee*>(s.findEmployee(1002))->password = tricky;
    });
    EXPECT_TRUE(client->QStationLogin(1002, tricky, rights));
    EXPECT_EQ(rights, QStringList{"920"});
    // The password arrives byte for byte, and the WaiterID stays the one passed in.
    vx7sim::Request q = lastRequest(QStringLiteral("QStationLogin"));
    EXPECT_EQ(q.param("password"), tricky);
    EXPECT_EQ(q.param("WaiterID"), QStringLiteral("1002"));
    // The request log keeps everything but the password.
    QByteArray logged = readFile(QStringLiteral("LogXMLS/Set_QStationLogin.xml"));
    // The logged request masks the password with asterisks and leaves the other attributes
    // readable.
    EXPECT_TRUE(logged.contains("password=\"********\"")) << logged.constData();
    EXPECT_TRUE(logged.contains("WaiterID=\"1002\""));
    EXPECT_FALSE(logged.contains(QString::fromUtf8("Пароль").toUtf8()));

    // OpRights missing: empty rights; an oper without ID gives "0".
    sim->setFault(Canned("QStationLogin", "<VX7QueryResult ErrorText=\"\"><OpRights><oper ID=\"920\"/><oper/><x ID=\"7\"/></OpRights></VX7QueryResult>"));
    client->QStationLogin(1001, QStringLiteral("1"), rights);
    EXPECT_EQ(rights, (QStringList{"920", "0"}));
    sim->setFault(Canned("QStationLogin", "<VX7QueryResult ErrorText=\"\"/>"));
    client->QStationLogin(1001, QStringLiteral("1"), rights);
    // A reply with no OpRights element clears the list.
    EXPECT_TRUE(rights.isEmpty());
}

TEST_F(References, OrderActionsChangeTheCashServer)
{
    // Employee 2003 becomes the forwarder; the unknown employee 9999 is refused with a
    // StationError.
    EXPECT_TRUE(client->QSetForwarder(2003, 137, 1371));
    EXPECT_EQ(order(137, 1371).forwarder, 2003);
    EXPECT_THROW(client->QSetForwarder(9999, 137, 1371), StationError);

    EXPECT_FALSE(order(138, 1381).paid);
    // true sends QPayAndBill and adds a bill; false sends QPayAndReceipt and adds a receipt.
    EXPECT_TRUE(client->QPayAndBill(138, 1381, 1001, true));
    EXPECT_EQ(lastRequest(QStringLiteral("QPayAndBill")).param("Employee"), QStringLiteral("1001"));
    EXPECT_TRUE(client->QPayAndBill(139, 1391, 1003, false));
    EXPECT_EQ(lastRequest(QStringLiteral("QPayAndReceipt")).param("Employee"), QStringLiteral("1003"));
    auto paid = order(138, 1381);
    EXPECT_TRUE(paid.paid);
    EXPECT_EQ(paid.bills, 1);
    EXPECT_EQ(order(139, 1391).receipts, 1);
    // The cash server's rules: no second payment, an employee with the payment right.
    struct Refusal {
        qint32 visit, ident;
        qint32 employee;
        const char* error;
    };
    // Each refusal must come back with exactly this message; ADD_FAILURE is used instead of FAIL
    // so the loop goes on to the next case.
    const Refusal refusals[] = {
        {138, 1381, 1001, "Order 138/1381 is already paid"},
        {137, 1371, 1002, "Employee 1002 has no right to take payments"},
        {137, 1371, 0, "An employee is required"},
    };
    for (const Refusal& r : refusals) {
        try {
            client->QPayAndBill(r.visit, r.ident, r.employee, false);
            ADD_FAILURE() << r.error;
        } catch (const StationError& e) {
            EXPECT_EQ(e.message(), QString::fromLatin1(r.error));
        }
    }
    // The refused second payment of 138/1381 added no receipt.
    EXPECT_EQ(order(138, 1381).receipts, 0);

    // The kitchen print is counted and also marks the order as started.
    EXPECT_TRUE(client->QServPrint(137, 1371));
    EXPECT_EQ(order(137, 1371).kitchenPrints, 1);
    EXPECT_TRUE(order(137, 1371).started);

    // An empty address goes to the default server; void reason 2 is stored on the order.
    EXPECT_TRUE(client->QVoidOrder(2, 138, 1381, {}, 1001));
    EXPECT_TRUE(order(138, 1381).voided);
    EXPECT_EQ(order(138, 1381).voidReason, 2);
    // The unknown reason 77 is refused even with the server address given explicitly.
    EXPECT_THROW(client->QVoidOrder(77, 137, 1371, shared.VXServerAddress, 1001), StationError);
    // A voided order takes no further change; a void needs an employee with the right.
    EXPECT_THROW(client->QVoidOrder(2, 138, 1381, {}, 1001), StationError);
    QString statusError;
    // QSetStatus both throws and fills statusError with the server's text.
    EXPECT_THROW(client->QSetStatus(3, 138, 1381, {}, {}, statusError), StationError);
    EXPECT_EQ(statusError, QStringLiteral("Order 138/1381 is voided"));
    // Employee 2001, a forwarder, may not void orders.
    EXPECT_THROW(client->QVoidOrder(2, 137, 1371, {}, 2001), StationError);
    EXPECT_THROW(client->QCancelOrder(137, 1371), StationError);   // no open edit

    // State 0 makes the order list report the restaurant state as false.
    EXPECT_TRUE(client->QChangeRestState(0, shared.VXServerAddress));
    std::vector<TVX7OrderItem> items;
    TVx7Res res;
    bool state = true;
    client->DeliveryGetOrderList({}, {}, items, res, {}, state);
    EXPECT_FALSE(state);
    // The voided order 138 no longer appears in the delivery list.
    EXPECT_TRUE(std::none_of(items.begin(), items.end(), [](const TVX7OrderItem& i) { return i.visit == 138; }));
}

TEST_F(References, InvoiceHolderLines)
{
    // The wait time has no seconds, and the request is expected to carry ":00" for them.
    const QDateTime wait(QDate(2026, 12, 12), QTime(20, 15));
    struct Case {
        const char* name;
        QStringList holder;
        bool sent;
        QString fragment;
    };
    const Case cases[] = {
        {"declaration line removed", {"<?xml version=\"1.0\" encoding=\"windows-1251\"?>", QString::fromUtf8("<Holder><F_Name>Ольга</F_Name></Holder>")},
         true, QString::fromUtf8("<HolderXML><Holder><F_Name>Ольга</F_Name></Holder></HolderXML>")},
        {"declared UTF-8 is not converted twice", {"<?xml version=\"1.0\" encoding=\"utf-8\"?>", QString::fromUtf8("<Holder><F_Name>Ян</F_Name></Holder>")},
         true, QString::fromUtf8("<HolderXML><Holder><F_Name>Ян</F_Name></Holder></HolderXML>")},
        {"only a declaration: nothing sent", {"<?xml version=\"1.0\"?>"}, false, {}},
        {"empty holder", {}, true, QStringLiteral("<HolderXML/>")},
    };
    for (const Case& c : cases) {
        sim->clearReceived();
        // Each case passes a mutable copy of its lines, so the constant case table is never
        // touched.
        QStringList lines = c.holder;
        // The two flags after the wait time are sent as print "True" and preview "False", as
        // checked below.
        EXPECT_EQ(client->QPrintInvoice(QString::fromUtf8("Лада"), 133, 1331, wait, true, false, lines), c.sent) << c.name;
        auto got = sim->received(QStringLiteral("QPrintInvoice"));
        ASSERT_EQ(got.size(), c.sent ? 1u : 0u) << c.name;
        if (!c.sent)
            continue;
        EXPECT_EQ(QString::fromUtf8(got[0].request.fragment), c.fragment) << c.name;
        EXPECT_EQ(got[0].request.param("CarInfo"), QString::fromUtf8("Лада"));
        EXPECT_EQ(got[0].request.param("waitdeliverytime"), QStringLiteral("2026-12-12T20:15:00"));
        EXPECT_EQ(got[0].request.param("print"), QStringLiteral("True"));
        EXPECT_EQ(got[0].request.param("preview"), QStringLiteral("False"));
    }
    // Three of the four cases sent a request, so the order counts three invoice prints; the
    // declaration-only case added none.
    EXPECT_EQ(order(133, 1331).invoicePrints, 3);
}

TEST_F(References, Vx7callPrintsTheReaderResultAsJson)
{
    // Runs vx7call as a separate process against this simulator and program directory, waits up to
    // 20 seconds, and parses its standard output as JSON.
    auto run = [this](const QStringList& args, int& code, QByteArray& err) {
        QProcess p;
        p.start(QStringLiteral(VX7CALL),
                QStringList{"--address", sim->address(), "--program-dir", programDir()} + args);
        EXPECT_TRUE(p.waitForFinished(20'000));
        code = p.exitCode();
        err = p.readAllStandardError();
        return QJsonDocument::fromJson(p.readAllStandardOutput());
    };
    int code = -1;
    QByteArray err;
    QJsonDocument order = run({"GetOrder", "VisitNo=101", "VXIdent=1011"}, code, err);
    EXPECT_EQ(code, 0) << err.constData();
    EXPECT_EQ(order.object().value("orderIdent").toInt(), 1011);
    // The order sum comes through as a string, not a number.
    EXPECT_EQ(order.object().value("orderSum").toString(), QStringLiteral("223000"));
    QJsonArray lines = order.object().value("lines").toArray();
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines[0].toObject().value("isCombo").toBool());

    QJsonDocument list = run({"DeliveryGetOrderList"}, code, err);
    EXPECT_EQ(code, 0);
    // The demo state holds 38 orders in the delivery list.
    EXPECT_EQ(list.object().value("items").toArray().size(), 38);

    QJsonDocument rights = run({"QStationLogin", "WaiterID=1001", "password=1"}, code, err);
    EXPECT_EQ(rights.object().value("rights").toArray().first().toString(), QStringLiteral("920"));

    run({"QStationLogin", "WaiterID=1001", "password=9"}, code, err);
    // A refused call makes the tool exit with code 1 and print the server's error text on standard
    // error.
    EXPECT_EQ(code, 1);
    EXPECT_EQ(err.trimmed(), "Wrong password");
    // The tool writes the same reply log into the program directory that the client writes.
    EXPECT_TRUE(QFile::exists(programDir() + QStringLiteral("LogXMLS/Get_QStationLogin.Xml")));
}

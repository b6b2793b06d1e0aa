// The order requests and the order model against the simulator: the order list, one order,
// its lines, the editing round trip, the delivery block.

#include "cashfixture.h"

#include "core/errors.h"

#include <httplib.h>

#include <functional>

using namespace vx7;
using vx7sim::Item;
using vx7sim::Session;

namespace {

// Prices are in hundredths and quantities in thousandths: dish("Shashlik", 25000, 1500) becomes a
// line with price 250, quantity 1.5 and sum 375. The fifth value is 1.
Item dish(const char* name, qint64 price, qint32 quantity, std::vector<Item> children = {})
{
    return Item{QStringLiteral("Dish"), QString::fromUtf8(name), price, quantity, 1, std::move(children)};
}
// Modifiers have quantity 0 and take their count instead: ("Sour cream", 3000, 2) becomes price
// 30, quantity 2, sum 60.
Item modifier(const char* name, qint64 price, qint32 count)
{
    return Item{QStringLiteral("Modifier"), QString::fromUtf8(name), price, 0, count, {}};
}
// A combo always has quantity 1000, that is one piece.
Item combo(const char* name, qint64 price, std::vector<Item> components)
{
    return Item{QStringLiteral("Combo"), QString::fromUtf8(name), price, 1000, 1, std::move(components)};
}

// An order without sessions, created at 12:00, whose name ends in its ident.
vx7sim::Order testOrder(qint32 visit, qint32 ident)
{
    vx7sim::Order o;
    o.visit = visit;
    o.ident = ident;
    o.createTime = QDateTime(QDate(2026, 12, 12), QTime(12, 0));
    o.orderName = QString::fromUtf8("Заказ ") + QString::number(ident);
    return o;
}

}  // namespace

using Orders = CashFixture;

TEST_F(Orders, OrderListMatchesTheDemoOrders)
{
    std::vector<TVX7OrderItem> items(3);   // previous contents are dropped
    // Every field is preset to a wrong value so the test sees that each is overwritten.
    TVx7Res res{false, 7, QStringLiteral("old")};
    bool restState = false;
    ASSERT_TRUE(client->DeliveryGetOrderList(QStringLiteral("21"), QStringLiteral("31"), items, res, {}, restState));
    EXPECT_TRUE(res.success);
    EXPECT_EQ(res.code, 0);
    EXPECT_TRUE(res.errorText.isEmpty());
    EXPECT_TRUE(restState);
    ASSERT_EQ(items.size(), 38u);   // 40 demo orders, two of them voided
    const TVX7OrderItem& first = items[0];
    EXPECT_EQ(ComposeOrderID(first.visit, first.orderIdent), 100001001);
    EXPECT_EQ(first.version, 3);
    EXPECT_TRUE(first.started);
    EXPECT_TRUE(first.paid);
    EXPECT_TRUE(first.ready);
    EXPECT_EQ(first.client, 11);
    EXPECT_EQ(first.address, 111);
    EXPECT_DOUBLE_EQ(first.orderSum, 1035.0);   // what the guest pays: 1150.00 less the discount 115.00
    EXPECT_EQ(first.deliveryState, 5);
    EXPECT_EQ(first.externalIdent, 21);
    EXPECT_EQ(first.mainWaiterIdent, 1002);
    EXPECT_EQ(first.mainWaiterName, QStringLiteral("Maria Ivanova"));
    EXPECT_EQ(first.orderName, QStringLiteral("1001"));
    EXPECT_FALSE(first.empty);
    // Demo times are relative to now(): this order was created six days before it.
    EXPECT_EQ(first.createTime, QDateTime(now().date().addDays(-6), QTime(11, 17)));
    EXPECT_EQ(first.forwarderSendTime, QDateTime(now().date().addDays(-6), QTime(11, 49)));
    // The two arguments reach the request as ExtSource and NotExtSource.
    EXPECT_EQ(lastRequest(QStringLiteral("DeliveryGetOrderList")).param("ExtSource"), QStringLiteral("21"));
    EXPECT_EQ(lastRequest(QStringLiteral("DeliveryGetOrderList")).param("NotExtSource"), QStringLiteral("31"));
}

TEST_F(Orders, OrderListSumsAreTruncatedHundredthsAndStartTimeReplacesCreateTime)
{
    // Replaces the demo orders with two made-up ones.
    sim->withState([](vx7sim::State& s) {
        s.orders.clear();
        auto o = testOrder(12, 345);
        // The list reads the sum as hundredths with the fraction dropped: "1234.9" gives 1234 and
        // so 12.34, and "-99,99" gives -99 and so -0.99.
        o.orderSumText = QStringLiteral("1234.9");
        // A start time replaces the creation time in the list (12:40 rather than 12:00); the
        // second order has none and keeps 12:00.
        o.block.startTime = QDateTime(QDate(2026, 12, 12), QTime(12, 40));
        s.orders.push_back(o);
        auto p = testOrder(12, 346);
        p.orderSumText = QStringLiteral("-99,99");
        s.orders.push_back(p);
        // A closed restaurant must turn the true passed in into false.
        s.restaurantState = false;
    });
    std::vector<TVX7OrderItem> items;
    TVx7Res res;
    bool restState = true;
    client->DeliveryGetOrderList(QStringLiteral("21"), QStringLiteral("31"), items, res, {}, restState);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_DOUBLE_EQ(items[0].orderSum, 12.34);
    EXPECT_EQ(items[0].createTime, QDateTime(QDate(2026, 12, 12), QTime(12, 40)));
    EXPECT_EQ(items[0].orderName, QString::fromUtf8("Заказ 345"));
    // testOrder gives no sessions, so the order counts as empty.
    EXPECT_TRUE(items[0].empty);
    EXPECT_DOUBLE_EQ(items[1].orderSum, -0.99);
    EXPECT_EQ(items[1].createTime, QDateTime(QDate(2026, 12, 12), QTime(12, 0)));
    EXPECT_FALSE(restState);
}

TEST_F(Orders, OrderListEdgeAnswers)
{
    struct Case {
        const char* name;
        QByteArray answer;
        bool stateBefore;
        bool stateAfter;
        size_t items;
    };
    // The second case keeps false, since without ExtraInfo the state is left alone. The third case
    // has no Order elements and shows that a restaurantState of 2 reads as false.
    const Case cases[] = {
        {"visit 0 is skipped, ExtraInfo without state counts as 1",
         "<VX7QueryResult ErrorText=\"\"><Order visit=\"0\" orderIdent=\"5\"/><Order visit=\"3\" orderIdent=\"0\"/>"
         "<Order visit=\"3\" orderIdent=\"5\"/><ExtraInfo/></VX7QueryResult>", false, true, 1},
        {"no ExtraInfo leaves the state", "<VX7QueryResult ErrorText=\"\"><Order visit=\"3\" orderIdent=\"5\"/></VX7QueryResult>",
         false, false, 1},
        {"other elements are skipped", "<VX7QueryResult><X visit=\"3\" orderIdent=\"5\"/><ExtraInfo restaurantState=\"2\"/></VX7QueryResult>",
         true, false, 0},
    };
    for (const Case& c : cases) {
        sim->setFault(Canned("DeliveryGetOrderList", c.answer));
        // Two stale entries are dropped each time; only the answer's entries remain.
        std::vector<TVX7OrderItem> items(2);
        TVx7Res res;
        bool state = c.stateBefore;
        client->DeliveryGetOrderList({}, {}, items, res, {}, state);
        EXPECT_EQ(items.size(), c.items) << c.name;
        EXPECT_EQ(state, c.stateAfter) << c.name;
    }
}

TEST_F(Orders, OrderListErrorIsLeftInTheResultAndRaised)
{
    sim->setFault(vx7sim::Fault::error(QString::fromUtf8("Смена закрыта"), QStringLiteral("DeliveryGetOrderList")));
    std::vector<TVX7OrderItem> items(2);
    // success and code are preset so the test sees that the error resets them.
    TVx7Res res{true, 5, {}};
    bool state = true;
    EXPECT_THROW(client->DeliveryGetOrderList({}, {}, items, res, {}, state), StationError);
    EXPECT_FALSE(res.success);
    EXPECT_EQ(res.code, 0);
    EXPECT_EQ(res.errorText, QString::fromUtf8("Смена закрыта"));
    EXPECT_EQ(items.size(), 2u);   // a failed request changes nothing
}

TEST_F(Orders, GetOrderReadsSumsCommentsSessionsAndDeliveryBlock)
{
    sim->withState([](vx7sim::State& s) {
        auto o = testOrder(12, 345);
        // GetOrder reads the sums as whole numbers, unlike the list's hundredths: sumToPay is 1234
        // - 234 = 1000.
        o.orderSumText = QStringLiteral("1234");
        o.discountSum = 234;
        o.paid = true;
        o.version = 9;
        o.cookMins = 40;
        o.persistentComment = QString::fromUtf8("Домофон 12");
        o.nonPersistentComment = QStringLiteral("ring twice");
        o.orderType = 2;
        o.orderCategory = 4;
        o.block.zoneID = 3;
        o.block.zoneName = QString::fromUtf8("Восток");
        o.block.deliveryTime = QDateTime(QDate(2026, 12, 12), QTime(13, 0));
        // A time of day stored on 1899-12-30 comes back unchanged.
        o.block.travelTime = QDateTime(QDate(1899, 12, 30), QTime(0, 30));
        Session first;
        first.remindTime = QDateTime(QDate(2026, 12, 12), QTime(12, 5));
        first.readyTime = QDateTime(QDate(2026, 12, 12), QTime(12, 35));
        // One dish of 1000 and one of 2000 thousandths give 1 + 2 = 3 pieces.
        first.items = {dish("Borscht", 25000, 1000)};
        Session second;
        second.printed = true;
        second.items = {dish("Kvass", 12000, 2000)};
        o.sessions = {first, second};
        s.orders.push_back(o);
    });
    auto o = client->GetOrder(12, 345);
    ASSERT_FALSE(o->failed) << o->errorText.toStdString();
    EXPECT_EQ(o->visit, 12);
    EXPECT_EQ(o->orderIdent, 345);
    EXPECT_EQ(o->orderSum, 1234);
    EXPECT_EQ(o->discountSum, 234);
    EXPECT_EQ(o->sumToPay, 1000);
    EXPECT_TRUE(o->paid);
    EXPECT_FALSE(o->cancelled);
    EXPECT_EQ(o->version, 9);
    EXPECT_EQ(o->cookMinutes, 40);
    EXPECT_EQ(o->persistentComment, QString::fromUtf8("Домофон 12"));
    EXPECT_EQ(o->nonPersistentComment, QStringLiteral("ring twice"));
    EXPECT_EQ(o->orderName, QString::fromUtf8("Заказ 345"));
    EXPECT_EQ(o->orderType, 2);
    EXPECT_EQ(o->orderCategory, 4);
    EXPECT_EQ(o->totalPieces, 3);
    EXPECT_TRUE(o->printed);   // the second session is printed
    EXPECT_EQ(o->remindTime, QDateTime(QDate(2026, 12, 12), QTime(12, 5)));
    EXPECT_EQ(o->readyTime, QDateTime(QDate(2026, 12, 12), QTime(12, 35)));
    EXPECT_EQ(o->zone, 3);
    EXPECT_EQ(o->zoneName, QString::fromUtf8("Восток"));
    EXPECT_EQ(o->deliveryTime, QDateTime(QDate(2026, 12, 12), QTime(13, 0)));
    EXPECT_EQ(o->travelTime, QDateTime(QDate(1899, 12, 30), QTime(0, 30)));
    EXPECT_TRUE(o->lines.empty());   // lines only by BuildOrderLines
    EXPECT_TRUE(o->answerText.contains("orderIdent=\"345\""));

    // IsOrderPrinted asks the simulator each time: clearing printed on the only printed session
    // makes it false, and QServPrint sets it again.
    EXPECT_TRUE(client->IsOrderPrinted(12, 345));
    sim->withState([](vx7sim::State& s) { s.findOrder(12, 345)->sessions[1].printed = false; });
    EXPECT_FALSE(client->IsOrderPrinted(12, 345));
    client->QServPrint(12, 345);
    EXPECT_TRUE(client->IsOrderPrinted(12, 345));
}

TEST_F(Orders, AnswersDeclaringUtf8InAnyLetterCaseAreReadAsUtf8)
{
    // Every answer from here on uses this encoding.
    sim->setEncoding(vx7sim::Encoding::Utf8Upper);
    sim->withState([](vx7sim::State& s) {
        auto o = testOrder(12, 345);
        o.persistentComment = QString::fromUtf8("Домофон 12");
        s.orders.push_back(o);
        s.restaurants[0].name = QString::fromUtf8("Ресторан Восток");
    });
    std::vector<TVX7OrderItem> items;
    TVx7Res res;
    bool restState = true;
    client->DeliveryGetOrderList({}, {}, items, res, {}, restState);
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(items.back().orderName, QString::fromUtf8("Заказ 345"));
    auto o = client->GetOrder(12, 345);
    EXPECT_EQ(o->persistentComment, QString::fromUtf8("Домофон 12"));
    // The comment appears exactly once in the stored answer's lines decoded with the client's code
    // page.
    EXPECT_EQ(o->answerLines(client->codePage()).join(QLatin1Char('\n')).count(QString::fromUtf8("Домофон")), 1);
    OwnedList<TRestItem> rests;
    client->QRestaurants(false, rests);
    ASSERT_FALSE(rests.isEmpty());
    EXPECT_EQ(rests.item(0)->name, QString::fromUtf8("Ресторан Восток"));
    // The readers' test on its own, every letter case.
    for (const char* declared : {"utf-8", "UTF-8", "Utf-8", "uTf-8"})
        EXPECT_TRUE(ReaderUtf8(QByteArray("<?xml version=\"1.0\" encoding=\"") + declared + "\"?>")) << declared;
    // A declaration of another encoding is not read as UTF-8.
    EXPECT_FALSE(ReaderUtf8("<?xml version=\"1.0\" encoding=\"windows-1251\"?>"));
}

TEST_F(Orders, SumsWithADecimalPointAndBlanksAroundIntegers)
{
    struct Case {
        const char* orderSum;
        const char* discountSum;
        qint64 sum, discount;
    };
    // A fraction after a point or a comma is dropped, not rounded (234.9 gives 234, 200,50 gives
    // 200). Blanks and tabs around the number are ignored, and empty or non-numeric text gives 0.
    const Case cases[] = {
        {"1234", "234", 1234, 234},
        {"1234.5", "234.9", 1234, 234},
        {"1234,00", "200,50", 1234, 200},
        {" 1234 ", "\t234 ", 1234, 234},
        {"", "x", 0, 0},
    };
    for (const Case& c : cases) {
        // Blanks on either side of visit, ident and version check the integer readers too.
        QByteArray answer = QByteArray("<VX7QueryResult ErrorText=\"\"><Order visit=\" 12\" orderIdent=\"345 \" orderSum=\"")
            + c.orderSum + "\" discountSum=\"" + c.discountSum + "\" version=\" 4 \"/></VX7QueryResult>";
        auto o = ParseOrder(answer, client->codePage());
        ASSERT_FALSE(o->failed) << c.orderSum;
        EXPECT_EQ(o->visit, 12) << c.orderSum;
        EXPECT_EQ(o->orderIdent, 345) << c.orderSum;
        EXPECT_EQ(o->version, 4) << c.orderSum;
        EXPECT_EQ(o->orderSum, c.sum) << c.orderSum;
        EXPECT_EQ(o->discountSum, c.discount) << c.discountSum;
        EXPECT_EQ(o->sumToPay, c.sum - c.discount) << c.orderSum;
    }
    pugi::xml_document doc;
    // AttrInt trims blanks before the sign; AttrInt64 reads a value beyond 32 bits that ends in a
    // tab.
    doc.load_string("<a i=\" -7 \" id=\" 123456789012\t\"/>");
    EXPECT_EQ(AttrInt(doc.child("a"), "i"), -7);
    EXPECT_EQ(AttrInt64(doc.child("a"), "id"), 123456789012LL);
}

TEST_F(Orders, ParseOrderReportsMissingElementsWithoutRaising)
{
    CodePage cp;
    struct Case {
        QByteArray answer;
        QString error;
    };
    // A VX7QueryResult nested inside another element counts as missing, so only the document's top
    // element is looked at. An error text in an answer declared UTF-8 is decoded into errorText.
    const Case cases[] = {
        {"", QStringLiteral("Tag VX7QueryResult not exist")},
        {"<A><VX7QueryResult/></A>", QStringLiteral("Tag VX7QueryResult not exist")},
        {"<VX7QueryResult ErrorText=\"\"/>", QStringLiteral("Tag Order not exist")},
        {"<?xml version=\"1.0\" encoding=\"utf-8\"?><VX7QueryResult ErrorText=\"\xD0\x9D\xD0\xB5\xD1\x82\"/>",
         QString::fromUtf8("Нет")},
    };
    for (const Case& c : cases) {
        auto o = ParseOrder(c.answer, cp);
        EXPECT_TRUE(o->failed);
        EXPECT_EQ(o->errorText, c.error);
        // The answer text is kept byte for byte even when reading fails.
        EXPECT_EQ(o->answerText, c.answer);
    }
}

TEST_F(Orders, OrderLinesOfDishesModifiersAndCombos)
{
    sim->withState([](vx7sim::State& s) {
        auto o = testOrder(12, 345);
        Session a;
        a.items = {dish("Pelmeni", 28000, 1000, {modifier("Sour cream", 3000, 2), modifier("Dill", 0, 1)}),
                   combo("Lunch", 50000, {dish("Soup", 0, 1000, {modifier("No salt", 0, 1)}), dish("Bread", 0, 2000)})};
        Session b;
        b.items = {dish("Shashlik", 25000, 1500)};
        o.sessions = {a, b};
        s.orders.push_back(o);
    });
    auto o = client->GetOrder(12, 345);
    client->BuildOrderLines(*o);
    struct Line {
        int number;
        const char* display;
        double price, quantity, sum;
        bool modifier, combo, comboDish;
        int parent;
    };
    // A combo dish is indented two spaces and a modifier four, wherever it sits. parent holds the
    // line number of the owning dish or combo. Each line's sum is its price times its quantity,
    // for example 30 × 2 = 60.
    const Line expected[] = {
        {1, "Pelmeni", 280, 1, 280, false, false, false, -1},
        {2, "    Sour cream", 30, 2, 60, true, false, false, 1},
        {3, "    Dill", 0, 1, 0, true, false, false, 1},
        {4, "Lunch", 500, 1, 500, false, true, false, -1},
        {5, "  Soup", 0, 1, 0, false, false, true, 4},
        {6, "    No salt", 0, 1, 0, true, false, false, 5},
        {7, "  Bread", 0, 2, 0, false, false, true, 4},
        {8, "Shashlik", 250, 1.5, 375, false, false, false, -1},
    };
    ASSERT_EQ(o->lines.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const TVX7OD& l = o->lines[i];
        const Line& e = expected[i];
        SCOPED_TRACE(e.display);
        EXPECT_EQ(l.lineNumber, e.number);
        EXPECT_EQ(l.displayName, QString::fromUtf8(e.display));
        // The name is the display name without its indentation.
        EXPECT_EQ(l.name, QString::fromUtf8(e.display).trimmed());
        EXPECT_DOUBLE_EQ(l.price, e.price);
        EXPECT_DOUBLE_EQ(l.quantity, e.quantity);
        EXPECT_DOUBLE_EQ(l.sum, e.sum);
        EXPECT_EQ(l.isModifier, e.modifier);
        EXPECT_EQ(l.isCombo, e.combo);
        EXPECT_EQ(l.isComboDish, e.comboDish);
        EXPECT_EQ(l.parent, e.parent);
    }
    // A modifier's amount equals its sum: 30 × 2.
    EXPECT_DOUBLE_EQ(o->lines[1].amount, 60.0);
    // Built again from the same text (as from the stored answer): the same lines, not appended.
    client->BuildOrderLines(*o);
    EXPECT_EQ(o->lines.size(), std::size(expected));
    // An answer with an error builds no lines.
    TVX7Order failed;
    // A non-empty ErrorText means no lines are built, even though the order holds a dish.
    failed.answerText = "<VX7QueryResult ErrorText=\"x\"><Order><Session><Dish name=\"a\"/></Session></Order></VX7QueryResult>";
    client->BuildOrderLines(failed);
    EXPECT_TRUE(failed.lines.empty());
}

TEST_F(Orders, EditRoundTripConfirmedOrCancelled)
{
    // These shared settings reach the request as dlvorder, vx7table and vx7category.
    shared.inDLVExtSource = 21;
    shared.stvx7table = QStringLiteral("7");
    shared.invx7category = 2;
    const QDateTime cook(QDate(2026, 12, 12), QTime(0, 25));
    const QDateTime send(QDate(2026, 12, 12), QTime(19, 5));
    auto before = order(101, 1011);
    ASSERT_EQ(before.sessions.size(), 2u);

    // Cancelled: the cash server keeps the order as it was.
    auto edited = client->DeliveryEditOrder(101, 1011, 1001, 1, 101, 1, 1, 21, 2, 2, cook, send);
    ASSERT_FALSE(edited->failed);
    // The simulator's edit took one piece away from the order it returned.
    EXPECT_EQ(edited->totalPieces, before.totalPieces() - 1);
    vx7sim::Request q = lastRequest(QStringLiteral("DeliveryEditOrder"));
    // Both times go out as ISO date and time with seconds; the cook time keeps its date.
    EXPECT_EQ(q.param("SendExp"), QStringLiteral("2026-12-12T19:05:00"));
    EXPECT_EQ(q.param("MinCookTime"), QStringLiteral("2026-12-12T00:25:00"));
    EXPECT_EQ(q.param("personalid"), QStringLiteral("1001"));
    EXPECT_EQ(q.param("vx7table"), QStringLiteral("7"));
    EXPECT_EQ(q.param("vx7category"), QStringLiteral("2"));
    EXPECT_EQ(q.param("dlvorder"), QStringLiteral("21"));
    EXPECT_EQ(q.param("AddressID"), QStringLiteral("21"));
    EXPECT_EQ(q.param("ClientID"), QStringLiteral("2"));
    // After the cancellation the simulator's order has both its pieces and its version as before.
    EXPECT_TRUE(client->QCancelOrder(101, 1011));
    EXPECT_EQ(order(101, 1011).totalPieces(), before.totalPieces());
    EXPECT_EQ(order(101, 1011).version, before.version);

    // Confirmed: the edited order replaces it; the holder loses its declaration line.
    edited = client->DeliveryEditOrder(101, 1011, 1001, 1, 101, 1, 1, 21, 2, 2, cook, send);
    // The holder comes with a declaration line and CRLF. Only the element is sent, wrapped in a
    // Holder element, as UTF-8.
    const QString holder = QString::fromUtf8("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<Holder name=\"Ольга\"/>");
    EXPECT_TRUE(client->QConfirmOrder(101, 1011, 2, false, 21, true, 101, holder, 21, 2, cook, send));
    vx7sim::Request c = lastRequest(QStringLiteral("QConfirmOrder"));
    EXPECT_EQ(c.fragment, QString::fromUtf8("<Holder><Holder name=\"Ольга\"/></Holder>").toUtf8());
    // The fourth argument (false) is needClose and the sixth (true) is printImmediately; both go
    // out as True or False.
    EXPECT_EQ(c.param("printImmediately"), QStringLiteral("True"));
    EXPECT_EQ(c.param("needClose"), QStringLiteral("False"));
    auto after = order(101, 1011);
    EXPECT_EQ(after.totalPieces(), before.totalPieces() - 1);
    // Confirming stores the edited order and raises its version by one.
    EXPECT_EQ(after.version, before.version + 1);
    auto reread = client->GetOrder(101, 1011);
    EXPECT_EQ(reread->orderSum, after.orderSum());
}

// The simulator's editor as the cash station's: what the next edit removes is set over its
// control interface; emptying the order needs a closing confirmation and a second one after it.
TEST_F(Orders, EditSessionRemovesThePlannedDishesAndKeepsTheCashServerRules)
{
    const QDateTime cook(QDate(2026, 12, 12), QTime(0, 25));
    const QDateTime send(QDate(2026, 12, 12), QTime(19, 5));
    // The control client talks to the simulator's host, the part of its address before the colon,
    // and its port.
    httplib::Client control(sim->address().section(QLatin1Char(':'), 0, 0).toStdString(), sim->port());
    const auto planned = control.Post("/control/edit?visit=137&ident=1371&remove=all", "", "text/plain");
    ASSERT_TRUE(planned);
    EXPECT_EQ(planned->status, 200);
    // An order the simulator does not have answers 404, and a remove value it cannot read answers
    // 400.
    EXPECT_EQ(control.Post("/control/edit?visit=137&ident=999&remove=1", "", "text/plain")->status, 404);
    EXPECT_EQ(control.Post("/control/edit?visit=137&ident=1371&remove=x", "", "text/plain")->status, 400);

    // With everything planned for removal, the edited order has no pieces left.
    auto edited = client->DeliveryEditOrder(137, 1371, 1001, 0, 137, 1, 1, 141, 14, 2, cook, send);
    EXPECT_EQ(edited->totalPieces, 0);
    EXPECT_GT(order(137, 1371).totalPieces(), 0) << "the edit is not the order until it is confirmed";
    EXPECT_THROW(client->DeliveryEditOrder(137, 1371, 1001, 0, 137, 1, 1, 141, 14, 2, cook, send), StationError)
        << "an order open in an edit";
    // needClose is true here: this first confirmation marks the order cancelled.
    client->QConfirmOrder(137, 1371, 2, true, 21, false, 137, {}, 141, 14, cook, send);
    EXPECT_TRUE(order(137, 1371).cancelled);
    client->QConfirmOrder(137, 1371, 2, false, 21, false, 137, {}, 141, 14, cook, send);
    EXPECT_THROW(client->QConfirmOrder(137, 1371, 2, false, 21, false, 137, {}, 141, 14, cook, send), StationError)
        << "the edit is closed";
    // The plan was used up: the next edit removes the last dish only.
    sim->withState([](vx7sim::State& s) { s.findOrder(137, 1371)->sessions = s.findOrder(102, 1021)->sessions; });
    const qint32 pieces = order(137, 1371).totalPieces();
    EXPECT_LT(client->DeliveryEditOrder(137, 1371, 1001, 0, 137, 1, 1, 141, 14, 2, cook, send)->totalPieces, pieces);
    // Cancelling closes the edit so that it does not disturb the requests below.
    client->QCancelOrder(137, 1371);

    // What a cash server refuses.
    sim->withState([](vx7sim::State& s) {
        s.findOrder(102, 1021)->voided = true;
        s.findOrder(103, 1031)->paid = true;
    });
    // Each request must raise a StationError whose message contains the given text; a request that
    // goes through is reported as a failure.
    const struct {
        const char* what;
        std::function<void()> request;
        const char* error;
    } refused[] = {
        {"edit of a voided order",
            [&] { client->DeliveryEditOrder(102, 1021, 1001, 1, 102, 1, 1, 0, 0, 2, cook, send); }, "is voided"},
        {"edit of a paid order without a reason",
            [&] { client->DeliveryEditOrder(103, 1031, 1001, 0, 103, 1, 1, 0, 0, 2, cook, send); },
            "reason of refusal is required"},
        {"confirmation without an edit",
            [&] { client->QConfirmOrder(104, 1041, 2, false, 21, false, 104, {}, 0, 0, cook, send); },
            "not being edited"},
        {"cancellation without an edit", [&] { client->QCancelOrder(104, 1041); }, "not being edited"},
        {"void without an employee", [&] { client->QVoidOrder(1, 104, 1041, {}, 0); }, "employee is required"},
        {"payment without an employee", [&] { client->QPayAndBill(104, 1041, 0, true); }, "employee is required"},
    };
    for (const auto& r : refused) {
        try {
            r.request();
            ADD_FAILURE() << r.what << " was accepted";
        } catch (const StationError& e) {
            EXPECT_TRUE(e.message().contains(QString::fromLatin1(r.error))) << r.what << ": " << e.message().toStdString();
        }
    }
    // The paid order is edited with a reason.
    EXPECT_FALSE(client->DeliveryEditOrder(103, 1031, 1001, 2, 103, 1, 1, 0, 0, 2, cook, send)->failed);
    client->QCancelOrder(103, 1031);
}

TEST_F(Orders, EveryArgumentReachesItsOwnPlaceholder)
{
    // Distinct values for every argument, so that a swap of two shows.
    shared.inDLVExtSource = 21;
    shared.stvx7table = QStringLiteral("7");
    shared.invx7category = 2;
    const QDateTime cook(QDate(2026, 12, 12), QTime(0, 25));
    const QDateTime send(QDate(2026, 12, 12), QTime(19, 5));
    // The address and client ids exceed 32 bits, so a narrowed id would show up in the parameters
    // below.
    ASSERT_FALSE(client->DeliveryEditOrder(101, 1011, 1001, 4, 555, 3, 6, 21000000007LL, 31000000009LL, 8, cook, send)
                     ->failed);
    const vx7sim::Request e = lastRequest(QStringLiteral("DeliveryEditOrder"));
    const std::pair<const char*, const char*> edit[] = {{"SendExp", "2026-12-12T19:05:00"},
        {"MinCookTime", "2026-12-12T00:25:00"}, {"VisitNo", "101"}, {"VXIdent", "1011"},
        {"ClientID", "31000000009"}, {"AddressID", "21000000007"}, {"dlvorder", "21"}, {"vx7table", "7"},
        {"restid", "3"}, {"vx7category", "2"}, {"personalid", "1001"}, {"ordertype", "8"}, {"CSInterface", "6"},
        {"DeleteReason", "4"}, {"ExtVisitNo", "555"}};
    for (const auto& [name, value] : edit)
        EXPECT_EQ(e.param(name), QString::fromLatin1(value)) << name;

    ASSERT_TRUE(client->QConfirmOrder(
        101, 1011, 8, false, 21, true, 555, QStringLiteral("<Holder/>"), 21000000007LL, 31000000009LL, cook, send));
    const vx7sim::Request c = lastRequest(QStringLiteral("QConfirmOrder"));
    const std::pair<const char*, const char*> confirm[] = {{"SendExp", "2026-12-12T19:05:00"},
        {"MinCookTime", "2026-12-12T00:25:00"}, {"VisitNo", "101"}, {"VXIdent", "1011"},
        {"ClientID", "31000000009"}, {"AddressID", "21000000007"}, {"ordertype", "8"},
        {"printImmediately", "True"}, {"dlvorder", "21"}, {"needClose", "False"}, {"ExtVisitNo", "555"}};
    for (const auto& [name, value] : confirm)
        EXPECT_EQ(c.param(name), QString::fromLatin1(value)) << name;
    // Confirming stores the client id in full on the simulator's order.
    EXPECT_EQ(order(101, 1011).clientID, 31000000009LL);

    // Arguments are the reason, visit, ident, an empty value and the employee; the list below
    // shows each reaching its own parameter.
    ASSERT_TRUE(client->QVoidOrder(3, 137, 1371, {}, 1003));
    const vx7sim::Request v = lastRequest(QStringLiteral("QVoidOrder"));
    const std::pair<const char*, const char*> voided[] = {
        {"Employee", "1003"}, {"visit", "137"}, {"ident", "1371"}, {"DeleteReason", "3"}};
    for (const auto& [name, value] : voided)
        EXPECT_EQ(v.param(name), QString::fromLatin1(value)) << name;
    // The reason is stored on the simulator's order.
    EXPECT_EQ(order(137, 1371).voidReason, 3);
}

TEST_F(Orders, DeliveryBlockWrittenOrStripped)
{
    // The template carries every attribute; only the meaningful ones stay.
    TDLVBlock block;
    // A block with only the zone and the forwarder's send time gives an element with just those
    // two attributes, with seconds kept in the time.
    block.zone = 3;
    block.forwarderSendTime = QDateTime(QDate(2026, 12, 12), QTime(19, 5, 7));
    EXPECT_EQ(client->BuildDLVBlock(block).toStdString(),
              "<DeliveryBlock zoneID=\"3\" forwarderSendTime=\"2026-12-12T19:05:07\"/>");

    TDLVBlock full;
    full.deliveryState = 4;
    full.zone = 2;
    full.zoneName = QString::fromUtf8("Север & юг");
    full.travelTime = QDateTime(QDate(1899, 12, 30), QTime(0, 30));
    full.deliveryTime = QDateTime(QDate(2026, 12, 12), QTime(20, 0));
    full.forwarderSendTime = QDateTime(QDate(2026, 12, 12), QTime(19, 0));
    full.forwarderReturnTime = QDateTime(QDate(2026, 12, 12), QTime(20, 30));
    full.realDeliveryTime = QDateTime(QDate(2026, 12, 12), QTime(20, 10));
    QByteArray xml = client->BuildDLVBlock(full);
    for (const char* attr : {"deliveryState=\"4\"", "zoneID=\"2\"", "travelTime=\"1899-12-30T00:30:00\"",
                             "deliveryTime=\"2026-12-12T20:00:00\"", "forwarderSendTime=\"2026-12-12T19:00:00\"",
                             "forwarderReturnTime=\"2026-12-12T20:30:00\"", "realDeliveryTime=\"2026-12-12T20:10:00\""})
        EXPECT_TRUE(xml.contains(attr)) << attr << " in " << xml.constData();
    // The ampersand in the zone name is escaped in the written block.
    EXPECT_TRUE(xml.contains(QString::fromUtf8("zoneName=\"Север &amp; юг\"").toUtf8())) << xml.constData();

    // Sent with a status change, the cash server takes the times.
    QString error = QStringLiteral("old");
    // The error text was preset, so success has to clear it.
    EXPECT_TRUE(client->QSetStatus(4, 132, 1321, xml, {}, error));
    EXPECT_TRUE(error.isEmpty());
    auto o = order(132, 1321);
    EXPECT_EQ(o.deliveryState, 4);
    EXPECT_EQ(o.block.forwarderReturnTime, full.forwarderReturnTime);
    EXPECT_EQ(o.block.zoneName, full.zoneName);

    // Without the template or its element: empty text, and QSetStatus sends an empty block.
    writeFile(QStringLiteral("VX7Query/DLVBlock.xml"), "<Other/>");
    EXPECT_TRUE(client->BuildDLVBlock(full).isEmpty());
    QFile::remove(programDir() + QStringLiteral("VX7Query/DLVBlock.xml"));
    EXPECT_TRUE(client->BuildDLVBlock(full).isEmpty());
    EXPECT_TRUE(client->QSetStatus(2, 137, 1371, {}, {}, error));
    EXPECT_EQ(lastRequest(QStringLiteral("QSetStatus")).fragment.toStdString(), "<DLVBlock/>");
    EXPECT_EQ(order(137, 1371).deliveryState, 2);
}

TEST_F(Orders, StatusChangeErrorGoesToTheOutTextAndIsRaised)
{
    QString error;
    try {
        client->QSetStatus(3, 999, 9991, {}, {}, error);
        FAIL() << "unknown order accepted";
    } catch (const StationError& e) {
        // The same message reaches both the exception and the out text.
        EXPECT_EQ(e.message(), QStringLiteral("Order 999/9991 not found"));
    }
    EXPECT_EQ(error, QStringLiteral("Order 999/9991 not found"));
}

// The demo's orders of today are placed just before the moment the demo starts, at any time of
// day: never on yesterday, never later than now, and due within today.
TEST(DemoState, TodaysOrdersStayWithinTodayAtAnyTimeOfDay)
{
    const QDate day(2026, 12, 13);
    // Times just after midnight and just before it are the edge cases for orders placed before
    // now.
    for (const QTime at : { QTime(0, 5), QTime(1, 30), QTime(9, 0), QTime(22, 45), QTime(23, 55) }) {
        SCOPED_TRACE(at.toString().toStdString());
        const QDateTime now(day, at);
        const vx7sim::State s = vx7sim::DemoState(now);
        int today = 0;
        for (const vx7sim::Order& o : s.orders) {
            // Only orders from visit 128 on are today's orders checked here, 12 of them.
            if (o.visit < 128)
                continue;
            ++today;
            EXPECT_EQ(o.createTime.date(), day) << o.visit;
            EXPECT_LE(o.createTime, now) << o.visit;
            EXPECT_EQ(o.block.deliveryTime.date(), day) << o.visit;
        }
        EXPECT_EQ(today, 12);
    }
    // In the day's working hours the orders lie exactly their minutes before now.
    const QDateTime nine(day, QTime(9, 0));
    for (const vx7sim::Order& o : vx7sim::DemoState(nine).orders) {
        // At 9:00 the order with visit 138 was created exactly five minutes before now.
        if (o.visit == 138) {
            EXPECT_EQ(o.createTime, nine.addSecs(-5 * 60));
        }
    }
}

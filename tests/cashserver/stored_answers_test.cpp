// The cash server's answers the demo and benchmark databases keep in FULL_DATA: each is the
// simulator's GetOrder answer for the order it describes, stored as the comparison thread stores
// it (text lines with CR LF ends), with sums that agree with the order's row and the dishes of its
// rows; the demo's current orders hold the dishes and sums the simulator's demo state holds.

#include "cashfixture.h"

#include "cashserver/vx7order.h"
#include "cashserver/vx7text.h"
#include "db/dbcreate.h"
#include "db/firebird.h"
#include "simstate.h"
#include "support/firebird_test.h"

#include <QFile>

#include <pugixml.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <vector>

namespace {

struct StoredOrder {
    qint32 visit = 0;
    qint32 ident = 0;
    double orderSumm = 0;   // ORDER_SUMM, currency units
    double summWcd = 0;     // SUMM_WCD
    QString full;           // FULL_DATA
};

std::vector<StoredOrder> storedOrders(fb::Connection& c, const QString& where = QString())
{
    std::vector<StoredOrder> rows;
    fb::Statement st(c, QStringLiteral("SELECT VX7VISIT, VX7IDENT, ORDER_SUMM, SUMM_WCD, FULL_DATA FROM DLV_ORDERS ")
                            + where + QStringLiteral(" ORDER BY ORDER_ID"));
    st.execute();
    while (st.fetch())
        rows.push_back({st.value(0).toInt(), st.value(1).toInt(), st.value(2).toDouble(), st.value(3).toDouble(),
                        st.value(4).toString()});
    c.commit();
    return rows;
}

// The bytes of a stored answer as the order-contents window hands them to the reader: UTF-8 when
// the answer says so, the station's code page otherwise.
QByteArray answerBytes(const QString& full, const CodePage& cp)
{
    return full.contains(QLatin1String("utf-8")) ? full.toUtf8() : cp.encode(full);
}

QDateTime timeAttr(pugi::xml_node n, const char* name)
{
    pugi::xml_attribute a = n.attribute(name);
    return a ? QDateTime::fromString(QString::fromUtf8(a.value()), QStringLiteral("yyyy-MM-ddTHH:mm:ss")) : QDateTime();
}

QString textAttr(pugi::xml_node n, const char* name)
{
    return QString::fromUtf8(n.attribute(name).value());
}

vx7sim::Item itemFrom(pugi::xml_node n)
{
    vx7sim::Item item;
    item.element = QString::fromUtf8(n.name());
    item.name = textAttr(n, "name");
    item.price = n.attribute("price").as_llong();
    if (item.isModifier())
        item.count = n.attribute("count").as_int();
    else
        item.quantity = n.attribute("quantity").as_int();
    for (pugi::xml_node c : n.children())
        item.children.push_back(itemFrom(c));
    return item;
}

// The simulator's order that a stored answer describes, read attribute by attribute as the
// simulator writes them (sums and pieces are the simulator's own, from the dishes).
vx7sim::Order orderFrom(pugi::xml_node e)
{
    vx7sim::Order o;
    o.visit = e.attribute("visit").as_int();
    o.ident = e.attribute("orderIdent").as_int();
    o.version = e.attribute("version").as_int();
    o.discountSum = e.attribute("discountSum").as_llong();
    o.paid = e.attribute("paid").as_int() == 1;
    o.cancelled = e.attribute("cancelled").as_int() == 1;
    o.persistentComment = textAttr(e, "persistentComment");
    o.nonPersistentComment = textAttr(e, "nonPersistentComment");
    o.cookMins = e.attribute("cookMins").as_int();
    o.orderName = textAttr(e, "orderName");
    o.deliveryState = e.attribute("deliveryState").as_int();
    o.orderType = e.child("OrderType").attribute("id").as_int();
    o.orderCategory = e.child("OrderCategory").attribute("id").as_int();
    pugi::xml_node b = e.child("DeliveryBlock");
    o.block.zoneID = b.attribute("zoneID").as_int();
    o.block.zoneName = textAttr(b, "zoneName");
    o.block.deliveryTime = timeAttr(b, "deliveryTime");
    o.block.travelTime = timeAttr(b, "travelTime");
    o.block.forwarderSendTime = timeAttr(b, "forwarderSendTime");
    o.block.forwarderReturnTime = timeAttr(b, "forwarderReturnTime");
    o.block.realDeliveryTime = timeAttr(b, "realDeliveryTime");
    o.forwarder = e.child("Forwarder").attribute("id").as_int();
    for (pugi::xml_node s : e.children("Session")) {
        vx7sim::Session session;
        session.printed = s.attribute("printed").as_int() == 1;
        session.remindTime = timeAttr(s, "remindTime");
        session.readyTime = timeAttr(s, "readyTime");
        for (pugi::xml_node i : s.children())
            session.items.push_back(itemFrom(i));
        o.sessions.push_back(session);
    }
    return o;
}

// What the comparison thread would store for the order a stored answer describes, had the
// simulator sent it: empty when the stored text holds no order.
QString simulatorsAnswerFor(const QString& full)
{
    pugi::xml_document doc;
    const QByteArray bytes = full.toUtf8();
    if (!doc.load_buffer(bytes.constData(), size_t(bytes.size())))
        return {};
    pugi::xml_node order = doc.child("VX7QueryResult").child("Order");
    if (!order)
        return {};
    vx7sim::State state;
    state.orders.push_back(orderFrom(order));
    vx7sim::Request q;
    q.name = QStringLiteral("GetOrder");
    q.params.insert(QStringLiteral("visitno"), QString::number(state.orders[0].visit));
    q.params.insert(QStringLiteral("vxident"), QString::number(state.orders[0].ident));
    QString text = QString::fromUtf8(vx7sim::Respond(state, q, vx7sim::Encoding::Utf8));
    return text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
}

// Empty when both texts are the same, else the first line where they differ.
std::string firstDifference(const QString& stored, const QString& simulated)
{
    if (stored == simulated)
        return {};
    const QStringList a = stored.split(QStringLiteral("\r\n"));
    const QStringList b = simulated.split(QStringLiteral("\r\n"));
    for (qsizetype n = 0; n < std::max(a.size(), b.size()); ++n) {
        const QString x = n < a.size() ? a[n] : QStringLiteral("(none)");
        const QString y = n < b.size() ? b[n] : QStringLiteral("(none)");
        if (x != y)
            return QStringLiteral("line %1 stored: %2\nthe simulator's: %3").arg(n + 1).arg(x, y).toStdString();
    }
    return "the line ends differ";
}

void expectSameLines(const TVX7Order& stored, const TVX7Order& live, const std::string& what)
{
    ASSERT_EQ(stored.lines.size(), live.lines.size()) << what;
    for (size_t n = 0; n < stored.lines.size(); ++n) {
        const TVX7OD& a = stored.lines[n];
        const TVX7OD& b = live.lines[n];
        const std::string at = what + " line " + std::to_string(n + 1);
        EXPECT_EQ(a.lineNumber, b.lineNumber) << at;
        EXPECT_EQ(a.displayName, b.displayName) << at;
        EXPECT_EQ(a.price, b.price) << at;
        EXPECT_EQ(a.quantity, b.quantity) << at;
        EXPECT_EQ(a.amount, b.amount) << at;
        EXPECT_EQ(a.parent, b.parent) << at;
        EXPECT_EQ(a.isModifier, b.isModifier) << at;
        EXPECT_EQ(a.isCombo, b.isCombo) << at;
        EXPECT_EQ(a.isComboDish, b.isComboDish) << at;
    }
}

// Every stored answer is the simulator's answer for the order it describes, and its sums are the
// row's: ORDER_SUMM is the sum to pay before the discount, SUMM_WCD the order sum after it.
void expectSimulatorsAnswers(const std::vector<StoredOrder>& rows, const CodePage& cp)
{
    for (const StoredOrder& row : rows) {
        const std::string what = "order " + std::to_string(row.visit) + "/" + std::to_string(row.ident);
        EXPECT_EQ(firstDifference(row.full, simulatorsAnswerFor(row.full)), "") << what;
        auto order = ParseOrder(answerBytes(row.full, cp), cp);
        ASSERT_FALSE(order->failed) << what << ": " << order->errorText.toStdString();
        EXPECT_EQ(order->visit, row.visit) << what;
        EXPECT_EQ(order->orderIdent, row.ident) << what;
        EXPECT_EQ(order->sumToPay, std::llround(row.orderSumm * 100)) << what;
        EXPECT_EQ(order->orderSum, std::llround(row.summWcd * 100)) << what;
    }
}

class StoredAnswers : public CashFixture {
protected:
    // Opens `c` on a copy of the demo database of dlvdb (the connection is closed before the
    // database goes: members end in reverse order).
    void openDemoCopy()
    {
        const dsp::test::TempDatabase* demo = dsp::test::TemplateDatabase(true);
        ASSERT_NE(demo, nullptr);
        m_db = std::make_unique<dsp::test::TempDatabase>(dsp::test::TempDatabase::Engine::Server, *demo);
        ASSERT_TRUE(m_db->ok()) << m_db->error().toStdString();
        c.open(m_db->params());
    }

    std::unique_ptr<dsp::test::TempDatabase> m_db;
    fb::Connection c;
};

TEST_F(StoredAnswers, TheComparisonOfAStoredAnswerWithTheSimulatorsFailsOnWhatTheSimulatorDoesNotSend)
{
    // The check the tests below rely on: a stored answer carrying a name or a sum the simulator
    // would not send is told apart. The sample: demo order 101 as the comparison thread stores it.
    vx7sim::State state = vx7sim::DemoState(now());
    vx7sim::Request q;
    q.name = QStringLiteral("GetOrder");
    q.params.insert(QStringLiteral("visitno"), QStringLiteral("101"));
    q.params.insert(QStringLiteral("vxident"), QStringLiteral("1011"));
    const QString full = QString::fromUtf8(vx7sim::Respond(state, q, vx7sim::Encoding::Utf8))
                             .replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    ASSERT_TRUE(full.contains(QLatin1String("<Combo name=\"Blini with caviar\"")));
    struct Case {
        const char* name;
        QString stored;
        bool same;
    };
    QString foreignAttribute = full;
    foreignAttribute.replace(QStringLiteral(" orderIdent=\"1011\""), QStringLiteral(" orderIdent=\"1011\" unknown=\"1\""));
    QString foreignElement = full;
    foreignElement.replace(QStringLiteral("    <OrderCategory id=\"1\" />\r\n"),
                           QStringLiteral("    <OrderCategory id=\"1\" />\r\n    <Unknown id=\"1\" />\r\n"));
    QString wrongSum = full;
    wrongSum.replace(QStringLiteral("orderSum=\"223000\""), QStringLiteral("orderSum=\"223100\""));
    QString otherRoot = full;
    otherRoot.replace(QStringLiteral("VX7QueryResult"), QStringLiteral("Answer"));
    const Case cases[] = {
        {"as the simulator sends it", full, true},
        {"an attribute the simulator does not send", foreignAttribute, false},
        {"an element the simulator does not send", foreignElement, false},
        {"a sum that is not the dishes'", wrongSum, false},
        {"another result element", otherRoot, false},
    };
    for (const Case& c : cases) {
        if (!c.same) {
            ASSERT_NE(c.stored, full) << c.name;   // the case did change the answer
        }
        EXPECT_EQ(firstDifference(c.stored, simulatorsAnswerFor(c.stored)).empty(), c.same) << c.name;
    }
}

TEST_F(StoredAnswers, BusySiteOrdersStoreTheSimulatorsAnswerWithTheRowsSums)
{
    DSP_REQUIRE_FIREBIRD_SERVER();
    m_db = std::make_unique<dsp::test::TempDatabase>(dsp::test::TempDatabase::Engine::Server);
    ASSERT_TRUE(m_db->ok()) << m_db->error().toStdString();
    QFile f(QStringLiteral(DSP_SOURCE_DIR "/bench/busy-site.sql"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QString script = QString::fromUtf8(f.readAll());
    script.replace(QStringLiteral("{ORDERS}"), QStringLiteral("60")).replace(QStringLiteral("{DAYS}"), QStringLiteral("3"));
    c.open(m_db->params());
    dsp::db::RunScript(c, script, false);

    const std::vector<StoredOrder> rows = storedOrders(c);
    ASSERT_EQ(rows.size(), 60u);
    const CodePage cp;
    expectSimulatorsAnswers(rows, cp);
    // The load the benchmarks measure: some 3.5 KB of text per order, Cyrillic dish names, twelve
    // dishes with their modifiers and combo components.
    for (const StoredOrder& row : rows) {
        EXPECT_GE(row.full.size(), 3000) << row.visit;
        EXPECT_LE(row.full.size(), 4000) << row.visit;
        auto order = ParseOrder(answerBytes(row.full, cp), cp);
        BuildOrderLines(*order, cp);
        int dishes = 0;
        for (const TVX7OD& line : order->lines)
            dishes += line.parent == -1 ? 1 : 0;
        EXPECT_EQ(dishes, 12) << row.visit;
        EXPECT_GT(order->lines.size(), 20u) << row.visit;
        EXPECT_TRUE(row.full.contains(QString::fromUtf8("Борщ украинский с пампушками"))
                    || row.full.contains(QString::fromUtf8("Пельмени сибирские домашние"))) << row.visit;
    }
}

TEST_F(StoredAnswers, EveryDemoOrderStoresTheSimulatorsAnswerForItsOwnDishes)
{
    DSP_REQUIRE_FIREBIRD_SERVER();
    ASSERT_NO_FATAL_FAILURE(openDemoCopy());
    const std::vector<StoredOrder> rows = storedOrders(c);
    ASSERT_GT(rows.size(), 700u);   // the current orders and the fortnight's history
    const CodePage cp;
    expectSimulatorsAnswers(rows, cp);

    // The dishes of the order contents are the order's own rows, in their order.
    std::map<std::pair<qint32, qint32>, QStringList> details;
    fb::Statement st(c, QStringLiteral("SELECT o.VX7VISIT, o.VX7IDENT, d.ITEM_NAME, d.ITEM_COUNT, d.ITEM_PRICE "
                                       "FROM DLV_ORDER_DETAILS d JOIN DLV_ORDERS o ON o.ORDER_ID = d.ORDER_ID "
                                       "ORDER BY d.ORDER_ID, d.ORDER_NUM"));
    st.execute();
    while (st.fetch())
        details[{st.value(0).toInt(), st.value(1).toInt()}]
            << QStringLiteral("%1 x%2 at %3").arg(st.value(2).toString()).arg(st.value(3).toDouble()).arg(st.value(4).toDouble());
    c.commit();
    for (const StoredOrder& row : rows) {
        auto order = ParseOrder(answerBytes(row.full, cp), cp);
        BuildOrderLines(*order, cp);
        QStringList fromAnswer;
        for (const TVX7OD& line : order->lines)
            if (line.parent == -1)
                fromAnswer << QStringLiteral("%1 x%2 at %3").arg(line.name).arg(line.quantity).arg(line.price);
        const QStringList& fromRows = details[{row.visit, row.ident}];
        ASSERT_FALSE(fromRows.isEmpty()) << row.visit;
        EXPECT_EQ(fromAnswer, fromRows) << row.visit;
    }
}

TEST_F(StoredAnswers, DemoOrdersReadIntoTheDishesAndSumsTheSimulatorHoldsForThem)
{
    DSP_REQUIRE_FIREBIRD_SERVER();
    ASSERT_NO_FATAL_FAILURE(openDemoCopy());
    // The orders the simulator's demo state holds as well (the history is in the database only).
    const std::vector<StoredOrder> rows = storedOrders(c, QStringLiteral("WHERE VX7VISIT < 200"));
    ASSERT_EQ(rows.size(), 40u);
    const CodePage& cp = client->codePage();
    for (const StoredOrder& row : rows) {
        const std::string what = "order " + std::to_string(row.visit);
        auto stored = ParseOrder(answerBytes(row.full, cp), cp);
        BuildOrderLines(*stored, cp);
        auto live = client->GetOrder(row.visit, row.ident, {});   // the simulator, over loopback
        ASSERT_FALSE(live->failed) << what;
        BuildOrderLines(*live, cp);
        ASSERT_FALSE(stored->lines.empty()) << what;
        expectSameLines(*stored, *live, what);
        EXPECT_EQ(stored->orderSum, live->orderSum) << what;
        EXPECT_EQ(stored->discountSum, live->discountSum) << what;
        EXPECT_EQ(stored->sumToPay, live->sumToPay) << what;
        EXPECT_EQ(stored->totalPieces, live->totalPieces) << what;
        EXPECT_EQ(stored->paid, live->paid) << what;
        EXPECT_EQ(stored->cancelled, live->cancelled) << what;
        EXPECT_EQ(stored->printed, live->printed) << what;
        EXPECT_EQ(stored->version, live->version) << what;
        EXPECT_EQ(stored->orderType, live->orderType) << what;
        EXPECT_EQ(stored->zone, live->zone) << what;
        EXPECT_EQ(stored->zoneName, live->zoneName) << what;
        EXPECT_EQ(stored->persistentComment, live->persistentComment) << what;
        EXPECT_EQ(stored->cookMinutes, live->cookMinutes) << what;
    }
}

}  // namespace

// What the comparison cycle does with answers that do not fit the database or make no sense:
// text cut or replaced and logged once, counts in a decimal form, absurd numbers refused, an
// order that cannot be stored counted; and a dispatcher's move committed while the thread waits
// for the cash server kept. Against the test server and the cash-server simulator.

#include "syncfixture.h"

#include "core/messages.h"
#include "support/stationfixture.h"
#include "sync/textfit.h"
#include "sync/unstoredorders.h"

#include <QElapsedTimer>

#include <future>
#include <thread>

namespace {

using Action = CompareEntryReport::Action;
using vx7::ReadWhole;
using vx7::ToInt;
using vx7::WholeRead;

// The table checks the three outcomes of ReadWhole. Ok means the value is in range. Bad covers
// fractions, letters, empty text and values outside min..max. Absent is returned for a null
// pointer.
TEST(ReadWhole, DecimalFormsOfWholeNumbersAndTheirRange)
{
    struct Case {
        const char* text;
        qint64 min, max;
        WholeRead expected;
        qint64 value;
    };
    // Trailing zeros after a point or a comma still read as whole, and so does a bare trailing
    // point. "4294967296" is 2^32, beyond the INT32_MAX bound. Twenty nines exceed the full qint64
    // range, so the read must report Bad instead of wrapping.
    const Case cases[] = {
        { "3", 0, 100, WholeRead::Ok, 3 },
        { " 3.0 ", 0, 100, WholeRead::Ok, 3 },
        { "3,00", 0, 100, WholeRead::Ok, 3 },
        { "-7.", -10, 10, WholeRead::Ok, -7 },
        { "3.5", 0, 100, WholeRead::Bad, 0 },
        { "abc", 0, 100, WholeRead::Bad, 0 },
        { "", 0, 100, WholeRead::Bad, 0 },
        { "4294967296", 0, INT32_MAX, WholeRead::Bad, 0 },
        { "99999999999999999999", INT64_MIN, INT64_MAX, WholeRead::Bad, 0 },
        { nullptr, 0, 100, WholeRead::Absent, 0 },
    };
    for (const Case& c : cases) {
        // v is compared only when the read is Ok, so what ReadWhole leaves in it after a failure
        // is not part of the check.
        qint64 v = 0;
        // The message falls back to "(null)" so the null case never streams a null char pointer.
        EXPECT_EQ(ReadWhole(c.text, c.min, c.max, v), c.expected) << (c.text ? c.text : "(null)");
        if (c.expected == WholeRead::Ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
    // ToInt uses the same whole-number reading. "12.0" gives 12, while "12.5" is not whole and
    // yields the fallback passed as the second argument, here -1.
    EXPECT_EQ(ToInt("12.0"), 12);
    EXPECT_EQ(ToInt("12.5", -1), -1);
}

TEST(OrderListReader, CountsIdsAndTheirFaults)
{
    // Each order carries one fault or form: decimal-form version, count and client, a zero count,
    // an absent count, an unreadable count, a visit of 2^32 and a twenty-digit client.
    const QByteArray answer = R"(<?xml version="1.0" encoding="UTF-8"?>
<VX7QueryResult>
<Order visit="501" orderIdent="5011" version="2.0" deliveryState="1" totalPieces="3.0" clientID="15.0"/>
<Order visit="502" orderIdent="5021" version="2" deliveryState="1" totalPieces="0"/>
<Order visit="503" orderIdent="5031" version="2" deliveryState="1"/>
<Order visit="504" orderIdent="5041" version="2" deliveryState="1" totalPieces="many"/>
<Order visit="4294967296" orderIdent="5051" version="2" deliveryState="1" totalPieces="1"/>
<Order visit="506" orderIdent="5061" version="2" deliveryState="1" totalPieces="1" clientID="12345678901234567890"/>
</VX7QueryResult>)";
    std::vector<TVX7OrderItem> items;
    bool state = true;
    ParseOrderList(answer, CodePage(), items, state);
    // All six orders come back, so no faulty attribute drops its order from the list.
    ASSERT_EQ(items.size(), 6u);
    // The decimal forms "2.0", "3.0" and "15.0" are stored as the whole numbers 2, 3 and 15.
    EXPECT_EQ(items[0].version, 2);
    EXPECT_EQ(items[0].totalPieces, 3);
    EXPECT_EQ(items[0].client, 15);
    EXPECT_FALSE(items[0].empty);
    EXPECT_TRUE(items[1].empty);                                  // a count of 0: deleted
    EXPECT_FALSE(items[2].empty);                                 // absent: never deleted
    EXPECT_FALSE(items[2].piecesKnown);
    EXPECT_FALSE(items[3].empty);                                 // unreadable: never deleted
    // An unreadable count is not listed in invalid, unlike the oversized visit and client checked
    // below.
    EXPECT_TRUE(items[3].invalid.isEmpty());
    EXPECT_TRUE(items[4].invalid.contains(QStringLiteral("visit"))); // beyond 32 bits: refused, not dropped
    EXPECT_TRUE(items[5].invalid.contains(QStringLiteral("clientID")));
}

// RefusalReason returns an empty text when the entry and its order are acceptable and a reason
// otherwise; only emptiness is checked here.
TEST(RefusalReason, AbsurdNumbersAreRefused)
{
    struct Case {
        int state;
        qint64 orderSum, discountSum;
        QStringList bad;
        bool refused;
    };
    // Delivery states 1 and 7 pass, while 99 and -1 are refused. A discount is a negative sum, so
    // 125000 with -10000 passes, and zero sums pass too.
    const Case cases[] = {
        { 1, 125000, -10000, {}, false },
        { 7, 0, 0, {}, false },
        { 99, 100, 0, {}, true },
        { -1, 100, 0, {}, true },
        { 1, 0, std::numeric_limits<qint64>::min(), {}, true },   // no overflow, refused
        { 1, 100'000'000'000'000, 0, {}, true },                  // beyond 10^12 hundredths
        { 1, 900'000'000'000, -900'000'000'000, {}, true },      // the net sum beyond it
        { 1, 0, 0, { QStringLiteral("orderSum") }, true },       // given, not a number
    };
    for (const Case& c : cases) {
        // The entry gets only its delivery state. The order carries the sums and the names of
        // fields that were given but not readable as numbers.
        TVX7OrderItem entry;
        entry.deliveryState = c.state;
        TVX7Order order;
        order.orderSum = c.orderSum;
        order.discountSum = c.discountSum;
        order.badNumbers = c.bad;
        EXPECT_EQ(!RefusalReason(entry, &order).isEmpty(), c.refused)
            << c.state << " " << c.orderSum << " " << c.discountSum;
    }
}

// FitText returns the stored text, whether it was cut to the width, and how many characters the
// codec could not encode, each replaced by '?'.
TEST(FitText, CutToTheColumnAndForeignCharactersReplaced)
{
    const fb::TextCodec win1251(QStringLiteral("WIN1251"));
    const fb::TextCodec utf8(QStringLiteral("UTF8"));
    struct Case {
        QString text;
        int width;
        const fb::TextCodec* codec;
        QString expected;
        bool cut;
        int replaced;
    };
    // Width counts characters, so "Internet order 1234" cut to 15 keeps "Internet order " with its
    // trailing space. Cyrillic passes WIN1251 unchanged, and UTF8 only cuts. The four-byte
    // sequence in the last case counts as one replacement, and its width of 0 cuts nothing.
    const Case cases[] = {
        { QStringLiteral("Internet order 1234"), 15, &win1251, QStringLiteral("Internet order "), true, 0 },
        { QStringLiteral("Café René"), 15, &win1251, QStringLiteral("Caf? Ren?"), false, 2 },
        { QString::fromUtf8("Bad \xC3\x28 byte"), 15, &win1251, QStringLiteral("Bad ?( byte"), false, 1 },
        { QStringLiteral("Пицца"), 15, &win1251, QStringLiteral("Пицца"), false, 0 },
        { QStringLiteral("Café René"), 4, &utf8, QStringLiteral("Café"), true, 0 },
        { QString::fromUtf8("\xF0\x9F\x8D\x95 pizza"), 0, &win1251, QStringLiteral("? pizza"), false, 1 },
    };
    for (const Case& c : cases) {
        const TextFit f = FitText(c.text, c.width, *c.codec);
        EXPECT_EQ(f.text, c.expected) << c.text.toStdString();
        EXPECT_EQ(f.cut, c.cut) << c.text.toStdString();
        EXPECT_EQ(f.replaced, c.replaced) << c.text.toStdString();
    }
}

class CompareAnswersTest : public SyncFixture {
protected:
    // Counts the lines of the shared log that contain text, so the "logged once" checks see one
    // line per message however often it would be repeated.
    int logCount(const QString& text) const
    {
        int n = 0;
        for (const QString& line : ReadLines(shared->LogFileName()))
            n += line.contains(text) ? 1 : 0;
        return n;
    }
};

TEST_F(CompareAnswersTest, TextThatDoesNotFitIsStoredChangedAndLoggedOnce)
{
    vx7sim::NewOrder longName;
    longName.orderName = QStringLiteral("Internet order 1234");
    vx7sim::NewOrder foreign;
    foreign.orderName = QStringLiteral("Café René");
    const vx7sim::Order a = place(longName);
    const vx7sim::Order b = place(foreign);
    // A restaurant name longer than its column no longer ends the thread.
    const QString longRestaurant = QString(150, QLatin1Char('R'));
    sim->withState([&](vx7sim::State& s) { s.restaurants[0].name = longRestaurant; });
    // A no-op change gives each order a new version, so both are stored again in the second round.
    // The log counts below then show the message is written only the first time.
    for (int round = 0; round < 2; ++round) {
        cycle();
        EXPECT_EQ(reportFor(a).action, Action::Stored) << reportFor(a).error.toStdString();
        EXPECT_EQ(reportFor(b).action, Action::Stored) << reportFor(b).error.toStdString();
        // A restaurant report starting with "failed" would mean the restaurant step broke on the
        // long name.
        EXPECT_FALSE(reportFor(a).restaurant.startsWith(QStringLiteral("failed"))) << reportFor(a).restaurant.toStdString();
        change(a, [](vx7sim::Order&) {});
        change(b, [](vx7sim::Order&) {});
    }
    EXPECT_EQ(column(a, "ORDER_NUM").toString(), QStringLiteral("Internet order "));
    EXPECT_EQ(column(b, "ORDER_NUM").toString(), QStringLiteral("Caf? Ren?"));
    EXPECT_EQ(check.selectValue(QStringLiteral("select RESTAURANT_NAME from DLV_RESTAURANTS where RESTAURANT_ID=1")).toString(),
        longRestaurant.left(100));
    check.commit();
    // Stored changed in both rounds, logged once each.
    EXPECT_EQ(logCount(id(a) + QStringLiteral(" was stored with ORDER_NUM: cut to 15 characters")), 1);
    EXPECT_EQ(logCount(id(b) + QStringLiteral(" was stored with ORDER_NUM: 2 characters")), 1);
    // Cut or replaced text still counts as stored, so nothing is left in the unstored count.
    EXPECT_EQ(work->unstored().count(), 0);
}

TEST_F(CompareAnswersTest, CountsInADecimalFormAndAbsentCountsNeverDeleteAnOrder)
{
    const vx7sim::Order o = place({});
    // With counts sent in decimal form the order is still stored and not deleted.
    sim->withState([](vx7sim::State& s) { s.dialect.decimalCounts = true; });
    cycle();
    EXPECT_EQ(reportFor(o).action, Action::Stored) << reportFor(o).error.toStdString();
    EXPECT_EQ(column(o, "DELETED").toInt(), 0);
    // No count at all: not deleted, nothing sent.
    sim->withState([](vx7sim::State& s) { s.dialect.absentPieces = true; });
    // The state change gives the cycle a new version to handle while the count is absent, and the
    // status is taken though no deletion follows.
    change(o, [](vx7sim::Order& x) { x.deliveryState = 2; });
    cycle();
    EXPECT_EQ(column(o, "STATUS").toInt(), 2);
    EXPECT_EQ(column(o, "DELETED").toInt(), 0);
    // A count that reads as 0 ("0.0") deletes it, once.
    sim->withState([](vx7sim::State& s) { s.dialect.absentPieces = false; });
    // Clearing the sessions leaves a count of zero. The second cycle checks that neither the
    // deletion nor status 21 is repeated.
    change(o, [](vx7sim::Order& x) { x.sessions.clear(); });
    cycle();
    cycle();
    EXPECT_EQ(column(o, "DELETED").toInt(), 1);
    EXPECT_EQ(setStatusRequests(o, 21), 1u);
}

TEST_F(CompareAnswersTest, AbsurdNumbersRefuseTheEntryLoggedOnceAndCounted)
{
    const vx7sim::Order good = place({});
    const vx7sim::Order state99 = place({});
    const vx7sim::Order sums = place({});
    // One order has a delivery state outside the accepted range. The other has an order sum given
    // as text and the smallest qint64 as its discount, both refusal cases of RefusalReason.
    change(state99, [](vx7sim::Order& x) { x.deliveryState = 99; });
    change(sums, [](vx7sim::Order& x) {
        x.orderSumText = QStringLiteral("unreadable");
        x.discountSum = std::numeric_limits<qint64>::min();
    });
    // good is Stored in the first round and Unchanged in the second because its version did not
    // move. Both refused orders fail in every round, yet each is logged once.
    for (int round = 0; round < 2; ++round) {
        cycle();
        EXPECT_EQ(reportFor(good).action, round == 0 ? Action::Stored : Action::Unchanged);
        EXPECT_EQ(reportFor(state99).action, Action::Failed);
        EXPECT_EQ(reportFor(sums).action, Action::Failed);
    }
    // A null ORDER_ID shows no row was written for a refused order.
    EXPECT_TRUE(column(state99, "ORDER_ID").isNull());
    EXPECT_TRUE(column(sums, "ORDER_ID").isNull());
    EXPECT_EQ(work->unstored().count(), 2);
    EXPECT_EQ(logCount(QStringLiteral("order %1 of the cash server could not be stored").arg(id(state99))), 1);
    EXPECT_EQ(logCount(QStringLiteral("order %1 of the cash server could not be stored").arg(id(sums))), 1);
    // Mended on the cash server: stored, no longer counted.
    change(state99, [](vx7sim::Order& x) { x.deliveryState = 2; });
    cycle();
    EXPECT_EQ(column(state99, "STATUS").toInt(), 2);
    EXPECT_EQ(work->unstored().count(), 1);
    EXPECT_EQ(work->unstored().failures().size(), 1);
    EXPECT_TRUE(work->unstored().failures().front().startsWith(id(sums)));
}

TEST_F(CompareAnswersTest, ADispatchersMoveCommittedDuringStatus21IsKept)
{
    const vx7sim::Order o = place({});
    cycle();
    ASSERT_EQ(column(o, "STATUS").toInt(), 1);
    // The cash server reports the order started and emptied; its answer to status 21 is slow.
    change(o, [](vx7sim::Order& x) {
        x.deliveryState = 2;
        x.sessions.clear();
    });
    // The simulator delays its answer to QSetStatus by 120 s, while a separate client and work run
    // the cycle with their own transport.
    sim->setFault(vx7sim::Fault::slow(120'000, QStringLiteral("QSetStatus")));
    VX7Client slowCash(*shared, std::make_unique<HttpVX7Transport>(1000, 180'000));
    ComparisonWork slowWork(*shared, slowCash, *dm);
    // The cycle runs on another thread so the test can change the row while that cycle waits for
    // the answer.
    auto running = std::async(std::launch::async, [&] { slowWork.CompareCycle(); });
    // While the request waits, the dispatcher archives the order.
    QElapsedTimer waited;
    waited.start();
    // Polls every 5 ms, for up to 60 s, until the simulator has received the status request, so
    // the update below lands while the request is pending.
    while (sim->received(QStringLiteral("QSetStatus")).empty() && waited.elapsed() < 60'000)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_FALSE(sim->received(QStringLiteral("QSetStatus")).empty());
    exec(QStringLiteral("update DLV_ORDERS set STATUS=5 where ORDER_ID=%1").arg(id(o)));
    sim->clearFaults();
    running.get();
    // The cycle must not overwrite the dispatcher's status 5 with the reported state 2, and it
    // must leave the connection with no open transaction.
    EXPECT_EQ(column(o, "STATUS").toInt(), 5);
    EXPECT_FALSE(dm->SQLConn.inTransaction());
}

TEST_F(CompareAnswersTest, NewOrdersAreStoredInBatchesAndAFailingOneRollsBackAlone)
{
    std::vector<vx7sim::Order> orders;
    // Five more orders than one batch holds, so the cycle stores them in more than one batch.
    for (int i = 0; i < ComparisonWork::BatchSize + 5; ++i)
        orders.push_back(place({}));
    cycle();
    for (const auto& o : orders)
        EXPECT_EQ(reportFor(o).action, Action::Stored) << id(o).toStdString();
    // One row of the next batch held by a dispatcher: it alone fails, the others are stored.
    for (const auto& o : orders)
        change(o, [](vx7sim::Order& x) { x.deliveryState = 2; });
    const vx7sim::Order& held = orders[7];
    // The uncommitted update on check holds the row lock until check commits after the next cycle.
    check.execute(QStringLiteral("update DLV_ORDERS set ADV_INFO='held' where ORDER_ID=%1").arg(id(held)));
    cycle();
    check.commit();
    for (const auto& o : orders) {
        const bool isHeld = o.visit == held.visit;
        // Only the held order fails and keeps status 1. Every other order, its batch neighbours
        // included, is stored with state 2.
        EXPECT_EQ(reportFor(o).action, isHeld ? Action::Failed : Action::Stored) << id(o).toStdString();
        EXPECT_EQ(column(o, "STATUS").toInt(), isHeld ? 1 : 2) << id(o).toStdString();
    }
    // With the lock released, the next cycle stores the held order and nothing stays unstored.
    cycle();
    EXPECT_EQ(column(held, "STATUS").toInt(), 2);
    EXPECT_EQ(work->unstored().count(), 0);
}

TEST(CashServerSimulator, RefusesAPortInUse)
{
    vx7sim::Server first;
    // start() without an argument returns the port it bound. Starting a second server on that port
    // throws std::runtime_error instead of sharing it.
    const int port = first.start();
    ASSERT_GT(port, 0);
    vx7sim::Server second;
    EXPECT_THROW(second.start(port), std::runtime_error);
    first.stop();
}

} // namespace

// The order corrections end to end on a demo database on the test server and the cash-server
// simulator: Delete order, Delete dish (the edit round trip), the numbering, To the cash.

#include "core/errors.h"
#include "core/messages.h"
#include "statusfixture.h"
#include "workflow/corrections.h"

#include <QFile>
#include <QThread>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace {

using dsp::test::StatusFixture;

QString text(const char* m)
{
    return QString::fromUtf8(m);
}

class ScriptedVoids final : public VoidsDialog {
public:
    std::optional<qint32> answer; // nothing: cancelled; the preset when the list is empty
    int shown = 0;
    QStringList names;
    std::function<void()> whileOpen; // what another station does while the dialog is open
    std::optional<qint32> ChooseVoid(const OwnedList<TReasonItem>& voids, qint32 preset) override
    {
        ++shown;
        names = voids.texts();
        if (whileOpen)
            whileOpen();
        if (!answer)
            return std::nullopt;
        // With an empty reason list the caller's preset is returned whatever answer is scripted.
        // In the no-reasons test, answer 3 still sends DeleteReason 0.
        return voids.isEmpty() ? preset : *answer;
    }
};

class ScriptedInput final : public InputIntDialog {
public:
    std::optional<qint64> number;
    std::optional<QTime> time;
    qint64 shownValue = -1;
    QString caption;
    std::optional<qint64> InputInt(const QString& c, qint64 value, qint64 low, qint64 high) override
    {
        caption = c;
        shownValue = value;
        EXPECT_EQ(low, NumberLow);
        EXPECT_EQ(high, NumberHigh);
        return number;
    }
    std::optional<QTime> InputTime(const QString& c, const QTime&, bool) override
    {
        caption = c;
        return time;
    }
};

class CorrectionsTest : public StatusFixture {
protected:
    void SetUp() override
    {
        StatusFixture::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        // OrderCorrections keeps references to the station, the order list and both scripted
        // dialogs, which are all fixture members.
        corrections = std::make_unique<OrderCorrections>(*station, *list, CorrectionWindows { &voids, &input });
        shared.boUseCallCenter = true;
        shared.boIsCenter = true; // the centre writes the events the tests read
    }
    void TearDown() override
    {
        // Destroyed first, before the base TearDown releases the objects it refers to.
        corrections.reset();
        StatusFixture::TearDown();
    }
    QVariant orderValue(qint64 id, const char* column)
    {
        // Reads through the other connection, so only committed values are seen.
        return otherValue(QStringLiteral("SELECT %1 FROM DLV_ORDERS WHERE ORDER_ID = ?").arg(QLatin1String(column)),
            { id });
    }
    // The events of the order: "type:packet" in the order they were written.
    QStringList events(qint64 id)
    {
        fb::Statement st(other,
            QStringLiteral("SELECT EVENT_TYPE, PACKET FROM DLV_CCEVENTS WHERE ORDER_ID = ? ORDER BY ID"));
        st.execute({ id });
        QStringList out;
        while (st.fetch())
            out << QStringLiteral("%1:%2").arg(st.value(0).toInt()).arg(st.value(1).toString());
        // Closing the cursor and committing ends the other connection's read transaction, so the
        // next call sees newer commits.
        st.closeCursor();
        other.commit();
        return out;
    }
    size_t editsOpen()
    {
        // Counts edits still open on the simulated cash server; 0 means every edit was confirmed
        // or cancelled.
        return sim->withState([](vx7sim::State& s) { return s.editing.size(); });
    }

    ScriptedVoids voids;
    ScriptedInput input;
    std::unique_ptr<OrderCorrections> corrections;
};

// ---- Delete order -------------------------------------------------------------------------------

TEST_F(CorrectionsTest, DeleteOrderByStatus)
{
    // Statuses 3 and 5 are refused before any question. Status 0 asks, shows no reason dialog and
    // sends no void, but still writes an event with VOID_ID 0. Statuses 1, 2, 4 and 7 go the whole
    // way.
    const struct {
        int status;
        bool asked; // "Are you sure?"
        bool dialog; // reason dialog shown, QVoidOrder sent, row deleted
        bool event;
    } cases[] = {
        { 3, false, false, false },
        { 5, false, false, false },
        { 0, true, false, true },
        { 1, true, true, true },
        { 2, true, true, true },
        { 4, true, true, true },
        { 7, true, true, true },
    };
    voids.answer = 2;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        setDbStatus(OrderA, c.status);
        // Each case starts from a non-voided order on the simulator, a fresh list of requests and
        // the current event list.
        setSim(100, [](vx7sim::Order& o) { o.voided = o.cancelled = false; });
        const QStringList before = events(OrderA);
        sim->clearReceived();
        voids.shown = 0;
        ui.shown.clear();
        if (c.asked)
            ui.answerQuestion(Ui::Button::Yes);
        focus(OrderA);
        corrections->DelOrderSIClick();
        // The reasons are read from the cash server in every case, including the refused ones.
        EXPECT_EQ(received("QVoids"), 1u) << "the reasons are read again";
        ASSERT_EQ(ui.shown.size(), c.asked ? 1 : 0);
        if (c.asked) {
            // The order, its client and its sum, No the default answer.
            EXPECT_EQ(ui.shown[0].text, DeleteOrderQuestionText(list->CurrentRow()));
            EXPECT_EQ(ui.shown[0].defaultButton, Ui::Button::No);
            EXPECT_TRUE(ui.shown[0].text.contains(orderValue(OrderA, "ORDER_NUM").toString().trimmed()));
        }
        EXPECT_EQ(voids.shown, c.dialog ? 1 : 0);
        EXPECT_EQ(received("QVoidOrder"), c.dialog ? 1u : 0u);
        EXPECT_EQ(orderValue(OrderA, "DELETED").toInt(), c.dialog ? 1 : 0);
        // Deletion only sets DELETED; STATUS keeps its value in every case.
        EXPECT_EQ(orderValue(OrderA, "STATUS").toInt(), c.status);
        const QStringList after = events(OrderA);
        if (c.event) {
            ASSERT_EQ(after.size(), before.size() + 1);
            // Event type 3 with a packet of VOID_ID and PERSONAL_ID lines separated by CR LF.
            // VOID_ID is the chosen reason 2, or 0 when no dialog was shown.
            EXPECT_EQ(after.back(),
                QStringLiteral("3:VOID_ID=%1\r\nPERSONAL_ID=1001").arg(c.dialog ? 2 : 0));
        } else {
            EXPECT_EQ(after, before);
        }
        if (c.dialog) {
            EXPECT_TRUE(simOrder(100).voided);
            EXPECT_EQ(simOrder(100).voidReason, 2);
        }
        EXPECT_TRUE(shared.RefreshAllowed);
        EXPECT_EQ(ui.unanswered, 0);
    }
}

TEST_F(CorrectionsTest, DeleteOrderAnsweredNoOrCancelledChangesNothing)
{
    setDbStatus(OrderA, 1);
    focus(OrderA);
    // Answering No to the question ends the command before the reason dialog.
    ui.answerQuestion(Ui::Button::No);
    corrections->DelOrderSIClick();
    EXPECT_EQ(voids.shown, 0);

    // With no scripted answer the reason dialog counts as cancelled: nothing is sent to the cash
    // server and nothing is written.
    voids.answer.reset();
    ui.answerQuestion(Ui::Button::Yes);
    corrections->DelOrderSIClick();
    EXPECT_EQ(voids.shown, 1);
    EXPECT_EQ(received("QVoidOrder"), 0u);
    EXPECT_EQ(orderValue(OrderA, "DELETED").toInt(), 0);
    EXPECT_TRUE(events(OrderA).isEmpty());
    EXPECT_TRUE(shared.RefreshAllowed);
}

// An empty list of reasons confirms with reason 0; the cash server refuses a void without a known
// reason, and the command ends there: nothing written, no event.
TEST_F(CorrectionsTest, DeleteOrderWithNoReasonsIsRefusedByTheCashServerAndWritesNothing)
{
    sim->withState([](vx7sim::State& s) { s.voids.clear(); });
    setDbStatus(OrderA, 1);
    focus(OrderA);
    voids.answer = 3;
    ui.answerQuestion(Ui::Button::Yes);
    // The void goes out with DeleteReason 0 and is refused, so the command throws; DELETED stays 0
    // and no event is written.
    EXPECT_THROW(corrections->DelOrderSIClick(), StationError);
    EXPECT_TRUE(voids.names.isEmpty());
    ASSERT_EQ(received("QVoidOrder"), 1u);
    EXPECT_EQ(sim->received(QStringLiteral("QVoidOrder")).back().request.param("DeleteReason"), QStringLiteral("0"));
    EXPECT_EQ(orderValue(OrderA, "DELETED").toInt(), 0);
    EXPECT_TRUE(events(OrderA).isEmpty());
    EXPECT_TRUE(shared.RefreshAllowed);
}

TEST(DeleteOrderQuestion, NamesTheOrderItsClientAndItsSum)
{
    const struct {
        QVariantMap row;
        QString text;
    } cases[] = {
        { { { QStringLiteral("ORDER_ID"), 100001001LL }, { QStringLiteral("ORDER_NUM"), QStringLiteral(" 1381 ") },
              { QStringLiteral("FIO"), QStringLiteral("IVANOV  PETR") }, { QStringLiteral("ORDER_SUMM"), 1234.5 } },
            QStringLiteral("Delete the order 1381?\rClient: IVANOV PETR\rSum: 1234.50") },
        { { { QStringLiteral("ORDER_ID"), 100001001LL }, { QStringLiteral("ORDER_SUMM"), 0 } },
            QStringLiteral("Delete the order 100001001?\rSum: 0.00") },
    };
    for (const auto& c : cases)
        EXPECT_EQ(DeleteOrderQuestionText(c.row), c.text);
}

// Another station moves the order on while the dispatcher picks the reason: the deletion does not
// take, the cash server is not asked, the dispatcher is told.
TEST_F(CorrectionsTest, DeleteOrderOfAnOrderChangedDuringTheReasonDialogSendsNothing)
{
    setDbStatus(OrderA, 1);
    focus(OrderA);
    voids.answer = 2;
    // Raises A to status 2 while the reason dialog is open, so the deletion no longer matches the
    // order it confirmed.
    voids.whileOpen = [this] { setDbStatus(OrderA, 2); };
    ui.answerQuestion(Ui::Button::Yes);
    corrections->DelOrderSIClick();
    EXPECT_EQ(ui.errors(), QStringList { text(msg::OrderChangedElsewhere) });
    EXPECT_EQ(received("QVoidOrder"), 0u);
    EXPECT_FALSE(simOrder(100).voided);
    EXPECT_EQ(orderValue(OrderA, "DELETED").toInt(), 0);
    EXPECT_EQ(orderValue(OrderA, "STATUS").toInt(), 2);
    EXPECT_TRUE(events(OrderA).isEmpty());
    EXPECT_TRUE(shared.RefreshAllowed);
}

// The deletion is committed before the cash server is asked, and the cash server's own state of
// the order decides what happens when the void fails: voided there (the answer was lost, or an
// earlier attempt voided it) finishes the deletion, anything else puts the row back.
TEST_F(CorrectionsTest, DeleteOrderWhenTheVoidFailsFollowsTheCashServer)
{
    const struct {
        const char* name;
        std::function<void(vx7sim::Server&)> prepare;
        bool deleted; // the row deleted, the event written, no error
    } cases[] = {
        { "refused", [](vx7sim::Server& sim) { sim.setFault(vx7sim::Fault::error(QStringLiteral("Order is being paid"), QStringLiteral("QVoidOrder"))); },
            false },
        { "turned away", [](vx7sim::Server& sim) { sim.setFault(vx7sim::Fault::make(vx7sim::Fault::Refuse, QStringLiteral("QVoidOrder"))); },
            false },
        { "voided, answer cut", [](vx7sim::Server& sim) { sim.setFault(vx7sim::Fault::make(vx7sim::Fault::Cut, QStringLiteral("QVoidOrder"))); },
            true },
        { "voided by an earlier attempt",
            [](vx7sim::Server& sim) {
                sim.withState([](vx7sim::State& s) {
                    for (vx7sim::Order& o : s.orders)
                        if (o.visit == 100) {
                            o.voided = o.cancelled = true;
                            o.voidReason = 2;
                        }
                });
            },
            true },
    };
    voids.answer = 2;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setDbStatus(OrderA, 1);
        // Events are cleared for each case so that the count below is 0 or 1.
        exec(QStringLiteral("DELETE FROM DLV_CCEVENTS"));
        setSim(100, [](vx7sim::Order& o) { o.voided = o.cancelled = false; });
        sim->clearReceived();
        ui.shown.clear();
        focus(OrderA);
        c.prepare(*sim);
        ui.answerQuestion(Ui::Button::Yes);
        bool failed = false;
        try {
            corrections->DelOrderSIClick();
        } catch (const StationError& e) {
            failed = true;
            // Only the message text before the first ':' is compared: the VoidNotTaken prefix with
            // OrderA filled in.
            EXPECT_TRUE(e.message().startsWith(text(msg::VoidNotTaken).arg(OrderA).section(QLatin1Char(':'), 0, 0)))
                << e.message().toStdString();
        }
        // Faults are cleared before the checks so that none carries over into the next case.
        sim->clearFaults();
        EXPECT_EQ(failed, !c.deleted);
        EXPECT_EQ(received("QVoidOrder"), 1u);
        EXPECT_EQ(orderValue(OrderA, "DELETED").toInt(), c.deleted ? 1 : 0);
        EXPECT_EQ(simOrder(100).voided, c.deleted);
        EXPECT_EQ(events(OrderA).size(), c.deleted ? 1 : 0);
        EXPECT_FALSE(dm->connMain.inTransaction());
        EXPECT_TRUE(shared.RefreshAllowed);
    }
}

// While the cash server holds the void request the deletion is already committed and no row lock
// is held: another station reads the order deleted and can write it. The cash server then lets
// the request go unanswered without voiding: the deletion is put back.
TEST_F(CorrectionsTest, DeleteOrderHoldsNoRowLockWhileTheCashServerAnswers)
{
    setDbStatus(OrderA, 1);
    focus(OrderA);
    voids.answer = 2;
    ui.answerQuestion(Ui::Button::Yes);
    // Hang keeps the QVoidOrder request unanswered while the other thread inspects the database.
    sim->setFault(vx7sim::Fault::make(vx7sim::Fault::Hang, QStringLiteral("QVoidOrder")));
    std::atomic<int> seenDeleted { -1 };
    std::atomic<bool> written { false };
    std::thread otherStation([&] {
        // The thread waits up to 120 s, polling every 5 ms, for the void request to reach the
        // simulator.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (sim->received(QStringLiteral("QVoidOrder")).empty() && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        try {
            seenDeleted = otherValue(QStringLiteral("SELECT DELETED FROM DLV_ORDERS WHERE ORDER_ID = ?"), { OrderA }).toInt();
            fb::Connection nowait;
            // A fresh connection writes the row. If the deletion still held a row lock, this write
            // would not go through, so written would stay false.
            nowait.open(db->params(false));
            fb::Statement st(nowait, QStringLiteral("UPDATE DLV_ORDERS SET TABLE_NAME = TABLE_NAME WHERE ORDER_ID = ?"));
            st.execute({ OrderA });
            nowait.commit();
            written = true;
        } catch (const std::exception&) {
        }
        // Clearing the faults lets the held request end without a void, so DelOrderSIClick throws
        // and puts the deletion back.
        sim->clearFaults();
    });
    EXPECT_THROW(corrections->DelOrderSIClick(), StationError);
    otherStation.join();
    EXPECT_EQ(seenDeleted.load(), 1) << "committed before the cash server was asked";
    EXPECT_TRUE(written.load()) << "the row was not locked";
    EXPECT_EQ(orderValue(OrderA, "DELETED").toInt(), 0) << "not voided: put back";
    EXPECT_FALSE(simOrder(100).voided);
    EXPECT_TRUE(events(OrderA).isEmpty());
}

// A branch hands a deleted order, and an order that lost a dish, to the transport again.
TEST_F(CorrectionsTest, CorrectionsAtABranchMarkTheOrderForTheCentre)
{
    shared.boIsCenter = false;
    const struct {
        const char* name;
        std::function<void()> run;
    } cases[] = {
        { "delete order",
            [this] {
                voids.answer = 2;
                ui.answerQuestion(Ui::Button::Yes);
                corrections->DelOrderSIClick();
            } },
        { "delete dish", [this] { corrections->DelFoodSIClick(); } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setDbStatus(OrderA, 1);
        setSim(100, [](vx7sim::Order& o) {
            o.paid = false;
            o.voided = o.cancelled = false;
        });
        // Both orders start with SEND_TIME empty and both mail marks set. Only the corrected order
        // A may get SEND_TIME and lose the marks.
        exec(QStringLiteral("UPDATE DLV_ORDERS SET SEND_TIME = NULL, EMAIL_LOCAL = 7, EMAIL_CENTER = 8 WHERE ORDER_ID "
                            "IN (?, ?)"),
            { OrderA, OrderB });
        focus(OrderA);
        c.run();
        EXPECT_FALSE(orderValue(OrderA, "SEND_TIME").isNull());
        EXPECT_TRUE(orderValue(OrderA, "EMAIL_LOCAL").isNull());
        EXPECT_TRUE(orderValue(OrderA, "EMAIL_CENTER").isNull());
        EXPECT_TRUE(orderValue(OrderB, "SEND_TIME").isNull()) << "only the changed order";
        EXPECT_TRUE(events(OrderA).isEmpty()) << "a branch writes no events";
        EXPECT_TRUE(ui.errors().isEmpty());
    }
}

TEST_F(CorrectionsTest, DeleteOrderOfALockedOrderShowsTheLockAndEnds)
{
    // Status 6 shows the "edited by operator" message, and the command ends before the reasons are
    // read.
    setDbStatus(OrderA, 6);
    focus(OrderA);
    corrections->DelOrderSIClick();
    ASSERT_EQ(ui.shown.size(), 1);
    EXPECT_EQ(ui.shown.back().text, text(msg::OrderEditedByOperator));
    EXPECT_EQ(received("QVoids"), 0u);
    EXPECT_TRUE(shared.RefreshAllowed);
}

// ---- Delete dish --------------------------------------------------------------------------------

TEST_F(CorrectionsTest, DeleteDishOnAnUnpaidOrderEditsWithReasonZeroAndCopiesTheEditedOrder)
{
    setSim(100, [](vx7sim::Order& o) {
        o.paid = false;
        // The cash server reports 50 minutes of cooking against the 25 stored. The stored value is
        // what is sent; the cash server's value is what is copied back.
        o.cookMins = 50; // longer than the stored 25 minutes
    });
    exec(QStringLiteral("UPDATE DLV_ORDERS SET PAYED_SUMM = 10 WHERE ORDER_ID = ?"), { OrderA });
    const vx7sim::Order before = simOrder(100);
    focus(OrderA);
    corrections->DelFoodSIClick();

    EXPECT_EQ(voids.shown, 0);
    ASSERT_EQ(received("DeliveryEditOrder"), 1u);
    const vx7sim::Request e = sim->received(QStringLiteral("DeliveryEditOrder")).back().request;
    EXPECT_EQ(e.param("DeleteReason"), QStringLiteral("0"));
    EXPECT_EQ(e.param("ExtVisitNo"), QStringLiteral("100"));
    // The stored 25-minute production time is sent as a time of day on the date 1899-12-30.
    EXPECT_EQ(e.param("MinCookTime"), QStringLiteral("1899-12-30T00:25:00"));
    const auto confirms = sim->received(QStringLiteral("QConfirmOrder"));
    ASSERT_EQ(confirms.size(), 1u);
    // A single confirmation with needClose False closes the edit without closing the order.
    EXPECT_EQ(confirms[0].request.param("needClose"), QStringLiteral("False"));
    EXPECT_EQ(editsOpen(), 0u);

    const vx7sim::Order after = simOrder(100);
    EXPECT_EQ(after.totalPieces(), before.totalPieces() - 1);
    // Simulator sums are in hundredths: an orderSum of 123450 is stored as 1234.50. ORDER_SUMM
    // also subtracts the discount.
    EXPECT_DOUBLE_EQ(orderValue(OrderA, "SUMM_WCD").toDouble(), double(after.orderSum()) / 100.0);
    EXPECT_DOUBLE_EQ(orderValue(OrderA, "ORDER_SUMM").toDouble(),
        double(after.orderSum() - after.discountSum) / 100.0);
    EXPECT_DOUBLE_EQ(orderValue(OrderA, "PAYED_SUMM").toDouble(), 0.0) << "unpaid: the paid sum is emptied";
    EXPECT_EQ(orderValue(OrderA, "PRODUCTION_TIME").toDateTime().time(), QTime(0, 50));
    EXPECT_TRUE(orderValue(OrderA, "FULL_DATA").toString().contains(QStringLiteral("totalPieces=\"%1\"")
            .arg(after.totalPieces())));
    // At the centre: the event for the restaurant that has the order, no packet.
    EXPECT_EQ(events(OrderA), QStringList { QStringLiteral("0:") });
    EXPECT_TRUE(shared.RefreshAllowed);
}

TEST_F(CorrectionsTest, DeleteDishOnAPaidOrderAsksForTheReason)
{
    // A paid order needs a reason. The first run cancels the dialog, so no edit is opened; the
    // second run sends reason 4.
    setSim(100, [](vx7sim::Order& o) { o.paid = true; });
    focus(OrderA);
    voids.answer.reset();
    corrections->DelFoodSIClick();
    EXPECT_EQ(voids.shown, 1);
    EXPECT_EQ(received("QVoids"), 1u);
    EXPECT_EQ(received("DeliveryEditOrder"), 0u);

    voids.answer = 4;
    corrections->DelFoodSIClick();
    ASSERT_EQ(received("DeliveryEditOrder"), 1u);
    EXPECT_EQ(sim->received(QStringLiteral("DeliveryEditOrder")).back().request.param("DeleteReason"),
        QStringLiteral("4"));
    const double sum = double(simOrder(100).orderSum()) / 100.0;
    // On a paid order PAYED_SUMM becomes the new order sum instead of 0.
    EXPECT_DOUBLE_EQ(orderValue(OrderA, "PAYED_SUMM").toDouble(), sum) << "paid: the paid sum follows";
}

TEST_F(CorrectionsTest, EveryDishRemovedAnsweredYesOrNo)
{
    for (const bool yes : { false, true }) {
        SCOPED_TRACE(yes);
        setDbStatus(OrderA, 1);
        exec(QStringLiteral("DELETE FROM DLV_CCEVENTS"));
        sim->clearReceived();
        setSim(100, [](vx7sim::Order& o) {
            o.paid = false;
            o.cancelled = o.closed = false;
        });
        // This edit makes the simulator remove every dish from visit 100, which triggers the "no
        // dish left" question.
        sim->withState([](vx7sim::State& s) { s.editRemovals[{ 100, 1001 }] = vx7sim::RemoveAllDishes; });
        const double sumBefore = orderValue(OrderA, "SUMM_WCD").toDouble();
        ui.answerQuestion(yes ? Ui::Button::Yes : Ui::Button::No);
        focus(OrderA);
        corrections->DelFoodSIClick();

        ASSERT_FALSE(ui.shown.isEmpty());
        EXPECT_EQ(ui.shown.back().caption, text(msg::WarningCaption));
        EXPECT_EQ(ui.shown.back().text, text(msg::NoDishLeft));
        EXPECT_TRUE(ui.shown.back().onTop) << "kept above every window";
        const auto confirms = sim->received(QStringLiteral("QConfirmOrder"));
        EXPECT_EQ(editsOpen(), 0u);
        // No cancels the edit on the cash server and leaves the database, the sums and the dishes
        // as they were.
        if (!yes) {
            EXPECT_TRUE(confirms.empty());
            EXPECT_EQ(received("QCancelOrder"), 1u);
            EXPECT_EQ(orderValue(OrderA, "DELETED").toInt(), 0);
            EXPECT_DOUBLE_EQ(orderValue(OrderA, "SUMM_WCD").toDouble(), sumBefore);
            EXPECT_TRUE(events(OrderA).isEmpty());
            EXPECT_GT(simOrder(100).totalPieces(), 0);
        } else {
            // Yes confirms twice: first with needClose True, then with False. The order is deleted
            // with zero sums, and the event carries the packet ISVOID.
            ASSERT_EQ(confirms.size(), 2u);
            EXPECT_EQ(confirms[0].request.param("needClose"), QStringLiteral("True"));
            EXPECT_EQ(confirms[1].request.param("needClose"), QStringLiteral("False"));
            EXPECT_EQ(received("QCancelOrder"), 0u);
            EXPECT_EQ(orderValue(OrderA, "DELETED").toInt(), 1);
            const vx7sim::Order emptied = simOrder(100);
            EXPECT_EQ(emptied.totalPieces(), 0);
            EXPECT_DOUBLE_EQ(orderValue(OrderA, "SUMM_WCD").toDouble(), double(emptied.orderSum()) / 100.0);
            EXPECT_DOUBLE_EQ(orderValue(OrderA, "ORDER_SUMM").toDouble(),
                double(emptied.orderSum() - emptied.discountSum) / 100.0);
            EXPECT_DOUBLE_EQ(orderValue(OrderA, "ORDER_SUMM").toDouble(), 0.0) << "no dish left";
            EXPECT_EQ(events(OrderA), QStringList { QStringLiteral("0:ISVOID") });
            EXPECT_TRUE(simOrder(100).cancelled);
        }
        EXPECT_TRUE(shared.RefreshAllowed);
    }
}

// A request failing in the middle of the edit: the edit is cancelled on the cash server (it would
// otherwise stay open there), the database keeps the order as it was.
TEST_F(CorrectionsTest, AFailingRequestMidEditCancelsTheEditAndLeavesTheDatabase)
{
    setSim(100, [](vx7sim::Order& o) { o.paid = false; });
    for (const char* failing : { "QConfirmOrder", "GetOrder" }) {
        SCOPED_TRACE(failing);
        sim->clearReceived();
        const double sum = orderValue(OrderA, "SUMM_WCD").toDouble();
        const QString full = orderValue(OrderA, "FULL_DATA").toString();
        const qint32 pieces = simOrder(100).totalPieces();
        // GetOrder fails the second time it is asked (IsOrderPrinted), after the edit opened.
        vx7sim::Fault f = vx7sim::Fault::error(QStringLiteral("Lost connection to the kitchen"), QString::fromLatin1(failing));
        // GetOrder is first let through once with no delay, then fails once. The failure comes
        // after the edit has opened.
        if (QLatin1String(failing) == QLatin1String("GetOrder")) {
            vx7sim::Fault pass = vx7sim::Fault::slow(0, QStringLiteral("GetOrder"));
            pass.times = 1;
            sim->setFault(pass);
            f.times = 1;
            sim->addFault(f);
        } else {
            sim->setFault(f);
        }
        focus(OrderA);
        try {
            corrections->DelFoodSIClick();
            ADD_FAILURE() << "no error";
        } catch (const StationError& e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("Lost connection"))) << e.message().toStdString();
        }
        sim->clearFaults();
        EXPECT_EQ(received("DeliveryEditOrder"), 1u);
        // Each failure cancels the open edit with QCancelOrder, and the database keeps its sum,
        // its FULL_DATA and its events.
        EXPECT_EQ(received("QCancelOrder"), 1u);
        EXPECT_EQ(editsOpen(), 0u);
        EXPECT_EQ(simOrder(100).totalPieces(), pieces);
        EXPECT_DOUBLE_EQ(orderValue(OrderA, "SUMM_WCD").toDouble(), sum);
        EXPECT_EQ(orderValue(OrderA, "FULL_DATA").toString(), full);
        EXPECT_TRUE(events(OrderA).isEmpty());
        EXPECT_TRUE(shared.RefreshAllowed);
    }
}

// The answer to DeliveryEditOrder is lost after the cash server opened the edit: the edit is
// cancelled there, so the next Delete dish is not refused as "already being edited".
TEST_F(CorrectionsTest, AnEditWhoseAnswerIsLostIsCancelledOnTheCashServer)
{
    setSim(100, [](vx7sim::Order& o) { o.paid = false; });
    const double sum = orderValue(OrderA, "SUMM_WCD").toDouble();
    const qint32 pieces = simOrder(100).totalPieces();
    // Cut lets the cash server open the edit but loses its answer, so the command throws without
    // confirming and cancels the edit.
    sim->setFault(vx7sim::Fault::make(vx7sim::Fault::Cut, QStringLiteral("DeliveryEditOrder")));
    focus(OrderA);
    EXPECT_THROW(corrections->DelFoodSIClick(), StationError);
    sim->clearFaults();
    EXPECT_EQ(received("QCancelOrder"), 1u);
    EXPECT_EQ(editsOpen(), 0u);
    EXPECT_EQ(received("QConfirmOrder"), 0u);
    EXPECT_EQ(simOrder(100).totalPieces(), pieces);
    EXPECT_DOUBLE_EQ(orderValue(OrderA, "SUMM_WCD").toDouble(), sum);
    EXPECT_TRUE(shared.RefreshAllowed);

    // The next try goes through.
    focus(OrderA);
    corrections->DelFoodSIClick();
    // Because the earlier edit was cancelled, the retry removes one piece and leaves no edit open.
    EXPECT_EQ(simOrder(100).totalPieces(), pieces - 1);
    EXPECT_EQ(editsOpen(), 0u);
}

// An answer that holds no order is an error, not an order without dishes: nothing is asked,
// nothing confirmed or written.
TEST_F(CorrectionsTest, AnEditAnswerWithoutTheOrderIsAnError)
{
    setSim(100, [](vx7sim::Order& o) { o.paid = false; });
    const double sum = orderValue(OrderA, "SUMM_WCD").toDouble();
    // An error answer with empty text holds no order. The message names OrderA and the missing
    // tag, and the edit is cancelled.
    sim->setFault(vx7sim::Fault::canned(
        QStringLiteral("DeliveryEditOrder"), vx7sim::ErrorAnswer(QString(), vx7sim::Encoding::Utf8)));
    focus(OrderA);
    try {
        corrections->DelFoodSIClick();
        ADD_FAILURE() << "no error";
    } catch (const StationError& e) {
        EXPECT_EQ(e.message(), text(msg::EditAnswerWithoutOrder).arg(OrderA).arg(text(msg::VX7NoOrderTag)));
    }
    sim->clearFaults();
    EXPECT_TRUE(ui.shown.isEmpty()) << "no question about an order without dishes";
    EXPECT_EQ(received("QConfirmOrder"), 0u);
    EXPECT_EQ(received("QCancelOrder"), 1u);
    EXPECT_EQ(orderValue(OrderA, "DELETED").toInt(), 0);
    EXPECT_DOUBLE_EQ(orderValue(OrderA, "SUMM_WCD").toDouble(), sum);
    EXPECT_TRUE(events(OrderA).isEmpty());
    EXPECT_TRUE(shared.RefreshAllowed);
}

TEST_F(CorrectionsTest, DeleteDishAtABranchUsesTheCentreVisitAndResendsStatusFour)
{
    shared.boIsCenter = false;
    setDbStatus(OrderA, 4);
    // At a branch the stored FVX7VISIT 777 replaces visit 100 as ExtVisitNo, both in the edit and
    // in the confirmation.
    exec(QStringLiteral("UPDATE DLV_ORDERS SET FVX7VISIT = 777 WHERE ORDER_ID = ?"), { OrderA });
    setSim(100, [](vx7sim::Order& o) {
        o.paid = false;
        o.deliveryState = 3;
    });
    focus(OrderA);
    corrections->DelFoodSIClick();
    EXPECT_EQ(sim->received(QStringLiteral("DeliveryEditOrder")).back().request.param("ExtVisitNo"),
        QStringLiteral("777"));
    EXPECT_EQ(sim->received(QStringLiteral("QConfirmOrder")).back().request.param("ExtVisitNo"),
        QStringLiteral("777"));
    // The cash server has the order at state 3 while the database holds 4. The branch resends
    // status 4 with one QSetStatus.
    ASSERT_EQ(received("QSetStatus"), 1u);
    EXPECT_EQ(simOrder(100).deliveryState, 4);
    EXPECT_TRUE(events(OrderA).isEmpty()) << "a branch writes no events";
}

// ---- numbering ----------------------------------------------------------------------------------

TEST_F(CorrectionsTest, NumberingShowsTheGeneratorAndSetsTheConfirmedValue)
{
    const struct {
        void (OrderCorrections::*command)();
        const char* generator;
        const char* caption;
    } cases[] = {
        { &OrderCorrections::N4Click, "DLV_INVOICE_NUMBER_GEN", msg::InvoiceNumberCaption },
        { &OrderCorrections::N5Click, "DLV_ORDER_NUM_GEN", msg::TableNumberCaption },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.generator);
        const QString read = QStringLiteral("SELECT GEN_ID(%1, 0) FROM RDB$DATABASE").arg(QLatin1String(c.generator));
        exec(QStringLiteral("SET GENERATOR %1 TO 41").arg(QLatin1String(c.generator)));
        // The first run cancels the dialog: it shows 41 and the generator stays at 41. The second
        // run sets the typed 2147000000.
        input.number.reset();
        (corrections.get()->*c.command)();
        EXPECT_EQ(input.shownValue, 41);
        EXPECT_EQ(input.caption, text(c.caption));
        EXPECT_EQ(otherValue(read).toLongLong(), 41);
        input.number = 2147000000;
        (corrections.get()->*c.command)();
        EXPECT_EQ(otherValue(read).toLongLong(), 2147000000LL);
        EXPECT_TRUE(shared.RefreshAllowed);
    }
}

TEST(IntInput, LimitsOfTheNumberDialog)
{
    // Values 1 to 2147000000 pass; 0, -5 and 2147000001 are out of limits.
    const std::pair<qint64, bool> cases[] = { { 0, false }, { 1, true }, { 2147000000, true }, { 2147000001, false },
        { -5, false } };
    for (const auto& [value, good] : cases)
        EXPECT_EQ(IntInputError(value, NumberLow, NumberHigh).isEmpty(), good) << value;
    EXPECT_EQ(IntInputError(0, NumberLow, NumberHigh), text(msg::OutOfLimits));
}

// ---- To the cash --------------------------------------------------------------------------------

TEST_F(CorrectionsTest, ToTheCashWithoutACashWindowStartsTheSiteProgram)
{
    // No desktop: no partner window can be found.
    const QByteArray display = qgetenv("DISPLAY");
    // Without DISPLAY no cash window can be found. The first click then reports that ProgramDir
    // plus RunCash.sh cannot be started, as the file does not exist yet.
    qunsetenv("DISPLAY");
    const QString marker = progDir.filePath(QStringLiteral("cash-started"));
    shared.stRunCash = QStringLiteral("RunCash.sh");
    corrections->dxBarLargeButton_TOCashClick();
    ASSERT_EQ(ui.errors().size(), 1);
    EXPECT_TRUE(ui.errors().back().contains(shared.ProgramDir + QStringLiteral("RunCash.sh")));

    {
        QFile script(shared.ProgramDir + QStringLiteral("RunCash.sh"));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // written aside and renamed, so the file is whole once it is there
        script.write(QStringLiteral("#!/bin/sh\necho \"$#:$PWD\" > '%1.part' && mv '%1.part' '%1'\n").arg(marker).toUtf8());
        script.close();
        // The script needs the owner's execute bit to be started directly.
        script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    }
    corrections->dxBarLargeButton_TOCashClick();
    // Polls up to 100 times every 50 ms, about 5 s, because the script runs in a separate process.
    for (int i = 0; i < 100 && !QFile::exists(marker); ++i)
        QThread::msleep(50);
    if (!display.isEmpty())
        qputenv("DISPLAY", display);
    QFile m(marker);
    ASSERT_TRUE(m.open(QIODevice::ReadOnly)) << "the site program did not run";
    const QString ran = QString::fromUtf8(m.readAll()).trimmed();
    // The marker holds "$#:$PWD": 0 arguments, and a working directory equal to ProgramDir.
    EXPECT_EQ(ran.section(QLatin1Char(':'), 0, 0), QStringLiteral("0")) << "no arguments";
    EXPECT_EQ(QDir(ran.section(QLatin1Char(':'), 1)).canonicalPath(), QDir(shared.ProgramDir).canonicalPath());
    // The second start adds no error to the one from the first attempt.
    EXPECT_EQ(ui.errors().size(), 1);
}

} // namespace

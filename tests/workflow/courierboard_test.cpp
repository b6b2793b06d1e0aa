// The courier board and the forwarder choice's order: free forwarders first, then those out by
// their expected return (late back first, as theirs is the earliest), on small lists and on the
// demo database with the simulator.

#include "forwardersfixture.h"

#include "db/foresight.h"
#include "workflow/courierboard.h"

namespace {

QDateTime at(int h, int m)
{
    return QDateTime(QDate(2026, 12, 7), QTime(h, m));
}

TEST(CourierBoard, FreeFirstInListOrderThenByExpectedReturn)
{
    std::vector<std::unique_ptr<TPersonalItem>> people;
    PersonList list;
    list.rows.resize(1); // the title row
    for (qint64 id : { 1, 2, 3, 4, 5, 6 }) {
        people.push_back(std::make_unique<TPersonalItem>());
        people.back()->ident = id;
        list.rows.push_back(PersonRow { QStringLiteral("F%1").arg(id), people.back().get(), 0 });
    }
    const QDateTime now = at(18, 0);
    const std::vector<CourierTrip> trips {
        { 1, at(17, 30), at(18, 30), { CourierOrder { 11, "11", 1, "Centre", at(17, 30), at(17, 50) } } },
        { 3, at(16, 50), at(17, 50), { CourierOrder { 31, "31", 2, "North", at(16, 50), at(17, 20) } } },
        { 4, at(17, 45), QDateTime(), { CourierOrder { 41, "41", 3, "East", at(17, 45), {} } } }, // nothing known
        { 6, at(17, 10), at(18, 30), {} }, // returns with forwarder 1: list order kept
    };
    const CourierBoard board = MakeCourierBoard(list, 1, trips, now);
    std::vector<qint64> order;
    std::vector<CourierBoardRow::State> states;
    for (const CourierBoardRow& r : board.rows) {
        order.push_back(r.forwarderId);
        states.push_back(r.state);
    }
    using S = CourierBoardRow::State;
    EXPECT_EQ(order, (std::vector<qint64> { 2, 5, 3, 1, 6, 4 }));
    EXPECT_EQ(states, (std::vector<S> { S::Free, S::Free, S::LateBack, S::Out, S::Out, S::Out }));
    EXPECT_EQ(board.rows[2].orders.front().zoneName, QStringLiteral("North"));
    EXPECT_EQ(board.rows[2].departure, at(16, 50));
    EXPECT_EQ(board.rows[0].name, QStringLiteral("F2"));
    // Exactly at the expected return the forwarder is not yet late.
    EXPECT_EQ(MakeCourierBoard(list, 1, trips, at(18, 30)).rows[3].state, S::Out);
}

class CourierBoardTest : public ForwardersTest {
protected:
    void SetUp() override
    {
        ForwardersTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        sendOutForTheBoard(foresight);
    }
    Foresight foresight;
};

class RecordingPanel final : public PresencePanel {
public:
    void setList(const PersonList& l) override { list = l; }
    void setBoard(const CourierBoard& b) override { board = b; }
    bool isShown() const override { return false; }
    void showPanel() override {}
    PersonList list;
    CourierBoard board;
};

TEST_F(CourierBoardTest, ThePresencePanelShowsTheBoardOfItsForwarders)
{
    RecordingPanel panel;
    RefreshPresence(*station, &panel);
    std::vector<qint64> order;
    for (const CourierBoardRow& r : panel.board.rows)
        order.push_back(r.forwarderId);
    EXPECT_EQ(order, (std::vector<qint64> { 2003, 2004, 2005, 2006, 2002, 2001 }));
    const QDateTime now = clock.now();
    using S = CourierBoardRow::State;
    const CourierBoardRow& late = panel.board.rows[3];
    EXPECT_EQ(late.state, S::LateBack);
    EXPECT_EQ(late.expectedReturn, now.addSecs(-40 * 60));
    ASSERT_EQ(late.orders.size(), 1u);
    EXPECT_EQ(late.orders.front().orderId, 132001321);
    EXPECT_EQ(late.orders.front().number, QStringLiteral("1321"));
    EXPECT_FALSE(late.orders.front().zoneName.isEmpty());
    EXPECT_EQ(panel.board.rows[4].state, S::Out);
    EXPECT_EQ(panel.board.rows[4].expectedReturn, now.addSecs(20 * 60));
    EXPECT_EQ(panel.board.rows[5].departure, now.addSecs(-10 * 60));
    // The list itself keeps the order of the forwarder lists: free, then out, in list order.
    EXPECT_EQ(idents(panel.list), (std::vector<qint64> { 2003, 2004, 2005, 2001, 2002, 2006 }));
}

TEST_F(CourierBoardTest, TheForwarderChoiceListsBusyForwardersByExpectedReturnAndOthersKeepTheirOrder)
{
    ScriptedChoice chooser; // cancels, keeping what it was shown
    EXPECT_FALSE(ChooseForwarder(*station, chooser));
    const PersonList& shown = chooser.last.list;
    EXPECT_EQ(idents(shown), (std::vector<qint64> { 2003, 2004, 2005, 2006, 2002, 2001 }));
    const QDateTime now = clock.now();
    EXPECT_EQ(shown.rows[4].text,
        QStringLiteral("Nikita Lebedev (back %1)").arg(now.addSecs(-40 * 60).toString(QStringLiteral("hh:mm"))));
    EXPECT_EQ(shown.rows[6].text,
        QStringLiteral("Ivan Sokolov (back %1)").arg(now.addSecs(50 * 60).toString(QStringLiteral("hh:mm"))));
    EXPECT_EQ(shown.rows[1].text, QStringLiteral("Dmitry Volkov")); // a free one: as it was
    // The staff menus' choice (ChoosePerson) keeps the list's order and texts.
    ASSERT_FALSE(ChoosePerson(*station, chooser, QStringLiteral("WB")));
    EXPECT_EQ(idents(chooser.last.list), (std::vector<qint64> { 2003, 2004, 2005, 2001, 2002, 2006 }));
    EXPECT_EQ(chooser.last.list.rows[4].text, QStringLiteral("Ivan Sokolov"));

    // Choosing a busy forwarder picks the one of the row chosen, not of the row before the reorder.
    chooser.pick = 2002;
    const std::optional<PersonChoice> choice = ChooseForwarder(*station, chooser);
    ASSERT_TRUE(choice);
    EXPECT_EQ(choice->employeeId, 2002);
}

} // namespace

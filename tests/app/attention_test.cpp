// What draws the dispatcher's attention, apart from the windows: the marks of new orders, the
// links' health as the indicators read it, the warnings on entered times, the plain settings check.

#include "app/linkindicators.h"
#include "app/neworders.h"
#include "core/linkhealth.h"
#include "support/stationfixture.h"
#include "workflow/departures.h"

#include <QProcess>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// Every test time falls on one fixed day, so only hours, minutes and seconds vary and the expected
// texts can name that day.
QDateTime at(int h, int m, int s = 0)
{
    return QDateTime(QDate(2026, 12, 13), QTime(h, m, s));
}

// Shorthand for a list row: number, status, deleted mark and receiving time, which is null by
// default; the oldest-order test shows that a null time sorts after known ones.
NewOrderMarks::Row row(qint64 id, int status, bool deleted = false, QDateTime apply = {})
{
    return { id, status, deleted, apply };
}

} // namespace

TEST(NewOrderMarks, OnlyOrdersArrivingInTheSameSelectionAreNew)
{
    NewOrderMarks marks;
    // The first reading: everything already there is known, nothing is new.
    EXPECT_FALSE(marks.read({ row(1, 1), row(2, 5), row(3, 3) }, QStringLiteral("today")));
    EXPECT_EQ(marks.count(), 0);

    // Orders that arrive: waiting or under way count, archived or deleted ones do not.
    struct Case {
        qint64 id;
        int status;
        bool deleted;
        bool isNew;
    };
    const Case cases[] = {
        { 10, 1, false, true }, // waiting
        { 11, 2, false, true }, // in production
        { 12, 7, false, true }, // kitchen ready
        { 13, 3, false, true }, // sent
        { 14, 4, false, true }, // delivered
        { 15, 5, false, false }, // archived
        { 16, 6, false, false }, // being edited
        { 17, 1, true, false }, // deleted
    };
    std::vector<NewOrderMarks::Row> rows { row(1, 1), row(2, 5), row(3, 3) };
    for (const Case& c : cases)
        rows.push_back(row(c.id, c.status, c.deleted, at(15, int(c.id))));
    EXPECT_TRUE(marks.read(rows, QStringLiteral("today")));
    for (const Case& c : cases)
        EXPECT_EQ(marks.isNew(c.id), c.isNew) << c.id;
    EXPECT_EQ(marks.count(), 5);
    // Five of the eight arrivals are in statuses 1, 2, 7, 3 or 4 and not deleted; order 10 at
    // 15:10 is the earliest of them.
    EXPECT_EQ(marks.oldest(), 10);

    // Seen: unmarked, once.
    EXPECT_TRUE(marks.acknowledge(10));
    EXPECT_FALSE(marks.acknowledge(10));
    EXPECT_EQ(marks.oldest(), 11);
    // A reading where an order left the list, another was archived meanwhile.
    rows.erase(std::remove_if(rows.begin(), rows.end(), [](const NewOrderMarks::Row& r) { return r.id == 11; }),
        rows.end());
    for (auto& r : rows)
        if (r.id == 12)
            r.status = 5;
    // Marks were 11 to 14 after the acknowledgement; order 11 has left the rows and order 12 is
    // now archived, so both lose their marks and only 13 and 14 remain.
    EXPECT_TRUE(marks.read(rows, QStringLiteral("today")));
    EXPECT_FALSE(marks.isNew(11));
    EXPECT_FALSE(marks.isNew(12));
    EXPECT_EQ(marks.count(), 2);
    // A reading with nothing different changes nothing.
    EXPECT_FALSE(marks.read(rows, QStringLiteral("today")));

    // Another selection (period or filter) is a first reading again: whatever it shows is not new.
    rows.push_back(row(30, 1));
    // A different selection key resets the marks: order 30 arrives, but as in a first reading
    // nothing counts as new and oldest is empty.
    EXPECT_TRUE(marks.read(rows, QStringLiteral("yesterday")));
    EXPECT_EQ(marks.count(), 0);
    EXPECT_FALSE(marks.oldest().has_value());
}

TEST(NewOrderMarks, OldestGoesByReceivingTimeThenNumber)
{
    NewOrderMarks marks;
    // An empty first read of key "s" makes every row of the next read of the same key an arrival.
    marks.read({}, QStringLiteral("s"));
    marks.read({ row(7, 1, false, at(15, 40)), row(5, 1, false, at(15, 20)), row(6, 1, false, at(15, 20)),
                   row(4, 1, false, {}) },
        QStringLiteral("s"));
    // Orders 5 and 6 share 15:20 and the lower number wins; 7 at 15:40 comes next, and order 4
    // with no time comes last.
    EXPECT_EQ(marks.oldest(), 5);
    marks.acknowledge(5);
    EXPECT_EQ(marks.oldest(), 6);
    marks.acknowledge(6);
    EXPECT_EQ(marks.oldest(), 7); // a known time before none
    marks.acknowledge(7);
    EXPECT_EQ(marks.oldest(), 4);
}

// Repeated downs keep `since` at the first failure but move lastError and lastErrorAt on; up keeps
// the last error. Of the seven calls, the repeated up and the identical restarting are silent,
// which leaves five changed signals.
TEST(LinkHealth, StatesKeepTheFirstFailureAndTheLastError)
{
    LinkHealth links;
    QSignalSpy changed(&links, &LinkHealth::changed);
    EXPECT_EQ(links.status(Link::CashServer).state, LinkState::Unknown);

    links.down(Link::CashServer, QStringLiteral("refused"), at(17, 47));
    links.down(Link::CashServer, QStringLiteral("refused again"), at(17, 48));
    LinkStatus s = links.status(Link::CashServer);
    EXPECT_EQ(s.state, LinkState::Down);
    EXPECT_EQ(s.since, at(17, 47)); // down since the first failure
    EXPECT_EQ(s.lastError, QStringLiteral("refused again"));
    EXPECT_EQ(s.lastErrorAt, at(17, 48));
    EXPECT_EQ(links.status(Link::CardSystem).state, LinkState::Unknown); // links apart

    links.up(Link::CashServer, at(17, 50));
    links.up(Link::CashServer, at(17, 51)); // no change, no signal
    s = links.status(Link::CashServer);
    EXPECT_EQ(s.state, LinkState::Up);
    EXPECT_EQ(s.since, at(17, 50));
    EXPECT_EQ(s.lastError, QStringLiteral("refused again")); // kept for the tooltip
    links.note(Link::CashServer, QStringLiteral("refused by the server"), at(17, 52));
    EXPECT_EQ(links.status(Link::CashServer).state, LinkState::Up);

    // The second restarting has the same error and restart time; although its start is a second
    // later, it counts as no change.
    links.restarting(Link::Comparison, QStringLiteral("cycle failed"), at(18, 0), at(18, 2, 30));
    links.restarting(Link::Comparison, QStringLiteral("cycle failed"), at(18, 0, 1), at(18, 2, 30)); // same
    s = links.status(Link::Comparison);
    EXPECT_EQ(s.state, LinkState::Restarting);
    EXPECT_EQ(s.until, at(18, 2, 30));
    EXPECT_EQ(changed.count(), 5);
    EXPECT_EQ(changed.at(0).at(0).toInt(), int(Link::CashServer));
    EXPECT_EQ(changed.last().at(0).toInt(), int(Link::Comparison));
}

// A default LinkStatus is Unknown and shows "?". The label gives minutes only, while the tooltip
// gives seconds and, when an error is known, a second line with its time.
TEST(LinkIndicators, TextsSayTheStateAndTheTooltipTheRest)
{
    const QString cash = QStringLiteral("Cash server");
    struct Case {
        LinkStatus status;
        const char* text;
        const char* tip;
    };
    const Case cases[] = {
        { {}, "Cash server ?", "Cash server: nothing asked yet" },
        { { LinkState::Up, at(17, 45, 2), {}, {}, {} }, "Cash server", "Cash server: working since 17:45:02" },
        { { LinkState::Down, at(17, 47, 10), {}, QStringLiteral("Can not connect"), at(17, 49) },
            "Cash server down since 17:47",
            "Cash server: no answer since 17:47:10\nLast error at 17:49:00: Can not connect" },
        { { LinkState::Restarting, at(18, 0), at(18, 2, 30), QStringLiteral("cycle failed"), at(18, 0) },
            "Cash server stopped, restart 18:02:30",
            "Cash server: the comparison thread stopped at 18:00:00, so no new orders arrive; a new thread starts at "
            "18:02:30\nLast error at 18:00:00: cycle failed" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TLinkIndicators::textOf(cash, c.status), QString::fromUtf8(c.text));
        EXPECT_EQ(TLinkIndicators::toolTipOf(cash, c.status), QString::fromUtf8(c.tip));
    }
}

// With now at 17:49:30, an entered 17:50 passes because the check goes by the minute the clock
// shows, but 18:15 is asked about. A null return skips that check; with a return at 17:40, 17:30
// passes and 17:45 is asked about.
TEST(EnteredTimeWarning, AsksAboutTimesLaterThanNowOrAfterTheReturn)
{
    const QDateTime now = at(17, 49, 30);
    struct Case {
        QDateTime entered;
        QDateTime after;
        const char* warning; // empty: none
    };
    const Case cases[] = {
        { at(17, 45), {}, "" },
        { at(17, 50), {}, "" }, // within the minute the clock shows
        { at(18, 15), {}, "The time entered, 13.12.2026 18:15, is later than now (13.12.2026 17:49).\nKeep it?" },
        { at(17, 30), at(17, 40), "" },
        { at(17, 45), at(17, 40),
            "The delivery time entered, 13.12.2026 17:45, is after the forwarder's return at 13.12.2026 17:40.\n"
            "Keep it?" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(EnteredTimeWarning(c.entered, now, c.after), QString::fromUtf8(c.warning))
            << c.entered.toString().toStdString();
}

// Runs the station executable on a written settings file: a minimal file exits 0 with "no errors",
// while an empty stVXServer entry exits 1 and lists errors on lines starting with two spaces and a
// dash.
TEST(CheckSettingsSummary, SaysNoErrorsOrListsThem)
{
    QTemporaryDir dir;
    struct Case {
        QString ini;
        int exitCode;
        QByteArray out;
    };
    const Case cases[] = {
        { MinimalSettings(), 0, "settings: no errors\n" },
        { QStringLiteral("[Servers]\nstVXServer=\n"), 1, "settings: " },
    };
    for (const Case& c : cases) {
        const QString path = WriteSettings(dir, c.ini);
        QProcess p;
        p.start(StationExecutable(), { QStringLiteral("--check-settings"), path, QStringLiteral("--summary") });
        // The wait is capped at 30 seconds, so a process that hangs fails the case instead of
        // blocking the suite.
        ASSERT_TRUE(p.waitForFinished(30'000));
        const QByteArray out = p.readAllStandardOutput();
        EXPECT_EQ(p.exitCode(), c.exitCode) << out.toStdString();
        EXPECT_TRUE(out.startsWith(c.out)) << out.toStdString();
        if (c.exitCode != 0) {
            EXPECT_TRUE(out.contains("\n  - ")) << out.toStdString();
            EXPECT_FALSE(out.contains("no errors"));
        }
    }
}

// The dlvsync program against the simulator and a database on the test server.

#include "syncfixture.h"

#include "core/settings.h"
#include "support/stationfixture.h"
#include "workflow/orderjournal.h"

#include <QProcess>

// Runs the dlvsync program as a child process against settings built from the fixture's shared
// state, so each test checks only what the program prints, its exit code and what it left in the
// database and on the simulator.
class DlvsyncTest : public SyncFixture {
protected:
    struct Run {
        int exitCode = -1;
        QString out;
        QString err;
    };
    // Returns the exit code and the whole stdout and stderr of one finished run; the extra
    // arguments follow "--settings FILE".
    Run run(int port, const QStringList& extra = {})
    {
        const QString ini = MinimalSettings().replace(QStringLiteral("stVXServer=127.0.0.1\n"),
            QStringLiteral("stVXServer=127.0.0.1\ninVXPort=%1\nstDBServer=%2\ndbuname=%3\ndbpass=%4\n"
                           "stDefCharSet=WIN1251\ninrestid=1\n")
                .arg(port)
                .arg(shared->stDBServer, ScrambleDBText(shared->DBUserName), ScrambleDBText(shared->DBPassword)));
        const QString file = WriteSettings(m_dir, ini);
        QProcess p;
        p.start(QStringLiteral(DSP_BIN_DIR "/dlvsync"), QStringList { QStringLiteral("--settings"), file } + extra);
        // waitForFinished returns false after 60 s; EXPECT lets the test go on with whatever
        // output the process gave.
        EXPECT_TRUE(p.waitForFinished(60000));
        return { p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError()) };
    }
};

TEST_F(DlvsyncTest, OnceSaysWhatItDidPerOrder)
{
    vx7sim::NewOrder n;
    n.orderName = QStringLiteral("D-1");
    const vx7sim::Order fresh = place(n);
    // An order placed with all defaults; the lambda below sets its version to -1.
    const vx7sim::Order zero = place({});
    change(zero, [](vx7sim::Order& x) {
        x.deliveryState = 0;
        x.version = -1; // raised to 0: skipped as not changed
    });
    Run r = run(sim->port(), { QStringLiteral("--once") });
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(id(fresh) + QStringLiteral("  fetched and stored (new); columns ORDER_ID,VX7VISIT")))
        << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(id(zero) + QStringLiteral("  unchanged  restaurant: ")));
    // Either restaurant line is accepted, since the database may already hold the restaurant
    // before this run.
    EXPECT_TRUE(r.out.contains(QStringLiteral("restaurant: created")) || r.out.contains(QStringLiteral("restaurant: unchanged")));
    EXPECT_EQ(column(fresh, "ORDER_NUM").toString(), QStringLiteral("D-1"));

    // The order stored by the first run is now reported unchanged, this time as a JSON object.
    r = run(sim->port(), { QStringLiteral("--once"), QStringLiteral("--json") });
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.out.contains(QStringLiteral("{\"action\":\"unchanged\",\"order\":\"%1\"").arg(id(fresh)))) << r.out.toStdString();
}

TEST_F(DlvsyncTest, ADeadCashServerGivesExitOneAndTheConnectionError)
{
    // The port is read before stopping so the settings point at a port nobody listens on; the run
    // must fail with exit code 1.
    const int port = sim->port();
    sim->stop();
    const Run r = run(port, { QStringLiteral("--once") });
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("Can not connect to ZA7Dere!"))) << r.err.toStdString();
}

// After its cycle dlvsync settles what a station left pending in the order journal: a Made
// committed in the database by a station killed before the cash server was told.
TEST_F(DlvsyncTest, EachCycleSettlesWhatAStationLeftInTheJournal)
{
    vx7sim::NewOrder n;
    n.orderName = QStringLiteral("J-1");
    const vx7sim::Order o = place(n);
    change(o, [](vx7sim::Order& x) { x.deliveryState = 3; });
    // The first run stores the order with STATUS 3, which the journal entry below starts from.
    Run r = run(sim->port(), { QStringLiteral("--once") });
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    ASSERT_EQ(column(o, "STATUS").toInt(), 3);
    {
        // Stands in for a station that commits STATUS 4 and an open Made journal entry in one
        // transaction and then vanishes without sending QSetStatus to the cash server.
        fb::Connection gone;
        gone.open(db->params());
        OrderJournal journal(gone, *shared);
        gone.startTransaction();
        gone.execute(QStringLiteral("UPDATE DLV_ORDERS SET STATUS = 4 WHERE ORDER_ID = ?"), { id(o).toLongLong() });
        journal.open(id(o).toLongLong(), JournalCommand::Made, 3, 4, { QStringLiteral("QSetStatus") });
        gone.commit();
        gone.close();
    }
    r = run(sim->port(), { QStringLiteral("--once") });
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("journal: order J-1, Made: done"))) << r.out.toStdString();
    EXPECT_EQ(column(o, "STATUS").toInt(), 4);
    // Settling sends exactly one status request with 4 to the simulator and marks the single
    // journal entry Done.
    EXPECT_EQ(setStatusRequests(o, 4), 1u);
    const auto entries = ReadJournal(check, id(o).toLongLong());
    // Ends check's transaction after the journal read.
    check.commit();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].state, JournalState::Done);
    // Settled once: the next cycle leaves it.
    r = run(sim->port(), { QStringLiteral("--once") });
    EXPECT_FALSE(r.out.contains(QStringLiteral("journal: "))) << r.out.toStdString();
    EXPECT_EQ(setStatusRequests(o, 4), 1u);
}

// The station's database connection when the database server restarts: a private server of the
// test's own is stopped under a station with a filled order list and started again; the station
// warns once, keeps the rows it shows, pauses the refresh, says at once that a command cannot
// run, and comes back by itself. Each step is in the log.

#include "core/clock.h"
#include "core/errors.h"
#include "core/messages.h"
#include "core/scriptedui.h"
#include "core/shared.h"
#include "core/station.h"
#include "db/orderlist.h"
#include "db/tdm.h"
#include "support/firebird_test.h"
#include "support/privatefirebird.h"
#include "support/stationfixture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QSignalSpy>
#include <QThread>

#include <vector>

namespace {

using namespace dsp::test;

QString text(const char* m)
{
    return QString::fromUtf8(m);
}

// Runs the event loop (the reconnect timer) until `done` or the time is up.
bool WaitFor(const std::function<bool()>& done, int ms)
{
    const QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(20);
    }
    return done();
}

// The rows of the list, in their order, by ORDER_ID.
QList<qint64> ShownOrders(const Dataset& ds)
{
    QList<qint64> ids;
    for (int r = 0; r < ds.rowCount(); ++r)
        ids << ds.value(r, QStringLiteral("ORDER_ID")).toLongLong();
    return ids;
}

// The refresh timer's tick both ways the list reads: on the window's thread (as "Update" and the
// commands do) and in the background (as the timer does).
TEST(DBRestart, TheStationWarnsOnceKeepsTheListAndComesBackByItself)
{
    DSP_START_PRIVATE_FIREBIRD(server);
    const std::unique_ptr<TempDatabase> copy = FreshDatabase(true);
    ASSERT_TRUE(copy && copy->ok());

    QTemporaryDir logDir;
    ASSERT_TRUE(logDir.isValid());
    Shared shared;
    ManualClock clock;
    ScriptedUi ui;
    server.pointStation(shared, copy->filePath(), logDir.path());
    shared.setClock(&clock);
    shared.PeriodFrom = QDateTime::currentDateTime().addDays(-30);
    shared.PeriodTo = QDateTime::currentDateTime().addDays(30);
    shared.RefreshAllowed = true;
    TDM dm(shared, ui);
    dm.Create();
    dm.link.setReconnectIntervalMs(200);
    Station station { shared, ui, clock, &dm, nullptr };
    TOrderList list(station);
    list.ReportError = [&ui](const QString& message) { ui.error(message); };
    std::vector<bool> ended;
    list.BackgroundRefreshEnded = [&ended](bool landed) { ended.push_back(landed); };
    const auto foregroundTick = [&] { return RunWhileConnected(dm.link, [&] { list.RefreshOrderList(); }); };
    // A background tick that started a reading waits for its end.
    const auto backgroundTick = [&] {
        const size_t before = ended.size();
        const bool ran = RunWhileConnected(dm.link, [&] { list.RefreshInBackground(); });
        if (ran)
            EXPECT_TRUE(WaitFor([&] { return ended.size() > before; }, 30000));
        return ran;
    };
    ASSERT_TRUE(foregroundTick());
    const QList<qint64> shown = ShownOrders(dm.cdsOrders);
    ASSERT_GT(shown.size(), 2);
    dm.cdsOrders.setCurrentRow(2);
    const qint64 focused = list.CurrentOrderID();
    QSignalSpy lost(&dm.link, &TDBConnectionState::lost);
    QSignalSpy restored(&dm.link, &TDBConnectionState::restored);

    struct Case {
        const char* name;
        std::function<bool()> tick;
    };
    const Case cases[] = { { "on the window's thread", foregroundTick }, { "in the background", backgroundTick } };
    int outage = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++outage;
        // The server goes away: the next tick takes the connection down, without an error box,
        // and the list keeps what it showed.
        server.stop();
        EXPECT_NO_THROW(c.tick());
        EXPECT_TRUE(dm.link.isDown());
        // Later ticks do nothing.
        for (int tick = 0; tick < 3; ++tick)
            EXPECT_FALSE(c.tick());
        EXPECT_EQ(lost.count(), outage);
        EXPECT_TRUE(ui.shown.isEmpty()) << ui.errors().join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(dm.cdsOrders.isOpen());
        EXPECT_EQ(ShownOrders(dm.cdsOrders), shown);
        EXPECT_EQ(list.CurrentOrderID(), focused);
        // A command started now says so at once.
        QDeadlineTimer quick(2000);
        try {
            dm.RequireConnection();
            ADD_FAILURE() << "no error while the connection is lost";
        } catch (const StationError& e) {
            EXPECT_EQ(e.message(), text(msg::DbConnectionDown));
        }
        EXPECT_FALSE(quick.hasExpired());
        // Attempts while the server is away fail (each reason logged once).
        EXPECT_FALSE(WaitFor([&] { return !dm.link.isDown(); }, 1000));

        // The server is back: the station connects again by itself, once, and refreshes.
        ASSERT_TRUE(server.start()) << server.why().toStdString();
        ASSERT_TRUE(WaitFor([&] { return !dm.link.isDown(); }, 20000));
        EXPECT_EQ(restored.count(), outage);
        EXPECT_EQ(lost.count(), outage);
        list.RebuildOrderQuery = true;
        EXPECT_TRUE(c.tick());
        EXPECT_EQ(ShownOrders(dm.cdsOrders), shown);
        EXPECT_EQ(list.CurrentOrderID(), focused);
        EXPECT_FALSE(list.RebuildOrderQuery);
        EXPECT_TRUE(ui.shown.isEmpty());
    }

    const QStringList log = ReadLines(shared.LogFileName());
    const auto count = [&log](const char* m) {
        const QString start = text(m).section(QLatin1Char('%'), 0, 0);
        return log.filter(start).size();
    };
    EXPECT_EQ(count(msg::LogDbConnectionLost), 2) << log.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(count(msg::LogDbReconnected), 2) << log.join(QLatin1Char('\n')).toStdString();
    EXPECT_GE(count(msg::LogDbReconnectFailed), 2) << log.join(QLatin1Char('\n')).toStdString();
    EXPECT_LE(count(msg::LogDbReconnectFailed), 4) << "an attempt's reason is logged once per outage";
    dm.connMain.close();
}

TEST(DBRestart, OtherErrorsAreNotALostConnection)
{
    DSP_REQUIRE_FIREBIRD_SERVER();
    const std::unique_ptr<TempDatabase> copy = FreshDatabase(false);
    ASSERT_TRUE(copy && copy->ok());
    Shared shared;
    ScriptedUi ui;
    QTemporaryDir logDir;
    shared.ProgramFile = QDir(logDir.path()).filePath(QStringLiteral("Qorvel"));
    shared.stDBServer = copy->database();
    shared.DBUserName = QStringLiteral("SYSDBA");
    shared.DBPassword = TestServer().password;
    shared.stDefCharSet = QStringLiteral("WIN1251");
    TDM dm(shared, ui);
    dm.Create();
    // A statement the server refuses is raised as it was, and the connection stays up.
    EXPECT_THROW(RunWhileConnected(dm.link, [&] { dm.connMain.selectValue(QStringLiteral("SELECT NO_SUCH FROM RDB$DATABASE")); }),
        StationError);
    EXPECT_FALSE(dm.link.isDown());
    EXPECT_TRUE(RunWhileConnected(dm.link, [&] { dm.connMain.selectValue(QStringLiteral("SELECT 1 FROM RDB$DATABASE")); }));
    // A closed connection ("not connected") is not a lost one either.
    dm.connMain.close();
    EXPECT_THROW(RunWhileConnected(dm.link, [&] { dm.connMain.selectValue(QStringLiteral("SELECT 1 FROM RDB$DATABASE")); }),
        StationError);
    EXPECT_FALSE(dm.link.isDown());
}

} // namespace

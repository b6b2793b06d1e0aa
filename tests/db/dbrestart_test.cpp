// The station's database connection when the database server restarts: a private server of the
// test's own is stopped under a station with a filled order list and started again; the station
// warns once, pauses the refresh, says at once that a command cannot run, and comes back by
// itself. Each step is in the log.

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

TEST(DBRestart, TheStationWarnsOnceAndComesBackByItself)
{
    DSP_REQUIRE_FIREBIRD_SERVER();
    const std::unique_ptr<TempDatabase> copy = FreshDatabase(true);
    ASSERT_TRUE(copy && copy->ok());
    PrivateFirebirdServer server;
    if (!server.start())
        GTEST_SKIP() << "No private Firebird server: " << server.why().toStdString();

    QTemporaryDir logDir;
    ASSERT_TRUE(logDir.isValid());
    Shared shared;
    ManualClock clock;
    ScriptedUi ui;
    shared.ProgramFile = QDir(logDir.path()).filePath(QStringLiteral("Qorvel"));
    shared.stDBServer = server.database(copy->filePath());
    shared.DBUserName = QStringLiteral("SYSDBA");
    shared.DBPassword = TestServer().password;
    shared.stDefCharSet = QStringLiteral("WIN1251");
    shared.setClock(&clock);
    shared.PeriodFrom = QDateTime::currentDateTime().addDays(-30);
    shared.PeriodTo = QDateTime::currentDateTime().addDays(30);
    TDM dm(shared, ui);
    dm.Create();
    dm.link.setReconnectIntervalMs(200);
    Station station { shared, ui, clock, &dm, nullptr };
    TOrderList list(station);
    const auto refreshTick = [&] { return RunWhileConnected(dm.link, [&] { list.RefreshOrderList(); }); };
    ASSERT_TRUE(refreshTick());
    const int rows = dm.cdsOrders.rowCount();
    ASSERT_GT(rows, 0);
    QSignalSpy lost(&dm.link, &TDBConnectionState::lost);
    QSignalSpy restored(&dm.link, &TDBConnectionState::restored);

    // The server goes away: the next tick takes the connection down, without an error box.
    server.stop();
    bool ran = true;
    EXPECT_NO_THROW(ran = refreshTick());
    EXPECT_FALSE(ran);
    EXPECT_TRUE(dm.link.isDown());
    // Later ticks do nothing.
    for (int tick = 0; tick < 3; ++tick)
        EXPECT_FALSE(refreshTick());
    EXPECT_EQ(lost.count(), 1);
    EXPECT_TRUE(ui.shown.isEmpty());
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
    EXPECT_EQ(restored.count(), 1);
    EXPECT_EQ(lost.count(), 1);
    list.RebuildOrderQuery = true;
    EXPECT_TRUE(refreshTick());
    EXPECT_EQ(dm.cdsOrders.rowCount(), rows);
    EXPECT_EQ(dm.connMain.selectValue(QStringLiteral("SELECT COUNT(*) FROM DLV_ORDERS")).toInt() > 0, true);
    EXPECT_TRUE(ui.shown.isEmpty());

    const QStringList log = ReadLines(shared.LogFileName());
    const auto count = [&log](const char* m) {
        const QString start = text(m).section(QLatin1Char('%'), 0, 0);
        return log.filter(start).size();
    };
    EXPECT_EQ(count(msg::LogDbConnectionLost), 1) << log.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(count(msg::LogDbReconnected), 1) << log.join(QLatin1Char('\n')).toStdString();
    EXPECT_GE(count(msg::LogDbReconnectFailed), 1) << log.join(QLatin1Char('\n')).toStdString();
    EXPECT_LE(count(msg::LogDbReconnectFailed), 2) << "an attempt's reason is logged once";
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
